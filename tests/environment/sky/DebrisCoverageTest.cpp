/*
 * Tests falling debris triangles, and the day/night coverage rectangle. CMovableTris takes
 * triangles with a lifetime, velocity and material, moves them each Update from the engine's frame
 * time, drops expired ones and refuses unusable materials with one log line. Render hands its
 * triangles to the engine's sorted triangle list. CDayNightCoverage maps an x position and its
 * local time to an hour and day, builds a floor rectangle whose u scrolls with time, and draws it
 * with multiplying or additive blending once its texture is loaded. Device tests call Start or
 * StartSea on the SkyDevice fixture first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "engine/vyxLog.h"
#include "environment/sky/SkyFixture.h"
#include "environment/sky/vyxDayNightCoverage.h"
#include "environment/sky/vyxMovableTris.h"

namespace {

using skytest::SkyDevice;

// A triangle at height 100 with corners 10 units apart along x and z. A material of -1 is
// accepted.
CDebrisTriangle Debris(float lifetime, const Vector3D& velocity, int material = -1) {
    CDebrisTriangle t;
    const float corners[3][3] = {{0, 100, 0}, {10, 100, 0}, {0, 100, 10}};
    for (int i = 0; i < 3; ++i) {
        t.vertices[i].x = corners[i][0];
        t.vertices[i].y = corners[i][1];
        t.vertices[i].z = corners[i][2];
    }
    t.lifetime = lifetime;
    t.velocity = velocity;
    t.material = material;
    return t;
}

// An engine whose frame time has settled at `dt` (it moves halfway toward each new step).
void SettleFrameTime(CEngine& engine, float dt) {
    // Each call halves the gap to dt, so 60 calls leave no gap a float can show.
    for (int i = 0; i < 60; ++i) engine.SmoothFrameTime(dt);
}

// Two of the triangles share a lifetime of 0.5 s but leave on successive updates, not on the same
// one.
TEST_F(SkyDevice, DebrisFallsUnderGravityAndExpiresOneATick) {
    Start();
    SettleFrameTime(*engine, 0.001f);
    const float dt = engine->GetFrameTime();
    CMovableTris debris;
    debris.AddTriangle(Debris(1.0f, Vector3D(0, 0, 0)));
    debris.AddTriangle(Debris(0.5f, Vector3D(100, 0, 0)));
    debris.AddTriangle(Debris(0.5f, Vector3D(0, 0, 0)));
    int updates = 0;
    // The two shorter lives run out together; they leave on two successive updates.
    while (debris.GetCount() == 3) {
        debris.Update(engine.get());
        ++updates;
    }
    EXPECT_EQ(debris.GetCount(), 2u);
    // The updates so far must add up to about 0.5 s, within two frames.
    EXPECT_NEAR(updates * dt, 0.5f, 2 * dt);
    debris.Update(engine.get());
    EXPECT_EQ(debris.GetCount(), 1u);
    // The first one falls about 250 units in its second, and goes with the update that ends it.
    const CDebrisTriangle& first = debris.GetTriangles().front();
    while (first.lifetime >= dt) debris.Update(engine.get());
    // 250 units in 1 s from rest means an acceleration of 500 units/s^2 downward, which leaves a
    // velocity of -500.
    EXPECT_NEAR(100.0f - first.vertices[0].y, 250.0f, 2.0f);
    EXPECT_EQ(first.vertices[0].x, 0.0f);
    EXPECT_NEAR(first.velocity.y, -500.0f, 1.0f);
    debris.Update(engine.get());
    EXPECT_EQ(debris.GetCount(), 0u);
}

TEST_F(SkyDevice, DebrisIsDrawnAsSortedTrianglesOfItsMaterial) {
    Start();
    CMovableTris debris;
    // Render returns 0 both when empty and when full, because triangles go into the sorted list
    // rather than being drawn here.
    EXPECT_EQ(debris.Render(nullptr, engine.get()), 0);
    debris.AddTriangle(Debris(1.0f, Vector3D(), 3));
    debris.AddTriangle(Debris(1.0f, Vector3D(), -1));
    engine->SortedTriangles().Clear();
    EXPECT_EQ(debris.Render(nullptr, engine.get()), 0);
    ASSERT_EQ(engine->SortedTriangles().GetTriangleCount(), 2);
    const auto& t = engine->SortedTriangles().GetTriangle(0);
    EXPECT_EQ(t.material, 3);
    EXPECT_EQ(t.blendKind, 0);
    // Opaque white: the texture factor leaves the material's colour unchanged.
    EXPECT_EQ(t.textureFactor, 0xFFFFFFFFu);
    // Corner order is kept: the second vertex is the corner at x = 10.
    EXPECT_EQ(engine->SortedTriangles().GetVertex(t.firstVertex + 1).x, 10.0f);
}

// A material that is no level material index could never be drawn: the triangle is refused with one
// log line, and no frame logs about it afterwards.
TEST_F(SkyDevice, DebrisOfNoMaterialIndexIsRefusedWithOneLogLine) {
    Start();
    std::vector<std::string> log;
    // The sink captures the local log vector by reference, so it is reset to nullptr before the
    // vector goes out of scope.
    vyxLib::SetLogSink([&log](const std::string& line) { log.push_back(line); });
    CMovableTris debris;
    EXPECT_FALSE(debris.AddTriangle(Debris(5.0f, Vector3D(), -2)));
    EXPECT_FALSE(debris.AddTriangle(Debris(5.0f, Vector3D(), 40000)));
    EXPECT_TRUE(debris.AddTriangle(Debris(5.0f, Vector3D(), -1)));
    EXPECT_EQ(debris.GetCount(), 1u);
    for (int frame = 0; frame < 5; ++frame) {
        debris.Update(engine.get());
        engine->SortedTriangles().Clear();
        debris.Render(nullptr, engine.get());
    }
    vyxLib::SetLogSink(nullptr);
    // Exactly two lines: one per refused triangle, and nothing from the five frames of Update and
    // Render.
    EXPECT_EQ(log, (std::vector<std::string>{"CMovableTris: a triangle of material -2 was refused",
                                             "CMovableTris: a triangle of material 40000 was refused"}));
}

// ---- Coverage ----

struct HourCase {
    // name labels the case. minX and maxX bound the box, x is the queried position, localTime is
    // the scroll time, and hour and day are the expected results.
    const char* name;
    float minX, maxX, x, localTime;
    float hour, day;
};
void PrintTo(const HourCase& c, std::ostream* os) { *os << c.name; }

class CoverageHour : public ::testing::TestWithParam<HourCase> {};

// Each case lists its expected hour and day. A full width of x, or 160 s of local time, moves one
// day on; a box of no width gives hour 4 of day 1.
INSTANTIATE_TEST_SUITE_P(
    Rectangle, CoverageHour,
    ::testing::Values(HourCase{"RightEdge", 100, 1100, 1000, 0, 4, 2}, HourCase{"LeftEdge", 100, 1100, 0, 0, 4, 1},
                      HourCase{"Middle", 0, 1000, 500, 0, 16, 1},
                      HourCase{"AfterOneScroll", 0, 1000, 0, 160, 4, 2},   // 160 s: one width
                      HourCase{"NoWidth", 50, 50, 700, 0, 4, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(CoverageHour, HourAndDayAcrossTheBox) {
    const HourCase& c = GetParam();
    CDayNightCoverage coverage;
    coverage.SetCorners(Vector3D(c.minX, 0, 0), Vector3D(c.maxX, 10, 500));
    coverage.SetLocalTime(c.localTime);
    // Both start at -1, so a value the call never writes shows up as a failure.
    float hour = -1.0f, day = -1.0f;
    coverage.GetLocalHour(c.x, hour, day);
    EXPECT_NEAR(hour, c.hour, 1e-4f);
    EXPECT_EQ(day, c.day);
}

// The rectangle lies at the box's lowest y with an upward normal. v[0] is the minimum corner and
// v[2] the maximum.
TEST(Coverage, TheRectangleLiesOnTheFloorAndScrollsWithTheTime) {
    CDayNightCoverage coverage;
    coverage.SetCorners(Vector3D(-100, 5, -200), Vector3D(300, 50, 400));
    coverage.SetLocalTime(80.0f);
    CDayNightCoverage::SVertex v[6];
    coverage.BuildRectangle(v);
    for (const auto& vertex : v) {
        EXPECT_EQ(vertex.y, 5.0f);
        EXPECT_EQ(vertex.ny, 1.0f);
    }
    EXPECT_EQ(v[0].x, -100.0f);
    EXPECT_EQ(v[0].z, -200.0f);
    EXPECT_EQ(v[2].x, 300.0f);
    EXPECT_EQ(v[2].z, 400.0f);
    // At 80 s, half of the 160 s scroll, u is shifted by 0.5.
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(v[1].u, 1.5f);
    EXPECT_EQ(v[0].v, 1.0f);
    EXPECT_EQ(v[5].v, 0.0f);
}

TEST_F(SkyDevice, CoverageAnimatesUnlessToldToStandStill) {
    Start();
    CDayNightCoverage coverage;
    coverage.Update(engine.get());
    // Animating, one Update advances the local time by one frame time.
    EXPECT_FLOAT_EQ(coverage.GetLocalTime(), engine->GetFrameTime());
    coverage.SetAnimate(false);
    coverage.SetLocalTime(7.0f);
    for (int i = 0; i < 3; ++i) coverage.Update(engine.get());
    EXPECT_EQ(coverage.GetLocalTime(), 7.0f);
}

TEST_F(SkyDevice, CoverageMultipliesTheSceneOrAddsToItAndNeedsItsTexture) {
    StartSea();
    CDayNightCoverage coverage;
    coverage.InitialUpdate(engine.get(), engine->GetLevel());
    EXPECT_EQ(coverage.GetTexture(), nullptr);
    // Until InitialUpdate finds textures/misc/coverage, Render draws nothing and returns 0.
    EXPECT_EQ(coverage.Render(Device(), engine.get()), 0) << "without misc\\coverage it stays invisible";

    std::filesystem::create_directories("textures/misc");
    std::vector<std::uint8_t> pixels(4 * 4 * 3, 90);
    // A 4x4 uniform grey texture is written where InitialUpdate looks for it.
    ASSERT_TRUE(vyxLib::WriteTGA("textures/misc/coverage.tga", 4, 4, pixels.data()));
    coverage.InitialUpdate(engine.get(), engine->GetLevel());
    ASSERT_NE(coverage.GetTexture(), nullptr);
    recorder->ClearCalls();
    // One triangle-list draw. The blend multiplies the scene by the texture, the depth test always
    // passes and the cull mode is clockwise.
    EXPECT_EQ(coverage.Render(Device(), engine.get()), 2);
    EXPECT_EQ(Count("DrawPrimitive(TRIANGLELIST, "), 1u);
    EXPECT_EQ(Count("SetRenderState(SRCBLEND, " + std::to_string(D3DBLEND_DESTCOLOR) + ")"), 1u);
    EXPECT_EQ(Count("SetRenderState(DESTBLEND, " + std::to_string(D3DBLEND_ZERO) + ")"), 1u);
    EXPECT_EQ(Count("SetRenderState(ZFUNC, " + std::to_string(D3DCMP_ALWAYS) + ")"), 1u);
    EXPECT_EQ(Count("SetRenderState(CULLMODE, " + std::to_string(D3DCULL_CW) + ")"), 1u);

    coverage.SetAdditive(true);
    recorder->ClearCalls();
    coverage.Render(Device(), engine.get());
    EXPECT_EQ(Count("SetRenderState(SRCBLEND, " + std::to_string(D3DBLEND_ONE) + ")"), 1u);
    EXPECT_EQ(Count("SetRenderState(DESTBLEND, " + std::to_string(D3DBLEND_ONE) + ")"), 1u);

    engine->SetReflectionPass(true);
    recorder->ClearCalls();
    // In the reflection pass the coverage is skipped and nothing is drawn.
    EXPECT_EQ(coverage.Render(Device(), engine.get()), 0);
    EXPECT_EQ(Count("Draw"), 0u);
}

}  // namespace
