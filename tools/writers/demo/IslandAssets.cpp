// The island feature's data: the hills' height picture (1024 x 1024, green carries the height) with
// a canyon through them, their colour picture and detail picture, and the grass texture of the
// island the script generates.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "demo/DemoAssets.h"
#include "demo/SeaBed.h"

namespace vyxDemo {
namespace {

constexpr int kHeightSide = 1024;
constexpr float kHillColumn = 700.0f, kHillRow = 700.0f, kHillRadius = 320.0f;

// The canyon's centre row at a column: it winds east-west through the hills.
float CanyonRow(float c) { return kHillRow - 30.0f * std::sin(c / 60.0f); }

// Height 0..255 of picture column c, row r (row 0 at the bottom). Only 10 and below is walkable:
// the flat floor around the hills and the canyon.
float HillHeight(float c, float r) {
    const float d = std::hypot(c - kHillColumn, r - kHillRow) / kHillRadius;
    if (d >= 1.0f) return 0.0f;
    const float t = 1.0f - d;
    const float base = 235.0f * t * t * (3.0f - 2.0f * t);
    const float rough = 1.0f + 0.25f * (SmoothNoise(c, r, 40.0f, 9) - 0.5f) + 0.1f * (SmoothNoise(c, r, 9.0f, 4) - 0.5f);
    float h = base * rough;
    if (std::fabs(r - CanyonRow(c)) < 8.0f) h = 5.0f;
    return std::clamp(h, 0.0f, 255.0f);
}

Pixels HeightPicture() {
    return Painted(kHeightSide, [](float x, float y, float* rgb) {
        const float h = HillHeight(x * (kHeightSide - 1), y * (kHeightSide - 1)) / 255.0f;
        rgb[0] = rgb[2] = 0.0f;
        rgb[1] = h;
    });
}

// The hills' colours: the drowned floor, beach, grass, rock and snow by height. The texture's top
// row lies at the far edge of the grid.
Pixels HillColours(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float c = x * kHeightSide, r = (1.0f - y) * kHeightSide;
        const float h = HillHeight(c, r);
        const float n = 0.9f + 0.1f * SmoothNoise(c, r, 5.0f, 3);
        float col[3];
        // The script lifts the heights by 8 a step and lowers them by 1400: the water line is at 175.
        if (h < 175.0f) {
            col[0] = 0.45f, col[1] = 0.42f, col[2] = 0.35f;   // the floor under the water
        } else if (h < 180.0f) {
            col[0] = 0.85f, col[1] = 0.78f, col[2] = 0.58f;   // beach
        } else if (h < 215.0f) {
            col[0] = 0.30f, col[1] = 0.55f, col[2] = 0.22f;   // grass
        } else if (h < 240.0f) {
            col[0] = 0.48f, col[1] = 0.45f, col[2] = 0.40f;   // rock
        } else {
            col[0] = col[1] = col[2] = 0.95f;                  // snow
        }
        for (int k = 0; k < 3; ++k) rgb[k] = col[k] * n;
    });
}

// Grey around 0.75 with fine grain: the detail stage's dot product keeps the colour's brightness.
Pixels Detail(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const float s = static_cast<float>(size);
        const float g = 0.75f + 0.12f * (SmoothNoise(x * s, y * s, 3.0f, 12) - 0.5f) +
                        0.08f * (Noise(static_cast<int>(x * s), static_cast<int>(y * s)) - 0.5f);
        rgb[0] = rgb[1] = rgb[2] = g;
    });
}

Pixels IsleGrass(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const float s = static_cast<float>(size);
        const float n = 0.8f + 0.2f * SmoothNoise(x * s, y * s, 6.0f, 21) + 0.1f * Noise(static_cast<int>(x * s), static_cast<int>(y * s));
        rgb[0] = 0.28f * n;
        rgb[1] = 0.52f * n;
        rgb[2] = 0.20f * n;
    });
}

bool WriteIsland(const std::filesystem::path& root) {
    bool ok = WritePicture(root / "hills_height.tga", kHeightSide, HeightPicture());
    const std::filesystem::path hills = root / "Textures" / "Terrain" / "hills";
    ok = WritePicture(hills / "hills.tga", 512, HillColours(512)) && ok;
    ok = WritePicture(hills / "detail.tga", 128, Detail(128)) && ok;
    ok = WritePicture(root / "Textures" / "islegrass.tga", 128, IsleGrass(128)) && ok;
    // Tufts of grass in relief: the island's grass is shaded by the sun like its sand.
    ok = WritePicture(root / "Textures" / "islegrass_normal.tga", 128, NormalMap(128, 3.0f, [](float x, float y) {
                          // Whole waves across the picture: it repeats without a seam.
                          constexpr float k = 2.0f * 3.14159265f;
                          return 0.02f * (std::sin(k * (8.0f * x + 0.3f * std::sin(k * 3.0f * y))) +
                                          std::sin(k * (7.0f * y + 0.3f * std::sin(k * 2.0f * x))));
                      })) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(island, "island", vyxDemo::WriteIsland);
