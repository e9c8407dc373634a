/*
 * Renders screen items, the fade and the console on a headless GL device, then reads the back
 * buffer to check exact pixels. Each test starts the engine and draws between BeginScene and
 * EndScene on a cleared target. ReadBack copies the back buffer into a lockable A8R8G8B8 surface,
 * and At drops the alpha byte so colours compare as 0xRRGGBB. Pictures are written as TGA files
 * under Textures before they are used, either through an item's text or through the console's
 * FontFile setting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "screen/vyxConsole.h"
#include "screen/vyxScreen.h"
#include "support/FakeClock.h"
#include "support/GLEngineTest.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

// A solid picture of one colour written as a TGA under the temporary folder.
void WriteSolidTGA(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<std::uint8_t> pixels;
    // Sixteen RGB triples make a 4 x 4 picture of 48 bytes with no alpha.
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {r, g, b});
    ASSERT_TRUE(vyxLib::WriteTGA(path.c_str(), 4, 4, pixels.data()));
}

// The engine on a real (headless GL) device.
class ScreenPixels : public testsupport::GLEngineTest {
protected:
    ScreenPixels() : GLEngineTest("ScreenPixels", kWidth, kHeight) {}
    void Start(const std::string& config = "") { StartEngine(config); }
    void Clear(D3DCOLOR colour) { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0); }
    // 0xAARRGGBB pixels of the back buffer, rows top-down.
    std::vector<std::uint32_t> ReadBack() {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
        IDirect3DSurface8* back = nullptr;
        IDirect3DSurface8* image = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        EXPECT_EQ(device->CreateImageSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, &image), D3D_OK);
        // The back buffer is copied into the image surface, which is then locked read-only; if any
        // step fails, the returned pixels stay zero and the colour checks fail.
        if (back && image && SUCCEEDED(device->CopyRects(back, nullptr, 0, image, nullptr))) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(image->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Rows are copied one at a time because the locked pitch may be wider than 640 x 4
                // bytes.
                for (UINT y = 0; y < kHeight; ++y)
                    std::memcpy(&pixels[y * kWidth], static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch,
                                kWidth * 4);
                image->UnlockRect();
            }
        }
        if (image) image->Release();
        if (back) back->Release();
        return pixels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& pixels, UINT x, UINT y) {
        return pixels[y * kWidth + x] & 0x00FFFFFF;
    }
};

TEST_F(ScreenPixels, ATexturedRectangleCoversExactlyItsPixels) {
    Start();
    WriteSolidTGA("Textures/red.tga", 255, 0, 0);
    CScreenItem item;
    item.text = "red";
    item.x = 10;
    item.y = 8;
    item.w = 20;
    item.h = 12;
    // The rectangle covers x 10..29 and y 8..19 (x + w - 1, y + h - 1); the checks probe the two
    // corners, the centre and one pixel beyond each edge.
    engine->GetScreen()->AddItem(item);
    device->BeginScene();
    Clear(0xFF000000);
    engine->GetScreen()->Render(device, engine.get());
    device->EndScene();
    const auto pixels = ReadBack();
    EXPECT_EQ(At(pixels, 10, 8), 0xFF0000u);
    EXPECT_EQ(At(pixels, 29, 19), 0xFF0000u);
    EXPECT_EQ(At(pixels, 20, 14), 0xFF0000u);
    EXPECT_EQ(At(pixels, 9, 8), 0u);
    EXPECT_EQ(At(pixels, 30, 8), 0u);
    EXPECT_EQ(At(pixels, 10, 7), 0u);
    EXPECT_EQ(At(pixels, 10, 20), 0u);
}

TEST_F(ScreenPixels, AFadeDarkensTheWholeFrame) {
    Start();
    CFade& fade = engine->GetScreen()->GetFade();
    // After half a second of a non-instant fade-out, the black overlay has alpha 0.5, so white 255
    // drops to about 128 in each channel, within 4 for rounding.
    fade.FadeOut(false);
    fade.Step(0.5f);
    device->BeginScene();
    Clear(0xFFFFFFFF);
    engine->GetScreen()->Render(device, engine.get());
    device->EndScene();
    const auto pixels = ReadBack();
    for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{320u, 240u}, std::pair{639u, 479u}}) {
        const std::uint32_t pixel = At(pixels, x, y);
        for (int shift : {0, 8, 16}) {
            const int channel = static_cast<int>((pixel >> shift) & 0xFF);
            EXPECT_NEAR(channel, 128, 4) << x << "," << y;
        }
    }
}

TEST_F(ScreenPixels, TheConsolePanelAndItsTextAppearOnceSlidDown) {
    WriteSolidTGA("Textures/interface/console.tga", 0, 0, 255);
    // FontFile names the blue picture written under Textures/interface just before.
    Start("[OPTIONS]\nFontFile=console.tga\n");
    CConsole* console = engine->GetConsole();
    ASSERT_NE(console->GetFontTexture(), nullptr);
    console->PrintText("HHHHHHHH");
    console->SetOpen(true);
    device->BeginScene();
    // Twenty frames let the panel finish sliding down; GetSlide reaching 1 below confirms it.
    for (int frame = 0; frame < 20; ++frame) {
        Clear(0xFF000000);
        console->Render(device, engine.get());
    }
    device->EndScene();
    ASSERT_FLOAT_EQ(console->GetSlide(), 1.0f);
    const auto pixels = ReadBack();
    // The panel reaches two thirds down the screen (20 of 30 rows).
    EXPECT_EQ(At(pixels, 320, 100), 0x0000FFu);
    EXPECT_EQ(At(pixels, 320, 400), 0u);
    // The printed line is the second row from the panel's bottom: y 284..299, columns 1 to 8.
    auto white = [&](UINT x0, UINT x1, UINT y0, UINT y1) {
        int count = 0;
        for (UINT y = y0; y <= y1; ++y)
            for (UINT x = x0; x <= x1; ++x) {
                const std::uint32_t p = At(pixels, x, y);
                // The panel is pure blue, so a pixel with high red and green can only come from
                // the printed text.
                if ((p >> 16 & 0xFF) > 160 && (p >> 8 & 0xFF) > 160) ++count;
            }
        return count;
    };
    EXPECT_GT(white(18, 103, 284, 299), 40);
    // Eight characters end well before x 200, so the rest of that line must stay free of text.
    EXPECT_EQ(white(200, 600, 284, 299), 0);
}

}  // namespace
