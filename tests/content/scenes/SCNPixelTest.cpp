// An SCN scene drawn on a real headless GL device and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/textures/vyxImageFiles.h"
#include "environment/sky/vyxSkyDome.h"
#include "script/vyxScriptFunctions.h"
#include "support/PixelChannels.h"

using modeltest::CPmWriter;
using scntest::AddGrid;
using scntest::CScnWriter;

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

namespace {

constexpr D3DCOLOR kSceneBackground = 0xFF102030;


class SCNPixels : public scntest::SCNFixture {
protected:
    void SetUp() override { Open(true); }
};

// Two crossed quads 100 tall: a tuft that shows from any side.
CPmWriter Tuft() {
    CPmWriter pm;
    const int kelp = pm.AddMaterial("kelp", vyxSCN::kMaterialAlphaTested);
    for (int axis = 0; axis < 2; ++axis) {
        const float x = axis == 0 ? 10.0f : 0.0f, z = axis == 0 ? 0.0f : 10.0f;
        const int a = pm.AddVertex(-x, 0, -z), b = pm.AddVertex(x, 0, z);
        const int c = pm.AddVertex(x, 100, z), d = pm.AddVertex(-x, 100, -z);
        pm.AddTriangle(a, c, b, kelp, {0, 1, 1, 0, 1, 1});
        pm.AddTriangle(a, d, c, kelp, {0, 1, 0, 0, 1, 0});
    }
    return pm;
}

}  // namespace

TEST_F(SCNPixels, AnUnderwaterSeaBedShowsItsLitTextureAndItsGrass) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("sand", 0xC08040, 0xC08040);
    Texture("kelp", 0x00FF00, 0x00FF00);
    Texture("caust1/caust", 0xFFFFFF, 0xFFFFFF);
    dir.Write("tuft.pm", modeltest::AsText(Tuft().Build()));
    // Noon: the grass is lit by the sky's sun.
    engine->GetSkyDome()->OnReset(Device(), engine.get());
    engine->GetSkyDome()->Update(engine.get());
    CScnWriter w;
    // The sea bed's baked light: half grey.
    AddGrid(w, "bed", -1000, -1000, 2000, 4, 0, 0, 0xFF808080);
    w.AddMaterial("sand");
    w.AddGrass({0, 0, 0}, {0, 1, 0}, 0, 200, 0);
    SCNLoader* scene = Load(w);
    Cmd(scene, "Clr 0 200 0 tuft 1 1 100 0.5 0.8 1");
    Fnc(scene, "AnimationScale", {0});   // hold the sway still for the picture
    Water(true);
    engine->LookAt(Vector3D(0, 50, -200), Vector3D(0, 50, 0), 0.0f);

    IDirect3DDevice8* device = Device();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSceneBackground, 1.0f, 0);
    scene->Render(device, engine.get());
    device->EndScene();
    ASSERT_EQ(scene->Clusters().size(), 1u);
    ASSERT_NE(scene->Clusters()[0]->GetMesh(), nullptr);

    // The tuft in the middle: its green, lit by the sun and doubled by the caustic stage.
    const D3DCOLOR tuft = BackBufferPixel(device, 160, 120);
    EXPECT_GT(Green(tuft), 150) << std::hex << tuft;
    EXPECT_LT(Red(tuft), 30) << std::hex << tuft;
    // The sea bed below it: the sand times the baked grey.
    const D3DCOLOR bed = BackBufferPixel(device, 40, 220);
    EXPECT_NEAR(Red(bed), 0x60, 8) << std::hex << bed;
    EXPECT_NEAR(Green(bed), 0x40, 8) << std::hex << bed;
    EXPECT_NEAR(Blue(bed), 0x20, 8) << std::hex << bed;
    // Above the horizon, nothing.
    EXPECT_EQ(BackBufferPixel(device, 160, 10) & 0xFFFFFF, kSceneBackground & 0xFFFFFF);
}


// Scenes that a script inserts into the level on screen, by InsertSCNFile or by the generator's
// finalize, draw in the very next frame: their device objects are made as they join the level.
TEST_F(SCNPixels, ScenesInsertedIntoTheShownLevelDrawInTheNextFrame) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("sand", 0xC08040, 0xC08040);
    CScnWriter w;
    AddGrid(w, "bed", -1000, -1000, 2000, 4, 0, 0, 0xFF808080);
    w.AddMaterial("sand");
    dir.Write("bed.scn", modeltest::AsText(w.Build()));
    engine->LookAt(Vector3D(0, 500, -100), Vector3D(0, 0, 0), 0.0f);
    vyxLib::RegisterScriptFunctions();
    const auto drawn = [&](const char* insert) {
        RunLua(insert);
        IDirect3DDevice8* device = Device();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSceneBackground, 1.0f, 0);
        for (CEngineObject* object : level->GetRenderList()) object->Render(device, engine.get());
        device->EndScene();
        const D3DCOLOR middle = BackBufferPixel(device, 160, 120);
        RunLua("Destroy(scene)");
        level->FlushPending(engine.get());
        return middle & 0xFFFFFF;
    };
    EXPECT_NE(drawn("scene = InsertSCNFile('bed.scn')"), kSceneBackground & 0xFFFFFF);
    EXPECT_NE(drawn("g = InsertSCNGenerator() Cmd(g, 'init 9 9') Cmd(g, 'transform 0 0 0 250 250') "
                    "Cmd(g, 'layer sand') Cmd(g, 'finalize made') scene = FindObject('made')"),
              kSceneBackground & 0xFFFFFF);
}

// The flashlight's picture thrown from the camera onto a dark sea bed: a larger intensity gives a
// narrower spot, never a wider one.
TEST_F(SCNPixels, TheFlashlightsSpotNarrowsAsItsIntensityGrows) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("sand", 0xFFFFFF, 0xFFFFFF);
    // A white disc in the middle of a black picture.
    constexpr int size = 16;
    std::vector<std::uint8_t> pixels(size * size * 3, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - size / 2.0f, dy = static_cast<float>(y) + 0.5f - size / 2.0f;
            if (dx * dx + dy * dy < 16.0f) std::fill_n(&pixels[(y * size + x) * 3], 3, 0xFF);
        }
    dir.Write("Textures/GUI/flashlight.keep", "");
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/Textures/GUI/flashlight.tga").c_str(), size, size, pixels.data()));
    CScnWriter w;
    AddGrid(w, "bed", -2000, -2000, 4000, 8, 0, 0, 0xFF000000);   // baked black: only the light shows
    w.AddMaterial("sand");
    SCNLoader* scene = Load(w);
    engine->LookAt(Vector3D(0, 300, 0), Vector3D(0, 0, 1), 0.0f);
    const auto lit = [&](const char* intensity) {
        Cmd(scene, std::string("Flashlight 1 ") + intensity + " 2");
        IDirect3DDevice8* device = Device();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        scene->Render(device, engine.get());
        device->EndScene();
        int count = 0;
        for (DWORD p : BackBufferPixels(device)) count += Green(p) > 100;
        return count;
    };
    const int wide = lit("1"), narrow = lit("2");
    EXPECT_GT(wide, 2000);
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow * 8, wide) << wide << " " << narrow;
}
