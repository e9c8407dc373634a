// The words of a text command that a script sends an object with Cmd: its first 254 characters
// split at white space, and numbers read from them (a missing word or one that is no number is 0).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vyxLib {

constexpr std::size_t kCommandTextLength = 254;

// At most `maxWords` words; none for a null text.
std::vector<std::string> CommandWords(const char* text, std::size_t maxWords);
float CommandNumber(const std::vector<std::string>& words, std::size_t i, float missing = 0.0f);
// The number truncated toward zero, limited to the int range.
int CommandInteger(const std::vector<std::string>& words, std::size_t i, int missing = 0);
// The word's leading decimal digits as atoi reads them ("1e3" is 1), limited to the int range; 0 when
// the word is missing.
int CommandLeadingInteger(const std::vector<std::string>& words, std::size_t i);
std::string CommandWord(const std::vector<std::string>& words, std::size_t i);

}  // namespace vyxLib
