// The channels of a colour as a device or the engine keeps it (0xAARRGGBB), for tests that look at
// pictures and colour tables.
#pragma once

#include <cstdint>

namespace testsupport {

inline int Red(std::uint32_t c) { return (c >> 16) & 0xFF; }
inline int Green(std::uint32_t c) { return (c >> 8) & 0xFF; }
inline int Blue(std::uint32_t c) { return c & 0xFF; }

struct Rgba {
    int a, r, g, b;
    int Sum() const { return r + g + b; }
};

inline Rgba Unpack(std::uint32_t c) { return {static_cast<int>(c >> 24), Red(c), Green(c), Blue(c)}; }

}  // namespace testsupport
