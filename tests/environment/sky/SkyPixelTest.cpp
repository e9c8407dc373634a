// The sky drawn on the software renderer: a blue day overhead, a dark night with stars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/vyxScene.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/sky/vyxWeather.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

namespace {

constexpr UINT kSkyWidth = 160, kSkyHeight = 120;

class SkyPixels : public ::testing::Test {
protected:
    void SetUp() override {
        vyxPlatform::gfx::ResetHooks();
        window = CreateTestWindow("SkyPixels", kSkyWidth, kSkyHeight);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        dir.Write("Config.ini", "");
        engine = std::make_unique<CEngine>();
        created = d3d && engine->CreateDevice(d3d, WindowedParams(window, kSkyWidth, kSkyHeight), 0,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (!created) return;
        engine->EnableSky(true);
        engine->EnableWeather(true);
        WriteCloudLayer("Textures/Weather/sky3.tga");
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        // Straight up.
        engine->LookAt(Vector3D(0, 0, 0), Vector3D(0, 100, 1), 0.0f);
    }
    void TearDown() override {
        engine.reset();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
        vyxPlatform::gfx::ResetHooks();
    }
    // A dark grey storm layer that covers the whole sky: a 32-bit TGA, alpha full.
    void WriteCloudLayer(const std::string& path) const {
        std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
        for (int i = 0; i < 16; ++i) tga += std::string{'\x30', '\x30', '\x30', '\xFF'};
        dir.Write(path, tga);
    }
    // The sky at `hours`, as the frame draws it.
    std::vector<DWORD> Pixels(float hours) {
        engine->GetSkyDome()->SetTime(hours);
        IDirect3DDevice8* device = engine->GetDevice();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.0f, 0);
        engine->Render(device, engine.get());
        device->EndScene();
        return BackBufferPixels(device);
    }
    // The sky at `hours`; the pixels' brightness (r + g + b).
    std::vector<int> Draw(float hours) {
        const std::vector<DWORD> pixels = Pixels(hours);
        std::vector<int> brightness;
        for (DWORD p : pixels)
            brightness.push_back(static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
        centre = pixels.empty() ? 0 : pixels[(kSkyHeight / 2) * kSkyWidth + kSkyWidth / 2];
        return brightness;
    }

    testsupport::HeadlessPlatform platform;
    testsupport::TempDir dir;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    std::unique_ptr<CEngine> engine;
    bool created = false;
    DWORD centre = 0;
};

TEST_F(SkyPixels, DayIsBlueOverheadAndNightIsDarkWithStars) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Draw(14.0f);
    const int red = (centre >> 16) & 0xFF, green = (centre >> 8) & 0xFF, blue = centre & 0xFF;
    EXPECT_GT(blue, red + 40) << std::hex << centre;
    EXPECT_GT(blue, 150) << std::hex << centre;
    EXPECT_GT(green, red) << std::hex << centre;

    std::vector<int> night = Draw(3.0f);
    std::sort(night.begin(), night.end());
    // Most of the sky is black; a few pixels hold stars.
    EXPECT_LT(night[night.size() / 2], 30);
    EXPECT_GT(night.back(), 150);
    const auto stars = std::count_if(night.begin(), night.end(), [](int b) { return b > 100; });
    EXPECT_GT(stars, 0);
    EXPECT_LT(stars, static_cast<long>(night.size() / 20));
}

// Looking at the sun: its sprite, added over the sky, whitens the middle of the view.
TEST_F(SkyPixels, TheSunShinesWhereItStands) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    tga += std::string(4 * 4 * 3, '\xFF');
    dir.Write("Textures/Sun.tga", tga);
    engine.reset();
    engine = std::make_unique<CEngine>();   // the engine loads "Sun" when it is made
    ASSERT_TRUE(engine->CreateDevice(d3d, WindowedParams(window, kSkyWidth, kSkyHeight), 0,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING));
    engine->EnableSky(true);
    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    CSkyDome* sky = engine->GetSkyDome();
    sky->SetTime(19.0f);
    sky->UpdateSunPosition(engine.get());
    Vector3D sun;
    sky->GetSunDirection(sun);
    engine->LookAt(Vector3D(0, 0, 0), sun * 100.0f, 0.0f);
    Draw(19.0f);
    const int brightness = static_cast<int>(((centre >> 16) & 0xFF) + ((centre >> 8) & 0xFF) + (centre & 0xFF));
    EXPECT_GT(brightness, 700) << std::hex << centre;
    engine->LookAt(Vector3D(0, 0, 0), -sun * 100.0f + Vector3D(0, 150, 0), 0.0f);
    Draw(19.0f);
    EXPECT_LT(static_cast<int>(((centre >> 16) & 0xFF) + ((centre >> 8) & 0xFF) + (centre & 0xFF)), brightness - 100);
}

