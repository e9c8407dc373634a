// The physics scene's data: the sea bed under the harbour (rolling sand with a stone pillar that
// rises into the rock at (260, 170) and that a fish finds its way around), its collision cache made
// from the same faces, and the crates dropped into the sea.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CollisionCacheWriter.h"
#include "PmWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

using vyxWriters::CCollisionCacheWriter;
using vyxWriters::CPmWriter;

constexpr float kPi = 3.14159265f;
constexpr int kCells = 40;
constexpr float kSize = 6000.0f;                     // 60 m across, centred on the harbour
constexpr float kPillarX = 260.0f, kPillarZ = 170.0f;  // under the harbour's rock
constexpr float kPillarRadius = 60.0f;
constexpr int kPillarSides = 12;

// Rolling sand two to three metres down, shallowest toward the boat.
float SandHeight(float x, float z) {
    const float r = std::sqrt(x * x + z * z);
    return -180.0f - 0.03f * r + 35.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f);
}

Pixels Sand(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const int px = static_cast<int>(x * static_cast<float>(size - 1));
        const int py = static_cast<int>(y * static_cast<float>(size - 1));
        const float n = 0.6f * Noise(px, py) + 0.4f * Noise(px / 8, py / 8);
        const float ripple = 0.9f + 0.1f * std::sin(y * 40.0f + 3.0f * Noise(px / 16, py / 16));
        rgb[0] = (0.70f + 0.15f * n) * ripple;
        rgb[1] = (0.62f + 0.15f * n) * ripple;
        rgb[2] = (0.45f + 0.12f * n) * ripple;
    });
}

Pixels Pillar(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const int px = static_cast<int>(x * static_cast<float>(size - 1));
        const int py = static_cast<int>(y * static_cast<float>(size - 1));
        const float n = 0.5f * Noise(px / 2, py) + 0.5f * Noise(px / 8, py / 4);
        const float band = 0.85f + 0.15f * std::sin(y * 30.0f);
        rgb[0] = (0.25f + 0.25f * n) * band;
        rgb[1] = (0.30f + 0.25f * n) * band;
        rgb[2] = (0.28f + 0.20f * n) * band;
    });
}

Pixels Crate(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const bool edge = x < 0.1f || x > 0.9f || y < 0.1f || y > 0.9f;
        const bool brace = std::fabs(x - y) < 0.07f;
        const float grain = 0.85f + 0.15f * std::sin(y * 70.0f + std::sin(x * 9.0f));
        const float shade = edge || brace ? 0.6f : 1.0f;
        rgb[0] = 0.72f * grain * shade;
        rgb[1] = 0.52f * grain * shade;
        rgb[2] = 0.28f * grain * shade;
    });
}

// The sea bed's faces as the model holds them and the engine hands them to its collision: each
// triangle's three corners, in the order the model lists them.
struct SSeabed {
    CPmWriter pm;
    CCollisionCacheWriter cache;

    int Vertex(float x, float y, float z) {
        corners.push_back({x, y, z});
        return pm.AddVertex(x, y, z);
    }
    void Triangle(int a, int b, int c, int material, const std::array<float, 6>& uv) {
        pm.AddTriangle(a, b, c, material, uv);
        cache.AddFace(corners[a], corners[b], corners[c], static_cast<std::int32_t>(cache.FaceCount()));
    }

    std::vector<CPmWriter::Vec3> corners;
};

SSeabed Seabed() {
    SSeabed bed;
    const int sand = bed.pm.AddMaterial("sand");
    const int stone = bed.pm.AddMaterial("pillar");
    const float step = kSize / kCells;
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = -kSize / 2 + i * step, z = -kSize / 2 + j * step;
            bed.Vertex(x, SandHeight(x, z), z);
        }
    const auto at = [](int i, int j) { return j * (kCells + 1) + i; };
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            // Seen from above: the engine draws the reversed order, clockwise on the screen.
            bed.Triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1), sand, {0, 0, 4, 4, 0, 4});
            bed.Triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1), sand, {0, 0, 4, 0, 4, 4});
        }
    // The pillar: a column of twelve sides from below the sand up into the rock, capped.
    const int top = bed.Vertex(kPillarX, 30.0f, kPillarZ);
    int ring[2][kPillarSides];
    for (int s = 0; s < kPillarSides; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s) / kPillarSides;
        const float x = kPillarX + std::cos(a) * kPillarRadius, z = kPillarZ + std::sin(a) * kPillarRadius;
        ring[0][s] = bed.Vertex(x, -400.0f, z);
        ring[1][s] = bed.Vertex(x * 0.9f + kPillarX * 0.1f, 30.0f, z * 0.9f + kPillarZ * 0.1f);
    }
    for (int s = 0; s < kPillarSides; ++s) {
        const int n = (s + 1) % kPillarSides;
        const float u0 = static_cast<float>(s) / kPillarSides, u1 = static_cast<float>(s + 1) / kPillarSides;
        bed.Triangle(ring[0][s], ring[1][n], ring[1][s], stone, {u0, 0, u1, 4, u0, 4});
        bed.Triangle(ring[0][s], ring[0][n], ring[1][n], stone, {u0, 0, u1, 0, u1, 4});
        bed.Triangle(top, ring[1][s], ring[1][n], stone, {0.5f, 0.5f, u0, 0, u1, 0});
    }
    return bed;
}

// A crate 60 units on a side, its six faces each showing the whole board pattern.
CPmWriter CrateModel() {
    CPmWriter pm;
    const int wood = pm.AddMaterial("crate");
    constexpr float h = 30.0f;
    static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        int v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = pm.AddVertex(f[k] & 1 ? h : -h, f[k] & 2 ? h : -h, f[k] & 4 ? h : -h);
        // Outward counter-clockwise here; the engine draws the reversed order.
        pm.AddTriangle(v[0], v[2], v[1], wood, {0, 0, 1, 1, 1, 0});
        pm.AddTriangle(v[0], v[3], v[2], wood, {0, 0, 0, 1, 1, 1});
    }
    return pm;
}

bool WritePhysics(const std::filesystem::path& root) {
    const SSeabed bed = Seabed();
    bool ok = SaveFile(root / "seabed.pm", bed.pm.Build());
    ok = SaveFile(root / "seabed.col", bed.cache.Build()) && ok;
    ok = SaveFile(root / "crate.pm", CrateModel().Build()) && ok;
    ok = WritePicture(root / "Textures" / "sand.tga", 128, Sand(128)) && ok;
    ok = WritePicture(root / "Textures" / "pillar.tga", 64, Pillar(64)) && ok;
    ok = WritePicture(root / "Textures" / "crate.tga", 64, Crate(64)) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(physics, "physics", vyxDemo::WritePhysics);
