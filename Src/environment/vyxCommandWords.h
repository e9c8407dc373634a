// The words of a command line handed to an effect object through the script function Cmd: blank
// separated, from the line's first 254 characters, at most `count` of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vyxLib {

std::vector<std::string> SplitCommandWords(const char* line, std::size_t count);

// The word (empty when the line had fewer) as atoi and atof read it.
int WordInt(const std::vector<std::string>& words, std::size_t index);
float WordFloat(const std::vector<std::string>& words, std::size_t index);

}  // namespace vyxLib
