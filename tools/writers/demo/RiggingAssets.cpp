// The rigging feature's data: a blocky diver of four bones with its skeleton file and its
// "skeleton" animation, a jellyfish bell, an anchor, and the rope's, diver's and
// jellyfish's textures.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "PmWriter.h"
#include "SkelWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

using vyxWriters::CAlfWriter;
using vyxWriters::CPmWriter;
using vyxWriters::CSkelWriter;

// The diver's blocks, feet to head: bottom, height, half width, half depth.
struct SBlock {
    const char* bone;
    float y, h, w, d;
};
constexpr std::array<SBlock, 4> kBlocks = {{{"legs", 0, 60, 14, 9}, {"hips", 60, 40, 17, 11},
                                            {"chest", 100, 50, 20, 12}, {"head", 150, 30, 11, 11}}};

// Adds a box's eight corners and twelve faces (outward) to the model; its first vertex.
int AddBlock(CPmWriter& pm, int material, float x0, float x1, float y0, float y1, float z0, float z1) {
    int first = -1;
    for (int i = 0; i < 8; ++i) {
        const int v = pm.AddVertex(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
        if (first < 0) first = v;
    }
    static const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces) {
        pm.AddTriangle(first + f[0], first + f[1], first + f[2], material, {0, 0, 1, 0, 1, 1});
        pm.AddTriangle(first + f[0], first + f[2], first + f[3], material, {0, 0, 1, 1, 0, 1});
    }
    return first;
}

CPmWriter Diver() {
    CPmWriter pm;
    const int suit = pm.AddMaterial("diver");
    for (const SBlock& b : kBlocks) AddBlock(pm, suit, -b.w, b.w, b.y, b.y + b.h, -b.d, b.d);
    return pm;
}

// The rest pose the skeleton takes the vertices from: every bone at rest, each block's corners on
// its bone, as the model has them.
CAlfWriter DiverAnimation(const char* name) {
    CAlfWriter alf(name);
    std::vector<int> bones;
    for (const SBlock& b : kBlocks) bones.push_back(alf.AddBone(b.bone));
    for (std::size_t i = 0; i < kBlocks.size(); ++i) alf.AddFrame(bones[i], CAlfWriter::Identity());
    for (std::size_t i = 0; i < kBlocks.size(); ++i) {
        const SBlock& b = kBlocks[i];
        for (int k = 0; k < 8; ++k) {
            const float x = k & 1 ? b.w : -b.w, y = k & 2 ? b.y + b.h : b.y, z = k & 4 ? b.d : -b.d;
            alf.AddVertex(x, y, z, bones[i]);
        }
    }
    return alf;
}

// The skeleton: one bone a block, each standing on the one below. The file is Z-up with x mirrored:
// a block at height y sits at (0, 0, y), its box across x and y, up along z.
CSkelWriter DiverSkeleton() {
    CSkelWriter w;
    for (std::size_t i = 0; i < kBlocks.size(); ++i) {
        const SBlock& b = kBlocks[i];
        w.AddBone(b.bone, i ? kBlocks[i - 1].bone : "", {-b.w, -b.d, 0}, {b.w, b.d, b.h}, {0, 0, b.y});
    }
    return w;
}

// A jellyfish's bell: a low dome 40 across, open underneath.
CPmWriter Bell() {
    CPmWriter pm;
    const int skin = pm.AddMaterial("jelly");
    constexpr int rings = 5, around = 14;
    const int top = pm.AddVertex(0, 30, 0);
    for (int r = 1; r <= rings; ++r)
        for (int a = 0; a < around; ++a) {
            const float polar = 1.45f * static_cast<float>(r) / rings;
            const float azimuth = 2.0f * 3.14159265f * static_cast<float>(a) / around;
            pm.AddVertex(std::sin(polar) * std::cos(azimuth) * 40.0f, std::cos(polar) * 30.0f,
                         std::sin(polar) * std::sin(azimuth) * 40.0f);
        }
    const auto at = [](int r, int a) { return 1 + (r - 1) * around + (a % around); };
    const std::array<float, 6> uv{0.5f, 0, 0, 1, 1, 1};
    for (int a = 0; a < around; ++a) pm.AddTriangle(top, at(1, a), at(1, a + 1), skin, uv);
    for (int r = 1; r < rings; ++r)
        for (int a = 0; a < around; ++a) {
            pm.AddTriangle(at(r, a), at(r + 1, a + 1), at(r, a + 1), skin, uv);
            pm.AddTriangle(at(r, a), at(r + 1, a), at(r + 1, a + 1), skin, uv);
        }
    return pm;
}

// An anchor: a shank with a stock across its top and arms across its foot.
CPmWriter Anchor() {
    CPmWriter pm;
    const int iron = pm.AddMaterial("rock");
    AddBlock(pm, iron, -4, 4, -50, 0, -4, 4);
    AddBlock(pm, iron, -25, 25, -8, 0, -3, 3);
    AddBlock(pm, iron, -30, 30, -58, -50, -5, 5);
    return pm;
}

bool WriteRigging(const std::filesystem::path& root) {
    bool ok = SaveFile(root / "diver.pm", Diver().Build());
    ok = SaveFile(root / "diver.skel", DiverSkeleton().Build()) && ok;
    ok = SaveFile(root / "animations" / "diver" / "skeleton.alf", DiverAnimation("skeleton").Build()) && ok;
    ok = SaveFile(root / "jelly.pm", Bell().Build()) && ok;
    ok = SaveFile(root / "anchor.pm", Anchor().Build()) && ok;
    ok = WritePicture(root / "Textures" / "rope.tga", 32, Painted(32, [](float x, float y, float* c) {
             const float twist = 0.5f + 0.5f * std::sin((x + y) * 6.2831853f * 3.0f);
             c[0] = 0.45f + 0.25f * twist;
             c[1] = 0.35f + 0.2f * twist;
             c[2] = 0.2f + 0.1f * twist;
         })) && ok;
    ok = WritePicture(root / "Textures" / "diver.tga", 32, Painted(32, [](float, float y, float* c) {
             const float stripe = std::fmod(y * 4.0f, 1.0f) < 0.2f ? 0.6f : 1.0f;
             c[0] = stripe;
             c[1] = 0.45f * stripe;
             c[2] = 0.1f;
         })) && ok;
    ok = WritePicture(root / "Textures" / "jelly.tga", 32, Painted(32, [](float x, float y, float* c) {
             const float glow = 0.7f + 0.3f * std::sin(x * 12.0f) * std::sin(y * 9.0f);
             c[0] = 0.95f * glow;
             c[1] = 0.6f * glow;
             c[2] = 0.85f * glow;
         })) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(rigging, "rigging", vyxDemo::WriteRigging);
