// Little-endian integers in the save files' images: appended to a string, read through a cursor.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "files/vyxByteCursor.h"

namespace vyxLib {

inline void AppendI32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    out.append(bytes, 4);
}

inline bool TakeI32(CByteCursor& in, std::int32_t& out) {
    const std::uint8_t* p = in.Take(4);
    if (!p) return false;
    out = static_cast<std::int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    return true;
}

// Text of a stored string: its bytes up to the first zero byte.
inline std::string TextOf(const std::uint8_t* bytes, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, size ? strnlen(text, size) : 0);
}

// The image's leading count of `what`; false with why when it is missing or negative.
inline bool TakeCount(CByteCursor& in, std::int32_t& count, const char* what, std::string& error) {
    if (!TakeI32(in, count)) return error = std::string("shorter than its ") + what + " count", false;
    if (count < 0) return error = std::string("negative ") + what + " count", false;
    return true;
}

// Reads a save file whole and hands it to `decode`. False when it cannot be read (quietly: a save not
// made yet is no fault) or when `decode` refuses it (logged, naming `who`).
bool DecodeSaveFile(const std::string& path, const char* who,
                    const std::function<bool(const std::string& bytes, std::string& error)>& decode);

}  // namespace vyxLib
