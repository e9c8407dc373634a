// The water drawn by whole engine frames on a real headless GL device and read back: the sea above
// the surface, the scene under it seen through the refraction target, and the fog under water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "content/models/ModelFixture.h"
#include "content/textures/vyxMaterial.h"
#include "engine/TestObject.h"
#include "environment/water/vyxWater.h"
#include "script/host/vyxScriptHost.h"
#include "support/PixelChannels.h"

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

namespace {

constexpr D3DCOLOR kWaterBackground = 0xFF305070;
constexpr int kWaterWidth = 320, kWaterHeight = 240;   // the model fixture's window


// How far two colours are apart, channel by channel.
int Distance(D3DCOLOR a, D3DCOLOR b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// An unlit quad of one colour, drawn from both sides.
class Quad : public TestObject {
public:
    struct SVertex {
        float x, y, z;
        D3DCOLOR colour;
    };
    Quad(const Vector3D (&corners)[4], D3DCOLOR colour) {
        for (int i = 0; i < 4; ++i) m_quad[i] = {corners[i].x, corners[i].y, corners[i].z, colour};
    }
    int Render(IDirect3DDevice8* device, CEngine* engine) override {
        engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
        engine->ApplyTransforms(device);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, m_quad, sizeof(SVertex));
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        return 2;
    }

private:
    SVertex m_quad[4];
};

// A wide red floor 150 under the surface.
Quad* RedFloor() {
    const Vector3D corners[4] = {{-40000, -150, -2000}, {40000, -150, -2000}, {-40000, -150, 40000}, {40000, -150, 40000}};
    return new Quad(corners, 0xFFFF0000);
}

// The model fixture's engine on the real device, with the sea's textures, a "water1" material that
// shows them in their own colours, distant fog and a flat ocean.
class WaterPixels : public modeltest::ModelFixture {
protected:
    void SetUp() override {
        Open(true);
        if (!created) return;
        Texture("water/ocean", 0x0050C8, 0x0050C8);
        Texture("water/foam", 0x000000, 0x000000);
        CMaterial* material = engine->GetMaterial("water1");
        material->colours.Diffuse = {0, 0, 0, 1};
        material->colours.Ambient = {1, 1, 1, 1};
        engine->SetBackground(kWaterBackground, true);
        CEngine::SFog fog;
        fog.on = true;
        fog.start = 100.0f;
        fog.end = 1e6f;
        fog.r = 0.1f, fog.g = 0.3f, fog.b = 0.4f;
        engine->SetFog(fog);
        CWaterInitParams p;
        p.amplitude = 0.0f;   // a flat sea: the picture depends on the passes alone
        engine->GetWater()->InitOcean(p);
        engine->GetWater()->SetRenderable(true);
        // As a level switch does: the water finds its material and textures at its reset.
        engine->GetWater()->OnReset(Device(), engine.get());
    }
    // Past the frames that only clear, then a few more so that every off-screen target is drawn.
    void Frames(int count = 14) {
        for (int i = 0; i < count; ++i) {
            engine->Update(engine.get());
            engine->Frame();
        }
    }
    D3DCOLOR Pixel(int x, int y) { return BackBufferPixel(Device(), x, y); }
    // The water's own colour, the fog's, as a game sets it: (25, 76, 102).
    void SetWaterColour() {
        for (const char* global : {"FFR", "FFG", "FFB"}) engine->GetScriptHost()->SetGlobalNumber(global, 1.0f);
    }
    void Add(CEngineObject* object) {
        engine->AddObject(object, level, true);
        level->FlushPending(engine.get());
    }
};

TEST_F(WaterPixels, WithoutEmbmTheSeaShowsItsTextureBelowTheHorizon) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("EMBM", "false");   // read at every frame
    engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    Frames();
    const D3DCOLOR sea = Pixel(kWaterWidth / 2, kWaterHeight - 20);
    const D3DCOLOR sky = Pixel(kWaterWidth / 2, 10);
    EXPECT_LE(Distance(sea, 0xFF0050C8), 24) << std::hex << sea;
    EXPECT_LE(Distance(sky, kWaterBackground), 2) << std::hex << sky;
}

