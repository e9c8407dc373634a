#include "DefaultTexturesWriter.h"

#include <cmath>
#include <cstdio>

#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxOceanGridView.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/system/vyxRandom.h"

namespace vyxWriters {
namespace {

constexpr int kBumpFrames = 26;
constexpr const char* kPictureExtensions[] = {".dds", ".tga", ".bmp", ".png", ".jpg", ".dib"};

// A deep blue-green with soft patches; it tiles.
Pixels Ocean(int size) {
    return PaintedTile(size, [](float x, float y, float* rgb) {
        const float n = 0.6f * TiledNoise(x, y, 8, 11) + 0.4f * TiledNoise(x, y, 32, 23);
        rgb[0] = 0.05f + 0.10f * n;
        rgb[1] = 0.30f + 0.25f * n;
        rgb[2] = 0.45f + 0.30f * n;
    });
}

// White flecks on black: the foam is added to the sea, black adds nothing.
Pixels Foam(int size) {
    return PaintedTile(size, [](float x, float y, float* rgb) {
        const float n = TiledNoise(x, y, 16, 37) * 0.6f + TiledNoise(x, y, 64, 41) * 0.4f;
        const float fleck = std::clamp((n - 0.45f) * 4.0f, 0.0f, 1.0f);
        rgb[0] = rgb[1] = rgb[2] = fleck;
    });
}

// A white disc with a warm glow around it, black beyond: the sprite is added to the sky, so the
// sun shows round.
Pixels Sun(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float d = std::hypot(x - 0.5f, y - 0.5f) * 2.0f;
        const float disc = d < 0.3f ? 1.0f : 0.0f;
        const float glow = std::pow(std::max(0.0f, 1.0f - d), 3.0f) * 0.8f;
        rgb[0] = disc + glow;
        rgb[1] = disc + glow * 0.85f;
        rgb[2] = disc * 0.9f + glow * 0.6f;
    });
}

// Red and cream bands across the hull.
Pixels Hull(int size) {
    return Painted(size, [](float, float y, float* rgb) {
        const bool red = static_cast<int>(y * 8.0f) % 2 == 1;
        rgb[0] = red ? 0.78f : 0.90f;
        rgb[1] = red ? 0.16f : 0.78f;
        rgb[2] = red ? 0.12f : 0.59f;
    });
}

// True when the folder has the picture `name` (a path below it without extension) already, under
// any extension the engine reads.
bool HasPicture(const std::filesystem::path& folder, const std::string& name) {
    for (const char* extension : kPictureExtensions)
        if (vyxPlatform::CPathResolver::Exists((folder / (name + extension)).string())) return true;
    return false;
}

// Writes `name`.tga unless the folder has that picture; a kept one is named in `kept`.
template <typename Paint>
bool WriteUnlessKept(const std::filesystem::path& folder, const std::string& name, int size, Paint paint,
                     std::vector<std::string>& kept) {
    if (HasPicture(folder, name)) {
        kept.push_back(name);
        return true;
    }
    return WritePicture(folder / (name + ".tga"), size, paint(size));
}

// Height frames of a small ocean, one per 1/26 s, spread over the grey range: the engine makes
// them into the bump frames that ripple the sea.
bool WriteBumpFrames(const std::filesystem::path& folder, std::vector<std::string>& kept) {
    vyxPlatform::CRandom::Seed(2024);   // the same frames every time
    COceanChoppy ocean(0.0f, 7, 7, 0.0008f, 30.0f, 0.0f, 100.0f, 100.0f);
    const COceanGridView view(ocean.GetGrid(), ocean.GetColumns(), ocean.GetRows());
    ocean.Update(0.0f);
    float low = 0.0f, high = 0.0f;
    for (std::uint32_t i = 0; i < ocean.GetColumns() * ocean.GetRows(); ++i) {
        low = std::min(low, ocean.GetGrid()[i].re);
        high = std::max(high, ocean.GetGrid()[i].re);
    }
    const float scale = high > low ? 255.0f / (high - low) : 1.0f;
    bool ok = true;
    for (int frame = 0; frame < kBumpFrames; ++frame) {
        ocean.Update(static_cast<float>(frame) / static_cast<float>(kBumpFrames));
        char name[32], saved[32];
        std::snprintf(name, sizeof name, "bumpmap/bumpmap%02d_bump.tga", frame);
        std::snprintf(saved, sizeof saved, "bumpmap/bumpmap%02d.tga", frame);
        if (vyxPlatform::CPathResolver::Exists((folder / name).string()) ||
            vyxPlatform::CPathResolver::Exists((folder / saved).string())) {
            kept.push_back(name);
            continue;
        }
        if (MakeFolders(folder / "bumpmap") && view.SaveBumpFrame((folder / name).string().c_str(), scale, low))
            continue;
        std::fprintf(stderr, "can't write %s\n", (folder / name).string().c_str());
        ok = false;
    }
    return ok;
}

}  // namespace

bool CDefaultTexturesWriter::WriteEngineTextures(const std::filesystem::path& folder, std::vector<std::string>& kept) {
    bool ok = WriteUnlessKept(folder, "Textures/water/ocean", 128, Ocean, kept);
    ok = WriteUnlessKept(folder, "Textures/water/foam", 128, Foam, kept) && ok;
    ok = WriteUnlessKept(folder, "Textures/Sun", 64, Sun, kept) && ok;
    return WriteBumpFrames(folder, kept) && ok;
}

bool CDefaultTexturesWriter::WriteFirstGameTextures(const std::filesystem::path& folder, std::vector<std::string>& kept) {
    const bool ok = WriteUnlessKept(folder, "Textures/hull", 64, Hull, kept);
    return WriteUnlessKept(folder, "Textures/sail", 64, Sail, kept) && ok;
}

Pixels CDefaultTexturesWriter::Sail(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float weave = 0.92f + 0.08f * std::sin(x * 120.0f) * std::sin(y * 120.0f);
        rgb[0] = rgb[1] = 0.95f * weave;
        rgb[2] = 0.88f * weave;
    });
}

}  // namespace vyxWriters
