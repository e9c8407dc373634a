/*
 * Tests the headless frame counter. The frame-count environment variable names the Present that
 * saves the back buffer as a PNG to the screenshot variable's path and posts WM_QUIT. ReadPng
 * loads the saved file through libpng's simplified API, so the tests can check its size and
 * colours. The fixture clears both variables before the base TearDown, so they can't reach later
 * tests.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include "GfxTestFixture.h"
#include "platform/system/vyxPathScope.h"
#include "support/TempDir.h"

namespace {

struct Picture {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgba;   // rows top-down
};

// png_image_begin_read_from_file fills in the size. The RGBA format is set before PNG_IMAGE_SIZE,
// so the buffer holds 4 bytes a pixel, and the 0 row stride has libpng pack the rows top-down. On
// any failure ok stays false.
Picture ReadPng(const std::string& path) {
    Picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return picture;
    picture.ok = true;
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

}  // namespace

class HeadlessFrames : public GfxTest {
protected:
    void TearDown() override {
        ::unsetenv("PELAGON_HEADLESS_FRAMES");
        ::unsetenv("PELAGON_SCREENSHOT");
        GfxTest::TearDown();
    }

    // PM_NOREMOVE leaves the quit message queued, so checking for it doesn't consume it.
    static bool QuitQueued() {
        MSG msg;
        return PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && msg.message == WM_QUIT;
    }
};

TEST_F(HeadlessFrames, TheNthPresentSavesTheBackBufferAndPostsQuit) {
    testsupport::TempDir dir;
    ::setenv("PELAGON_HEADLESS_FRAMES", "3", 1);
    ::setenv("PELAGON_SCREENSHOT", "shot.png", 1);
    // X8R8G8B8 has no alpha byte, yet the saved pixels must still read alpha 0xFF.
    ASSERT_EQ(Create(D3DFMT_X8R8G8B8), D3D_OK);
    // Top half red, bottom half blue: the picture must not come out upside down.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0xFF), 1.0f, 0), D3D_OK);
    const D3DRECT top{0, 0, 64, 24};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0xFF, 0, 0), 1.0f, 0), D3D_OK);

    // These are presents 1 and 2 of 3, so nothing is written and no quit is queued yet.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(dir.Exists("shot.png"));
    EXPECT_FALSE(QuitQueued());

    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(QuitQueued());
    MSG msg;
    // GetMessage returns 0 when it takes WM_QUIT, and the message's wParam carries the exit code
    // 0.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.wParam, 0u);

    const Picture picture = ReadPng(dir.Path() + "/shot.png");
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 64u);
    EXPECT_EQ(picture.height, 48u);
    auto at = [&](png_uint_32 x, png_uint_32 y) { return &picture.rgba[(y * picture.width + x) * 4]; };
    // Byte 0 is red and byte 2 is blue, so row 0 must be red and row 47 blue.
    EXPECT_EQ(at(10, 0)[0], 0xFF);
    EXPECT_EQ(at(10, 0)[2], 0x00);
    EXPECT_EQ(at(10, 47)[0], 0x00);
    EXPECT_EQ(at(10, 47)[2], 0xFF);
    EXPECT_EQ(at(10, 47)[3], 0xFF);

    // Later presents neither write again nor quit again.
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_FALSE(QuitQueued());
}

// The last frame is presented inside the script's SystemUpdate, whose paths must stay in the game
// folder; the frame's own path is the starter's, and an absolute one (as tools/play gives) is kept.
TEST_F(HeadlessFrames, TheFrameIsWrittenToAnAbsolutePathWhileAScriptRuns) {
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/frames/last.png";
    dir.Write("frames/keep.txt", "");
    ::setenv("PELAGON_HEADLESS_FRAMES", "1", 1);
    ::setenv("PELAGON_SCREENSHOT", path.c_str(), 1);
    ASSERT_EQ(Create(), D3D_OK);
    // The script scope lives until the end of the test, so the Present runs inside it and the file
    // must still appear at the absolute path.
    const auto script = vyxPlatform::CPathScope::Script("SystemUpdate");
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(QuitQueued());
    EXPECT_TRUE(ReadPng(path).ok);
}

TEST_F(HeadlessFrames, WithoutAScreenshotPathOnlyQuits) {
    testsupport::TempDir dir;
    ::setenv("PELAGON_HEADLESS_FRAMES", "1", 1);
    ASSERT_EQ(Create(), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(QuitQueued());
}

TEST_F(HeadlessFrames, ACountThatIsNotAPositiveNumberIsIgnored) {
    ASSERT_EQ(Create(), D3D_OK);
    for (const char* value : {"0", "-2", "abc", "3x", ""}) {
        SCOPED_TRACE(value);
        // Each value starts from reset hooks, and four presents must then leave no quit queued.
        vyxPlatform::gfx::ResetHooks();
        ::setenv("PELAGON_HEADLESS_FRAMES", value, 1);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_FALSE(QuitQueued());
    }
}
