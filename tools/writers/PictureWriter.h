// Square pictures painted from a colour function, for the data the tools make (the engine's default
// textures, the demo's pictures), written as 24-bit TGA files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vyxWriters {

// Red, green, blue bytes a pixel, row y = 0 first (the bottom row of a TGA file).
using Pixels = std::vector<std::uint8_t>;

// A square picture from a colour function of (x, y) in 0..1 into red, green and blue in 0..1.
template <typename Colour>
Pixels Painted(int size, Colour colour) {
    Pixels pixels(static_cast<size_t>(size) * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float rgb[3];
            colour(static_cast<float>(x) / static_cast<float>(size - 1),
                   static_cast<float>(y) / static_cast<float>(size - 1), rgb);
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 3];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f);
        }
    return pixels;
}

// Painted for a picture that tiles: it samples 0..1 without the far edge, which is the near one.
template <typename Colour>
Pixels PaintedTile(int size, Colour colour) {
    const float stretch = static_cast<float>(size - 1) / static_cast<float>(size);
    return Painted(size, [&](float x, float y, float* rgb) { colour(x * stretch, y * stretch, rgb); });
}

// A small repeatable hash noise in 0..1.
float Noise(int x, int y);
// Smooth value noise over a lattice of `cells` x `cells` that wraps at 1, in 0..1.
float TiledNoise(float x, float y, int cells, int seed);

// Makes each folder of the path that is missing; one that exists under another case is used, as the
// engine finds it ("textures" for "Textures"). False when one cannot be made.
bool MakeFolders(const std::filesystem::path& folder);
// The picture as a TGA file, its folders made as MakeFolders makes them and its name matched the
// same way; false (with a line on stderr) when it cannot be written.
bool WritePicture(const std::filesystem::path& path, int size, const Pixels& pixels);

}  // namespace vyxWriters
