// Pictures held bottom-up (bitmap files, a GL window's framebuffer) turned top-down, or back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vyxPlatform::gfx {

inline void TurnRowsOver(std::uint8_t* pixels, std::size_t rowBytes, std::size_t rows) {
    if (rows < 2) return;
    for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes, pixels + bottom * rowBytes);
}

}  // namespace vyxPlatform::gfx
