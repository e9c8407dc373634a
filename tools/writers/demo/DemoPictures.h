// Pictures with an alpha channel for the demo's data: 32-bit TGA files and uncompressed A8R8G8B8 DDS
// files, painted from a colour function.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vyxDemo {

// Red, green, blue, alpha bytes per pixel, rows from the top.
using PixelsRGBA = std::vector<std::uint8_t>;

bool WritePictureRGBA(const std::filesystem::path& path, int size, const PixelsRGBA& pixels);
bool WriteDdsRGBA(const std::filesystem::path& path, int size, const PixelsRGBA& pixels);

// A square picture from a colour function of (x, y) in 0..1 (y from the top) into red, green, blue
// and alpha in 0..1.
template <typename Colour>
PixelsRGBA PaintedRGBA(int size, Colour colour) {
    PixelsRGBA pixels(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float rgba[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            colour(static_cast<float>(x) / static_cast<float>(size - 1),
                   static_cast<float>(y) / static_cast<float>(size - 1), rgba);
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(rgba[c], 0.0f, 1.0f) * 255.0f);
        }
    return pixels;
}

}  // namespace vyxDemo
