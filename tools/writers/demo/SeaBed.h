// The harbour's sea bed: sand and rock about 260 under the surface, 4,800 across. Its shape is shared
// by the SCN scene the harbour stands on and by the physics' collision model of it, so that what
// falls lands where the bed is drawn.
#pragma once

#include <array>
#include <cmath>

#include "demo/DemoAssets.h"

namespace vyxDemo {

constexpr float kSeaBedTile = 800.0f;    // one sub-mesh of the scene
constexpr int kSeaBedTiles = 6;          // 6 x 6 tiles around the harbour
constexpr int kSeaBedCells = 12;         // quads along a tile's side
constexpr float kSeaBedDepth = -260.0f;

// Value noise, smooth between the corners of cells `scale` units wide.
inline float SmoothNoise(float x, float z, float scale, int seed) {
    const float fx = x / scale, fz = z / scale;
    const int ix = static_cast<int>(std::floor(fx)), iz = static_cast<int>(std::floor(fz));
    const float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
    const float sx = tx * tx * (3 - 2 * tx), sz = tz * tz * (3 - 2 * tz);
    const auto n = [seed](int a, int b) { return Noise(a + seed * 101, b - seed * 37); };
    const float top = n(ix, iz) + (n(ix + 1, iz) - n(ix, iz)) * sx;
    const float bottom = n(ix, iz + 1) + (n(ix + 1, iz + 1) - n(ix, iz + 1)) * sx;
    return top + (bottom - top) * sz;
}

inline float SeaBedHeight(float x, float z) {
    return kSeaBedDepth + 30.0f * std::sin(x / 330.0f) * std::cos(z / 410.0f) + 70.0f * SmoothNoise(x, z, 700.0f, 1) +
           15.0f * SmoothNoise(x, z, 140.0f, 2);
}

inline std::array<float, 3> SeaBedNormal(float x, float z) {
    const float e = 5.0f;
    const float dx = (SeaBedHeight(x + e, z) - SeaBedHeight(x - e, z)) / (2 * e);
    const float dz = (SeaBedHeight(x, z + e) - SeaBedHeight(x, z - e)) / (2 * e);
    const float length = std::sqrt(dx * dx + 1 + dz * dz);
    return {-dx / length, 1 / length, -dz / length};
}

// The bed as one grid into anything that takes vertices, normals and planar-mapped triangles the
// way CPmWriter does (the collision model), on the scene's own vertices.
template <typename Builder>
void BuildSeaBed(Builder& out, int material) {
    constexpr int cells = kSeaBedTiles * kSeaBedCells;
    constexpr float half = kSeaBedTile * kSeaBedTiles / 2, step = kSeaBedTile / kSeaBedCells;
    int first = -1;   // the builder's index of the first vertex
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            const float x = -half + static_cast<float>(j) * step, z = -half + static_cast<float>(i) * step;
            const int v = out.AddVertex(x, SeaBedHeight(x, z), z);
            if (first < 0) first = v;
            const std::array<float, 3> n = SeaBedNormal(x, z);
            out.SetNormal(v, n[0], n[1], n[2]);
        }
    const auto at = [first](int i, int j) { return first + i * (cells + 1) + j; };
    const std::array<float, 4> pu{1.0f / 400.0f, 0, 0, 0}, pv{0, 0, 1.0f / 400.0f, 0};
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            out.AddPlanarTriangle(at(i, j), at(i + 1, j + 1), at(i + 1, j), material, pu, pv);
            out.AddPlanarTriangle(at(i, j), at(i, j + 1), at(i + 1, j + 1), material, pu, pv);
        }
}

}  // namespace vyxDemo
