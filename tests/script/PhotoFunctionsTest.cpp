/*
 * Tests the Lua Screenshot function and vyxLib::TakeScreenshot on a headless 800x600 device. Each
 * test clears the render target to a colour with Fill and runs a chunk or calls TakeScreenshot. It
 * then decodes the JPEGs written into the test directory with Read and checks their sizes and
 * colour channels. SetUp starts the engine before it registers the script functions, so the Lua
 * state exists when Run uses it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "platform/system/vyxSystem.h"
#include "script/ScriptFunctionsFixture.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxPhotoFunctions.h"
#include "support/FakeClock.h"
#include "support/GLEngineTest.h"
#include "support/TestWindow.h"

namespace {

// Runs during static initialisation, before any test makes a window; the last argument 0 keeps a
// value already set in the environment.
const bool kOffscreen = [] { return ::setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0; }();

constexpr UINT kWidth = 800, kHeight = 600;

// A JPEG file read back: its size and pixels as 0xRRGGBB, rows top-down.
struct Picture {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(UINT x, UINT y) const { return pixels[y * width + x]; }
};

// An empty or undecodable file gives a Picture with width 0 and no pixels, so tests check
// emptiness before calling At.
Picture Read(const std::string& bytes) {
    Picture picture;
    vyxPlatform::gfx::CDecodedImage image;
    if (bytes.empty() ||
        FAILED(vyxPlatform::gfx::CImageDecoder::Decode(bytes.data(), static_cast<UINT>(bytes.size()), &image)))
        return picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    // Copies four bytes per pixel from the decoded image's first row onwards into the packed
    // vector.
    std::memcpy(picture.pixels.data(), image.Image(0, 0).data(), picture.pixels.size() * 4);
    // Clears the top byte so each pixel compares as 0xRRGGBB.
    for (std::uint32_t& p : picture.pixels) p &= 0xFFFFFF;
    return picture;
}

// With the 0xRRGGBB layout, shift 16 is red, 8 green and 0 blue; for example 0xFF8040 with shift 8
// gives 0x80, which is 128.
int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// An engine with its script functions on a headless 800x600 device.
class Photographs : public testsupport::GLEngineTest {
protected:
    Photographs() : GLEngineTest("Photographs", kWidth, kHeight) {}
    void SetUp() override {
        GLEngineTest::SetUp();
        StartEngine();
        vyxLib::RegisterScriptFunctions();
    }
    // Clears only the colour target; 0xFFFF0000 is opaque red as an ARGB D3DCOLOR.
    void Fill(D3DCOLOR colour) { device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0); }
    int Run(const std::string& code) {
        lua_State* L = engine->GetScriptHost()->GetLuaState();
        return CLua4Compat::DoBuffer(L, code.data(), code.size(), "test");
    }
    Picture File(const std::string& relative) const { return Read(dir.Read(relative)); }
};

TEST_F(Photographs, ARedFrameGivesThePictureAndAGreyThumbnailOf85) {
    Fill(0xFFFF0000);
    const std::string before = vyxPlatform::GetCurrentDirectory();
    // The C++ escapes leave photos\\p1 in the Lua source, which is the Lua string photos\p1; the
    // file appears under textures/photos.
    ASSERT_EQ(Run("Screenshot('photos\\\\p1')"), 0);
    // The screenshot must leave the process's current directory as it found it.
    EXPECT_EQ(vyxPlatform::GetCurrentDirectory(), before);

    const Picture photo = File("textures/photos/p1.jpg");
    EXPECT_EQ(photo.width, kWidth);
    EXPECT_EQ(photo.height, kHeight);
    ASSERT_FALSE(photo.pixels.empty());
    // Checks two corners and the centre, with room for JPEG error: red at least 250 and green at
    // most 5.
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{400u, 300u}, std::pair{799u, 599u}}) {
        EXPECT_GE(Channel(photo.At(x, y), 16), 250);
        EXPECT_LE(Channel(photo.At(x, y), 8), 5);
    }
    const Picture thumb = File("textures/photos/p1_thumb.jpg");
    EXPECT_EQ(thumb.width, 160u);
    EXPECT_EQ(thumb.height, 120u);
    for (std::uint32_t pixel : thumb.pixels)
        for (int shift : {0, 8, 16}) ASSERT_NEAR(Channel(pixel, shift), 85, 1);
    EXPECT_TRUE(dir.Exists("textures/photos/hd"));
}

TEST_F(Photographs, HalfSizeHalvesThePictureButNotTheThumbnail) {
    Fill(0xFF00FF00);
    // A second argument of 1 halves the picture to 400x300, while the thumbnail stays 160 wide.
    ASSERT_EQ(Run("Screenshot('snap', 1)"), 0);
    EXPECT_EQ(File("textures/snap.jpg").width, kWidth / 2);
    EXPECT_EQ(File("textures/snap.jpg").height, kHeight / 2);
    EXPECT_EQ(File("textures/snap_thumb.jpg").width, 160u);
    // The switch is on above 0.
    ASSERT_EQ(Run("Screenshot('snap', -1)"), 0);
    EXPECT_EQ(File("textures/snap.jpg").width, kWidth);
    ASSERT_EQ(Run("Screenshot('snap', 0.5)"), 0);
    EXPECT_EQ(File("textures/snap.jpg").width, kWidth / 2);
}

TEST_F(Photographs, ThePictureIsUprightAndKeepsItsColours) {
    Fill(0xFF000000);
    D3DRECT top{0, 0, static_cast<LONG>(kWidth), 100};
    // Paints the top 100 rows blue; row 40 lies inside that band and row 500 lies well below it,
    // so a vertically flipped image would fail both checks.
    device->Clear(1, &top, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    vyxLib::TakeScreenshot(device, "upright", kWidth, kHeight, false);
    const Picture photo = File("textures/upright.jpg");
    ASSERT_FALSE(photo.pixels.empty());
    EXPECT_GE(Channel(photo.At(400, 40), 0), 240);    // blue at the top
    EXPECT_LE(Channel(photo.At(400, 40), 16), 15);
    EXPECT_LE(Channel(photo.At(400, 500), 0), 15);    // black below
}

TEST_F(Photographs, TakingTheSameNameAgainReplacesBothFilesAndDropsTheCachedTextures) {
    Fill(0xFFFF0000);
    ASSERT_EQ(Run("Screenshot('photos\\\\p1')"), 0);
    // Loading both files first puts them in the texture cache, so the second shot must evict them.
    ASSERT_TRUE(engine->LoadTexture(".\\Textures\\", "photos\\p1", 1, D3DFMT_UNKNOWN));
    ASSERT_TRUE(engine->LoadTexture(".\\Textures\\", "photos\\p1_thumb", 1, D3DFMT_UNKNOWN));
    ASSERT_NE(engine->FindTexture("photos\\p1"), nullptr);

    Fill(0xFF0000FF);
    ASSERT_EQ(Run("Screenshot('photos\\\\p1')"), 0);
    EXPECT_EQ(engine->FindTexture("photos\\p1"), nullptr);
    EXPECT_EQ(engine->FindTexture("photos\\p1_thumb"), nullptr);
    EXPECT_GE(Channel(File("textures/photos/p1.jpg").At(10, 10), 0), 250);
    EXPECT_NEAR(Channel(File("textures/photos/p1_thumb.jpg").At(10, 10), 0), 85, 1);
    // Loaded again, the texture holds the new picture.
    ASSERT_TRUE(engine->LoadTexture(".\\Textures\\", "photos\\p1", 1, D3DFMT_UNKNOWN));
    CTexture* texture = engine->FindTexture("photos\\p1");
    ASSERT_TRUE(texture->Bind(device, 0));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->GetD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t texel;
    // Reads the first texel of the reloaded texture and checks that its low byte carries the new
    // blue.
    std::memcpy(&texel, locked.pBits, 4);
    texture->GetD3DTexture()->UnlockRect(0);
    EXPECT_GE(Channel(texel, 0), 250);
}

TEST_F(Photographs, AnExistingTexturesFolderOfAnotherCaseIsUsed) {
    ASSERT_TRUE(vyxPlatform::CreateDirectory("Textures"));
    Fill(0xFFFFFFFF);
    ASSERT_EQ(Run("Screenshot('white')"), 0);
    EXPECT_TRUE(dir.Exists("Textures/white.jpg"));
    EXPECT_TRUE(dir.Exists("Textures/photos/hd"));
    // The existing folder is reused despite the different letter case, and no lower-case folder is
    // made beside it.
    EXPECT_FALSE(dir.Exists("textures"));
}

TEST_F(Photographs, WhenTheFolderCannotBeMadeNothingIsWritten) {
    dir.Write("textures", "a file where the folder should be");
    Fill(0xFFFF0000);
    // The chunk still succeeds with status 0. The blocking file keeps its contents, and no texture
    // named p1 is cached.
    ASSERT_EQ(Run("Screenshot('p1')"), 0);
    EXPECT_EQ(dir.Read("textures"), "a file where the folder should be");
    EXPECT_EQ(engine->FindTexture("p1"), nullptr);
}

}  // namespace
