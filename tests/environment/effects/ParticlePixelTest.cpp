// Particle sprites and their trails drawn on the software renderer: the picture a source makes is
// the picture of the same triangles handed over one by one, worked out here from the particles'
// state and the positions they passed through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "engine/vyxScene.h"
#include "engine/vyxSortedTriangles.h"
#include "environment/effects/vyxParticleSource.h"
#include "platform/system/vyxRandom.h"
#include "support/GLEngineTest.h"
#include "support/TestWindow.h"

namespace {

// Back buffer size handed to the fixture's constructor; both pictures compared below are read from
// a buffer of this size.
constexpr UINT kParticleWidth = 160, kParticleHeight = 120;
// Number of updates run before drawing; each particle's list in passed ends with kFrames + 1
// positions, the spawn position and then one per update, and entry() indexes against that count.
constexpr int kFrames = 6;

// A 4 x 4 picture whose halves and rows differ, so a sprite drawn with its texture turned shows.
void WritePattern(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Creates Textures/Sprite or Textures under the test folder first, because the TGA is written
    // straight into that path.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Brightness rises by row and jumps at the right half: (x 0, y 0) gives 64 and (x 3, y
            // 3) gives 64 + 144 + 40 = 248, so r * shade / 255 stays within a byte, for example
            // 255 * 248 / 255 = 248.
            const int shade = 64 + 48 * y + (x < 2 ? 0 : 40);
            // Three bytes per pixel, row after row, in the channel order handed to WriteTGA with a
            // 4 x 4 size.
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(r * shade / 255),
                                         static_cast<std::uint8_t>(g * shade / 255),
                                         static_cast<std::uint8_t>(b * shade / 255)});
        }
    ASSERT_TRUE(vyxLib::WriteTGA(path.c_str(), 4, 4, pixels.data()));
}

class ParticlePixels : public testsupport::GLEngineTest, public ::testing::WithParamInterface<int> {
protected:
    ParticlePixels() : GLEngineTest("ParticlePixels", kParticleWidth, kParticleHeight) {}

    // The engine is started before the textures are written and the view is set; after a fatal
    // start failure it returns so that nothing below touches an engine that is not there.
    void SetUp() override {
        GLEngineTest::SetUp();
        StartEngine();
        if (HasFatalFailure()) return;
        // The sprite is named "spark", as the definition's sprite field is below, and the ribbon
        // is named "ribbon", as LoadEffectTexture is asked for it in the test.
        WritePattern(dir.Path() + "/Textures/Sprite/spark.tga", 255, 200, 80);
        WritePattern(dir.Path() + "/Textures/ribbon.tga", 60, 120, 255);
        engine->SetProjection(60.0f, 5.0f, 5000.0f);
        // The camera stands at (30, 20, -140) and looks at (0, 10, 0), where the burst spreads
        // around the emitter.
        engine->LookAt(Vector3D(30, 20, -140), Vector3D(0, 10, 0), 0.0f);
        // A level's fog, far beyond the particles.
        SetLinearFog(device, 4000.0f, 5000.0f);
    }

    // Draws whatever is queued in the sorted triangles into a cleared frame, then empties the
    // queue, so the source's picture and the hand-built picture each start from an empty list.
    std::vector<DWORD> Picture() {
        device->BeginScene();
        // Cleared to opaque black, so that any pixel with a non-zero colour counts as lit below.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        engine->SortedTriangles().RenderSortedTriangles(device);
        device->EndScene();
        engine->SortedTriangles().Clear();
        return BackBufferPixels(device);
    }

    // One triangle of three corners and their texture coordinates, handed over on its own.
    void Triangle(CTexture* texture, std::uint32_t factor, const Vector3D& a, const Vector3D& b, const Vector3D& c,
                  const float (&uv)[6]) {
        // Reserves three vertices for one triangle with the alpha blend kind, which is the kind
        // definition.blend = 0 gives the source's own sprites; the same factor carries the fade
        // alpha.
        CSortedTriangles::SVertex* out =
            engine->SortedTriangles().PrepareSortedTexturedTriangle(texture, CParticleSource::kAlphaKind, factor, false);
        ASSERT_NE(out, nullptr);
        const Vector3D* corners[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k)
            out[k] = {corners[k]->x, corners[k]->y, corners[k]->z, 0, 1, 0, uv[2 * k], uv[2 * k + 1], 0, 0};
        // Commits the three vertices written through out as one sorted triangle.
        engine->SortedTriangles().AddSortedTriangle();
    }
};

