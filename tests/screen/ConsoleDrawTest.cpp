#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "engine/EngineDeviceFixture.h"
#include "screen/vyxConsole.h"
#include "screen/vyxScreen.h"
#include "support/LogCapture.h"

using enginetest::EngineDevice;
using testsupport::TempDir;

namespace {

class ConsoleDraw : public EngineDevice {
protected:
    void Start(const std::string& config = "[OPTIONS]\nFontFile=console.tga\n") {
        EngineDevice::Start(config);
        ASSERT_TRUE(engine->RestoreAll());
        console = engine->GetConsole();
        recorder->ClearCalls();
    }
    int Render() { return console->Render(engine->GetDevice(), engine.get()); }
    CConsole* console = nullptr;
};

TEST_F(ConsoleDraw, TheGlyphsAreRenderedOnceAndWrittenThenLoadedFromTheFile) {
    Start();
    // The restore rendered them into a render target and wrote the picture.
    ASSERT_NE(console->GetFontTexture(), nullptr);
    const std::string file = dir.Read("console.tga");
    ASSERT_EQ(file.size(), 18u + 512u * 512u * 4u);
    EXPECT_EQ(file[2], 2);                                         // uncompressed true colour
    EXPECT_EQ(static_cast<unsigned char>(file[12]) | static_cast<unsigned char>(file[13]) << 8, 512);
    EXPECT_EQ(file[16], 32);   // with the glyphs' alpha, so that the background stays transparent
    EXPECT_EQ(file[17], 8);
    EXPECT_FLOAT_EQ(console->GetGlyphTable()['A'].left, 32.0f / 512);
    EXPECT_FLOAT_EQ(console->GetGlyphTable()['A'].bottom, 159.0f / 512);

    ASSERT_TRUE(console->CreateFontTexture(engine->GetDevice(), engine.get(), 512, 512));
    EXPECT_NE(console->GetFontTexture(), nullptr);
    for (const std::string& call : Calls("CreateTexture"))
        EXPECT_EQ(call.find(", 1, A8R8G8B8, DEFAULT)"), std::string::npos) << "a render target again: " << call;
    EXPECT_TRUE(Calls("CreateRenderTarget").empty());

    EXPECT_TRUE(console->OnEvict());
    EXPECT_EQ(console->GetFontTexture(), nullptr);
}

// The panel's picture is one of the engine's own textures: without it the panel still slides down,
// and the log names the file once.
TEST_F(ConsoleDraw, WithoutItsPictureThePanelNamesTheFileOnce) {
    Start();
    testsupport::LogCapture log;
    console->SetOpen(true);
    for (int i = 0; i < 3; ++i) Render();
    EXPECT_FALSE(Calls("DrawPrimitive(").empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"Warning: engine texture [Textures\\interface\\console] not found"});
}

TEST_F(ConsoleDraw, WithoutAFileNameTheGlyphsCannotBeKeptAndNoTextureStays) {
    Start("");
    EXPECT_EQ(console->GetFontTexture(), nullptr);
    EXPECT_FALSE(console->CreateFontTexture(engine->GetDevice(), engine.get(), 512, 512));
    EXPECT_EQ(console->GetFontTexture(), nullptr);
}

TEST_F(ConsoleDraw, ADamagedFontFileFallsBackToRenderingOverIt) {
    dir.Write("console.tga", "not a picture");
    Start();
    ASSERT_NE(console->GetFontTexture(), nullptr);
    EXPECT_EQ(dir.Read("console.tga").size(), 18u + 512u * 512u * 4u);
}

