/*
 * Tests CWeather's changes of kind, its rain and its drawing, most of them through the SkyDevice
 * fixture, which starts a sea level and records device calls so that Count can find them by their
 * text. A change of kind goes through SetWeather and advances with each Update by the engine's
 * frame time. Rain is a list of CRainDrop sheets: Update spawns one drop at a time up to the
 * SetMaxDrops limit, and a drop is cut short by a static Ground or by a shown sea. Drop placement
 * comes from CRandom, so any test that compares drops reseeds it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "environment/sky/SkyFixture.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxRandom.h"

namespace {

using skytest::SkyDevice;

// ---- Changes of kind ----

struct ChangeCase {
    // Names the test instance, through the suite's name lambda, and is what PrintTo prints.
    const char* name;
    float seconds;
    // Expected outcome: zero, negative, NaN and infinite lengths finish the change at once, with
    // progress 1, so the next change is accepted.
    bool immediate;
};
// gtest prints a failing parameter through this, showing its name instead of its raw bytes.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class WeatherChange : public ::testing::TestWithParam<ChangeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Lengths, WeatherChange,
    ::testing::Values(ChangeCase{"Zero", 0.0f, true}, ChangeCase{"Negative", -3.0f, true},
                      ChangeCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), true},
                      ChangeCase{"Infinite", std::numeric_limits<float>::infinity(), true},
                      ChangeCase{"FiveSeconds", 5.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The kind and the previous kind switch as soon as SetWeather returns; only the progress shows
// whether the change is still running.
TEST_P(WeatherChange, RunsItsTimeOrHappensAtOnce) {
    CWeather weather;
    ASSERT_TRUE(weather.SetWeather(CWeather::STORM, GetParam().seconds));
    EXPECT_EQ(weather.GetKind(), CWeather::STORM);
    EXPECT_EQ(weather.GetPreviousKind(), CWeather::FINE);
    // Exact comparison: before any Update, progress is 0 for a timed change and exactly 1 for one
    // that happens at once.
    EXPECT_EQ(weather.GetProgress(), GetParam().immediate ? 1.0f : 0.0f);
    // Only a change that is still running refuses the next one.
    EXPECT_EQ(weather.SetWeather(CWeather::CLOUDY, 5.0f), GetParam().immediate);
}

// A new weather is fine and fully settled, with full light and no rain allowed.
TEST(Weather, DefaultsAndRefusals) {
    CWeather weather;
    EXPECT_EQ(weather.GetKind(), CWeather::FINE);
    EXPECT_EQ(weather.GetProgress(), 1.0f);
    EXPECT_EQ(weather.GetLightFactor(), 1.0f);
    EXPECT_EQ(weather.GetMaxDrops(), 0);
    // Fine is already current: accepted, nothing changes.
    EXPECT_TRUE(weather.SetWeather(CWeather::FINE, 5.0f));
    EXPECT_EQ(weather.GetProgress(), 1.0f);
    // Kind 7 is refused even with a zero length, which would otherwise finish at once.
    EXPECT_FALSE(weather.SetWeather(7, 0.0f));
    EXPECT_EQ(weather.GetKind(), CWeather::FINE);
}

// The change lasts 20 frame times, so about 21 updates finish it; the cap of 100 keeps a progress
// that never reaches 1 from hanging the test.
TEST_F(SkyDevice, AChangeRunsForItsTimeThenTheNextIsAccepted) {
    StartSea();
    CWeather* weather = Weather();
    ASSERT_TRUE(weather->IsRestored());
    const float dt = engine->GetFrameTime();
    ASSERT_TRUE(weather->SetWeather(CWeather::OVERCAST, 20.0f * dt));
    int updates = 0;
    while (weather->GetProgress() < 1.0f && updates < 100) {
        // While a change runs, even a change that would happen at once is refused on every update.
        EXPECT_FALSE(weather->SetWeather(CWeather::STORM, 0.0f));
        ASSERT_TRUE(weather->Update(engine.get()));
        ++updates;
    }
    EXPECT_NEAR(updates, 21, 1);
    // Overcast, once reached, leaves the light factor at full.
    EXPECT_EQ(weather->GetLightFactor(), 1.0f);
    EXPECT_TRUE(weather->SetWeather(CWeather::STORM, 0.0f));
}

TEST_F(SkyDevice, AHiddenOrUnrestoredWeatherDoesNotUpdate) {
    StartSea("", true, false);
    EXPECT_FALSE(Weather()->IsRestored());
    EXPECT_FALSE(Weather()->Update(engine.get()));
    // Render gives -1 for a weather that is not restored, but 0 below for one that is restored and
    // hidden, so the two cases can be told apart.
    EXPECT_EQ(Weather()->Render(Device(), engine.get()), -1);
    // Enabling the weather and showing the level again restores it; hiding it afterwards must
    // still stop Update.
    engine->EnableWeather(true);
    engine->SwitchLevel("sea");
    Weather()->SetRenderable(false);
    EXPECT_FALSE(Weather()->Update(engine.get()));
    EXPECT_EQ(Weather()->Render(Device(), engine.get()), 0);
}

// A game switches the weather on from its loop, the level long shown: it is set up at once, and
// so is the new weather a level loaded meanwhile brings.
TEST_F(SkyDevice, AWeatherSwitchedOnInAShownLevelIsSetUpAtOnce) {
    StartSea("", true, false);
    ASSERT_FALSE(Weather()->IsRestored());
    engine->EnableWeather(true);
    EXPECT_TRUE(Weather()->IsRestored());
    EXPECT_TRUE(Weather()->Update(engine.get()));
    const CWeather* first = Weather();
    engine->LoadEmptyLevel("bay");
    // Loading a level brings a new CWeather, so Weather() is asked again instead of keeping the
    // old pointer.
    ASSERT_NE(Weather(), first);
    EXPECT_TRUE(Weather()->IsRestored());
    // With the weather disabled, the weather of a newly loaded level stays unrestored.
    engine->EnableWeather(false);
    engine->LoadEmptyLevel("cove");
    EXPECT_FALSE(Weather()->IsRestored());
}

// ---- Rain ----

// Flat ground at height h under every segment that crosses it.
class Ground : public CEngineObject {
public:
    explicit Ground(float h) : m_h(h) {}
    // Apart from IntersectLine, the overrides only report success, so the ground is never drawn.
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    // It reports a hit only for a segment that starts at or above m_h and ends at or below it. The
    // hit keeps from's x and z, which is right for the vertical drops used here.
    bool IntersectLine(CEngine*, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) override {
        if (!(from.y >= m_h && to.y <= m_h)) return false;
        hit.point = Vector3D(from.x, m_h, from.z);
        return true;
    }

private:
    float m_h;
};

// Only a level's own objects can be static: the ground joins the level, which deletes it.
void AddGround(CEngine* engine, float h) {
    // Raw new: the level takes ownership through QueueAddition.
    auto* ground = new Ground(h);
    engine->GetLevel()->QueueAddition(ground, true);
    engine->GetLevel()->AddStaticObject(engine, ground);
}

TEST_F(SkyDevice, RainGrowsByOneDropAnUpdateUpToItsMaximum) {
    StartSea();
    engine->GetWater()->SetLevel(-1.0e6f);   // the sea far below: nothing stops the drops
    LookAt(Vector3D(100, 300, -50), Vector3D(100, 300, 500));
    // A fixed seed gives the same drop positions on every run.
    vyxPlatform::CRandom::Seed(1234);
    Weather()->SetMaxDrops(5);
    for (int i = 1; i <= 8; ++i) {
        Weather()->Update(engine.get());
        // One drop is spawned each update, capped at 5, so updates 1 to 8 give 1, 2, 3, 4, 5, 5,
        // 5, 5 drops.
        ASSERT_EQ(Weather()->GetDrops().size(), static_cast<size_t>(std::min(i, 5)));
    }
    for (const auto& drop : Weather()->GetDrops()) {
        // Spawned within 1500 of the camera, 2500 above it; with nothing below it falls 5000.
        EXPECT_FLOAT_EQ(drop->GetStart().y, 2800.0f);
        EXPECT_FLOAT_EQ(drop->GetEnd().y, -2200.0f);
        // Horizontal distance from the camera's x 100 and z -50.
        EXPECT_LE(std::hypot(drop->GetStart().x - 100.0f, drop->GetStart().z + 50.0f), 1500.0f);
        EXPECT_GE(drop->GetSize(), 400.0f);
        EXPECT_LT(drop->GetSize(), 700.0f);
        // A life starts between 3 and 6; the oldest drop has lived up to 8 updates, and the bound
        // allows 9 frame times.
        EXPECT_GT(drop->GetLife(), 3.0f - 9 * engine->GetFrameTime());
        EXPECT_LT(drop->GetLife(), 6.0f);
    }
    // A new weather on the same seed spawns the same drops.
    std::vector<Vector3D> starts;
    for (const auto& drop : Weather()->GetDrops()) starts.push_back(drop->GetStart());
    engine->InitialUpdate(engine.get(), engine->GetLevel());
    // The reseed comes after the reset, so the five new spawns draw the same numbers as the first
    // five.
    ASSERT_TRUE(Weather()->OnReset(Device(), engine.get()));
    vyxPlatform::CRandom::Seed(1234);
    Weather()->SetMaxDrops(5);
    for (int i = 0; i < 5; ++i) Weather()->Update(engine.get());
    ASSERT_EQ(Weather()->GetDrops().size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        // Exact equality: the same draws go through the same arithmetic. Heights are not compared,
        // and the ends depend on what lies below.
        EXPECT_EQ(Weather()->GetDrops()[i]->GetStart().x, starts[i].x);
        EXPECT_EQ(Weather()->GetDrops()[i]->GetStart().z, starts[i].z);
    }
}

TEST_F(SkyDevice, DropsStopAtTheGroundAndSplashOnItsSurface) {
    StartSea();
    AddGround(engine.get(), -100.0f);
    Weather()->SetMaxDrops(1);
    Weather()->Update(engine.get());
    ASSERT_EQ(Weather()->GetDrops().size(), 1u);
    const CRainDrop& drop = *Weather()->GetDrops()[0];
    // The end lies 1000 below the ground at -100, so the sheet's lower edge hides under the
    // ground.
    EXPECT_FLOAT_EQ(drop.GetEnd().y, -1100.0f);
    Vector3D splash;
    // A fresh drop has not yet reached its end, so it has no splash.
    EXPECT_FALSE(drop.GetSplashPoint(splash));
    Weather()->SetMaxDrops(0);
    // With no new drops, 30 updates give the lower edge time to land.
    for (int i = 0; i < 30; ++i) Weather()->Update(engine.get());
    ASSERT_TRUE(drop.GetSplashPoint(splash));
    EXPECT_FLOAT_EQ(splash.y, -100.0f);
    // Vertex 2, on the lower edge, stays at the end while the drop splashes.
    EXPECT_FLOAT_EQ(drop.GetVertices()[2].y, -1100.0f);
}

// Over the sea the rain stops at its surface and splashes there, unless something stands higher.
struct SRainOverSea {
    const char* name;
    float ground;   // a static ground's height; NaN for none
    // Whether the water is renderable; a hidden sea lets the drop fall its full 5000.
    bool seaShown;
    float end;      // where the drop's sheet ends, hidden under what it meets
};

class RainOverSea : public SkyDevice, public ::testing::WithParamInterface<SRainOverSea> {};

TEST_P(RainOverSea, StopsAtWhatItMeetsFirst) {
    const SRainOverSea& c = GetParam();
    StartSea();
    engine->GetWater()->SetLevel(-200.0f);
    engine->GetWater()->SetRenderable(c.seaShown);
    if (!std::isnan(c.ground)) AddGround(engine.get(), c.ground);
    LookAt(Vector3D(0, 300, 0), Vector3D(0, 300, 500));
    Weather()->SetMaxDrops(1);
    Weather()->Update(engine.get());
    ASSERT_EQ(Weather()->GetDrops().size(), 1u);
    const CRainDrop& drop = *Weather()->GetDrops()[0];
    EXPECT_FLOAT_EQ(drop.GetEnd().y, c.end);
    Weather()->SetMaxDrops(0);
    for (int i = 0; i < 30; ++i) Weather()->Update(engine.get());
    Vector3D splash;
    ASSERT_TRUE(drop.GetSplashPoint(splash));
    // The splash sits on the surface that was met. For example, -1200 + kBelowGround gives the sea
    // at -200, since the ends lie 1000 below what they meet.
    EXPECT_FLOAT_EQ(splash.y, c.end + CRainDrop::kBelowGround);
}

// Starting at 2800: the sea at -200 gives -1200, and a sea bed under it changes nothing. A quay at
// 100 gives -900. With no shown sea, the full fall gives -2200.
INSTANTIATE_TEST_SUITE_P(
    Grounds, RainOverSea,
    ::testing::Values(SRainOverSea{"OpenSea", NAN, true, -1200.0f},
                      SRainOverSea{"SeaBedUnderTheSurface", -600.0f, true, -1200.0f},
                      SRainOverSea{"QuayAboveTheSurface", 100.0f, true, -900.0f},
                      SRainOverSea{"HiddenSea", NAN, false, -2200.0f}),
    [](const ::testing::TestParamInfo<SRainOverSea>& info) { return std::string(info.param.name); });

TEST_F(SkyDevice, WithoutNewDropsTheRainRunsOut) {
    StartSea();
    Weather()->SetMaxDrops(3);
    for (int i = 0; i < 3; ++i) Weather()->Update(engine.get());
    Weather()->SetMaxDrops(0);
    // ceil makes the total time at least 6.5 s, longer than the under-6 s life of any drop.
    const int updates = static_cast<int>(std::ceil(6.5f / engine->GetFrameTime()));
    for (int i = 0; i < updates; ++i) Weather()->Update(engine.get());
    EXPECT_TRUE(Weather()->GetDrops().empty());
}

// A drop more than 1500 from the camera is moved by steps of 3000. For example, 2000 goes to
// -1000, -2000 goes to 1000, and 7600 takes three steps to -1400.
TEST_F(SkyDevice, ADropFarFromTheCameraComesBackOnItsOtherSide) {
    StartSea();
    LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 100));
    for (float x : {2000.0f, -2000.0f, 7600.0f}) {
        // The arguments are start, end, sheet width, texture scroll rate and life, as the tests
        // below use them.
        CRainDrop drop(Vector3D(x, 2500, 0), Vector3D(x, -2500, 0), 500.0f, 1.0f, 4.0f);
        drop.Update(engine.get());
        // The centre of the upper edge, vertices 0 and 1.
        const float centre = (drop.GetVertices()[0].x + drop.GetVertices()[1].x) / 2.0f;
        EXPECT_LE(std::fabs(centre), 1500.0f) << x;
        EXPECT_NEAR(std::fmod(std::fabs(centre - x), 3000.0f), 0.0f, 1.0f) << x;
    }
}

TEST_F(SkyDevice, ADropFacesTheCameraAndScrollsItsTexture) {
    StartSea();
    LookAt(Vector3D(0, 0, 0), Vector3D(100, 0, 100));
    CRainDrop drop(Vector3D(10, 2500, 20), Vector3D(10, -2500, 20), 600.0f, 1.5f, 4.0f);
    drop.Update(engine.get());
    const auto* q = drop.GetVertices();
    const Vector3D across(q[1].x - q[0].x, 0.0f, q[1].z - q[0].z);
    // The horizontal width of the sheet equals the width argument, and the sheet lies at right
    // angles to the view direction (1, 0, 1).
    EXPECT_NEAR(across.Length(), 600.0f, 1e-2f);
    EXPECT_NEAR(kivMath::Dot(across, Vector3D(1, 0, 1)), 0.0f, 1e-2f);
    EXPECT_FLOAT_EQ(drop.GetScroll(), engine->GetFrameTime() * 1.5f);
    // The texture coordinate v is height over 600 plus the scroll, so the texture repeats every
    // 600 units of height and slides by 1.5 per second.
    EXPECT_FLOAT_EQ(q[0].v, q[0].y / 600.0f + drop.GetScroll());
    EXPECT_FLOAT_EQ(q[3].v, q[2].y / 600.0f + drop.GetScroll());
    EXPECT_LT(q[2].y, q[0].y) << "the lower edge has started to fall";
}

TEST_F(SkyDevice, InItsLastSecondTheUpperEdgeFallsAndTheDropEnds) {
    StartSea();
    // Life 0.9 is already within the last second, so the upper edge falls from the start.
    CRainDrop drop(Vector3D(0, 100, 0), Vector3D(0, 0, 0), 500.0f, 1.0f, 0.9f);
    int updates = 0;
    while (drop.GetLife() > 0.0f && updates < 100) {
        drop.Update(engine.get());
        ++updates;
    }
    // 100 units at 5000 a second: two or three updates, long before the life runs out.
    EXPECT_LE(updates, 3);
    // Exactly zero: the life does not go negative when the drop ends.
    EXPECT_EQ(drop.GetLife(), 0.0f);
}

// ---- Drawing ----

void WriteLayer(const char* path) {
    // Relative paths, so the file is written under the working directory, where the layers are
    // loaded from.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A 4 by 4 image at 3 bytes a pixel, every byte mid-grey 128.
    std::vector<std::uint8_t> pixels(4 * 4 * 3, 128);
    ASSERT_TRUE(vyxLib::WriteTGA(path, 4, 4, pixels.data()));
}

TEST_F(SkyDevice, CloudLayersCrossFadeThroughTheTextureFactor) {
    for (const char* layer : {"Textures/Weather/sky1.tga", "Textures/Weather/sky3.tga"}) WriteLayer(layer);
    StartSea();
    // 0x102 is XYZ with one texture set: 12 + 8 bytes a vertex.
    EXPECT_EQ(Count("CreateVertexBuffer(21760, 8, 0x00000102, DEFAULT)"), 1u);   // 1088 x 20 bytes
    ASSERT_TRUE(Weather()->SetWeather(CWeather::STORM, 0.0f));
    Weather()->Update(engine.get());
    recorder->ClearCalls();
    // Render returns the primitive count, 2176 for one layer.
    EXPECT_EQ(Weather()->Render(Device(), engine.get()), 2176);
    EXPECT_EQ(Count("DrawIndexedPrimitive(TRIANGLESTRIP, 0, 1088, 0, 2176)"), 1u);
    // Alpha 0x99 = 153 = 0.6 x 255: the storm layer's cover, with white colour by day.
    EXPECT_EQ(Count("SetRenderState(TEXTUREFACTOR, " + std::to_string(0x99FFFFFFu) + ")"), 1u);
    // Wrapping on U, V and W for texture stage 0.
    EXPECT_EQ(Count("SetRenderState(WRAP0, 7)"), 1u);

    // At night the layer keeps its cover but darkens: lit by the day, not by its own grey.
    Sky()->SetTime(3.0f);
    Sky()->UpdateSunPosition(engine.get());
    recorder->ClearCalls();
    Weather()->Render(Device(), engine.get());
    // The colour drops to 0x19 while alpha keeps the cover at 0x99.
    EXPECT_EQ(Count("SetRenderState(TEXTUREFACTOR, " + std::to_string(0x99191919u) + ")"), 1u);
    Sky()->SetTime(12.0f);
    Sky()->UpdateSunPosition(engine.get());

    // Storm to cloudy at half way: both layers, each with its share of 0.6.
    ASSERT_TRUE(Weather()->SetWeather(CWeather::CLOUDY, 2.0f * engine->GetFrameTime()));
    Weather()->Update(engine.get());
    Weather()->Update(engine.get());
    ASSERT_FLOAT_EQ(Weather()->GetProgress(), 0.5f);
    recorder->ClearCalls();
    EXPECT_EQ(Weather()->Render(Device(), engine.get()), 2 * 2176);
    // Half way, each layer gets 0.3 x 255 = 76.5, truncated to 0x4C.
    EXPECT_EQ(Count("SetRenderState(TEXTUREFACTOR, " + std::to_string(0x4CFFFFFFu) + ")"), 2u);

    // Fine has no layer.
    Weather()->Update(engine.get());
    ASSERT_TRUE(Weather()->SetWeather(CWeather::FINE, 0.0f));
    recorder->ClearCalls();
    EXPECT_EQ(Weather()->Render(Device(), engine.get()), 0);
    EXPECT_EQ(Count("DrawIndexedPrimitive"), 0u);
}

TEST_F(SkyDevice, RainIsDrawnAsSortedSheetsAndSplashes) {
    StartSea();
    AddGround(engine.get(), 0.0f);
    LookAt(Vector3D(0, 200, 0), Vector3D(0, 200, 100));
    Weather()->SetMaxDrops(4);
    for (int i = 0; i < 30; ++i) Weather()->Update(engine.get());
    ASSERT_EQ(Weather()->GetDrops().size(), 4u);
    int splashing = 0;
    Vector3D point;
    for (const auto& drop : Weather()->GetDrops()) splashing += drop->GetSplashPoint(point) ? 1 : 0;
    ASSERT_GT(splashing, 0);
    engine->SortedTriangles().Clear();
    Weather()->Render(Device(), engine.get());
    // Two triangles per sheet and two per splashing drop.
    EXPECT_EQ(engine->SortedTriangles().GetTriangleCount(), 2 * 4 + 2 * splashing);
    EXPECT_EQ(engine->SortedTriangles().GetTriangle(0).blendKind, 6);
    EXPECT_EQ(engine->SortedTriangles().GetTriangle(0).textureFactor, 0xFFFFFFFFu);
    // At night the rain keeps only a little of its light.
    Sky()->SetTime(3.0f);
    Sky()->UpdateSunPosition(engine.get());
    engine->SortedTriangles().Clear();
    Weather()->Render(Device(), engine.get());
    // At night the colour falls to 0x59 and alpha stays full.
    EXPECT_EQ(engine->SortedTriangles().GetTriangle(0).textureFactor, 0xFF595959u);
    // No rain in the water's off-screen passes, nothing at all in its specular pass.
    engine->SortedTriangles().Clear();
    engine->SetReflectionPass(true);
    Weather()->Render(Device(), engine.get());
    EXPECT_EQ(engine->SortedTriangles().GetTriangleCount(), 0);
    // Count("Set") counts every recorded call whose text contains Set, so zero means no state or
    // texture was set.
    engine->SetRenderReturnsZero(true);
    recorder->ClearCalls();
    EXPECT_EQ(Weather()->Render(Device(), engine.get()), 0);
    EXPECT_EQ(Count("Set"), 0u);
}

}  // namespace