// The floor under the surface is drawn into the refraction target and seen through the sea; seen
// this steeply the surface mirrors little of the (black) sky, so the floor shows nearly whole.
TEST_F(WaterPixels, WithEmbmTheSceneUnderTheSurfaceShowsThroughIt) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("WaterRefl", "1");
    engine->AddObject(RedFloor(), level, true);
    level->FlushPending(engine.get());
    engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    Frames();
    const D3DCOLOR sea = Pixel(kWaterWidth / 2, kWaterHeight - 30);
    EXPECT_GT(Red(sea), 200) << std::hex << sea;
    EXPECT_LT(Green(sea), 40) << std::hex << sea;
    EXPECT_LT(Blue(sea), 40) << std::hex << sea;
    EXPECT_LE(Distance(Pixel(kWaterWidth / 2, 10), kWaterBackground), 2);
}

// With WaterRefl the sea shows what lies under it; where nothing does, the water's own colour,
// never the background (here a magenta that nothing else shows).
TEST_F(WaterPixels, WithWaterReflTheSeaOverNothingShowsItsOwnColour) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("WaterRefl", "1");
    engine->SetBackground(0xFFC000C0, true);
    SetWaterColour();
    engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    Frames();
    const D3DCOLOR sea = Pixel(kWaterWidth / 2, kWaterHeight - 20);
    EXPECT_LE(Distance(sea, D3DCOLOR_ARGB(255, 25, 76, 102)), 24) << std::hex << sea;
    EXPECT_LT(Red(sea), 60) << std::hex << sea;
}

// Looking up from under the surface: the underside nearby, the far surface lost in the water fog.
TEST_F(WaterPixels, UnderWaterTheFarSurfaceFadesIntoTheWaterFog) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("EMBM", "false");   // read at every frame
    CEngine::SFog fog = engine->GetFog();
    fog.end = 3000.0f;
    engine->SetFog(fog);
    engine->GetScriptHost()->SetGlobalNumber("FFR", 1.0f);
    engine->GetScriptHost()->SetGlobalNumber("FFG", 1.0f);
    engine->GetScriptHost()->SetGlobalNumber("FFB", 1.0f);
    engine->LookAt(Vector3D(0, -300, 0), Vector3D(0, -300, 3000), 0.0f);
    Frames();
    ASSERT_TRUE(engine->GetWater()->IsBelow());
    // 10 pixels over the middle: about 6000 away, past the fog's end (moved 1000 further under water).
    const D3DCOLOR far = Pixel(kWaterWidth / 2, kWaterHeight / 2 - 10);
    const D3DCOLOR fogColour = D3DCOLOR_ARGB(255, 25, 76, 102);
    EXPECT_LE(Distance(far, fogColour), 12) << std::hex << far;
    // Straight overhead at the top of the view: the surface close by, barely fogged.
    const D3DCOLOR near = Pixel(kWaterWidth / 2, 2);
    EXPECT_GT(Blue(near), 150) << std::hex << near;
    EXPECT_LT(Red(near), 40) << std::hex << near;
    // Below the middle: no surface, the background.
    EXPECT_LE(Distance(Pixel(kWaterWidth / 2, kWaterHeight - 10), kWaterBackground), 2);
}

// With every setting of EMBM and WaterRefl the sea is drawn: the passes never show a render target
// that holds no picture (which reads black), and the surface is never left out (which would show the
// background). The water material gives the deep sea its tint of the background.
struct SeaCase {
    const char* name;
    bool embm, waterRefl, below;
};
void PrintTo(const SeaCase& c, std::ostream* os) { *os << c.name; }

class WaterSea : public WaterPixels, public ::testing::WithParamInterface<SeaCase> {};

