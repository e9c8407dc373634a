// The physics scene's data: the stone pillar under the harbour's rock that a fish finds its way
// around, the level's collision model (the sea bed with the pillar standing on it) with its
// collision cache made from the same faces, and the crates dropped into the sea.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "CollisionCacheWriter.h"
#include "PmWriter.h"
#include "demo/DemoAssets.h"
#include "demo/SeaBed.h"

namespace vyxDemo {
namespace {

using vyxWriters::CCollisionCacheWriter;
using vyxWriters::CPmWriter;

constexpr float kPi = 3.14159265f;
constexpr float kPillarX = 260.0f, kPillarZ = 170.0f;   // under the harbour's rock
constexpr float kPillarRadius = 60.0f;
constexpr float kPillarBottom = -700.0f;
// Drawn up into the rock; its collision stands as high as the rock, which gives the world's box,
// whose top is the level's highest point, room above the waves.
constexpr float kPillarTop = 20.0f, kRockTop = 90.0f;
constexpr int kPillarSides = 12;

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

// A model and, face by face, the collision cache of the same faces as the engine would gather
// them from the model placed at the origin: each triangle's corners in the order it lists them.
struct SCollisionModel {
    CPmWriter pm;
    CCollisionCacheWriter cache;
    std::vector<CPmWriter::Vec3> corners;

    int AddVertex(float x, float y, float z) {
        corners.push_back({x, y, z});
        return pm.AddVertex(x, y, z);
    }
    void SetNormal(int vertex, float x, float y, float z) { pm.SetNormal(vertex, x, y, z); }
    void Face(int a, int b, int c) {
        cache.AddFace(corners[a], corners[b], corners[c], static_cast<std::int32_t>(cache.FaceCount()));
    }
    void AddTriangle(int a, int b, int c, int material, const std::array<float, 6>& uv) {
        pm.AddTriangle(a, b, c, material, uv);
        Face(a, b, c);
    }
    void AddPlanarTriangle(int a, int b, int c, int material, const std::array<float, 4>& pu,
                           const std::array<float, 4>& pv) {
        pm.AddPlanarTriangle(a, b, c, material, pu, pv);
        Face(a, b, c);
    }
};

// A column of twelve sides from below the sand up to `height`, capped, its axis at (x, z).
// Faces are wound so that the engine's reversed order turns clockwise on the screen from outside.
template <typename Builder>
void BuildPillar(Builder& out, int material, float x0, float z0, float height) {
    const int top = out.AddVertex(x0, height, z0);
    int ring[2][kPillarSides];
    for (int s = 0; s < kPillarSides; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s) / kPillarSides;
        const float x = std::cos(a) * kPillarRadius, z = std::sin(a) * kPillarRadius;
        ring[0][s] = out.AddVertex(x0 + x, kPillarBottom, z0 + z);
        ring[1][s] = out.AddVertex(x0 + x * 0.9f, height, z0 + z * 0.9f);
    }
    for (int s = 0; s < kPillarSides; ++s) {
        const int n = (s + 1) % kPillarSides;
        const float u0 = static_cast<float>(s) / kPillarSides, u1 = static_cast<float>(s + 1) / kPillarSides;
        out.AddTriangle(ring[0][s], ring[1][n], ring[1][s], material, {u0, 0, u1, 6, u0, 6});
        out.AddTriangle(ring[0][s], ring[0][n], ring[1][n], material, {u0, 0, u1, 0, u1, 6});
        out.AddTriangle(top, ring[1][s], ring[1][n], material, {0.5f, 0.5f, u0, 0, u1, 0});
    }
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
    CPmWriter pillar;
    BuildPillar(pillar, pillar.AddMaterial("pillar"), 0.0f, 0.0f, kPillarTop);
    bool ok = SaveFile(root / "pillar.pm", pillar.Build());
    // The level's collision: never drawn, but loading a model loads its material's texture, so it
    // borrows the sea bed's sand.
    SCollisionModel floor;
    const int sand = floor.pm.AddMaterial("seasand");
    BuildSeaBed(floor, sand);
    BuildPillar(floor, sand, kPillarX, kPillarZ, kRockTop);
    ok = SaveFile(root / "seafloor.pm", floor.pm.Build()) && ok;
    ok = SaveFile(root / "seafloor.col", floor.cache.Build()) && ok;
    ok = SaveFile(root / "crate.pm", CrateModel().Build()) && ok;
    ok = WritePicture(root / "Textures" / "pillar.tga", 64, Pillar(64)) && ok;
    ok = WritePicture(root / "Textures" / "crate.tga", 64, Crate(64)) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(physics, "physics", vyxDemo::WritePhysics);
