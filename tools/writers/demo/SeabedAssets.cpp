// The harbour's sea bed: an SCN scene of sand and rock tiles with baked light and blended seams,
// sea weed items, rock references that the script places, a wreck helper and a camera record; the
// sea weed model; the sand and rock textures with their normal maps; the caustic pictures and the
// flashlight's spot.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "PmWriter.h"
#include "ScnWriter.h"
#include "demo/DemoAssets.h"
#include "demo/SeaBed.h"

namespace vyxDemo {
namespace {

using vyxWriters::CPmWriter;
using vyxWriters::CScnWriter;

constexpr float kPi = 3.14159265f;
// The weed's blades at scale 1, the largest scale scripts\seabed.lua gives them; their tips stay
// under the level the dive camera circles at (-100, scripts\water.lua) with room to spare.
constexpr float kKelpHeight = 100.0f;
// With the blades 100 tall, weed only grows where the bed lies at -225 or deeper; a bed at -200
// would put the tips at -100 and is skipped.
constexpr float kKelpTipsBelow = -125.0f;
// A cell or point is rock where the noise passes 0.68; the same test picks the material and keeps
// weed off the rock.
bool IsRock(float x, float z) { return SmoothNoise(x, z, 500.0f, 3) > 0.68f; }

// The baked light of the bed: the sun from above, a little darker with depth, a blue tint.
std::uint32_t BakedColour(float x, float y, float z) {
    const std::array<float, 3> n = SeaBedNormal(x, z);
    // A flat bed (normal 0,1,0) gives sun 0.85, so light = 0.35 + 0.65 * 0.85 ≈ 0.90 before depth.
    const float sun = std::max(0.0f, n[0] * 0.3f + n[1] * 0.85f + n[2] * 0.43f);
    // The depth factor is 1 down to y = -200 and falls linearly to 0.6 at y = -360 and below,
    // because the clamp caps the darkening at 40%; above -200 the clamp holds it at 0.
    const float light = (0.35f + 0.65f * sun) * (1.0f - std::clamp(-(y + 200.0f) / 400.0f, 0.0f, 0.4f));
    const auto channel = [light](float c) { return static_cast<std::uint32_t>(std::clamp(light * c, 0.0f, 255.0f)); };
    // Opaque alpha over the light scaled per channel, blue strongest: light 0.9 gives about 193,
    // 207, 220.
    return 0xFF000000u | channel(215) << 16 | channel(230) << 8 | channel(245);
}

CScnWriter Seabed() {
    CScnWriter w;
    w.AddMaterial("seasand");
    w.AddMaterial("searock");
    // Centres the tile grid on the origin on both axes.
    const float origin = -kSeaBedTile * kSeaBedTiles / 2;
    const float step = kSeaBedTile / kSeaBedCells;
    for (int tz = 0; tz < kSeaBedTiles; ++tz)
        for (int tx = 0; tx < kSeaBedTiles; ++tx) {
            w.AddSubMesh("bed" + std::to_string(tz * kSeaBedTiles + tx), true);
            const float x0 = origin + kSeaBedTile * static_cast<float>(tx), z0 = origin + kSeaBedTile * static_cast<float>(tz);
            // Each tile gets its own (cells + 1) squared vertices; border vertices repeat the
            // neighbour's x and z, so heights and baked colour match across the seam.
            for (int j = 0; j <= kSeaBedCells; ++j)
                for (int i = 0; i <= kSeaBedCells; ++i) {
                    const float x = x0 + step * static_cast<float>(i), z = z0 + step * static_cast<float>(j);
                    const float y = SeaBedHeight(x, z);
                    w.AddVertex(x, y, z, BakedColour(x, y, z));
                }
            // Row-major index into the grid of vertices just added for this tile.
            const auto at = [](int i, int j) { return j * (kSeaBedCells + 1) + i; };
            // The texture repeats every 400 units, continuous across tiles.
            const auto uv = [&](int i, int j) {
                return std::array<float, 2>{(x0 + step * static_cast<float>(i)) / 400.0f,
                                            (z0 + step * static_cast<float>(j)) / 400.0f};
            };
            for (int j = 0; j < kSeaBedCells; ++j)
                for (int i = 0; i < kSeaBedCells; ++i) {
                    const float cx = x0 + step * (static_cast<float>(i) + 0.5f);
                    const float cz = z0 + step * (static_cast<float>(j) + 0.5f);
                    // The material is chosen once per cell, at its centre, so both triangles of a
                    // cell share it; 1 is the second material added, 0 the first.
                    const std::uint32_t material = IsRock(cx, cz) ? 1 : 0;
                    // a and b are opposite corners, so both faces split the cell along the same
                    // diagonal.
                    const auto a = uv(i, j), b = uv(i + 1, j + 1), c = uv(i, j + 1), d = uv(i + 1, j);
                    // Counter-clockwise seen from above: the faces' fronts look up.
                    w.AddFace(at(i, j), at(i + 1, j + 1), at(i, j + 1), material,
                              {a[0], a[1], b[0], b[1], c[0], c[1]});
                    w.AddFace(at(i, j), at(i + 1, j), at(i + 1, j + 1), material,
                              {a[0], a[1], d[0], d[1], b[0], b[1]});
                }
        }
    // Sea weed on the sand, thicker in patches.
    int placed = 0;
    // Stops at 700 weeds, or after 20000 tries if too few spots pass the tests.
    for (int k = 0; placed < 700 && k < 20000; ++k) {
        // For noise values in 0..1 this keeps weed inside the central 80% of the bed's span.
        const float x = (Noise(k, 7) - 0.5f) * kSeaBedTile * kSeaBedTiles * 0.8f;
        const float z = (Noise(k, 11) - 0.5f) * kSeaBedTile * kSeaBedTiles * 0.8f;
        // Skips rock, and sand where the patch noise is below 0.45, so weed bunches into patches.
        if (IsRock(x, z) || SmoothNoise(x, z, 300.0f, 4) < 0.45f) continue;
        if (SeaBedHeight(x, z) + kKelpHeight > kKelpTipsBelow) continue;
        const std::array<float, 3> n = SeaBedNormal(x, z);
        // Stands on the bed's surface, tilted by its normal.
        w.AddGrass({x, SeaBedHeight(x, z), z}, n, 0, 160, 60);
        ++placed;
    }
    // Rocks the script makes: class "rock", the argument their size.
    const std::array<std::array<float, 3>, 6> rocks = {{
        {420, 1.6f, 260}, {-520, 2.2f, 380}, {180, 1.2f, -640}, {-300, 1.8f, -420}, {760, 2.6f, -80}, {-880, 1.4f, 20}}};
    for (std::size_t i = 0; i < rocks.size(); ++i) {
        const float x = rocks[i][0], z = rocks[i][2];
        char size[16];
        // One decimal as the reference's argument, e.g. 2.2f becomes "2.2".
        std::snprintf(size, sizeof size, "%.1f", static_cast<double>(rocks[i][1]));
        // Set 10 above the bed; the last argument grows by 1.1 per rock, from 0 to 5.5.
        w.AddReference("rock", size, {x, SeaBedHeight(x, z) + 10.0f, z}, static_cast<float>(i) * 1.1f);
    }
    // Held 30 above the bed at its spot.
    w.AddHelper("Wreck", 650, SeaBedHeight(650, -500) + 30.0f, -500);
    w.AddCamera("Overview", {0, 500, -1600}, {0, kSeaBedDepth, 0});
    return w;
}

// Three crossed blades, tapering and leaning a little.
CPmWriter Kelp() {
    CPmWriter pm;
    const int kelp = pm.AddMaterial("kelp");
    constexpr int segments = 5;
    for (int blade = 0; blade < 3; ++blade) {
        // Blades at 0, 60 and 120 degrees; each spans both sides of its axis, so together they
        // fill the full circle.
        const float angle = static_cast<float>(blade) * kPi / 3.0f;
        const float ax = std::cos(angle), az = std::sin(angle);
        std::vector<std::array<int, 2>> rows;
        for (int s = 0; s <= segments; ++s) {
            const float t = static_cast<float>(s) / segments;
            // Half width falls from 9 at the base to 1.8 at the tip.
            const float half = 9.0f * (1.0f - 0.8f * t);
            // Lean grows quadratically along +x, reaching 12 at the tip.
            const float lean = 12.0f * t * t;
            rows.push_back({pm.AddVertex(-ax * half + lean, kKelpHeight * t, -az * half),
                            pm.AddVertex(ax * half + lean, kKelpHeight * t, az * half)});
        }
        for (int s = 0; s < segments; ++s) {
            // v is 1 at the base and 0 at the tip; u is 0 on one edge of the blade and 1 on the
            // other.
            const float v0 = 1.0f - static_cast<float>(s) / segments, v1 = 1.0f - static_cast<float>(s + 1) / segments;
            pm.AddTriangle(rows[s][0], rows[s + 1][1], rows[s][1], kelp, {0, v0, 1, v1, 1, v0});
            pm.AddTriangle(rows[s][0], rows[s + 1][0], rows[s + 1][1], kelp, {0, v0, 0, v1, 1, v1});
        }
    }
    return pm;
}

Pixels Sand(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const int px = static_cast<int>(x * static_cast<float>(size - 1));
        const int py = static_cast<int>(y * static_cast<float>(size - 1));
        // Eight ripple crests across x, wobbled by three waves in y, scaling brightness between
        // 0.8 and 1.0.
        const float ripple = 0.9f + 0.1f * std::sin((x + 0.15f * std::sin(y * 6.0f * kPi)) * 16.0f * kPi);
        const float grain = 0.92f + 0.08f * Noise(px, py);
        rgb[0] = 0.80f * ripple * grain;
        rgb[1] = 0.72f * ripple * grain;
        rgb[2] = 0.55f * ripple * grain;
    });
}