namespace {

// The alpha of the console's glyph texture, read back from a real context: alpha(x, y), -1 outside.
struct SGlyphAlpha {
    std::vector<std::uint8_t> alpha;
    UINT width = 0, height = 0;
    int operator()(UINT x, UINT y) const { return x < width && y < height ? alpha[y * width + x] : -1; }
};

SGlyphAlpha ReadGlyphAlpha(CEngine& engine) {
    SGlyphAlpha out;
    IDirect3DTexture8* texture = engine.GetConsole()->GetFontTexture();
    IDirect3DDevice8* device = engine.GetDevice();
    IDirect3DSurface8* level = nullptr;
    IDirect3DSurface8* copy = nullptr;
    D3DSURFACE_DESC desc{};
    if (texture && SUCCEEDED(texture->GetSurfaceLevel(0, &level)) && SUCCEEDED(level->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &copy)) &&
        SUCCEEDED(device->CopyRects(level, nullptr, 0, copy, nullptr))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            out.width = desc.Width;
            out.height = desc.Height;
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    out.alpha.push_back(static_cast<const std::uint8_t*>(locked.pBits)[y * locked.Pitch + x * 4 + 3]);
            copy->UnlockRect();
        }
    }
    if (copy) copy->Release();
    if (level) level->Release();
    return out;
}

}  // namespace