TEST_P(WaterSea, IsNeitherBlackNorTheBackground) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    const SeaCase& c = GetParam();
    engine->SetConfig("EMBM", c.embm ? "1" : "0");
    engine->SetConfig("WaterRefl", c.waterRefl ? "1" : "0");
    CMaterial* material = engine->GetMaterial("water1");
    material->colours.Ambient = {0.3f, 0.55f, 0.8f, 1.0f};
    SetWaterColour();
    if (c.below)
        engine->LookAt(Vector3D(0, -300, 0), Vector3D(0, 200, 3000), 0.0f);
    else
        engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    Frames();
    ASSERT_EQ(engine->GetWater()->IsBelow(), c.below);
    const D3DCOLOR sea = Pixel(kWaterWidth / 2, c.below ? 10 : kWaterHeight - 20);
    EXPECT_GT(std::max({Red(sea), Green(sea), Blue(sea)}), 40) << std::hex << sea;
    EXPECT_GT(Distance(sea, kWaterBackground), 16) << std::hex << sea;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WaterSea,
    ::testing::Values(SeaCase{"Embm", true, false, false}, SeaCase{"EmbmWaterRefl", true, true, false},
                      SeaCase{"Plain", false, false, false}, SeaCase{"PlainWaterRefl", false, true, false},
                      SeaCase{"EmbmFromBelow", true, false, true}, SeaCase{"EmbmWaterReflFromBelow", true, true, true},
                      SeaCase{"PlainFromBelow", false, false, true}, SeaCase{"PlainWaterReflFromBelow", false, true, true}),
    [](const ::testing::TestParamInfo<SeaCase>& info) { return std::string(info.param.name); });

// A calm sea seen low mirrors what stands on it: a white board far off shows upside down below the
// horizon, where the sea beside it keeps its own colour. The scene's objects are mirrored with
// WaterRefl and WaterReflectCity (read at the reset), as the demo sets them.
TEST_F(WaterPixels, ACalmSeaMirrorsABrightBoardBelowTheHorizon) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("WaterRefl", "1");
    engine->SetConfig("WaterReflectCity", "1");
    ASSERT_TRUE(engine->RestoreAll());
    // Wholly above the eye, so that nothing below the horizon is the board itself.
    const Vector3D board[4] = {{-400, 150, 3000}, {400, 150, 3000}, {-400, 800, 3000}, {400, 800, 3000}};
    Add(new Quad(board, 0xFFFFFFFF));
    engine->LookAt(Vector3D(0, 100, 0), Vector3D(0, 100, 3000), 0.0f);
    Frames();
    ASSERT_FALSE(engine->GetWater()->IsBelow());
    EXPECT_GT(Red(Pixel(kWaterWidth / 2, kWaterHeight / 2 - 20)), 240) << "the board itself";
    // Down the middle column below the horizon, against a column well beside the board.
    int brightest = 0;
    for (int y = kWaterHeight / 2 + 4; y < kWaterHeight - 4; ++y) {
        const D3DCOLOR mirrored = Pixel(kWaterWidth / 2, y), beside = Pixel(12, y);
        brightest = std::max(brightest, Red(mirrored) - Red(beside));
        EXPECT_GE(Red(mirrored) + 4, Red(beside)) << y;
    }
    EXPECT_GT(brightest, 40);
}

// A new game's sea on the engine's defaults: no settings, the sky on, the water material a first
// game gives it (the demo's). The sea's light follows the daylight as the sky's does.
class DefaultSea : public modeltest::ModelFixture {
protected:
    void SetUp() override {
        Open(true);
        if (!created) return;
        CMaterial* material = engine->GetMaterial("water1");
        material->colours.Diffuse = {0.3f, 0.55f, 0.85f, 1.0f};
        material->colours.Ambient = {0.3f, 0.55f, 0.8f, 1.0f};
        material->colours.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material->colours.Power = 30.0f;
        engine->EnableSky(true);
        engine->GetWater()->InitOcean(CWaterInitParams{});
        engine->GetWater()->SetRenderable(true);
        engine->GetWater()->OnReset(Device(), engine.get());
        engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    }
    // The sea below the horizon at `hours`, as whole frames draw it: the brightest channel.
    int SeaAt(float hours) {
        engine->GetSkyDome()->SetTime(hours);
        for (int i = 0; i < 14; ++i) {
            engine->Update(engine.get());
            engine->Frame();
        }
        const D3DCOLOR sea = BackBufferPixel(Device(), kWaterWidth / 2, kWaterHeight - 20);
        return std::max({Red(sea), Green(sea), Blue(sea)});
    }
};

TEST_F(DefaultSea, IsDarkAtNightAndBrightByDay) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    const int day = SeaAt(14.0f), night = SeaAt(2.0f);
    EXPECT_GT(day, 120);
    EXPECT_LT(night, 50);
    EXPECT_LT(night * 3, day);
}

}  // namespace
