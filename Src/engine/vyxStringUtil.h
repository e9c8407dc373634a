// Small string helpers shared by the engine.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace vyxLib {
// A lower-cased copy, byte by byte.
std::string ToLower(const std::string& text);
// Whether two names are equal, letters compared without case.
inline bool SameNameNoCase(const std::string& a, const std::string& b) { return ToLower(a) == ToLower(b); }
// A path as the archives store it: a leading ".\" or "./" dropped, the rest lower-cased.
std::string ToArchiveCase(std::string_view path);
// The part of a path between its last '\' or '/' and its last '.'; a path without '.' whole.
std::string GetFileStem(const std::string& path);
// The characters after the last '.' in upper case; the whole path without a '.'.
std::string GetFileExtensionUpper(const std::string& path);
// printf-style formatting into a string of any length.
std::string FormatV(const char* format, va_list args);
}  // namespace vyxLib
