// The ".pak" archive layout, shared by the engine's reader and the archive writer so that both
// agree on the record size and the byte scramble.
//
//   entry data | N directory records of 144 bytes | int32 -N (not scrambled)
//   record: name[128] (NUL-terminated), int32 offset, int32 size, int32 reserved[2]
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vyxLib::pak {

constexpr std::size_t kRecordSize = 144;
constexpr std::size_t kNameSize = 128;
constexpr std::size_t kTrailerSize = 4;
constexpr std::size_t kOffsetField = 128;
constexpr std::size_t kSizeField = 132;
constexpr std::size_t kReservedField = 136;

// Every byte of the records and of the entry data is rotated within itself by this many bits.
constexpr unsigned kRotation = 3;

constexpr std::uint8_t Scramble(std::uint8_t b) {
    return static_cast<std::uint8_t>((b << kRotation) | (b >> (8 - kRotation)));
}
constexpr std::uint8_t Unscramble(std::uint8_t b) {
    return static_cast<std::uint8_t>((b >> kRotation) | (b << (8 - kRotation)));
}
static_assert(Unscramble(Scramble(0xA5)) == 0xA5 && Scramble(0x01) == 0x08);

inline void UnscrambleBytes(void* data, std::size_t size) {
    auto* p = static_cast<std::uint8_t*>(data);
    // Eight bytes at a time: each byte's bits rotate within the byte, never across.
    constexpr std::uint64_t kLow = 0x0101010101010101ull * (0xFFu >> kRotation);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        w = ((w >> kRotation) & kLow) | ((w << (8 - kRotation)) & ~kLow);
        std::memcpy(p + i, &w, 8);
    }
    for (; i < size; ++i) p[i] = Unscramble(p[i]);
}

inline std::int32_t GetI32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace vyxLib::pak
