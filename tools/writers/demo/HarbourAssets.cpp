// The harbour's data: the buoys' flare, the live panel's file, the boat, fish and rock models with
// their textures, the fish's swimming animation and fin set.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "DefaultTexturesWriter.h"
#include "PmWriter.h"
#include "WafWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

// A soft warm glow fading to black at the rim: drawn additively, black adds nothing.
Pixels Flare(int size) {
    Pixels pixels(static_cast<size_t>(size) * size * 3);
    const float centre = (static_cast<float>(size) - 1.0f) / 2.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre) / centre;
            const float glow = std::pow(std::max(0.0f, 1.0f - d), 2.0f);
            std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 3];
            p[0] = static_cast<std::uint8_t>(255.0f * glow);
            p[1] = static_cast<std::uint8_t>(220.0f * glow);
            p[2] = static_cast<std::uint8_t>(150.0f * glow);
        }
    return pixels;
}

Pixels Planks(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float plank = std::floor(y * 8.0f);
        const float grain = 0.85f + 0.15f * std::sin(x * 40.0f + plank * 3.0f);
        const float seam = std::fmod(y * 8.0f, 1.0f) < 0.06f ? 0.5f : 1.0f;
        rgb[0] = 0.55f * grain * seam;
        rgb[1] = 0.35f * grain * seam;
        rgb[2] = 0.18f * grain * seam;
    });
}

Pixels FishSkin(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        // Dark back (v near 0) to a silver belly, with scales.
        const float scale = 0.9f + 0.1f * std::sin(x * 60.0f) * std::sin(y * 60.0f);
        rgb[0] = (0.15f + 0.65f * y) * scale;
        rgb[1] = (0.30f + 0.55f * y) * scale;
        rgb[2] = (0.45f + 0.45f * y) * scale;
    });
}

Pixels Stone(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const int px = static_cast<int>(x * static_cast<float>(size - 1));
        const int py = static_cast<int>(y * static_cast<float>(size - 1));
        const float n = 0.5f * Noise(px, py) + 0.3f * Noise(px / 4, py / 4) + 0.2f * Noise(px / 16, py / 16);
        rgb[0] = 0.30f + 0.35f * n;
        rgb[1] = 0.30f + 0.33f * n;
        rgb[2] = 0.28f + 0.30f * n;
    });
}

using vyxWriters::CAlfWriter;
using vyxWriters::CPmWriter;
using vyxWriters::CWafWriter;

// A rowing boat 400 long (z), its open hull a U of sections, a deck board across the middle,
// a mast and a sail of the transparent material.
CPmWriter Boat() {
    CPmWriter pm;
    const int hull = pm.AddMaterial("boat");
    const int sail = pm.AddMaterial("sail", 8);
    constexpr int sections = 12, around = 9;
    for (int s = 0; s <= sections; ++s) {
        const float t = static_cast<float>(s) / sections;   // 0 stern .. 1 bow
        const float z = -200.0f + 400.0f * t;
        const float taper = 1.0f - std::pow(2.0f * t - 1.0f, 4.0f) * 0.9f;
        for (int a = 0; a <= around; ++a) {
            const float angle = 3.14159265f * static_cast<float>(a) / around;   // left rim .. keel .. right rim
            pm.AddVertex(-std::cos(angle) * 70.0f * taper, -std::sin(angle) * 50.0f * (0.4f + 0.6f * taper) + 20.0f, z);
        }
    }
    const auto at = [](int s, int a) { return s * (around + 1) + a; };
    for (int s = 0; s < sections; ++s)
        for (int a = 0; a < around; ++a) {
            const float u0 = static_cast<float>(s) / sections, u1 = static_cast<float>(s + 1) / sections;
            const float v0 = static_cast<float>(a) / around, v1 = static_cast<float>(a + 1) / around;
            pm.AddTriangle(at(s, a), at(s + 1, a), at(s + 1, a + 1), hull, {u0, v0, u1, v0, u1, v1});
            pm.AddTriangle(at(s, a), at(s + 1, a + 1), at(s, a + 1), hull, {u0, v0, u1, v1, u0, v1});
        }
    // The mast and the sail: a triangle each side.
    const int foot = pm.AddVertex(0, 20, 40), top = pm.AddVertex(0, 320, 40), clew = pm.AddVertex(0, 40, -140);
    pm.AddTriangle(foot, top, clew, sail, {0, 1, 0, 0, 1, 1});
    pm.AddTriangle(foot, clew, top, sail, {0, 1, 1, 1, 0, 0});
    pm.AddHelper("Mast", 0, 320, 40);
    pm.AddHelper("Bow", 0, 20, 200);
    return pm;
}