// The storm's layer lies over the day sky at 0.6 of its cover: the zenith turns toward its grey.
TEST_F(SkyPixels, AStormGreysTheSky) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Draw(14.0f);
    const DWORD clear = centre;
    ASSERT_TRUE(engine->GetWeather()->IsRestored());
    ASSERT_TRUE(engine->GetWeather()->SetWeather(CWeather::STORM, 0.0f));
    engine->GetWeather()->Update(engine.get());
    Draw(14.0f);
    const DWORD storm = centre;
    const auto channel = [](DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    for (int shift : {0, 8, 16}) {
        const int expected = static_cast<int>(channel(clear, shift) * 0.4f + 0x30 * 0.6f);
        EXPECT_NEAR(channel(storm, shift), expected, 4) << std::hex << clear << " " << storm;
    }
}

// The hour moving by a demo's small step every frame: the dome recoloured only when its colours move
// by a visible step looks as a dome coloured afresh for the hour, toward the sun and away from it.
TEST_F(SkyPixels, ASkyFollowingTheHourLooksAsOneColouredForIt) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    CSkyDome* sky = engine->GetSkyDome();
    for (const float hours : {6.6f, 8.0f, 13.0f, 18.5f, 19.3f, 20.0f}) {
        sky->SetTime(hours);
        sky->UpdateSunPosition(engine.get());
        Vector3D sun;
        sky->GetSunDirection(sun);
        for (const float side : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << hours << " h, " << (side > 0 ? "toward" : "away from") << " the sun");
            engine->LookAt(Vector3D(0, 0, 0), Vector3D(side * sun.x, 0.35f, side * sun.z) * 100.0f, 0.0f);
            // A restore colours the dome afresh; the same seed gives both pictures the same stars.
            vyxPlatform::CRandom::Seed(7);
            ASSERT_TRUE(sky->OnReset(engine->GetDevice(), engine.get()));
            for (float h = hours - 0.3f; h < hours; h += 0.4f / 60.0f) Draw(h);
            const std::vector<DWORD> followed = Pixels(hours);
            vyxPlatform::CRandom::Seed(7);
            ASSERT_TRUE(sky->OnReset(engine->GetDevice(), engine.get()));
            const std::vector<DWORD> fresh = Pixels(hours);
            ASSERT_EQ(followed.size(), fresh.size());
            int worst = 0;
            long total = 0;
            for (size_t i = 0; i < fresh.size(); ++i)
                for (int shift : {0, 8, 16}) {
                    const int d = std::abs(static_cast<int>((followed[i] >> shift) & 0xFF) -
                                           static_cast<int>((fresh[i] >> shift) & 0xFF));
                    worst = std::max(worst, d);
                    total += d;
                }
            EXPECT_LE(worst, 5);
            EXPECT_LT(static_cast<double>(total) / (3.0 * fresh.size()), 1.0);
        }
    }
}

// A planet in the sky: lit by the sun on its sunlit side, its picture showing there, and never a
// black disc on the day sky.
class PlanetPixels : public SkyPixels {
protected:
    // A reddish planet well above the horizon, filling part of the view the camera turns to.
    void AddPlanet() {
        std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
        for (int i = 0; i < 16; ++i) tga += std::string{'\x50', '\x80', '\xE6'};   // blue, green, red
        dir.Write("Textures/Planets/Rust.tga", tga);
        CSkyDome* sky = engine->GetSkyDome();
        ASSERT_TRUE(sky->AddPlanet(engine.get(), "Rust", 200.0f, 0.0f, 120.0f, 0.0f, Vector3D(1, 0, 0)));
        toPlanet = sky->GetPlanets()[0].GetDirection();
        ASSERT_GT(toPlanet.y, 0.3f);
        engine->LookAt(Vector3D(0, 0, 0), toPlanet * 100.0f, 0.0f);
    }
    // The pixel `offset` of the way from the disc's centre toward the sun's side of it (negative:
    // the far side), and the sky just beside the disc, at `hours`.
    void Draw(float hours) {
        CSkyDome* sky = engine->GetSkyDome();
        sky->SetTime(hours);
        sky->UpdateSunPosition(engine.get());
        sky->Update(engine.get());
        SkyPixels::Draw(hours);
        const float t = sky->GetSunTheta(), p = sky->GetSunPhi();
        const Vector3D sun(std::sin(t) * std::cos(p), std::cos(t), std::sin(t) * std::sin(p));
        Vector3D across = sun - toPlanet * kivMath::Dot(sun, toPlanet);
        across = across.GetNormalized();
        const Vector3D centre = toPlanet * CSkyDome::kPlanetDistance;
        const float radius = 20.0f * 200.0f;
        const auto at = [&](float offset) {
            const Vector3D world = centre + across * (radius * offset);
            const Vector3D clip = world * *engine->GetMatrix(CEngine::MATRIX_VIEW) *
                                  *engine->GetMatrix(CEngine::MATRIX_PROJECTION);
            const int x = static_cast<int>((clip.x + 1.0f) * 0.5f * kSkyWidth);
            const int y = static_cast<int>((1.0f - clip.y) * 0.5f * kSkyHeight);
            return BackBufferPixel(engine->GetDevice(), x, y);
        };
        sunSide = at(0.6f);
        farSide = at(-0.6f);
        beside = at(1.6f);
        besideFar = at(-1.6f);
    }
    static int Red(DWORD c) { return static_cast<int>((c >> 16) & 0xFF); }
    static int Sum(DWORD c) { return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)); }

    Vector3D toPlanet;
    DWORD sunSide = 0, farSide = 0, beside = 0, besideFar = 0;
};

