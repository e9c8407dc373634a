/*
 * Tests the sky dome's hour keeping, star generation, device restore, draw order, sun light and
 * planets. Tests with no device build a CSkyDome directly. The rest use SkyDevice::StartSea to
 * bring up an engine on a recording device with the level "sea" current, then match the recorded
 * device calls by prefix through Count and FirstIndex. Most of these tests call
 * recorder->ClearCalls() just before the step under test, so the counts cover only that step. The
 * buffer sizes and draw counts follow from the dome's 2176 vertices and 4288 triangles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>

#include "content/textures/vyxImageFiles.h"
#include "engine/vyxLog.h"
#include "environment/sky/SkyFixture.h"
#include "environment/sky/vyxPlanetMesh.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/sky/vyxStarField.h"
#include "math/vyxMathFunctions.h"
#include "script/host/vyxScriptHost.h"

namespace {

using skytest::SkyDevice;
// One hour handed to SetTime (given) and the hour GetTime must report afterwards (stored); name
// becomes the test's suffix.
struct TimeCase {
    const char* name;
    float given, stored;
};
// gtest prints a failing parameter through this overload, so a failure shows the case name instead
// of the struct's raw bytes.
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class SkyTime : public ::testing::TestWithParam<TimeCase> {};

// The cases pin the hour into [0, 24): 25 becomes 1, -1 becomes 23 (a negative hour is moved up a
// day), 24 becomes 0 and 48.25 becomes 0.25, while NaN is stored as 0. The naming lambda turns
// each name into the test suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Wrap, SkyTime,
                         ::testing::Values(TimeCase{"TwentyFive", 25.0f, 1.0f}, TimeCase{"MinusOne", -1.0f, 23.0f},
                                           TimeCase{"TwentyFour", 24.0f, 0.0f}, TimeCase{"Noon", 12.5f, 12.5f},
                                           TimeCase{"TwoDaysOn", 48.25f, 0.25f},
                                           TimeCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A dome that has never been set starts at noon, 12.0.
TEST_P(SkyTime, IsKeptWithinOneDay) {
    CSkyDome sky;
    EXPECT_FLOAT_EQ(sky.GetTime(), 12.0f);
    sky.SetTime(GetParam().given);
    EXPECT_FLOAT_EQ(sky.GetTime(), GetParam().stored);
}

// Each of the kStarCount positions must be finite, 400 units from the origin and never below y =
// 0.
TEST(StarField, EveryStarIsFiniteOnTheUpperHalfOfASphere) {
    for (int i = 0; i < CStarField::kStarCount; ++i) {
        const Vector3D p = CStarField::StarPosition(i);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
        ASSERT_NEAR(p.Length(), 400.0f, 0.01f) << i;
        ASSERT_GE(p.y, 0.0f) << i;
    }
    // The first star, at angle 0, stands on the horizon.
    const Vector3D first = CStarField::StarPosition(0);
    EXPECT_FLOAT_EQ(first.y, 0.0f);
    // With y at 0, the ratio x / z of 0.9 fixes the first star's bearing along the horizon.
    EXPECT_NEAR(first.x / first.z, 0.9f, 1e-5f);
}

// Colours are 0xRRGGBB with the top (alpha) byte zero. The first argument picks the tint, and the
// second darkens it: 32767 brings every channel of 50's colour down to 0x3F.
TEST(StarField, TintsAndBrightness) {
    EXPECT_EQ(CStarField::StarColour(0, 0), 0xFFBFBFu);
    EXPECT_EQ(CStarField::StarColour(102, 0), 0xBFBFFFu);   // the draw is taken modulo 100
    EXPECT_EQ(CStarField::StarColour(5, 0), 0xBFFFFFu);
    EXPECT_EQ(CStarField::StarColour(6, 0), 0xFFFFFFu);
    EXPECT_EQ(CStarField::StarColour(50, 32767), 0x3F3F3Fu);   // a quarter as bright, alpha 0
}

// Without a restore, the sun points straight up (y = 1), its colour alpha is 0, and the light is
// directional along +y with a sun size of 100.
TEST(SkyDome, BeforeAnyRestoreTheSunIsOverheadAndColourless) {
    CSkyDome sky;
    Vector3D d;
    EXPECT_FLOAT_EQ(sky.GetSunDirection(d).y, 1.0f);
    kivMath::Vector4D c;
    sky.GetSunColor(c);
    EXPECT_EQ(c.w, 0.0f);
    EXPECT_EQ(sky.GetSunLight()->Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(sky.GetSunLight()->Direction.y, 1.0f);
    EXPECT_FLOAT_EQ(sky.GetSunSize(), 100.0f);
}

// Restore makes each buffer exactly once and sets light 0 once. TimeSpeed is read from the
// [OPTIONS] section.
TEST_F(SkyDevice, RestoreBuildsTheDomeTheStarsAndThePlanetSphere) {
    StartSea("[OPTIONS]\nTimeSpeed=0.5\n");
    ASSERT_TRUE(Sky()->IsRestored());
    EXPECT_FLOAT_EQ(Sky()->GetTimeSpeed(), 0.5f);
    EXPECT_EQ(Sky()->GetDomeMesh().GetVertexCount(), 2176u);
    EXPECT_EQ(Sky()->GetDomeMesh().GetPrimitiveCount(), 4288u);
    EXPECT_EQ(Count("CreateVertexBuffer(34816, 8, 0x00000042, DEFAULT)"), 1u);   // 2176 x 16 bytes, write-only
    // 8580 bytes is 4290 two-byte indices: a strip of 4288 triangles needs two more indices than
    // triangles.
    EXPECT_EQ(Count("CreateIndexBuffer(8580, "), 1u);
    // 48000 bytes over the 3000 points drawn later gives 16 bytes a star.
    EXPECT_EQ(Count("CreateVertexBuffer(48000, 72, 0x00000042, DEFAULT)"), 1u);   // the stars: write-only points
    EXPECT_EQ(Count("CreateVertexBuffer(8704, 8, 0x00000112, DEFAULT)"), 1u);    // the planet: 272 x 32 bytes
    EXPECT_TRUE(Sky()->GetStarField()->Exists());
    EXPECT_TRUE(Sky()->GetPlanetMesh()->Exists());
    EXPECT_EQ(Count("SetLight(0)"), 1u);
}

// OptimizeFor=compatibility moves the dome's buffer from the DEFAULT to the MANAGED pool. With no
// TimeSpeed line, the speed is 0.
TEST_F(SkyDevice, CompatibilityModeBuildsInTheManagedPoolAndTimeSpeedDefaultsToZero) {
    StartSea("[OPTIONS]\nOptimizeFor=compatibility\n");
    EXPECT_EQ(Count("CreateVertexBuffer(34816, 8, 0x00000042, MANAGED)"), 1u);
    EXPECT_FLOAT_EQ(Sky()->GetTimeSpeed(), 0.0f);
}

// With the sky off, nothing is built, Render returns 0 primitives, Update reports false and no
// draw call of any kind is made.
TEST_F(SkyDevice, AnUnlitSkyIsNeitherRestoredNorDrawn) {
    StartSea("", false);
    EXPECT_FALSE(Sky()->IsRestored());
    EXPECT_EQ(Count("CreateVertexBuffer(34816"), 0u);
    recorder->ClearCalls();
    EXPECT_EQ(Sky()->Render(Device(), engine.get()), 0);
    EXPECT_FALSE(Sky()->Update(engine.get()));
    EXPECT_EQ(Count("Draw"), 0u);
}

// A game switches the sky on from its loop, the level long shown: it is set up at once, and
// switched off and on again it is not set up anew (its planets stay).
TEST_F(SkyDevice, ASkySwitchedOnInAShownLevelIsSetUpAtOnce) {
    StartSea("", false);
    ASSERT_FALSE(Sky()->IsRestored());
    // Switching the sky on with a level already current restores it right away, without waiting
    // for a level switch.
    engine->EnableSky(true);
    EXPECT_TRUE(Sky()->IsRestored());
    EXPECT_EQ(Count("CreateVertexBuffer(34816"), 1u);
    // Update returns true only once the sky is restored, unlike the unlit case above.
    EXPECT_TRUE(Sky()->Update(engine.get()));
    ASSERT_TRUE(Sky()->AddPlanet(engine.get(), "moon", 2.0f, 5.0f, 90.0f, 0.1f, Vector3D(0, 1, 0)));
    // The dome's vertex buffer count stays at 1 across the off/on cycle, and the planet added
    // before it survives.
    engine->EnableSky(false);
    engine->EnableSky(true);
    EXPECT_EQ(Sky()->GetPlanets().size(), 1u);
    EXPECT_EQ(Count("CreateVertexBuffer(34816"), 1u);
}

// WaterRefl=1 pushes the dome's last ring of 64 vertices (2112 to 2175) far below the horizon,
// while vertex 2111 stays near it.
TEST_F(SkyDevice, WaterReflLowersTheRimOfTheDome) {
    StartSea("[OPTIONS]\nWaterRefl=1\n");
    const auto& bytes = BytesOf(Sky()->GetDomeMesh().GetVertexBuffer());
    const auto y = [&bytes](size_t vertex) {
        float value;
        // Each vertex is 16 bytes with y as the second float, at byte offset 4.
        std::memcpy(&value, &bytes[vertex * 16 + 4], sizeof value);
        return value;
    };
    EXPECT_LT(y(2175), -49000.0f);
    EXPECT_LT(y(2176 - 64), -49000.0f);
    EXPECT_GT(y(2176 - 65), -1000.0f);
}

TEST_F(SkyDevice, RenderDrawsDomePlanetsStarsAndSunInThatOrder) {
    StartSea();
    Sky()->AddPlanet(engine.get(), "moon", 2.0f, 10.0f, 180.0f, 0.0f, Vector3D(1, 0, 0));
    recorder->ClearCalls();
    // The return value is the dome's 4288 triangles alone; the planet's 572, the stars and the sun
    // are not counted.
    EXPECT_EQ(Sky()->Render(Device(), engine.get()), 4288);
    // FirstIndex returns -1 for a missing call. Checking the light is at least 0 makes the chain
    // of less-than checks fail whenever any later call is missing, instead of passing on -1.
    const long light = FirstIndex("SetLight(0)");
    const long dome = FirstIndex("DrawIndexedPrimitive(TRIANGLESTRIP, 0, 2176, 0, 4288)");
    const long stars = FirstIndex("DrawPrimitive(POINTLIST, 0, 3000)");
    // The planet sphere is 272 vertices drawn as a 572-triangle strip.
    const long planet = FirstIndex("DrawIndexedPrimitive(TRIANGLESTRIP, 0, 272, 0, 572)");
    const long sun = FirstIndex("DrawPrimitive(TRIANGLESTRIP, ");
    ASSERT_GE(light, 0);
    EXPECT_LT(light, dome);
    // Drawn before the opaque dome, the planets would never show; after the stars, the stars
    // would show through their dark side.
    EXPECT_LT(dome, planet);
    EXPECT_LT(planet, stars);
    EXPECT_LT(stars, sun);
    // The stars add themselves where the dome's alpha is low.
    EXPECT_EQ(Count("SetRenderState(SRCBLEND, " + std::to_string(D3DBLEND_INVDESTALPHA) + ")"), 1u);
    // The planets are lit by the sun, whatever left light 0 off, and show only their near side.
    EXPECT_EQ(Count("LightEnable(0, 1)"), 1u);
    EXPECT_EQ(Count("SetRenderState(CULLMODE, " + std::to_string(D3DCULL_CCW) + ")"), 1u);
    // Exactly one texture-stage-1 transform is set during the frame.
    EXPECT_EQ(Count("SetTransform(TEXTURE1)"), 1u);
}

// Recolouring shows up as a Lock of the dome's own vertex buffer. LabelOf names that buffer, so
// locks on other buffers don't match.
TEST_F(SkyDevice, TheDomeIsRecolouredOnlyWhenTheTimeChanges) {
    StartSea();
    const std::string lock = "Lock(" + LabelOf(Sky()->GetDomeMesh().GetVertexBuffer()) + ",";
    recorder->ClearCalls();
    Sky()->Render(Device(), engine.get());
    EXPECT_EQ(Count(lock), 1u) << "the first render after a restore colours the dome";
    recorder->ClearCalls();
    Sky()->Render(Device(), engine.get());
    EXPECT_EQ(Count(lock), 0u);
    Sky()->SetTime(18.0f);
    recorder->ClearCalls();
    Sky()->Render(Device(), engine.get());
    EXPECT_EQ(Count(lock), 1u);
    // After a changed hour, the interpolation reported is 1.0.
    EXPECT_FLOAT_EQ(Sky()->GetInterpolation(), 1.0f);
}

// 1/120 of an hour is half a game minute. The sun's angle moves on every change, but the dome is
// relocked only when the colour change passes the recolour tolerance.
TEST_F(SkyDevice, AStepOfTheHourTheEyeCannotSeeLeavesTheDomeAsItIs) {
    StartSea();
    const std::string lock = "Lock(" + LabelOf(Sky()->GetDomeMesh().GetVertexBuffer()) + ",";
    Sky()->SetTime(13.0f);
    Sky()->Render(Device(), engine.get());
    float phi = Sky()->GetSunPhi();
    // Half a game minute: the sun moves, its light follows, the dome's colours stay.
    Sky()->SetTime(13.0f + 1.0f / 120.0f);
    recorder->ClearCalls();
    Sky()->Render(Device(), engine.get());
    EXPECT_EQ(Count(lock), 0u);
    EXPECT_NE(Sky()->GetSunPhi(), phi);
    // Asked to, every change of the hour recolours.
    Sky()->SetRecolourTolerance(-1);
    phi = Sky()->GetSunPhi();
    Sky()->SetTime(13.0f + 2.0f / 120.0f);
    recorder->ClearCalls();
    Sky()->Render(Device(), engine.get());
    EXPECT_EQ(Count(lock), 1u);
    EXPECT_NE(Sky()->GetSunPhi(), phi);
}

// GetDomeColours()[0] is read as the zenith. Its alpha byte (>> 24) is what lets the stars
// through.
TEST_F(SkyDevice, AskingForTheSunColourDoesNotKeepTheOldDomeColours) {
    StartSea();
    Sky()->SetTime(15.0f);
    Sky()->Render(Device(), engine.get());
    const D3DCOLOR noon = Sky()->GetDomeColours()[0];
    Sky()->SetTime(3.0f);
    Sky()->UpdateSunPosition(engine.get());
    Sky()->Render(Device(), engine.get());
    const D3DCOLOR night = Sky()->GetDomeColours()[0];
    EXPECT_NE(noon, night);
    // The zenith writes a high alpha by day and almost none at night: the stars show only then.
    EXPECT_GT(noon >> 24, 200u);
    EXPECT_LT(night >> 24, 20u);
}

// A hidden sky returns 0 and draws nothing, yet still sets light 0, so the scene keeps its sun
// light.
TEST_F(SkyDevice, HiddenSkyDrawsNothingButStillLightsTheScene) {
    StartSea();
    Sky()->SetRenderable(false);
    recorder->ClearCalls();
    EXPECT_EQ(Sky()->Render(Device(), engine.get()), 0);
    EXPECT_EQ(Count("Draw"), 0u);
    EXPECT_EQ(Count("SetLight(0)"), 1u);
}

// The first Render colours the dome. In a reflection pass with the engine's render returning zero,
// only the sun strip is drawn, ten times, and the return is 0.
TEST_F(SkyDevice, TheSpecularPassDrawsOnlyTheSunAsTenCopies) {
    StartSea();
    Sky()->Render(Device(), engine.get());
    engine->SetRenderReturnsZero(true);
    engine->SetReflectionPass(true);
    recorder->ClearCalls();
    EXPECT_EQ(Sky()->Render(Device(), engine.get()), 0);
    EXPECT_EQ(Count("DrawIndexedPrimitive(TRIANGLESTRIP, 0, 2176"), 0u);
    EXPECT_EQ(Count("DrawPrimitive(POINTLIST"), 0u);
    EXPECT_EQ(Count("DrawPrimitive(TRIANGLESTRIP"), 10u);
}

// The light is zero-filled first, so a failed GetLight yields zeros rather than garbage.
D3DLIGHT8 Light0(IDirect3DDevice8* device) {
    D3DLIGHT8 light{};
    device->GetLight(0, &light);
    return light;
}

// SetSkipNormalPass(true) stands for the refraction pass. Light 0 is given distinctive diffuse
// values so the test can see whether the planet drawing restores it afterwards.
TEST_F(SkyDevice, TheRefractionPassSkipsTheDomeAndTheStars) {
    StartSea();
    engine->SetSkipNormalPass(true);
    D3DLIGHT8 own{};
    own.Type = D3DLIGHT_DIRECTIONAL;
    own.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    own.Direction = {0.0f, -1.0f, 0.0f};
    Device()->SetLight(0, &own);
    recorder->ClearCalls();
    EXPECT_EQ(Sky()->Render(Device(), engine.get()), 0);
    EXPECT_EQ(Count("DrawIndexedPrimitive(TRIANGLESTRIP, 0, 2176"), 0u);
    EXPECT_EQ(Count("DrawPrimitive(POINTLIST"), 0u);
    // The planets borrow light 0 and give it back.
    const D3DLIGHT8 after = Light0(Device());
    EXPECT_EQ(after.Diffuse.r, 0.25f) << "above water the refraction pass keeps its own light";
    EXPECT_EQ(after.Diffuse.b, 0.75f);
    // One sun strip is drawn in this pass, against ten in the reflection pass.
    EXPECT_EQ(Count("DrawPrimitive(TRIANGLESTRIP"), 1u);
}

// ---- The sun light ----


TEST_F(SkyDevice, TheSunLightTakesTheSunColourAndShinesDownFromIt) {
    // The sun light copies the sun colour into diffuse and specular, sets ambient red to 0.75
    // times the colour's alpha, and points along the unit vector opposite the sun's direction (a
    // dot product of -1).
    StartSea();
    Sky()->SetTime(15.0f);
    Sky()->UpdateSunPosition(engine.get());
    ASSERT_TRUE(Sky()->Update(engine.get()));
    kivMath::Vector4D c;
    Sky()->GetSunColor(c);
    Vector3D d;
    Sky()->GetSunDirection(d);
    const D3DLIGHT8* light = Sky()->GetSunLight();
    EXPECT_FLOAT_EQ(light->Diffuse.r, c.x);
    EXPECT_FLOAT_EQ(light->Diffuse.b, c.z);
    EXPECT_FLOAT_EQ(light->Diffuse.a, c.w);
    EXPECT_FLOAT_EQ(light->Specular.g, c.y);
    EXPECT_FLOAT_EQ(light->Ambient.r, 0.75f * c.w);
    const Vector3D direction(light->Direction.x, light->Direction.y, light->Direction.z);
    EXPECT_NEAR(direction.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(kivMath::Dot(direction, d.GetNormalized()), -1.0f, 1e-5f);
}

// Samples every quarter hour (96 hours in all). Each light component must be finite and lie within
// [-1, 1.5].
TEST_F(SkyDevice, TheSunLightIsFiniteAtEveryHour) {
    StartSea();
    for (float hours = 0.0f; hours < 24.0f; hours += 0.25f) {
        Sky()->SetTime(hours);
        Sky()->UpdateSunPosition(engine.get());
        ASSERT_TRUE(Sky()->Update(engine.get()));
        const D3DLIGHT8* light = Sky()->GetSunLight();
        for (float v : {light->Diffuse.r, light->Diffuse.g, light->Diffuse.b, light->Diffuse.a, light->Ambient.r,
                        light->Direction.x, light->Direction.y, light->Direction.z}) {
            ASSERT_TRUE(std::isfinite(v)) << hours;
            ASSERT_GE(v, -1.0f) << hours;
            ASSERT_LE(v, 1.5f) << hours;
        }
    }
}

TEST_F(SkyDevice, APlanetOverheadAddsACoolLightAtNight) {
    StartSea();
    LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 100));
    Sky()->SetTime(3.0f);
    Sky()->UpdateSunPosition(engine.get());
    // Axis x, orbit angle 180: the planet stands straight up.
    Sky()->AddPlanet(engine.get(), "moon", 1.0f, 0.0f, 180.0f, 0.0f, Vector3D(1, 0, 0));
    ASSERT_TRUE(Sky()->Update(engine.get()));
    const D3DLIGHT8* light = Sky()->GetSunLight();
    // The night sun is all but black; with its direction held at 0.1 above the horizon, k = 0.9.
    kivMath::Vector4D night;
    // ClipMinF clamps negative channels to 0 before they are summed and compared.
    night = vyxLib::ClipMinF(Sky()->GetSunColor(night), 0.0f);
    EXPECT_LT(night.x + night.y + night.z, 0.01f);
    EXPECT_NEAR(light->Diffuse.r, night.x + 0.18f, 1e-5f);
    EXPECT_NEAR(light->Diffuse.g, night.y + 0.18f, 1e-5f);
    EXPECT_NEAR(light->Diffuse.b, night.z + 0.315f, 1e-5f);
    Vector3D sun;
    Sky()->GetSunDirection(sun);
    const Vector3D expected = (-sun + Vector3D(0.0f, -0.81f, 0.0f)).GetNormalized();
    EXPECT_NEAR(light->Direction.x, expected.x, 1e-4f);
    EXPECT_NEAR(light->Direction.y, expected.y, 1e-4f);
}

TEST_F(SkyDevice, ALevelWithoutAFilterKeepsTheSunColour) {
    StartSea();
    Sky()->SetTime(15.0f);
    Sky()->UpdateSunPosition(engine.get());
    Sky()->Update(engine.get());
    // ApplySunLight returns 1 when it writes light 0. With no filter function in the level, the
    // diffuse colour passes through unchanged.
    EXPECT_EQ(Sky()->ApplySunLight(engine.get(), Device(), 0), 1);
    EXPECT_FLOAT_EQ(Light0(Device()).Diffuse.g, Sky()->GetSunLight()->Diffuse.g);
}

TEST_F(SkyDevice, TheLevelsFilterResultsAreDoubledAndCapped) {
    StartSea();
    // The filter receives the underwater flag and the sun's diffuse colour. Its results are
    // doubled and capped at 1: 0.6 gives 1.2, capped to 1.0; 0.25 gives 0.5; 0 stays 0.
    Lua("function _sea_FilterLight(under, r, g, b) seen = under; red = r; return 0.6, 0.25, 0 end");
    Sky()->SetTime(15.0f);
    Sky()->UpdateSunPosition(engine.get());
    Sky()->Update(engine.get());
    EXPECT_EQ(Sky()->ApplySunLight(engine.get(), Device(), 0), 1);
    const D3DLIGHT8 light = Light0(Device());
    EXPECT_FLOAT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(light.Diffuse.b, 0.0f);
    EXPECT_FLOAT_EQ(light.Specular.r, Sky()->GetSunLight()->Specular.r) << "only the diffuse colour is filtered";
    EXPECT_EQ(engine->GetScriptHost()->GetGlobalNumber("seen"), 0.0f);
    EXPECT_FLOAT_EQ(engine->GetScriptHost()->GetGlobalNumber("red"), Sky()->GetSunLight()->Diffuse.r);
}

// With no level loaded, nothing is applied (0). In the refraction pass only a third argument of 1
// applies the light; in the reflection pass only 0 does.
TEST_F(SkyDevice, TheSunLightIsLeftAloneWithoutALevelAndInTheWrongPasses) {
    Start();
    EXPECT_EQ(engine->GetSkyDome()->ApplySunLight(engine.get(), engine->GetDevice(), 0), 0);
    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    engine->SetSkipNormalPass(true);
    EXPECT_EQ(Sky()->ApplySunLight(engine.get(), Device(), 0), 0);
    EXPECT_EQ(Sky()->ApplySunLight(engine.get(), Device(), 1), 1);
    engine->SetSkipNormalPass(false);
    engine->SetReflectionPass(true);
    EXPECT_EQ(Sky()->ApplySunLight(engine.get(), Device(), 1), 0);
    EXPECT_EQ(Sky()->ApplySunLight(engine.get(), Device(), 0), 1);
}

// ---- Planets ----

struct PlanetCase {
    // The degrees passed to AddPlanet, and the radians expected back: the spin rate keeps its
    // sign, and the orbit angle is reduced to [0, 2π).
    const char* name;
    float spinDegrees, orbitDegrees;
    float spinRate, orbitPhase;   // what is kept, radians
};
// Prints only the case name for a failing parameter.
void PrintTo(const PlanetCase& c, std::ostream* os) { *os << c.name; }

class Planets : public ::testing::TestWithParam<PlanetCase> {};

INSTANTIATE_TEST_SUITE_P(
    Angles, Planets,
    ::testing::Values(PlanetCase{"Forward", 30.0f, 90.0f, 30.0f * std::numbers::pi_v<float> / 180.0f, std::numbers::pi_v<float> / 2.0f},
                      PlanetCase{"Backward", -10.0f, -90.0f, -10.0f * std::numbers::pi_v<float> / 180.0f, 1.5f * std::numbers::pi_v<float>},
                      PlanetCase{"MoreThanATurn", 370.0f, 450.0f, 10.0f * std::numbers::pi_v<float> / 180.0f, std::numbers::pi_v<float> / 2.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Spin 370° becomes 10° while -10° stays -10°. Orbit -90° becomes 3π/2 and 450° becomes π/2.
TEST_P(Planets, SpinRateKeepsItsSenseAndTheOrbitAngleIsReduced) {
    CSkyDome sky;
    // A null engine is accepted here: the planet is still recorded, with no texture loaded.
    ASSERT_TRUE(sky.AddPlanet(nullptr, "mars", 2.0f, GetParam().spinDegrees, GetParam().orbitDegrees, 0.5f,
                              Vector3D(0, 0, 3)));
    const CPlanet& p = sky.GetPlanets().back();
    EXPECT_NEAR(p.spinRate, GetParam().spinRate, 1e-5f);
    EXPECT_NEAR(p.orbitPhase, GetParam().orbitPhase, 1e-5f);
    // The orbit rate is stored as given. The axis (0, 0, 3) is normalized to z = 1, and the
    // texture name gains the "Planets\\" prefix.
    EXPECT_FLOAT_EQ(p.orbitRate, 0.5f);
    EXPECT_FLOAT_EQ(p.axis.z, 1.0f);
    EXPECT_EQ(p.textureName, "Planets\\mars");
    // The starting spin phase falls within [0, π].
    EXPECT_GE(p.spinPhase, 0.0f);
    EXPECT_LE(p.spinPhase, std::numbers::pi_v<float>);
}

// ClearPlanets empties the list, and a zero axis falls back to the vertical (0, 1, 0).
TEST(SkyDomePlanets, ClearThenAddWithAZeroAxisTurnsAboutTheVertical) {
    CSkyDome sky;
    sky.AddPlanet(nullptr, "a", 1, 0, 0, 0, Vector3D(1, 0, 0));
    sky.ClearPlanets();
    EXPECT_TRUE(sky.GetPlanets().empty());
    sky.AddPlanet(nullptr, "b", 1, 0, 0, 0, Vector3D(0, 0, 0));
    ASSERT_EQ(sky.GetPlanets().size(), 1u);
    EXPECT_FLOAT_EQ(sky.GetPlanets()[0].axis.y, 1.0f);
}

// A non-finite size or orbit rate makes AddPlanet return false and add nothing. The log sink
// catches the messages and is reset afterwards.
TEST(SkyDomePlanets, NumbersThatAreNotFiniteAreRefused) {
    std::vector<std::string> lines;
    vyxLib::SetLogSink([&lines](const std::string& line) { lines.push_back(line); });
    CSkyDome sky;
    EXPECT_FALSE(sky.AddPlanet(nullptr, "a", std::numeric_limits<float>::infinity(), 0, 0, 0, Vector3D(1, 0, 0)));
    EXPECT_FALSE(sky.AddPlanet(nullptr, "a", 1, 0, 0, std::nanf(""), Vector3D(1, 0, 0)));
    vyxLib::SetLogSink(nullptr);
    EXPECT_TRUE(sky.GetPlanets().empty());
}

// A 4×4 24-bit TGA under Textures/Planets lets AddPlanet load a texture. The orbit rate of 2π is a
// full turn a second, and a spin of -90° is a quarter turn a second backwards.
TEST_F(SkyDevice, PlanetsTurnAndLoadTheirTextureAndAreForgottenAtAReset) {
    std::vector<std::uint8_t> pixels(4 * 4 * 3, 200);
    StartSea();
    std::filesystem::create_directories("Textures/Planets");
    ASSERT_TRUE(vyxLib::WriteTGA("Textures/Planets/mars.tga", 4, 4, pixels.data()));
    Sky()->AddPlanet(engine.get(), "mars", 1.0f, -90.0f, 0.0f, 2.0f * std::numbers::pi_v<float>, Vector3D(0, 1, 0));
    ASSERT_NE(Sky()->GetPlanets()[0].texture, nullptr);
    const float spin = Sky()->GetPlanets()[0].spinPhase;
    for (int i = 0; i < 40; ++i) Sky()->Update(engine.get());
    const CPlanet& p = Sky()->GetPlanets()[0];
    const float dt = engine->GetFrameTime();
    EXPECT_GE(p.orbitPhase, 0.0f);
    EXPECT_LT(p.orbitPhase, 2.0f * std::numbers::pi_v<float>);
    // The orbit phase grows by 2π·dt on each update, so after 40 updates it is (80π·dt) mod 2π.
    EXPECT_NEAR(p.orbitPhase, std::fmod(40.0f * dt * 2.0f * std::numbers::pi_v<float>, 2.0f * std::numbers::pi_v<float>), 1e-3f);
    // Turning backwards: a quarter turn a second less.
    float expected = std::fmod(spin - 40.0f * dt * std::numbers::pi_v<float> / 2.0f, 2.0f * std::numbers::pi_v<float>);
    // fmod keeps the sign of a negative phase, so a backward spin is moved up by 2π into [0, 2π).
    if (expected < 0.0f) expected += 2.0f * std::numbers::pi_v<float>;
    EXPECT_NEAR(p.spinPhase, expected, 1e-3f);
    // Evicting every device resource also drops the planets.
    engine->EvictAll();
    EXPECT_TRUE(Sky()->GetPlanets().empty());
}

}  // namespace