// A fish 60 long (z) with two side fins the fin deformer beats and a tail the animation swings.
constexpr int kFishRings = 10, kFishAround = 8;

CPmWriter Fish(std::vector<CPmWriter::Vec3>& rest, std::vector<int>& bone) {
    CPmWriter pm;
    const int skin = pm.AddMaterial("fish");
    const auto add = [&](float x, float y, float z) {
        rest.push_back({x, y, z});
        bone.push_back(z < -10.0f ? 1 : 0);
        return pm.AddVertex(x, y, z);
    };
    for (int r = 0; r <= kFishRings; ++r) {
        const float t = static_cast<float>(r) / kFishRings;   // 0 tail .. 1 head
        const float z = -30.0f + 60.0f * t;
        const float girth = std::sin(3.14159265f * (0.08f + 0.9f * t));
        for (int a = 0; a < kFishAround; ++a) {
            const float angle = 2.0f * 3.14159265f * static_cast<float>(a) / kFishAround;
            add(std::cos(angle) * 5.0f * girth, std::sin(angle) * 10.0f * girth, z);
        }
    }
    for (int r = 0; r < kFishRings; ++r)
        for (int a = 0; a < kFishAround; ++a) {
            const int b = (a + 1) % kFishAround;
            const int p00 = r * kFishAround + a, p01 = r * kFishAround + b;
            const int p10 = (r + 1) * kFishAround + a, p11 = (r + 1) * kFishAround + b;
            const float u0 = static_cast<float>(r) / kFishRings, u1 = static_cast<float>(r + 1) / kFishRings;
            const float v0 = static_cast<float>(a) / kFishAround, v1 = static_cast<float>(a + 1) / kFishAround;
            pm.AddTriangle(p00, p11, p10, skin, {u0, v0, u1, v1, u1, v0});
            pm.AddTriangle(p00, p01, p11, skin, {u0, v0, u0, v1, u1, v1});
        }
    // Side fins beyond x = 5, and the tail fin.
    for (float side : {-1.0f, 1.0f}) {
        const int a = add(side * 4.0f, -2.0f, 8.0f), b = add(side * 16.0f, -5.0f, 2.0f),
                  c = add(side * 4.0f, -2.0f, 0.0f);
        pm.AddTriangle(a, b, c, skin, {0.5f, 0.9f, 0.6f, 1.0f, 0.4f, 0.9f});
        pm.AddTriangle(a, c, b, skin, {0.5f, 0.9f, 0.4f, 0.9f, 0.6f, 1.0f});
    }
    const int root = add(0, 0, -28), upper = add(0, 12, -42), lower = add(0, -12, -42);
    pm.AddTriangle(root, upper, lower, skin, {0, 0.5f, 0.1f, 0, 0.1f, 1});
    pm.AddTriangle(root, lower, upper, skin, {0, 0.5f, 0.1f, 1, 0.1f, 0});
    pm.AddHelper("Mouth", 0, 0, 30);
    return pm;
}

// "swim": the body sways a little, the tail swings about its root at z = -10.
CAlfWriter Swim(const std::vector<CPmWriter::Vec3>& rest, const std::vector<int>& bone) {
    CAlfWriter alf("swim");
    const int body = alf.AddBone("body");
    const int tail = alf.AddBone("tail");
    constexpr int frames = 16;
    for (int f = 0; f < frames; ++f) {
        const float phase = 2.0f * 3.14159265f * static_cast<float>(f) / frames;
        alf.AddFrame(body, CAlfWriter::Rotation('y', 4.0f * std::sin(phase)));
        // A turn about y through the pivot (0, 0, -10): out = R v + (p - R p).
        const float a = 0.45f * std::sin(phase - 0.8f), c = std::cos(a), s = std::sin(a), pz = -10.0f;
        alf.AddFrame(tail, {c, 0, s, -s * pz, 0, 1, 0, 0, -s, 0, c, pz - c * pz, 0, 0, 0, 1});
    }
    for (std::size_t i = 0; i < rest.size(); ++i)
        alf.AddVertex(rest[i][0], rest[i][1], rest[i][2], bone[i] ? tail : body);
    return alf;
}

