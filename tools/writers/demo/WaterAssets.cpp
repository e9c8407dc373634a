// The harbour's sea: the engine's default textures (the ocean and foam textures, the bump height
// frames, and the sun), the sea bed's caustic frames and the light-shaft frames.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DefaultTexturesWriter.h"
#include "demo/DemoAssets.h"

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

// The bright net that sunlight through waves throws on the sea bed.
Pixels Caustic(int size, float phase) {
    static const int terms[3][2] = {{3, 2}, {-2, 3}, {1, -4}};
    return vyxWriters::PaintedTile(size, [phase](float x, float y, float* rgb) {
        const float net = std::pow(1.0f - std::fabs(Waves(x, y, phase, terms, 3)), 6.0f);
        rgb[0] = 0.8f * net;
        rgb[1] = 0.9f * net;
        rgb[2] = net;
    });
}

// Streaks for the light shafts, seen edge-on across each slab.
Pixels Shafts(int size, float phase) {
    static const int terms[3][2] = {{5, 1}, {3, -2}, {7, 2}};
    return vyxWriters::PaintedTile(size, [phase](float x, float y, float* rgb) {
        const float streak = std::pow(0.5f + 0.5f * Waves(x, y, phase, terms, 3), 3.0f);
        rgb[0] = rgb[1] = rgb[2] = streak;
    });
}

bool WriteWater(const std::filesystem::path& root) {
    const std::filesystem::path textures = root / "Textures";
    std::vector<std::string> kept;
    bool ok = vyxWriters::CDefaultTexturesWriter::WriteEngineTextures(root, kept);
    for (int frame = 0; frame < 32; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "caust%02d.tga", frame);
        const float phase = kTwoPi * static_cast<float>(frame) / 32.0f;
        ok = WritePicture(textures / "caustlow" / name, 64, Shafts(64, phase)) && ok;
        // The sea bed's frames: 31 of them, one turn of the pattern.
        if (frame < 31) ok = WritePicture(textures / "caust" / name, 64, Caustic(64, kTwoPi * frame / 31.0f)) && ok;
    }
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(water, "water", vyxDemo::WriteWater);
