/*
 * Case and path helpers map each byte on its own through std::tolower or std::toupper, cast to
 * unsigned char first so bytes above 127 stay valid arguments. FormatV measures the formatted
 * length with one vsnprintf pass, then formats into a string of exactly that size.
 */
#include "engine/vyxStringUtil.h"

#include <cctype>
#include <cstdio>

namespace vyxLib {

std::string ToLower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ToArchiveCase(std::string_view path) {
    // Only one leading prefix is dropped: "././a" becomes "./a", and "." alone is kept and
    // lower-cased.
    if (path.size() >= 2 && path[0] == '.' && (path[1] == '\\' || path[1] == '/')) path.remove_prefix(2);
    std::string out(path);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string GetFileStem(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    // The slash is searched only up to the dot. Example: in "a\b/c.tga" the dot is at 5 and the
    // slash at 3, so the stem starts at 4 and is "c".
    const size_t slash = path.find_last_of("\\/", dot);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, dot - start);
}

std::string GetFileExtensionUpper(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string out = dot == std::string::npos ? path : path.substr(dot + 1);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string FormatV(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    // A null buffer of size 0 makes vsnprintf return only the length needed, without the
    // terminator. The copy leaves args unread for the second pass.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // The size passed is size()+1 so vsnprintf can put its '\0' in the string's own terminator
        // slot. A zero or negative length leaves the text empty.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    return text;
}

}  // namespace vyxLib