TEST_P(ParticlePixels, SpritesAndTrailsLookAsTheirTrianglesHandedOverOneByOne) {
    // Trail length under test: 1 gives sprites only, and 5 and 16 also give ribbons.
    const int trail = GetParam();
    SParticleDefinition definition;
    definition.sprite = "spark";
    definition.blend = 0;   // alpha blended: the order of overlapping sprites shows
    // With no rate, every particle comes from the burst of 40, which is why the count stays 40
    // through every update.
    definition.rate = 0;
    definition.burst = 40;
    definition.travelDistance = 120.0f;
    definition.spread = 360.0f;
    definition.gravity = -0.3f;
    definition.minWidth = definition.minHeight = 8.0f;
    definition.maxWidth = definition.maxHeight = 16.0f;
    definition.red = 255, definition.green = 255, definition.blue = 255;
    // A fixed seed makes the burst's sizes, angles and directions the same on every run.
    vyxPlatform::CRandom::Seed(5);
    CParticleSource source;
    source.SetDefinition(definition);
    // Tracing is on only for a trail of 2 or more; the width of 5 gives the side vector e its
    // length of 2.5, which is half of it.
    source.SetTraceParams(trail >= 2, CParticleSource::LoadEffectTexture(engine.get(), ".\\Textures\\", "ribbon", "trace"),
                          trail, 5.0f);
    source.InitialUpdate(engine.get(), nullptr);
    ASSERT_NE(source.GetSprite(), nullptr);
    ASSERT_EQ(source.Particles().size(), 40u);

    // Where every particle has been: its spawn position, then one position per frame.
    std::vector<std::vector<Vector3D>> passed;
    for (const CParticle& p : source.Particles()) passed.push_back({p.position});
    for (int frame = 0; frame < kFrames; ++frame) {
        engine->SmoothFrameTime(0.15f);
        source.Update(engine.get());
        ASSERT_EQ(source.Particles().size(), 40u) << "none has come its travel distance yet";
        for (std::size_t i = 0; i < passed.size(); ++i) passed[i].push_back(source.Particles()[i].position);
    }
    engine->SortedTriangles().Clear();
    // The queue is cleared just before, so the picture holds only what the source has handed over.
    ASSERT_GT(source.Render(device, engine.get()), 0);
    const std::vector<DWORD> drawn = Picture();
    ASSERT_FALSE(drawn.empty());

    const Matrix4D& view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    // The view matrix's first three columns give right, up and forward in the world, which are the
    // axes the sprites and ribbons are built from.
    const Vector3D right(view.m[0].x, view.m[1].x, view.m[2].x), up(view.m[0].y, view.m[1].y, view.m[2].y),
        forward(view.m[0].z, view.m[1].z, view.m[2].z);
    const float spriteFirst[6] = {0, 0, 1, 0, 1, 1}, spriteSecond[6] = {0, 1, 0, 0, 1, 1};
    for (std::size_t i = 0; i < passed.size(); ++i) {
        const CParticle& p = source.Particles()[i];
        // The fade weight is the share of the travel distance still left. A particle that has
        // travelled 30 of 120 gives 0.75 and alpha (int)191.25 = 191, so the factor is 0xBFFFFFFF.
        const float w = 1.0f - p.travelled / definition.travelDistance;
        const std::uint32_t factor = static_cast<std::uint32_t>(static_cast<int>(w * 255.0f)) << 24 | 0xFFFFFF;
        const float c = std::cos(p.angle), s = std::sin(p.angle);
        // h and v are half the sprite's width and height along its turned screen axes; at angle 0
        // they are right * width / 2 and up * height / 2.
        const Vector3D h = (right * c + up * s) * (p.width * 0.5f), v = (up * c - right * s) * (p.height * 0.5f);
        const Vector3D q[4] = {p.position - h - v, p.position + h - v, p.position + h + v, p.position - h + v};
        Triangle(source.GetSprite(), factor, q[0], q[1], q[2], spriteFirst);
        Triangle(source.GetSprite(), factor, q[3], q[0], q[2], spriteSecond);
        if (trail < 2) continue;
        // The trail's entry k is the position of k + 1 - trail frames back, the spawn position before that.
        const auto entry = [&](int k) { return passed[i][std::max(0, kFrames + k + 1 - trail)]; };
        const Vector3D e = Cross(p.position, up + forward).GetNormalized() * 2.5f;
        // The V coordinate runs down the ribbon in steps of 1 / trail. For a trail of 5 the four
        // segments begin at t = 0, 0.2, 0.4 and 0.6.
        const float step = 1.0f / static_cast<float>(trail);
        float t = 0.0f;
        for (int k = trail - 1; k >= 1; --k, t += step) {
            const Vector3D a = entry(k), b = entry(k - 1);
            const float first[6] = {0, t, 1, t, 1, t + step}, second[6] = {0, t + step, 0, t, 1, t + step};
            // a is the newer end of the segment and b the older; the two triangles cover the strip
            // between them with e on each side.
            Triangle(source.GetTraceTexture(), factor, a - e, a + e, b + e, first);
            Triangle(source.GetTraceTexture(), factor, b - e, a - e, b + e, second);
        }
    }
    const std::vector<DWORD> expected = Picture();
    ASSERT_EQ(drawn.size(), expected.size());

    // Corners a rounding apart may move an edge pixel; nothing more may differ.
    int lit = 0, blue = 0, different = 0;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        const DWORD a = drawn[k], b = expected[k];
        // lit counts pixels with any colour; blue counts those whose blue channel beats red, which
        // the blue ribbon texture gives and the warm sprite texture does not.
        if (a & 0xFFFFFF) ++lit;
        if ((a & 0xFF) > ((a >> 16) & 0xFF)) ++blue;
        // A pixel counts as different once, if any one of its three channels is more than 3 apart.
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 3) {
                ++different;
                break;
            }
    }
    EXPECT_GT(lit, 800) << "the sprites cover part of the picture";
    if (trail >= 2) {
        EXPECT_GT(blue, 50) << "the ribbons show";
    }
    EXPECT_LE(different, 10) << "of " << lit << " lit pixels";
}

// A trail of 16 is longer than the kFrames + 1 positions kept in passed, so its older entries
// repeat the spawn position.
INSTANTIATE_TEST_SUITE_P(Trails, ParticlePixels, ::testing::Values(1, 5, 16));

}  // namespace
