// A 32-bit DIB section: B, G, R, x bytes, rows top-down or bottom-up as the header asked.
#pragma once

#include <cstdint>
#include <vector>

namespace vyxPlatform::fonts {

class CGdiBitmap {
public:
    CGdiBitmap(int width, int height, bool topDown)
        : m_width(width), m_height(height), m_topDown(topDown),
          m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    std::uint8_t* Bits() { return m_pixels.data(); }
    // The pixel at (x, y) counted from the top, or null outside.
    std::uint8_t* At(int x, int y) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return nullptr;
        const int row = m_topDown ? y : m_height - 1 - y;
        return m_pixels.data() + (static_cast<std::size_t>(row) * m_width + x) * 4;
    }

private:
    int m_width;
    int m_height;
    bool m_topDown;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace vyxPlatform::fonts
