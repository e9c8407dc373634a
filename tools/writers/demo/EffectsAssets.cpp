// The harbour's effects: the particle definitions of the bubbles rising from the sea bed and of the
// spray at the boat's bow, their sprites, the bubbles' wobbling frames and the spray's trail.
#include <cmath>
#include <filesystem>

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

bool WriteEffects(const std::filesystem::path& root) {
    // Bubbles: small, rising faster as they go, gone at the surface some 220 units above the sea bed.
    CParticleWriter bubbles;
    bubbles.minWidth = bubbles.minHeight = 10;
    bubbles.maxWidth = bubbles.maxHeight = 26;
    bubbles.rate = 14;
    bubbles.spread = 70;
    bubbles.gravity = 0.8f;
    bubbles.minSpeed = 20;
    bubbles.maxSpeed = 45;
    bubbles.angleRange = 0;
    bubbles.sprite = "fx\\bubble.tga";
    bubbles.travelDistance = 215;
    bubbles.fade = 1;
    bubbles.colour[0] = 190, bubbles.colour[1] = 225, bubbles.colour[2] = 255;
    bool ok = SaveFile(root / "fx" / "bubbles.par", bubbles.Build());

    // Spray: thrown up and out, falling back; none until the boat moves (the script sets the rate).
    CParticleWriter spray;
    spray.minWidth = spray.minHeight = 10;
    spray.maxWidth = spray.maxHeight = 22;
    spray.rate = 0;
    spray.spread = 220;
    spray.gravity = -10;
    spray.minSpeed = 90;
    spray.maxSpeed = 170;
    spray.sprite = "spray";
    spray.travelDistance = 150;
    spray.fade = 3;
    spray.colour[0] = 225, spray.colour[1] = 240, spray.colour[2] = 255;
    ok = SaveFile(root / "fx" / "spray.par", spray.Build()) && ok;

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
