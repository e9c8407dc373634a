/*
 * Turns configuration strings into bool, int, unsigned, hex and float values; only an empty string
 * gives the caller's default.
 */
#include "engine/vyxConfigParsers.h"

#include <cstdlib>

#include "engine/vyxStringUtil.h"

namespace vyxLib {

bool ParseBool(const std::string& value, bool def) {
    if (value.empty()) return def;
    // Case-insensitive, so "TRUE" and "Off" are recognised; any other word, such as "yes", gives
    // the default.
    const std::string v = ToLower(value);
    if (v == "disable" || v == "false" || v == "off" || v == "0") return false;
    if (v == "enable" || v == "true" || v == "on" || v == "1") return true;
    return def;
}

int ParseInt(const std::string& value, int def) {
    // Text that is no number, such as "abc", gives 0, not the default.
    return value.empty() ? def : static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

unsigned ParseUInt(const std::string& value, unsigned def) {
    return value.empty() ? def : static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
}

unsigned ParseHex(const std::string& value, unsigned def) {
    // strtoul in base 16 takes an optional 0x prefix, so "ff" and "0xff" both give 255.
    return value.empty() ? def : static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 16));
}

float ParseFloat(const std::string& value, float def) {
    return value.empty() ? def : static_cast<float>(std::atof(value.c_str()));
}

}  // namespace vyxLib