TEST_F(PlanetPixels, AtNightTheSunlitSideShowsThePlanetsPicture) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    AddPlanet();
    Draw(3.0f);
    EXPECT_GT(Red(sunSide), 120) << std::hex << sunSide;
    EXPECT_GT(Red(sunSide), static_cast<int>(sunSide & 0xFF) + 60) << "the planet's own red" << std::hex << sunSide;
    EXPECT_GT(Sum(sunSide), Sum(farSide) + 150) << std::hex << sunSide << " " << farSide;
}

// A black planet at night: a dark disc that hides the stars behind it, with stars all around.
TEST_F(PlanetPixels, NoStarShowsThroughThePlanetsDarkSide) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    tga += std::string(4 * 4 * 3, '\0');
    dir.Write("Textures/Planets/Coal.tga", tga);
    CSkyDome* sky = engine->GetSkyDome();
    ASSERT_TRUE(sky->AddPlanet(engine.get(), "Coal", 200.0f, 0.0f, 120.0f, 0.0f, Vector3D(1, 0, 0)));
    const Vector3D toPlanet = sky->GetPlanets()[0].GetDirection();
    engine->LookAt(Vector3D(0, 0, 0), toPlanet * 100.0f, 0.0f);
    sky->SetTime(3.0f);
    sky->Update(engine.get());
    const std::vector<DWORD> pixels = Pixels(3.0f);
    ASSERT_EQ(pixels.size(), size_t{kSkyWidth} * kSkyHeight);
    // The disc's radius on the screen, from its rim's point straight up from its centre.
    const Vector3D up = (Vector3D(0, 1, 0) - toPlanet * toPlanet.y).GetNormalized();
    const Vector3D rim = toPlanet * CSkyDome::kPlanetDistance + up * (20.0f * 200.0f);
    const Vector3D clip =
        rim * *engine->GetMatrix(CEngine::MATRIX_VIEW) * *engine->GetMatrix(CEngine::MATRIX_PROJECTION);
    const float radius = (1.0f - clip.y) * 0.5f * kSkyHeight - kSkyHeight / 2.0f;
    ASSERT_GT(std::fabs(radius), 20.0f);
    int inside = 0, outside = 0;
    for (UINT y = 0; y < kSkyHeight; ++y)
        for (UINT x = 0; x < kSkyWidth; ++x) {
            const DWORD p = pixels[y * kSkyWidth + x];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) continue;
            const float d = std::hypot(x + 0.5f - kSkyWidth / 2.0f, y + 0.5f - kSkyHeight / 2.0f);
            if (d < 0.9f * std::fabs(radius)) ++inside;
            else if (d > 1.1f * std::fabs(radius)) ++outside;
        }
    EXPECT_EQ(inside, 0);
    EXPECT_GT(outside, 0) << "no stars around the disc: the picture shows nothing";
}

TEST_F(PlanetPixels, ByDayThePlanetIsNoDarkerThanTheSkyAroundIt) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    AddPlanet();
    Draw(11.0f);
    EXPECT_GE(Sum(farSide) + 6, std::min(Sum(beside), Sum(besideFar)))
        << std::hex << farSide << " beside " << beside << " " << besideFar;
    EXPECT_GT(Red(sunSide), Red(besideFar) + 60) << std::hex << sunSide << " " << besideFar;
    EXPECT_GT(Sum(sunSide), Sum(farSide)) << std::hex << sunSide << " " << farSide;
}

// A game switches the weather on from its loop, the level long shown: the rain falls at once.
TEST_F(SkyPixels, WeatherSwitchedOnFromTheGamesLoopShowsRain) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    tga += std::string(4 * 4 * 3, '\xFF');
    dir.Write("Textures/sprite/rain.tga", tga);
    engine->EnableWeather(false);
    engine->LoadEmptyLevel("bay");
    engine->SwitchLevel("bay");
    ASSERT_FALSE(engine->GetWeather()->IsRestored());
    engine->LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 100), 0.0f);
    vyxLib::RegisterScriptFunctions();
    const auto lit = [&] {
        for (int frame = 0; frame < 40; ++frame) engine->Update(engine.get());
        std::vector<int> night = Draw(3.0f);
        return std::count_if(night.begin(), night.end(), [](int b) { return b > 450; });   // above the grey clear
    };
    const long dry = lit();
    const char* loop = "Weather('on') Weather('rain', 30)";
    ASSERT_EQ(engine->GetScriptHost()->RunBuffer(engine.get(), loop, std::strlen(loop), "main"), 0);
    const long rain = lit();
    EXPECT_GT(rain, dry + static_cast<long>(kSkyWidth * kSkyHeight / 50)) << dry << " " << rain;
}

}  // namespace
