/*
 * Both functions walk the text character by character, building names from letters, digits and '_'
 * only.
 */
#include "support/ParamNames.h"

#include <cctype>
#include <cstdio>

namespace testsupport {

std::string TestName(std::string_view text) {
    std::string name;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // A gap adds '_' only before the next kept character and only after one, so " -a b- "
            // gives "a_b".
            if (gap && !name.empty()) name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name.empty() ? "empty" : name;
}

std::string NumberName(double value) {
    char text[64];
    // The magnitude is printed and the sign added back as "Minus": -0.25 prints "0.250", trims to
    // "0.25", then reads "Minus0_25"; 10 trims "10.000" down to "10".
    std::snprintf(text, sizeof text, "%.3f", value < 0 ? -value : value);
    std::string digits(text);
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
    for (char& c : digits)
        if (c == '.') c = '_';
    return (value < 0 ? "Minus" : "") + digits;
}

}  // namespace testsupport
