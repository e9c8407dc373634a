// The water drawn by whole engine frames on a real headless GL device and read back: the sea above
// the surface, the scene under it seen through the refraction target, and the fog under water.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/vyxImageFiles.h"
#include "content/vyxMaterial.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxVirtualFile.h"
#include "environment/vyxWater.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

namespace {

constexpr D3DCOLOR kBackground = 0xFF305070;
constexpr int kWidth = 320, kHeight = 240;

int Red(D3DCOLOR c) { return (c >> 16) & 0xFF; }
int Green(D3DCOLOR c) { return (c >> 8) & 0xFF; }
int Blue(D3DCOLOR c) { return c & 0xFF; }

// How far two colours are apart, channel by channel.
int Distance(D3DCOLOR a, D3DCOLOR b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// A wide red floor at y = -150, drawn unlit from both sides.
class RedFloor : public CEngineObject {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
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

class WaterPixels : public ::testing::Test {
protected:
    void Open(const std::string& config) {
        vyxPlatform::gfx::ResetHooks();
        vyxPlatform::gfx::UseRecordingDevices(false);
        CVirtualFile::ResetArchivesForTests();
        dir.Write("Config.ini", "[OPTIONS]\n" + config);
        Picture("Textures/water/ocean.tga", 0x0050C8);
        Picture("Textures/water/foam.tga", 0x000000);
        window = CreateTestWindow("WaterPixels", kWidth, kHeight);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        engine = std::make_unique<CEngine>();
        created = engine->CreateDevice(d3d, WindowedParams(window, kWidth, kHeight), 0,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (!created) return;
        ASSERT_TRUE(engine->RestoreAll());
        CMaterial* material = engine->GetMaterial("water1");
        material->colours.Diffuse = {0, 0, 0, 1};
        material->colours.Ambient = {1, 1, 1, 1};
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        engine->SetBackground(kBackground, true);
        CEngine::SFog fog;
        fog.on = true;
        fog.start = 100.0f;
        fog.end = 1e6f;
        fog.r = 0.1f, fog.g = 0.3f, fog.b = 0.4f;
        engine->SetFog(fog);
        engine->SetProjection(60.0f, 5.0f, 20000.0f);
        CWater* water = engine->GetWater();
        CWaterInitParams p;
        p.amplitude = 0.0f;   // a flat sea: the picture depends on the passes alone
        water->InitOcean(p);
        water->SetRenderable(true);
    }
    void TearDown() override {
        engine.reset();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
        vyxPlatform::gfx::ResetHooks();
        CVirtualFile::ResetArchivesForTests();
    }
    void Picture(const std::string& path, std::uint32_t rgb) {
        constexpr int size = 8;
        std::vector<std::uint8_t> pixels(size * size * 3);
        for (size_t i = 0; i < pixels.size(); i += 3) {
            pixels[i] = static_cast<std::uint8_t>(rgb >> 16);
            pixels[i + 1] = static_cast<std::uint8_t>(rgb >> 8);
            pixels[i + 2] = static_cast<std::uint8_t>(rgb);
        }
        dir.Write(path, "");
        ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/" + path).c_str(), size, size, pixels.data()));
    }
    // Past the frames that only clear, then a few more so that every off-screen target is drawn.
    void Frames(int count = 14) {
        for (int i = 0; i < count; ++i) {
            engine->Update(engine.get());
            engine->Frame();
        }
    }
    D3DCOLOR Pixel(int x, int y) { return BackBufferPixel(engine->GetDevice(), x, y); }

    testsupport::HeadlessPlatform platform;
    testsupport::TempDir dir;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    std::unique_ptr<CEngine> engine;
    bool created = false;
};

TEST_F(WaterPixels, WithoutEmbmTheSeaShowsItsTextureBelowTheHorizon) {
    Open("EMBM=false\n");
    if (!created) GTEST_SKIP() << "no GL device on this machine";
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
    Open("WaterRefl=1\n");
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->AddObject(new RedFloor, engine->GetLevel(), true);
    engine->GetLevel()->FlushPending(engine.get());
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
    Open("EMBM=false\n");
    if (!created) GTEST_SKIP() << "no GL device on this machine";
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
