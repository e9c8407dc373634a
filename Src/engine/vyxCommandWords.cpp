/*
 * Splits a script's command text into white-space-separated words and reads a word by index as a
 * float, a truncated int, a clamped leading integer or a string. An index past the end gives the
 * caller's fallback.
 */
#include "engine/vyxCommandWords.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "math/vyxMathFunctions.h"

namespace vyxLib {

std::vector<std::string> CommandWords(const char* text, std::size_t maxWords) {
    std::vector<std::string> words;
    if (!text) return words;
    // strnlen stops at kCommandTextLength characters even without a terminator; the stream then
    // splits at any white space.
    std::istringstream in(std::string(text, strnlen(text, kCommandTextLength)));
    for (std::string word; words.size() < maxWords && in >> word;) words.push_back(word);
    return words;
}

float CommandNumber(const std::vector<std::string>& words, std::size_t i, float missing) {
    // atof reads a word that is no number, such as "abc", as 0.
    return i < words.size() ? static_cast<float>(std::atof(words[i].c_str())) : missing;
}

int CommandInteger(const std::vector<std::string>& words, std::size_t i, int missing) {
    return i < words.size() ? kivMath::TruncateToInt(std::atof(words[i].c_str())) : missing;
}

int CommandLeadingInteger(const std::vector<std::string>& words, std::size_t i) {
    // strtol rather than atoi: an out-of-range number stops at the int's ends instead of being undefined.
    if (i >= words.size()) return 0;
    const long value = std::strtol(words[i].c_str(), nullptr, 10);
    // Where long is wider than int, strtol can return values past the int range, so they are
    // clamped: "99999999999" gives INT32_MAX.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

std::string CommandWord(const std::vector<std::string>& words, std::size_t i) {
    return i < words.size() ? words[i] : std::string();
}

}  // namespace vyxLib
