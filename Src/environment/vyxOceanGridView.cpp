#include "environment/vyxOceanGridView.h"

#include <cmath>

std::vector<std::uint8_t> COceanGridView::MakeBumpPixels(float scale, float minimum) const {
    const size_t cells = static_cast<size_t>(m_columns) * m_rows;
    std::vector<std::uint8_t> pixels(cells * 3);
    for (size_t c = 0; c < cells; ++c) {
        const float v = (m_grid[c].re - minimum) * scale;
        // The cast truncates toward zero; values it cannot hold give black instead of undefined bits.
        const std::int32_t g = std::fabs(v) < 2.0e9f ? static_cast<std::int32_t>(v) : 0;
        const auto grey = static_cast<std::uint8_t>(g & 0xFF);
        pixels[c * 3] = pixels[c * 3 + 1] = pixels[c * 3 + 2] = grey;
    }
    return pixels;
}
