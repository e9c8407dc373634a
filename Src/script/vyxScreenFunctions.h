// Word wrap of the 2D text functions, on its own so it can be checked line by line.
#pragma once

#include <functional>
#include <string>

namespace vyxLib {

struct SWrappedLine {
    std::string text;   // the asked-for line with its trailing blank; empty when there is none
    int lines = 0;
};

// Splits `text` into words at blanks; a word starting with '|' breaks the line, and the rest of
// that word, if any, begins the next one.
// `ends(current line, next word, current count)` tells when the word no longer fits; the count is
// the sum of each word's visible length (escape pairs not counted) plus one.
SWrappedLine WrapLine(const std::string& text, int line,
                      const std::function<bool(const std::string&, const std::string&, int)>& ends);

}  // namespace vyxLib
