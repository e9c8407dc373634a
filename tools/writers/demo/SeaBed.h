// The harbour's sandy sea bed, 600 under the surface with low dunes, built into anything that takes
// vertices, normals and planar-mapped triangles the way CPmWriter does: the water's model of it,
// and the physics' collision model that adds the pillar to it.
#pragma once

#include <array>
#include <cmath>

namespace vyxDemo {

template <typename Builder>
void BuildSeaBed(Builder& out, int material) {
    constexpr int cells = 24;
    constexpr float half = 12000.0f, step = 2.0f * half / cells;
    const auto height = [](int i, int j) {
        return -600.0f + 60.0f * std::sin(static_cast<float>(i) * 0.9f) * std::cos(static_cast<float>(j) * 0.7f);
    };
    int first = -1;   // the builder's index of the first vertex
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
            const int v =
                out.AddVertex(-half + static_cast<float>(j) * step, height(i, j), -half + static_cast<float>(i) * step);
            if (first < 0) first = v;
            const float dx = (height(i, j + 1) - height(i, j - 1)) / (2.0f * step);
            const float dz = (height(i + 1, j) - height(i - 1, j)) / (2.0f * step);
            const float length = std::sqrt(dx * dx + 1.0f + dz * dz);
            out.SetNormal(v, -dx / length, 1.0f / length, -dz / length);
        }
    const auto at = [first](int i, int j) { return first + i * (cells + 1) + j; };
    const std::array<float, 4> pu{1.0f / 800.0f, 0, 0, 0}, pv{0, 0, 1.0f / 800.0f, 0};
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            out.AddPlanarTriangle(at(i, j), at(i + 1, j + 1), at(i + 1, j), material, pu, pv);
            out.AddPlanarTriangle(at(i, j), at(i, j + 1), at(i + 1, j + 1), material, pu, pv);
        }
}

}  // namespace vyxDemo
