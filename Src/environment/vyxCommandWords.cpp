/*
 * Splits a command line into at most `count` blank-separated words, and reads a single word as a
 * number; an index past the last word reads as zero.
 */
#include "environment/vyxCommandWords.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vyxLib {

std::vector<std::string> SplitCommandWords(const char* line, std::size_t count) {
    std::vector<std::string> words;
    if (!line) return words;
    // Only the first 254 characters are scanned, and the line needs no terminator within them.
    const std::size_t length = strnlen(line, 254);
    std::size_t i = 0;
    while (words.size() < count) {
        while (i < length && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Only blanks are left, so the loop stops early: a three-word line asked for 5 words gives
        // 3.
        if (i == length) break;
        const std::size_t start = i;
        while (i < length && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        words.emplace_back(line + start, i - start);
    }
    return words;
}

int WordInt(const std::vector<std::string>& words, std::size_t index) {
    // strtol rather than atoi: an out-of-range number stops at the int's ends instead of being undefined.
    if (index >= words.size()) return 0;
    const long value = std::strtol(words[index].c_str(), nullptr, 10);
    // Where long is wider than int, a value such as 5000000000 is clamped to INT32_MAX instead of
    // wrapping.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

float WordFloat(const std::vector<std::string>& words, std::size_t index) {
    return index < words.size() ? static_cast<float>(std::atof(words[index].c_str())) : 0.0f;
}

}  // namespace vyxLib
