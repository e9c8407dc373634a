// The harbour's screen: a billboard on two posts whose face shows the video texture "video0", its
// frame's texture, and the video it plays, "video\harbour.avi": four looping seconds of a sunset over
// the sea with a boat sailing across and a lighthouse's beam turning, drawn frame by frame and
// written as motion JPEG through the video writer, with the lighthouse's horn on its sound track. Videos are read from disk only, so the build
// leaves this one loose beside data.pak.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "PmWriter.h"
#include "VideoWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

constexpr int kVideoWidth = 256, kVideoHeight = 128, kVideoRate = 25, kVideoFrames = 100;
constexpr float kPi = 3.14159265f;
constexpr int kSoundRate = 22050;
constexpr double kHornSeconds = 1.5;

struct Colour {
    float r, g, b;
};

Colour Mix(Colour a, Colour b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint32_t Pack(Colour c) {
    const auto channel = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    return channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// One pixel of frame `frame`: x, y in pixels from the top-left. Every motion makes whole turns in
// the loop's length, so the last frame runs into the first.
std::uint32_t Sunset(int frame, int px, int py) {
    const float loop = static_cast<float>(frame) / kVideoFrames;   // 0 .. 1
    const float x = static_cast<float>(px), y = static_cast<float>(py);
    const float horizon = 78.0f;
    Colour c;
    if (y < horizon) {
        // The sky: deep blue above, glowing orange at the horizon, the sun low over the sea.
        c = Mix({0.10f, 0.12f, 0.35f}, {0.98f, 0.55f, 0.22f}, std::pow(y / horizon, 1.6f));
        const float sunX = 96.0f, sunY = 66.0f + 3.0f * std::sin(2.0f * kPi * loop);
        const float d = std::hypot(x - sunX, y - sunY);
        if (d < 14.0f) c = Mix(c, {1.0f, 0.92f, 0.60f}, 1.0f - std::pow(d / 14.0f, 4.0f));
        c = Mix(c, {1.0f, 0.75f, 0.35f}, 0.35f * std::exp(-d / 30.0f));
    } else {
        // The sea: darker further down, rippled, with the sun's path glittering on it.
        const float depth = (y - horizon) / (kVideoHeight - horizon);
        c = Mix({0.55f, 0.32f, 0.28f}, {0.04f, 0.12f, 0.25f}, depth);
        const float wave = std::sin(x * 0.15f + 2.0f * kPi * loop * 3.0f + y * 0.9f) * std::sin(y * 1.7f);
        c = Mix(c, {0.85f, 0.70f, 0.45f}, std::max(0.0f, wave) * 0.25f * (1.0f - depth));
        const float path = std::exp(-std::pow((x - 96.0f) / (6.0f + 20.0f * depth), 2.0f));
        if (wave > 0.3f) c = Mix(c, {1.0f, 0.85f, 0.5f}, path * 0.8f);
    }
    // The lighthouse on its point at the right, its beam sweeping round once a loop.
    const float towerX = 214.0f;
    if (y > 44.0f && y < horizon && std::abs(x - towerX) < 4.0f - (y - 44.0f) * -0.06f) {
        const bool band = static_cast<int>((y - 44.0f) / 6.0f) % 2 == 0;
        c = band ? Colour{0.85f, 0.82f, 0.78f} : Colour{0.55f, 0.12f, 0.10f};
    }
    if (y >= 70.0f && y < horizon + 2.0f && std::abs(x - towerX) < 26.0f - (y - 70.0f) * -1.0f)
        c = {0.08f, 0.07f, 0.09f};   // the point of land
    const float beamAngle = 2.0f * kPi * loop;
    const float dx = x - towerX, dy = y - 42.0f;
    if (dy < 0 || std::abs(dy) < 20.0f) {
        const float angle = std::atan2(dy, dx);
        float off = std::remainder(angle - (kPi + 0.6f * std::sin(beamAngle)), 2.0f * kPi);
        const float strength = std::max(0.0f, std::cos(beamAngle)) * std::exp(-off * off * 60.0f);
        c = Mix(c, {1.0f, 0.97f, 0.80f}, strength * 0.8f * std::exp(-std::hypot(dx, dy) / 140.0f));
    }
    // The boat: a dark hull and sail crossing from left to right once a loop.
    const float boatX = -40.0f + (kVideoWidth + 80.0f) * loop, water = horizon + 10.0f;
    const float bob = 1.5f * std::sin(2.0f * kPi * loop * 4.0f);
    const float hx = x - boatX, hy = y - (water + bob);
    const bool hull = hy > -4.0f && hy < 2.0f && std::abs(hx) < 18.0f - (hy + 4.0f) * 1.2f;
    const bool sail = hy <= -4.0f && hy > -34.0f && hx > -2.0f && hx < 14.0f * (hy + 34.0f) / 30.0f;
    const bool mast = std::abs(hx + 2.0f) < 1.0f && hy <= -4.0f && hy > -36.0f;
    if (hull || mast) c = {0.06f, 0.05f, 0.07f};
    if (sail) c = {0.16f, 0.12f, 0.14f};
    // A thin frame round the picture.
    if (px < 2 || py < 2 || px >= kVideoWidth - 2 || py >= kVideoHeight - 2) c = {0.02f, 0.02f, 0.02f};
    return Pack(c);
}

// Painted wood for the posts and the back of the board.
Pixels Timber(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const int px = static_cast<int>(x * static_cast<float>(size - 1));
        const float grain = 0.8f + 0.2f * std::sin(y * 50.0f + 4.0f * Noise(px / 8, 0));
        rgb[0] = 0.16f * grain;
        rgb[1] = 0.20f * grain;
        rgb[2] = 0.24f * grain;
    });
}