// The fins' set: every phase beats the side fins (speed, threshold, scale, lift).
CWafWriter FinSet() {
    CWafWriter waf;
    waf.SetPeriod(2.0f);
    CWafWriter::Table table{};
    for (int row = 0; row < 8; ++row) {
        const float strength = 0.5f + 0.1f * static_cast<float>(row);
        table[row * 6 + 0] = 1.0f + 0.25f * static_cast<float>(row);
        table[row * 6 + 1] = 5.0f;
        table[row * 6 + 2] = 1.0f;
        table[row * 6 + 3] = 12.0f * strength;
    }
    waf.AddEntry(4, table);
    return waf;
}

// A lumpy rock about 120 across, mapped from above (planar coordinates).
CPmWriter Rock() {
    CPmWriter pm;
    const int stone = pm.AddMaterial("rock");
    constexpr int rings = 8, around = 12;
    const int top = pm.AddVertex(0, 60, 0);
    for (int r = 1; r < rings; ++r) {
        const float polar = 3.14159265f * static_cast<float>(r) / rings;
        for (int a = 0; a < around; ++a) {
            const float azimuth = 2.0f * 3.14159265f * static_cast<float>(a) / around;
            const float radius = 60.0f * (0.8f + 0.4f * Noise(r * 31, a * 17));
            pm.AddVertex(std::sin(polar) * std::cos(azimuth) * radius, std::cos(polar) * radius * 0.7f,
                         std::sin(polar) * std::sin(azimuth) * radius);
        }
    }
    const int bottom = pm.AddVertex(0, -40, 0);
    const std::array<float, 4> pu{0.01f, 0, 0, 0.5f}, pv{0, 0, 0.01f, 0.5f};
    const auto at = [](int r, int a) { return 1 + (r - 1) * around + (a % around); };
    // Wound so that the outside faces the viewer: the sea drawn behind shows any face turned inward.
    for (int a = 0; a < around; ++a) {
        pm.AddPlanarTriangle(top, at(1, a), at(1, a + 1), stone, pu, pv);
        pm.AddPlanarTriangle(bottom, at(rings - 1, a + 1), at(rings - 1, a), stone, pu, pv);
    }
    for (int r = 1; r < rings - 1; ++r)
        for (int a = 0; a < around; ++a) {
            pm.AddPlanarTriangle(at(r, a), at(r + 1, a + 1), at(r, a + 1), stone, pu, pv);
            pm.AddPlanarTriangle(at(r, a), at(r + 1, a), at(r + 1, a + 1), stone, pu, pv);
        }
    return pm;
}

// The models of the level "harbour": templates beside the data root ("<name>.pm"), their
// animations under "animations\<name>\", the fish's shader set that scripts load as "fish.waf".
bool WriteModels(const std::filesystem::path& root) {
    bool ok = SaveFile(root / "boat.pm", Boat().Build());
    std::vector<CPmWriter::Vec3> rest;
    std::vector<int> bone;
    const CPmWriter fish = Fish(rest, bone);
    ok = SaveFile(root / "fish.pm", fish.Build()) && ok;
    ok = SaveFile(root / "animations" / "fish" / "swim.alf", Swim(rest, bone).Build()) && ok;
    ok = SaveFile(root / "fish.waf", FinSet().Build()) && ok;
    ok = SaveFile(root / "rock.pm", Rock().Build()) && ok;
    ok = WritePicture(root / "Textures" / "boat.tga", 128, Planks(128)) && ok;
    ok = WritePicture(root / "Textures" / "sail.tga", 64, vyxWriters::CDefaultTexturesWriter::Sail(64)) && ok;
    ok = WritePicture(root / "Textures" / "fish.tga", 64, FishSkin(64)) && ok;
    ok = WritePicture(root / "Textures" / "rock.tga", 128, Stone(128)) && ok;
    return ok;
}

bool WriteHarbour(const std::filesystem::path& root) {
    bool ok = WritePicture(root / "Textures" / "flare.tga", 64, Flare(64));
    // The render target's own file: its name must exist; the picture is drawn live over it.
    ok = WritePicture(root / "Textures" / "panel.tga", 64, Pixels(64 * 64 * 3, 0x40)) && ok;
    return WriteModels(root) && ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(harbour, "harbour", vyxDemo::WriteHarbour);
