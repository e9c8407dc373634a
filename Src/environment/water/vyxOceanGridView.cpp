/*
 * Turns the real parts of a grid, the heights, into grey RGB bytes and hands them to the TGA
 * writer; MakeBumpPixels does the conversion and SaveBumpFrame writes the result.
 */
#include "environment/water/vyxOceanGridView.h"

#include <algorithm>
#include <cmath>

#include "content/textures/vyxImageFiles.h"

std::vector<std::uint8_t> COceanGridView::MakeBumpPixels(float scale, float minimum) const {
    const size_t cells = static_cast<size_t>(m_columns) * m_rows;
    std::vector<std::uint8_t> pixels(cells * 3);
    for (size_t c = 0; c < cells; ++c) {
        // Worked example: a height of 0.5 with minimum -1 and scale 100 gives 150.
        const float v = (m_grid[c].re - minimum) * scale;
        // Heights beyond the byte's range stop at black or white instead of wrapping round.
        const float held = std::isnan(v) ? 0.0f : std::clamp(std::trunc(v), 0.0f, 255.0f);
        const auto grey = static_cast<std::uint8_t>(held);
        pixels[c * 3] = pixels[c * 3 + 1] = pixels[c * 3 + 2] = grey;
    }
    return pixels;
}

bool COceanGridView::SaveBumpFrame(const char* path, float scale, float minimum) const {
    const std::vector<std::uint8_t> pixels = MakeBumpPixels(scale, minimum);
    // The sizes are cast to int because that is what the writer takes.
    return vyxLib::WriteTGA(path, static_cast<int>(m_columns), static_cast<int>(m_rows), pixels.data());
}
