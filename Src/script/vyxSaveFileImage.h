// Little-endian integers in the save files' images: appended to a string, read through a cursor.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "content/vyxByteCursor.h"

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

}  // namespace vyxLib
