// The harbour's sea: the ocean and foam textures, the bump height frames (made by the engine's own
// ocean, as the console's "savebump" makes them), the sea bed's caustic frames and the light-shaft
// frames.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/DemoAssets.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxOceanGridView.h"
#include "platform/system/vyxRandom.h"

namespace vyxDemo {
namespace {

constexpr float kTwoPi = 6.2831853f;

// A wave pattern that repeats across the picture and over `frames` (whole frequencies only).
float Waves(float x, float y, float phase, const int (*terms)[2], int count) {
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += std::sin(kTwoPi * (x * static_cast<float>(terms[i][0]) + y * static_cast<float>(terms[i][1])) +
                        phase * static_cast<float>(i + 1));
    return sum / static_cast<float>(count);
}

// Tileable noise: corners of a coarse lattice that wraps every `cells`.
float TiledNoise(float x, float y, int cells, int seed) {
    const float fx = x * static_cast<float>(cells), fy = y * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    const auto at = [&](int cx, int cy) { return Noise(((cx % cells) + cells) % cells + seed, ((cy % cells) + cells) % cells); };
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Painted pictures sample 0..1 inclusive; tiling textures need 0..1 exclusive of the far edge.
template <typename Colour>
Pixels Tiled(int size, Colour colour) {
    const float stretch = static_cast<float>(size - 1) / static_cast<float>(size);
    return Painted(size, [&](float x, float y, float* rgb) { colour(x * stretch, y * stretch, rgb); });
}

Pixels Ocean(int size) {
    return Tiled(size, [](float x, float y, float* rgb) {
        const float n = 0.6f * TiledNoise(x, y, 8, 11) + 0.4f * TiledNoise(x, y, 32, 23);
        rgb[0] = 0.05f + 0.10f * n;
        rgb[1] = 0.30f + 0.25f * n;
        rgb[2] = 0.45f + 0.30f * n;
    });
}

// White flecks on black: drawn additively, black adds nothing.
Pixels Foam(int size) {
    return Tiled(size, [](float x, float y, float* rgb) {
        const float n = TiledNoise(x, y, 16, 37) * 0.6f + TiledNoise(x, y, 64, 41) * 0.4f;
        const float fleck = std::clamp((n - 0.45f) * 4.0f, 0.0f, 1.0f);
        rgb[0] = rgb[1] = rgb[2] = fleck;
    });
}

// The bright net that sunlight through waves throws on the sea bed.
Pixels Caustic(int size, float phase) {
    static const int terms[3][2] = {{3, 2}, {-2, 3}, {1, -4}};
    return Tiled(size, [phase](float x, float y, float* rgb) {
        const float net = std::pow(1.0f - std::fabs(Waves(x, y, phase, terms, 3)), 6.0f);
        rgb[0] = 0.8f * net;
        rgb[1] = 0.9f * net;
        rgb[2] = net;
    });
}

// Streaks for the light shafts, seen edge-on across each slab.
Pixels Shafts(int size, float phase) {
    static const int terms[3][2] = {{5, 1}, {3, -2}, {7, 2}};
    return Tiled(size, [phase](float x, float y, float* rgb) {
        const float streak = std::pow(0.5f + 0.5f * Waves(x, y, phase, terms, 3), 3.0f);
        rgb[0] = rgb[1] = rgb[2] = streak;
    });
}

// Height frames of a small ocean, one per 1/26 s, spread over the grey range.
bool WriteBumpFrames(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    vyxPlatform::CRandom::Seed(2024);   // the same frames from every build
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
    for (int frame = 0; frame < 26; ++frame) {
        ocean.Update(static_cast<float>(frame) / 26.0f);
        char name[32];
        std::snprintf(name, sizeof name, "bumpmap%02d_bump.tga", frame);
        if (view.SaveBumpFrame((folder / name).string().c_str(), scale, low)) continue;
        std::fprintf(stderr, "demo-assets: can't write %s\n", name);
        ok = false;
    }
    return ok;
}

bool WriteWater(const std::filesystem::path& root) {
    const std::filesystem::path textures = root / "Textures";
    bool ok = WritePicture(textures / "water" / "ocean.tga", 128, Ocean(128));
    ok = WritePicture(textures / "water" / "foam.tga", 128, Foam(128)) && ok;
    for (int frame = 0; frame < 32; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "caust%02d.tga", frame);
        const float phase = kTwoPi * static_cast<float>(frame) / 32.0f;
        ok = WritePicture(textures / "caustlow" / name, 64, Shafts(64, phase)) && ok;
        // The sea bed's frames: 31 of them, one turn of the pattern.
        if (frame < 31) ok = WritePicture(textures / "caust" / name, 64, Caustic(64, kTwoPi * frame / 31.0f)) && ok;
    }
    return WriteBumpFrames(root / "bumpmap") && ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(water, "water", vyxDemo::WriteWater);