// On a real context: the glyphs' background stays transparent once the font comes from its file,
// as it does after every restart and device reset.
TEST(ConsoleFontGL, TheSavedFontKeepsItsTransparency) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nFontFile=console.tga\n");
    int rendered = -1, reloaded = -1, inGlyph = -1;
    const bool created = enginetest::RunOnGLEngine(320, 240, [&](CEngine& engine) {
        rendered = ReadGlyphAlpha(engine)(1, 1);   // a cell's corner holds no ink
        ASSERT_TRUE(dir.Exists("console.tga"));
        ASSERT_TRUE(engine.GetConsole()->CreateFontTexture(engine.GetDevice(), &engine, 512, 512));
        const SGlyphAlpha alpha = ReadGlyphAlpha(engine);
        reloaded = alpha(1, 1);
        // Somewhere in the cell of '#' (row 2, column 3 of the 16 x 16 cells) there is ink.
        for (UINT y = 2 * 32; y < 3 * 32; ++y)
            for (UINT x = 3 * 32; x < 4 * 32; ++x) inGlyph = std::max(inGlyph, alpha(x, y));
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    EXPECT_EQ(rendered, 0);
    EXPECT_EQ(reloaded, 0);
    EXPECT_GE(inGlyph, 200);
}

// Files written by older builds hold no alpha: their black is the transparent background.
TEST(ConsoleFontGL, AnOlderFontFileWithoutAlphaShowsBlackAsTransparent) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nFontFile=old.tga\n");
    std::vector<std::uint8_t> rgb(32 * 32 * 3, 0);
    for (int i = 0; i < 3; ++i) rgb[(5 * 32 + 7) * 3 + i] = 255;   // one white texel, row 5 from the bottom
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/old.tga").c_str(), 32, 32, rgb.data()));
    int black = -1, white = -1;
    const bool created = enginetest::RunOnGLEngine(320, 240, [&](CEngine& engine) {
        const SGlyphAlpha alpha = ReadGlyphAlpha(engine);
        black = alpha(0, 0);
        white = alpha(7, 31 - 5);
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    EXPECT_EQ(black, 0);
    EXPECT_EQ(white, 255);
}

TEST_F(ConsoleDraw, CornerColoursComeFromTheSettingsAtReset) {
    Start("[OPTIONS]\nFontFile=console.tga\nConsole_X1Y1_ARGB=ff112233\nConsole_X2Y2_ARGB=0x01020304\n");
    const D3DCOLOR* corners = console->GetCornerColours();
    EXPECT_EQ(corners[0], 0xff112233u);
    EXPECT_EQ(corners[1], 0x80100a80u);
    EXPECT_EQ(corners[2], 0x20200af0u);
    EXPECT_EQ(corners[3], 0x01020304u);
}

TEST_F(ConsoleDraw, ClosedNothingIsDrawnAndOpenThePanelSlidesDown) {
    Start();
    EXPECT_EQ(Render(), 0);
    EXPECT_TRUE(Calls("Draw").empty());
    EXPECT_FLOAT_EQ(console->GetSlide(), 0.0f);

    console->SetOpen(true);
    Render();   // slide 0.05: one row of the twenty
    EXPECT_FLOAT_EQ(console->GetSlide(), 0.05f);
    EXPECT_EQ(Calls("DrawPrimitive("),
              (std::vector<std::string>{"DrawPrimitive(TRIANGLESTRIP, 0, 2)", "DrawPrimitive(LINESTRIP, 4, 4)",
                                        "DrawPrimitive(TRIANGLELIST, 0, 4)"}));
    EXPECT_EQ(console->GetBlinkCounter(), 1);

    for (int i = 0; i < 30; ++i) Render();
    EXPECT_FLOAT_EQ(console->GetSlide(), 1.0f);
    console->SetOpen(false);
    for (int i = 0; i < 20; ++i) Render();
    EXPECT_FLOAT_EQ(console->GetSlide(), 0.0f);
}

TEST_F(ConsoleDraw, TheMatricesComeBackAfterThePanel) {
    Start();
    D3DMATRIX view{};
    view.m[0][0] = 2.0f;
    view.m[1][1] = 3.0f;
    view.m[2][2] = 4.0f;
    view.m[3][3] = 1.0f;
    view.m[3][0] = 7.0f;
    engine->GetDevice()->SetTransform(D3DTS_VIEW, &view);
    console->SetOpen(true);
    Render();
    D3DMATRIX after{};
    engine->GetDevice()->GetTransform(D3DTS_VIEW, &after);
    EXPECT_FLOAT_EQ(after.m[3][0], 7.0f);
    EXPECT_FLOAT_EQ(after.m[1][1], 3.0f);
}

TEST_F(ConsoleDraw, ManyCharactersGoThroughTheBufferInBatches) {
    Start();
    console->Execute("console theight 30", true, engine.get());
    console->Execute("console cheight 30", true, engine.get());
    console->Execute("console twidth 300", true, engine.get());
    const std::string wide(297, 'x');   // with its blank, one full row
    for (int i = 0; i < 40; ++i) console->PrintText(wide);
    console->SetOpen(true);
    for (int i = 0; i < 20; ++i) Render();
    recorder->ClearCalls();
    Render();
    // 30 rows of 299 characters, six vertices each, 512 characters a batch.
    const std::vector<std::string> lists = Calls("DrawPrimitive(TRIANGLELIST");
    const int characters = 2 + 29 * 299;   // the input row is ">" and a blank
    EXPECT_EQ(lists.size(), static_cast<std::size_t>((characters + 511) / 512));
}

TEST_F(ConsoleDraw, TheClosedConsoleQueuesItsNewestLinesForAWhile) {
    Start("[OPTIONS]\nFontFile=console.tga\nConsoleDebugInfo=1\n");
    console->PrintText("first");
    console->PrintText("second");
    console->PrintText("third");
    console->PrintText("fourth");
    Render();
    const std::vector<CScreenItem>& items = engine->GetScreen()->Items();
    ASSERT_EQ(items.size(), 3u);
    // Newest lowest, rows 30 pixels apart, cells of 20 on a 640-pixel screen.
    EXPECT_EQ(items[0].text, "#fourth");
    EXPECT_FLOAT_EQ(items[0].y, 60.0f);
    EXPECT_EQ(items[2].text, "#second");
    EXPECT_FLOAT_EQ(items[2].y, 0.0f);
    EXPECT_FLOAT_EQ(items[0].x, 0.0f);
    EXPECT_FLOAT_EQ(items[0].w, 20.0f);
    EXPECT_FLOAT_EQ(items[0].h, 20.0f);
    EXPECT_EQ(items[0].clipW, 640);
    EXPECT_EQ(items[0].clipH, 480);

    // The timeout runs down by the frame time and the overlay ends.
    for (int i = 0; i < 200; ++i) Render();
    EXPECT_LE(console->NumberProperties()["timeout"], 0.0f);
    engine->GetScreen()->Render(engine->GetDevice(), engine.get());
    Render();
    EXPECT_TRUE(engine->GetScreen()->Items().empty());
}

TEST_F(ConsoleDraw, TheOverlayIsOffUnlessAskedFor) {
    Start();
    console->PrintText("line");
    Render();
    EXPECT_TRUE(engine->GetScreen()->Items().empty());
}

}  // namespace
