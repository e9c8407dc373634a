// The water drawn by whole engine frames on a real headless GL device and read back: the sea above
// the surface, the scene under it seen through the refraction target, and the fog under water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "content/ModelFixture.h"
#include "content/vyxMaterial.h"
#include "engine/TestObject.h"
#include "environment/vyxWater.h"

namespace {

constexpr D3DCOLOR kBackground = 0xFF305070;
constexpr int kWidth = 320, kHeight = 240;   // the model fixture's window

int Red(D3DCOLOR c) { return (c >> 16) & 0xFF; }
int Green(D3DCOLOR c) { return (c >> 8) & 0xFF; }
int Blue(D3DCOLOR c) { return c & 0xFF; }

// How far two colours are apart, channel by channel.
int Distance(D3DCOLOR a, D3DCOLOR b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// A wide red floor 150 under the surface, drawn unlit from both sides.
class RedFloor : public TestObject {
public:
    int Render(IDirect3DDevice8* device, CEngine* engine) override {
        struct SVertex {
            float x, y, z;
            D3DCOLOR colour;
        };
        const SVertex quad[4] = {{-40000, -150, -2000, 0xFFFF0000}, {40000, -150, -2000, 0xFFFF0000},
                                 {-40000, -150, 40000, 0xFFFF0000}, {40000, -150, 40000, 0xFFFF0000}};
        engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
        engine->ApplyTransforms(device);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SVertex));
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        return 2;
    }
};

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
        engine->SetBackground(kBackground, true);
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
};

TEST_F(WaterPixels, WithoutEmbmTheSeaShowsItsTextureBelowTheHorizon) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("EMBM", "false");   // read at every frame
    engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    Frames();
    const D3DCOLOR sea = Pixel(kWidth / 2, kHeight - 20);
    const D3DCOLOR sky = Pixel(kWidth / 2, 10);
    EXPECT_LE(Distance(sea, 0xFF0050C8), 24) << std::hex << sea;
    EXPECT_LE(Distance(sky, kBackground), 2) << std::hex << sky;
}

// The floor under the surface is drawn into the refraction target and seen through the sea; the
// reflection blend darkens it.
TEST_F(WaterPixels, WithEmbmTheSceneUnderTheSurfaceShowsThroughIt) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->SetConfig("WaterRefl", "1");
    engine->AddObject(new RedFloor, level, true);
    level->FlushPending(engine.get());
    engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 3000), 0.0f);
    Frames();
    const D3DCOLOR sea = Pixel(kWidth / 2, kHeight - 30);
    EXPECT_GT(Red(sea), 90) << std::hex << sea;
    EXPECT_LT(Red(sea), 200) << std::hex << sea;
    EXPECT_LT(Green(sea), 40) << std::hex << sea;
    EXPECT_LT(Blue(sea), 40) << std::hex << sea;
    EXPECT_LE(Distance(Pixel(kWidth / 2, 10), kBackground), 2);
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
    const D3DCOLOR far = Pixel(kWidth / 2, kHeight / 2 - 10);
    const D3DCOLOR fogColour = D3DCOLOR_ARGB(255, 25, 76, 102);
    EXPECT_LE(Distance(far, fogColour), 12) << std::hex << far;
    // Straight overhead at the top of the view: the surface close by, barely fogged.
    const D3DCOLOR near = Pixel(kWidth / 2, 2);
    EXPECT_GT(Blue(near), 150) << std::hex << near;
    EXPECT_LT(Red(near), 40) << std::hex << near;
    // Below the middle: no surface, the background.
    EXPECT_LE(Distance(Pixel(kWidth / 2, kHeight - 10), kBackground), 2);
}

}  // namespace