Pixels Rock(int size) {
    return Painted(size, [size](float x, float y, float* rgb) {
        const float s = static_cast<float>(size);
        // Weights sum to 1, so n stays in the noise's range.
        const float n = 0.5f * SmoothNoise(x * s, y * s, 4, 5) + 0.3f * SmoothNoise(x * s, y * s, 16, 6) +
                        0.2f * SmoothNoise(x * s, y * s, 40, 7);
        rgb[0] = 0.30f + 0.30f * n;
        rgb[1] = 0.32f + 0.28f * n;
        rgb[2] = 0.30f + 0.22f * n;
    });
}

Pixels KelpSkin(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        // Brightest along the middle of the width (1.0), dimming to 0.7 at both edges.
        const float vein = 0.85f + 0.15f * std::cos((x - 0.5f) * 2.0f * kPi);
        rgb[0] = (0.10f + 0.15f * y) * vein;
        rgb[1] = (0.45f + 0.35f * (1.0f - y)) * vein;
        rgb[2] = (0.12f + 0.08f * y) * vein;
    });
}

// Caustics: a web of bright lines where two wave patterns cross.
float Web(float x, float y) {
    const float a = std::sin((x * 3.0f + 0.4f * std::sin(y * 2.0f * kPi)) * 2.0f * kPi);
    const float b = std::sin((y * 3.0f + 0.4f * std::sin(x * 2.0f * kPi)) * 2.0f * kPi);
    // The product is near zero where either wave crosses zero, giving lines; the cube sharpens
    // them, e.g. |ab| = 0.1 gives 0.343, and |ab| from 1/3 up gives 0.
    return std::pow(std::max(0.0f, 1.0f - std::fabs(a * b) * 3.0f), 3.0f);
}

