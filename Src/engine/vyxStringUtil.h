// Small string helpers shared by the engine.
#pragma once

#include <string>

namespace vyxLib {
// A lower-cased copy, byte by byte.
std::string ToLower(const std::string& text);
// The part of a path between its last '\' or '/' and its last '.'; a path without '.' whole.
std::string GetFileStem(const std::string& path);
}  // namespace vyxLib