using vyxWriters::CPmWriter;

// A board 360 wide and 180 tall, its lower edge 110 above the water, facing -z (the view from the
// harbour mouth); the picture on the front, timber on the back and the two posts.
CPmWriter Screen() {
    CPmWriter pm;
    const int picture = pm.AddMaterial("video0");
    const int timber = pm.AddMaterial("screenframe");
    constexpr float w = 180.0f, bottom = 110.0f, top = 290.0f, back = 6.0f;
    const int tl = pm.AddVertex(-w, top, 0), tr = pm.AddVertex(w, top, 0);
    const int br = pm.AddVertex(w, bottom, 0), bl = pm.AddVertex(-w, bottom, 0);
    // The engine draws a model's v negated, so the picture's rows run from v 0 at its top edge to
    // -1 at its bottom: the video shows upright.
    pm.AddTriangle(tl, br, tr, picture, {0, 0, 1, -1, 1, 0});
    pm.AddTriangle(tl, bl, br, picture, {0, 0, 0, -1, 1, -1});
    const int btl = pm.AddVertex(-w, top, back), btr = pm.AddVertex(w, top, back);
    const int bbr = pm.AddVertex(w, bottom, back), bbl = pm.AddVertex(-w, bottom, back);
    pm.AddTriangle(btr, bbl, btl, timber, {0, 0, 1, 1, 1, 0});
    pm.AddTriangle(btr, bbr, bbl, timber, {0, 0, 0, 1, 1, 1});
    // The posts: square columns from below the water to the board's top, both sides wound outward.
    for (const float cx : {-w + 20.0f, w - 20.0f}) {
        const float x0 = cx - 8.0f, x1 = cx + 8.0f, z0 = back, z1 = back + 16.0f;
        const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
        for (int s = 0; s < 4; ++s) {
            const float* a = corners[s];
            const float* b = corners[(s + 1) % 4];
            const int lowA = pm.AddVertex(a[0], -60, a[1]), lowB = pm.AddVertex(b[0], -60, b[1]);
            const int highA = pm.AddVertex(a[0], top, a[1]), highB = pm.AddVertex(b[0], top, b[1]);
            pm.AddTriangle(highA, lowB, highB, timber, {0, 0, 1, 1, 1, 0});
            pm.AddTriangle(highA, lowA, lowB, timber, {0, 0, 0, 1, 1, 1});
        }
    }
    return pm;
}

// A soft, low blast that swells and fades at the start of every loop; quiet after it.
std::int16_t Horn(std::int64_t index, int) {
    const double t = static_cast<double>(index) / kSoundRate;
    if (t >= kHornSeconds) return 0;
    const double swell = std::sin(kPi * t / kHornSeconds);
    const double wave = std::sin(2.0 * kPi * 110.0 * t) + 0.5 * std::sin(2.0 * kPi * 220.0 * t);
    return static_cast<std::int16_t>(4000.0 * swell * wave);
}

bool WriteScreen(const std::filesystem::path& root) {
    bool ok = SaveFile(root / "screen.pm", Screen().Build());
    ok = WritePicture(root / "Textures" / "screenframe.tga", 64, Timber(64)) && ok;
    std::filesystem::create_directories(root / "video");
    vyxWriters::CVideoWriter video(kVideoWidth, kVideoHeight, kVideoRate, kVideoFrames, Sunset);
    video.SetCodec("mjpeg");
    video.SetSound(kSoundRate, 1, Horn);
    std::string error;
    const std::string path = (root / "video" / "harbour.avi").string();
    if (!video.Write(path, error)) {
        std::fprintf(stderr, "demo-assets: can't write %s: %s\n", path.c_str(), error.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(video, "screen", vyxDemo::WriteScreen);
