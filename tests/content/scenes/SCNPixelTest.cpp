// An SCN scene drawn on a real headless GL device and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/textures/vyxImageFiles.h"
#include "content/textures/vyxMaterial.h"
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


// The light of the hour: with the sky on, a scene's colours are those it was made with times the
// light the sky set (its sunlight through the level's filter), on every path it draws by; without
// the sky they stay as made. Each path draws a pale grey floor seen from above.
struct SLightPath {
    const char* name;
    bool tangents;
    bool normalMap;
};

class SCNLightPixels : public SCNPixels, public ::testing::WithParamInterface<SLightPath> {
protected:
    void SetUp() override {
        SCNPixels::SetUp();
        if (!created) return;
        Texture("floor", 0xC0C0C0, 0xC0C0C0);
        if (GetParam().normalMap) Texture("floor_normal", 0x8080FF, 0x8080FF);
        if (GetParam().tangents) {
            const std::filesystem::path from = std::filesystem::path(PELAGON_SOURCE_DIR) / "demo" / "Shaders";
            std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "Shaders");
            for (const char* name : {"vs10_Diffuse_Specular_clamp.txt", "ps11_3_ADS16.txt"})
                std::filesystem::copy_file(from / name, std::filesystem::path(dir.Path()) / "Shaders" / name);
            engine->SetConfig("BumpMapping", "1");
        }
        // The shaders' light adds up below full, where the night's share of it is plain to see.
        CMaterial* floor = engine->GetMaterial("floor");
        floor->colours.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
        floor->colours.Ambient = {0.1f, 0.1f, 0.1f, 1.0f};
        CScnWriter w;
        AddGrid(w, "floor", -1000, -1000, 2000, 2, 0, 0);
        w.AddMaterial("floor");
        scene = Load(w, {.tangents = GetParam().tangents});
        ASSERT_EQ(scene->AreTangentsActive(), GetParam().tangents);
        engine->LookAt(Vector3D(0, 500, -1), Vector3D(0, 0, 0), 0.0f);
    }
    // The middle of the floor drawn under light 0 of the diffuse colour (r, g, b).
    D3DCOLOR Draw(float r, float g, float b) {
        IDirect3DDevice8* device = Device();
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {0.0f, -1.0f, 0.0f};
        light.Diffuse = {r, g, b, 1.0f};
        device->SetLight(0, &light);
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSceneBackground, 1.0f, 0);
        scene->Render(device, engine.get());
        device->EndScene();
        return BackBufferPixel(device, 160, 120);
    }

    SCNLoader* scene = nullptr;
};

TEST_P(SCNLightPixels, TheSceneTakesTheSkysLight) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    engine->EnableSky(true);
    const D3DCOLOR day = Draw(1.0f, 1.0f, 1.0f);
    const D3DCOLOR night = Draw(0.3f, 0.3f, 0.5f);
    EXPECT_GT(Red(day), 120) << std::hex << day;
    // Drawn plainly where no normal map shades it: the floor's own grey, not tinted.
    if (!GetParam().normalMap) {
        EXPECT_NEAR(Red(day), 0xC0, 8) << std::hex << day;
        EXPECT_NEAR(Blue(day), Red(day), 8) << std::hex << day;
    }
    EXPECT_NEAR(Red(night), Red(day) * 0.3, 8) << std::hex << day << " " << night;
    EXPECT_NEAR(Green(night), Green(day) * 0.3, 8) << std::hex << day << " " << night;
    EXPECT_NEAR(Blue(night), Blue(day) * 0.5, 8) << std::hex << day << " " << night;

    engine->EnableSky(false);
    EXPECT_EQ(Draw(0.3f, 0.3f, 0.5f), day) << "without the sky the scene keeps its own light";
}

const SLightPath kLightPaths[] = {
    {"Baked", false, false},
    {"Shaded", true, true},
    {"TangentsWithoutNormalMap", true, false},
};

INSTANTIATE_TEST_SUITE_P(Paths, SCNLightPixels, ::testing::ValuesIn(kLightPaths),
                         [](const ::testing::TestParamInfo<SLightPath>& info) { return std::string(info.param.name); });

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
