// Parsers for configuration values: every setting is read at its point of use through one of
// these, with its default; an empty value gives the default.
#pragma once

#include <string>

namespace vyxLib {
bool ParseBool(const std::string& value, bool def);
int ParseInt(const std::string& value, int def);
unsigned ParseUInt(const std::string& value, unsigned def);
unsigned ParseHex(const std::string& value, unsigned def);
float ParseFloat(const std::string& value, float def);
}  // namespace vyxLib
