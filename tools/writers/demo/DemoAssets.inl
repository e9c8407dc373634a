// Template bodies of DemoAssets.h.
#pragma once

#include <algorithm>
#include <cmath>

namespace vyxDemo {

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

template <typename HeightFn>
Pixels NormalMap(int size, float strength, HeightFn height) {
    return Painted(size, [&](float x, float y, float* rgb) {
        const float e = 1.0f / static_cast<float>(size);
        const float dx = (height(x + e, y) - height(x - e, y)) * strength;
        const float dy = (height(x, y + e) - height(x, y - e)) * strength;
        const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
        rgb[0] = 0.5f - 0.5f * dx / length;
        rgb[1] = 0.5f - 0.5f * dy / length;
        rgb[2] = 0.5f + 0.5f / length;
    });
}

}  // namespace vyxDemo
