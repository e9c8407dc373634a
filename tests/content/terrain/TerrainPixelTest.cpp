// The terrain drawn on a real headless GL device and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/terrain/vyxTerrain.h"
#include "support/PixelChannels.h"

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

namespace {

// Clear colour of the back buffer. Its channels differ from every tile colour checked below, so a
// pixel the terrain did not cover fails the checks.
constexpr D3DCOLOR kTerrainBackground = 0xFF102030;


class TerrainPixels : public scntest::SCNFixture {
protected:
    void SetUp() override { Open(true); }

    // A flat terrain at height 0 under a camera looking straight down at its middle.
    D3DCOLOR DrawFromAbove(const std::string& name) {
        // An all-black 1024 x 1024 picture: green is 0 everywhere, so every height is 0. Init
        // reads it from the fixture's folder by name.
        std::vector<std::uint8_t> flat(1024 * 1024 * 3, 0);
        EXPECT_TRUE(vyxLib::WriteTGA((dir.Path() + "/flat.tga").c_str(), 1024, 1024, flat.data()));
        auto terrain = std::make_unique<CTerrain>();
        terrain->cellSize = 10.0f;
        // Returning 0 on a failed Init gives a colour that no test's expected ground colour
        // matches.
        if (!terrain->Init(engine.get(), name, "flat.tga")) return 0;
        terrain->subdivisionDepth = 8;
        // The camera is 800 above the middle of the 1024 x 10 = 10240 wide grid, offset by one
        // unit in z from its target.
        engine->LookAt(Vector3D(5120, 800, 5119), Vector3D(5120, 0, 5120), 0.0f);
        // Render culls against the engine's frustum, so it must be rebuilt after LookAt.
        engine->UpdateFrustum();
        IDirect3DDevice8* device = Device();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kTerrainBackground, 1.0f, 0);
        drawn = terrain->Render(device, engine.get());
        device->EndScene();
        // Reads back the pixel at (160, 120), where the middle of the terrain is expected.
        return BackBufferPixel(device, 160, 120);
    }
    int drawn = 0;
};

}  // namespace

TEST_F(TerrainPixels, TheTileTextureCoversTheGround) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("Terrain/plain/plain", 0xC08040, 0xC08040);
    const D3DCOLOR ground = DrawFromAbove("plain");
    // More than the two root triangles, so the bintree did split.
    EXPECT_GT(drawn, 2);
    EXPECT_NEAR(Red(ground), 0xC0, 3) << std::hex << ground;
    EXPECT_NEAR(Green(ground), 0x80, 3) << std::hex << ground;
    EXPECT_NEAR(Blue(ground), 0x40, 3) << std::hex << ground;
}

// The tolerance of 8 is wider than the first test's 3 because the detail texture and the vertex
// colour each round the result. 0xC0 x 0.6 = 115.2, for example.
TEST_F(TerrainPixels, TheDetailTextureScalesTheColourByItsDotProduct) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("Terrain/grained/grained", 0xC08040, 0xC08040);
    // Grey 0.6 against the white vertex colour: 4 x 3 x (0.1 x 0.5) = 0.6 of the tile's colour.
    Texture("Terrain/grained/detail", 0x999999, 0x999999);
    const D3DCOLOR ground = DrawFromAbove("grained");
    EXPECT_NEAR(Red(ground), 0xC0 * 0.6, 8) << std::hex << ground;
    EXPECT_NEAR(Green(ground), 0x80 * 0.6, 8) << std::hex << ground;
    EXPECT_NEAR(Blue(ground), 0x40 * 0.6, 8) << std::hex << ground;
}