Pixels Caustic(int size, float floor, float lines) {
    return Painted(size, [=](float x, float y, float* rgb) {
        const float c = floor + lines * Web(x, y);
        // Red is held at 90% for a cyan tint.
        rgb[0] = c * 0.9f;
        rgb[1] = c;
        rgb[2] = c;
    });
}

Pixels Spot(int size) {
    return Painted(size, [](float x, float y, float* rgb) {
        // d is 0 at the centre and 1 at the middle of each edge; the clamp zeroes the corners.
        const float d = std::hypot(x - 0.5f, y - 0.5f) * 2.0f;
        rgb[0] = rgb[1] = rgb[2] = std::clamp(1.0f - d * d, 0.0f, 1.0f);
    });
}

bool WriteSeabed(const std::filesystem::path& root) {
    const std::vector<std::uint8_t> scene = Seabed().Build();
    // An empty scene counts as a failure and is not saved.
    bool ok = !scene.empty() && SaveFile(root / "seabed.scn", scene);
    // ok comes last in each &&, so every later write still runs after a failure.
    ok = SaveFile(root / "kelp.pm", Kelp().Build()) && ok;
    const std::filesystem::path textures = root / "Textures";
    ok = WritePicture(textures / "seasand.tga", 128, Sand(128)) && ok;
    ok = WritePicture(textures / "seasand_normal.tga", 128,
                      NormalMap(128, 6.0f, [](float x, float y) {
                          // The same ripple as the sand colour, so the bumps line up with the
                          // painted crests.
                          return 0.5f * std::sin((x + 0.15f * std::sin(y * 6.0f * kPi)) * 16.0f * kPi) / 16.0f;
                      })) && ok;
    ok = WritePicture(textures / "searock.tga", 128, Rock(128)) && ok;
    // Reuses the rock colour's middle octave (same scale and seed), so its relief follows that
    // part of the pattern.
    const auto rockHeight = [](float x, float y) { return SmoothNoise(x * 128, y * 128, 16, 6) * 0.1f; };
    ok = WritePicture(textures / "searock_normal.tga", 128, NormalMap(128, 12.0f, rockHeight)) && ok;
    ok = WritePicture(textures / "kelp.tga", 64, KelpSkin(64)) && ok;
    // This one ranges from 0.55 to 1.0, while the next ranges from 0 to 0.6.
    ok = WritePicture(textures / "caust1" / "caust.tga", 128, Caustic(128, 0.55f, 0.45f)) && ok;
    ok = WritePicture(textures / "caust" / "caust.tga", 128, Caustic(128, 0.0f, 0.6f)) && ok;
    ok = WritePicture(textures / "GUI" / "flashlight.tga", 128, Spot(128)) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(seabed, "seabed", vyxDemo::WriteSeabed);
