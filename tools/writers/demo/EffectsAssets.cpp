// The harbour's effects: the particle definitions of the bubbles rising from the sea bed and of the
// spray at the boat's bow, their sprites, the bubbles' wobbling frames and the spray's trail.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "ParticleWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

using vyxWriters::CParticleWriter;

// A thin bright ring with a glint at its upper left, squashed by `squash` across: drawn additively,
// black adds nothing.
Pixels Bubble(int size, float squash) {
    return Painted(size, [squash](float x, float y, float* rgb) {
        const float dx = (x - 0.5f) * 2.0f * (1.0f + squash), dy = (y - 0.5f) * 2.0f * (1.0f - squash);
        const float d = std::sqrt(dx * dx + dy * dy);
        const float ring = std::exp(-std::pow((d - 0.78f) / 0.12f, 2.0f));
        const float gx = x - 0.33f, gy = y - 0.67f;
        const float glint = std::exp(-(gx * gx + gy * gy) / 0.006f);
        const float light = std::min(1.0f, 0.8f * ring + glint + 0.08f * (d < 0.8f ? 1.0f : 0.0f));
        rgb[0] = 0.75f * light;
        rgb[1] = 0.9f * light;
        rgb[2] = light;
    });
}

// A soft round drop of spray.
Pixels Drop(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float dx = x - 0.5f, dy = y - 0.5f;
        const float d = std::sqrt(dx * dx + dy * dy) * 2.0f;
        const float light = std::pow(std::max(0.0f, 1.0f - d), 1.5f);
        rgb[0] = 0.85f * light;
        rgb[1] = 0.95f * light;
        rgb[2] = light;
    });
}

// The spray's trail: bright along the middle of the ribbon (u), fading toward its old end (v).
Pixels Trail(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        const float across = std::max(0.0f, 1.0f - std::fabs(x - 0.5f) * 2.0f);
        const float light = across * (1.0f - 0.8f * y);
        rgb[0] = 0.7f * light;
        rgb[1] = 0.85f * light;
        rgb[2] = light;
    });
}

// A definition written from the fields that `pelagon-tool particles` takes.
bool WriteDefinition(const std::filesystem::path& path, std::initializer_list<const char*> fields) {
    CParticleWriter writer;
    for (const std::string field : fields) {
        const std::size_t equals = field.find('=');
        const std::string error = writer.Set(field.substr(0, equals), field.substr(equals + 1));
        if (!error.empty()) {
            std::fprintf(stderr, "demo-assets: %s\n", error.c_str());
            return false;
        }
    }
    return SaveFile(path, writer.Build());
}

bool WriteEffects(const std::filesystem::path& root) {
    // Bubbles: small, rising faster as they go, gone at the surface some 220 units above the sea bed.
    bool ok = WriteDefinition(root / "fx" / "bubbles.par",
                              {"minwidth=10", "minheight=10", "maxwidth=26", "maxheight=26", "pps=14", "spread=70",
                               "gravity=0.8", "minspeed=20", "maxspeed=45", "angle=0", "sprite=fx\\bubble.tga",
                               "travel=215", "fade=1", "colour=190,225,255"});
    // Spray: thrown up and out, falling back; none until the boat moves (the script sets the rate).
    ok = WriteDefinition(root / "fx" / "spray.par",
                         {"minwidth=10", "minheight=10", "maxwidth=22", "maxheight=22", "pps=0", "spread=220",
                          "gravity=-10", "minspeed=90", "maxspeed=170", "sprite=spray", "travel=150", "fade=3",
                          "colour=225,240,255"}) &&
         ok;

    ok = WritePicture(root / "Textures" / "Sprite" / "bubble.tga", 32, Bubble(32, 0.0f)) && ok;
    for (int frame = 1; frame <= 4; ++frame) {
        const float squash = 0.08f * std::sin(static_cast<float>(frame) * 1.5707964f);
        ok = WritePicture(root / "Textures" / ("bubble" + std::to_string(frame) + ".tga"), 32, Bubble(32, squash)) && ok;
    }
    ok = WritePicture(root / "Textures" / "Sprite" / "spray.tga", 32, Drop(32)) && ok;
    ok = WritePicture(root / "Textures" / "spraytrail.tga", 32, Trail(32)) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(effects, "effects", vyxDemo::WriteEffects);
