// The sky's and the weather's data: the sun and its under-water halo, a moon and the planets'
// day/night mask, three cloud layers, rain and its splash, and the coverage band.
#include <cmath>

#include "demo/DemoAssets.h"
#include "demo/DemoPictures.h"

namespace vyxDemo {
namespace {

constexpr float kPi = 3.14159265f;

float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise that repeats every `cells` lattice cells in both directions, in 0..1.
float TiledNoise(float x, float y, int cells, int seed) {
    const float fx = x * static_cast<float>(cells), fy = y * static_cast<float>(cells);
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = Smooth(fx - static_cast<float>(ix)), ty = Smooth(fy - static_cast<float>(iy));
    const auto at = [&](int i, int j) {
        return Noise(((i % cells) + cells) % cells + seed * 97, ((j % cells) + cells) % cells + seed * 31);
    };
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Four octaves of tiled noise, in 0..1.
float Clouds(float x, float y, int seed) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int octave = 0; octave < 4; ++octave) {
        sum += weight * TiledNoise(x, y, 4 << octave, seed + octave);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

float Distance(float x, float y) { return std::hypot(x - 0.5f, y - 0.5f) * 2.0f; }

Pixels Glow(int size, float r, float g, float b, float power) {
    return Painted(size, [=](float x, float y, float* rgb) {
        const float glow = std::pow(std::max(0.0f, 1.0f - Distance(x, y)), power);
        rgb[0] = r * glow;
        rgb[1] = g * glow;
        rgb[2] = b * glow;
    });
}

// A pale grey moon with dark seas and a few craters; u runs around it, v from pole to pole.
Pixels Moon(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float seas = Clouds(x, y, 11);
        float shade = 0.95f - 0.35f * Smooth(std::clamp((seas - 0.45f) * 4.0f, 0.0f, 1.0f));
        for (int c = 0; c < 6; ++c) {
            const float cx = Noise(c, 3), cy = 0.2f + 0.6f * Noise(c, 7), r = 0.03f + 0.04f * Noise(c, 9);
            const float d = std::hypot(x - cx, (y - cy) * 0.5f);
            if (d < r) shade -= 0.15f * (1.0f - d / r);
        }
        rgb[0] = shade;
        rgb[1] = shade * 0.98f;
        rgb[2] = shade * 0.95f;
    });
}

// The mask laid over a planet's disc: full at its centre, darker toward its rim.
PixelsRGBA Terminator(int size) {
    return PaintedRGBA(size, [](float x, float y, float* rgba) {
        const float v = 1.0f - 0.5f * Smooth(std::min(1.0f, Distance(x, y)));
        rgba[0] = rgba[1] = rgba[2] = v;
        rgba[3] = 1.0f;
    });
}

// A cloud layer: its colour, and its cover (alpha) growing from `base` where the noise is thin to
// full where it is dense. Seamless around the dome (u) and thinning a little toward its rim (v = 1).
PixelsRGBA CloudLayer(int size, int seed, float threshold, float base, float r, float g, float b) {
    return PaintedRGBA(size, [=](float x, float y, float* rgba) {
        const float n = Clouds(x, y, seed);
        const float density = Smooth(std::clamp((n - threshold) / (1.0f - threshold), 0.0f, 1.0f));
        const float shade = 1.0f - 0.3f * density;
        rgba[0] = r * shade;
        rgba[1] = g * shade;
        rgba[2] = b * shade;
        rgba[3] = (base + (1.0f - base) * density) * (1.0f - 0.25f * y);
    });
}

// Sparse thin streaks on black (added to the scene); they repeat from top to bottom.
Pixels Rain(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const int column = static_cast<int>(x * static_cast<float>(size - 1));
        if (Noise(column, 5) < 0.9f) {
            rgb[0] = rgb[1] = rgb[2] = 0.0f;
            return;
        }
        const float dash = std::pow(std::max(0.0f, std::sin(2.0f * kPi * (y + Noise(column, 6)))), 6.0f);
        const float v = 0.4f * dash;
        rgb[0] = v * 0.8f;
        rgb[1] = v * 0.9f;
        rgb[2] = v;
    });
}

// Day and night across the band: white (the scene as it is) by day, a dark blue by night; it
// repeats across its width.
Pixels CoverageBand(int size) {
    return Painted(size, [](float x, float, float* rgb) {
        const float day = Smooth(std::clamp(0.5f + 1.5f * std::cos(2.0f * kPi * (x - 0.5f)), 0.0f, 1.0f));
        rgb[0] = 0.2f + 0.8f * day;
        rgb[1] = 0.25f + 0.75f * day;
        rgb[2] = 0.45f + 0.55f * day;
    });
}

bool WriteSky(const std::filesystem::path& root) {
    const std::filesystem::path textures = root / "Textures";
    // The sun is one of the engine's default textures, written with the sea's.
    bool ok = WritePicture(textures / "halo.tga", 64, Glow(64, 1.0f, 1.0f, 1.0f, 2.0f));
    ok = WritePicture(textures / "Planets" / "Selene.tga", 128, Moon(128)) && ok;
    ok = WriteDdsRGBA(textures / "Planets" / "term.dds", 32, Terminator(32)) && ok;
    // Cloudy: white puffs with sky between; overcast: a grey cover; storm: dark and heavy.
    ok = WritePictureRGBA(textures / "Weather" / "sky1.tga", 256,
                          CloudLayer(256, 1, 0.45f, 0.0f, 1.0f, 1.0f, 1.0f)) && ok;
    ok = WritePictureRGBA(textures / "Weather" / "sky2.tga", 256,
                          CloudLayer(256, 2, 0.3f, 0.7f, 0.72f, 0.74f, 0.78f)) && ok;
    ok = WritePictureRGBA(textures / "Weather" / "sky3.tga", 256,
                          CloudLayer(256, 3, 0.2f, 0.95f, 0.26f, 0.28f, 0.32f)) && ok;
    ok = WritePicture(textures / "sprite" / "rain.tga", 64, Rain(64)) && ok;
    ok = WritePicture(textures / "sprite" / "rainspark.tga", 32, Glow(32, 0.9f, 0.95f, 1.0f, 1.5f)) && ok;
    ok = WritePicture(textures / "misc" / "coverage.tga", 64, CoverageBand(64)) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(sky, "sky", vyxDemo::WriteSky);
