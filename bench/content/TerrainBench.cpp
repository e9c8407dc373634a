// The terrain's load-time grids (heights, error grid, radius table, normals) of a 1024 x 1024
// picture, and its per-frame bintree descent and vertex writes at detail 16 for an 800 x 600 view.
// Beside each, a bare pass that touches as much memory: a 3 x 3 neighbour sweep of the grid, and a
// plain write of as many vertices.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "content/terrain/vyxTerrain.h"
#include "engine/vyxFrustum.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3DX8.h"

namespace {

constexpr int kTerrainSide = CTerrain::kPictureSide;

// Rolling hills with a ridge, blue-green-red bottom row first.
const std::vector<std::uint8_t>& Hills() {
    static const std::vector<std::uint8_t> bgr = [] {
        std::vector<std::uint8_t> p(static_cast<std::size_t>(kTerrainSide) * kTerrainSide * 3);
        for (int r = 0; r < kTerrainSide; ++r)
            for (int c = 0; c < kTerrainSide; ++c) {
                const float h = 100.0f + 60.0f * std::sin(c * 0.013f) * std::cos(r * 0.017f) +
                                20.0f * std::sin((c + r) * 0.091f) + ((c * 7 + r * 13) % 5);
                p[(static_cast<std::size_t>(r) * kTerrainSide + c) * 3 + 1] = static_cast<std::uint8_t>(h);
            }
        return p;
    }();
    return bgr;
}

// A bare sweep over the same grid: the largest difference to the eight neighbours, per vertex.
double BareSweep(int iterations) {
    const std::vector<std::uint8_t>& p = Hills();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kTerrainSide + 1) * (kTerrainSide + 1));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
        for (int r = 1; r < kTerrainSide - 1; ++r)
            for (int c = 1; c < kTerrainSide - 1; ++c) {
                const int h = p[(r * kTerrainSide + c) * 3 + 1];
                int m = 0;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        m = std::max(m, std::abs(h - p[((r + dr) * kTerrainSide + c + dc) * 3 + 1]));
                out[r * (kTerrainSide + 1) + c] = static_cast<std::uint8_t>(m);
            }
        benchmark::DoNotOptimize(out.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / iterations;
}

void BM_TerrainInit(benchmark::State& state) {
    const std::vector<std::uint8_t>& picture = Hills();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CTerrain terrain;
        terrain.SetPicture(kTerrainSide, kTerrainSide, picture.data());
        terrain.BuildErrorGrid(false);
        benchmark::DoNotOptimize(terrain.NormalGrid());
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    const double bare = BareSweep(3);
    state.counters["bare_ms"] = bare * 1e3;
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_TerrainInit)->Unit(benchmark::kMillisecond);

void BM_TerrainFrame(benchmark::State& state) {
    CTerrain terrain;
    // InsertTerrain's defaults: 97.66 units a cell, 100 a height step.
    terrain.SetPicture(kTerrainSide, kTerrainSide, Hills().data());
    terrain.BuildErrorGrid(false);
    terrain.subdivisionDepth = 16;
    const Vector3D eye(40000, 25000, 30000), target(50000, 12000, 60000);
    D3DXMATRIX d3dView, d3dProjection;
    const D3DXVECTOR3 from(eye.x, eye.y, eye.z), at(target.x, target.y, target.z), up(0, 1, 0);
    D3DXMatrixLookAtLH(&d3dView, &from, &at, &up);
    D3DXMatrixPerspectiveFovLH(&d3dProjection, 1.0472f, 800.0f / 600.0f, 5.0f, 200000.0f);
    Matrix4D view, projection;
    std::memcpy(&view, &d3dView, sizeof view);
    std::memcpy(&projection, &d3dProjection, sizeof projection);
    CFrustum frustum;
    frustum.FromMatrix(view * projection);
    const float errorScale = 800.0f / 4.0f;
    std::vector<CTerrain::SVertex> vertices;
    vertices.reserve(3 * 200000);
    int triangles = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        vertices.clear();
        triangles = terrain.CollectTriangles(eye, &frustum, errorScale, &vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(state.iterations());
    state.counters["triangles"] = triangles;
    // Bare: write as many vertices straight into the same buffer.
    const auto bareStart = std::chrono::steady_clock::now();
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        vertices.resize(static_cast<std::size_t>(triangles) * 3);
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const float f = static_cast<float>(i);
            vertices[i] = CTerrain::SVertex{f, f * 0.5f, f * 0.25f, 0.0f, 1.0f, 0.0f, f * 0.001f, f * 0.002f};
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    const double bare =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bareStart).count() / kRounds;
    state.counters["bare_ms"] = bare;
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_TerrainFrame)->Unit(benchmark::kMillisecond);

}  // namespace
