/*
 * Checks how the console draws on a recording device. It covers building the font texture by
 * rendering the glyphs, then saving and reloading them as a TGA file, and corner colours taken
 * from settings. It also covers the panel's slide animation, the view transform read back after
 * drawing, batching many characters, and the overlay of the newest lines while the console is
 * closed. The ConsoleDraw fixture starts the engine with a config naming the font file, restores
 * all objects, and then clears the recorded calls, so each test sees only its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vyxConsole.h"
#include "engine/vyxScreen.h"
#include "engine/EngineDeviceFixture.h"

using enginetest::EngineDevice;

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
    // The size is an 18-byte TGA header plus 512 by 512 pixels at 3 bytes each. Byte 2 is the
    // image type, bytes 12 and 13 hold the little-endian width, and byte 16 holds the bits per
    // pixel.
    ASSERT_EQ(file.size(), 18u + 512u * 512u * 3u);
    EXPECT_EQ(file[2], 2);                                         // uncompressed true colour
    EXPECT_EQ(static_cast<unsigned char>(file[12]) | static_cast<unsigned char>(file[13]) << 8, 512);
    EXPECT_EQ(file[16], 24);
    // Glyph coordinates are texture-space fractions of the 512-pixel size, for example 'A' at left
    // 32 / 512 = 0.0625.
    EXPECT_FLOAT_EQ(console->GetGlyphTable()['A'].left, 32.0f / 512);
    EXPECT_FLOAT_EQ(console->GetGlyphTable()['A'].bottom, 159.0f / 512);

    // A second create finds the file and loads it, so no render-target texture (usage 1, A8R8G8B8,
    // DEFAULT pool) and no CreateRenderTarget call may appear.
    ASSERT_TRUE(console->CreateFontTexture(engine->GetDevice(), engine.get(), 512, 512));
    EXPECT_NE(console->GetFontTexture(), nullptr);
    for (const std::string& call : Calls("CreateTexture"))
        EXPECT_EQ(call.find(", 1, A8R8G8B8, DEFAULT)"), std::string::npos) << "a render target again: " << call;
    EXPECT_TRUE(Calls("CreateRenderTarget").empty());

    EXPECT_TRUE(console->OnEvict());
    EXPECT_EQ(console->GetFontTexture(), nullptr);
}

TEST_F(ConsoleDraw, WithoutAFileNameTheGlyphsCannotBeKeptAndNoTextureStays) {
    // An empty config names no FontFile, so no texture stays after restore and a direct create
    // fails.
    Start("");
    EXPECT_EQ(console->GetFontTexture(), nullptr);
    EXPECT_FALSE(console->CreateFontTexture(engine->GetDevice(), engine.get(), 512, 512));
    EXPECT_EQ(console->GetFontTexture(), nullptr);
}

TEST_F(ConsoleDraw, ADamagedFontFileFallsBackToRenderingOverIt) {
    // An unreadable file is rendered anew and overwritten with a full-size picture.
    dir.Write("console.tga", "not a picture");
    Start();
    ASSERT_NE(console->GetFontTexture(), nullptr);
    EXPECT_EQ(dir.Read("console.tga").size(), 18u + 512u * 512u * 3u);
}

TEST_F(ConsoleDraw, CornerColoursComeFromTheSettingsAtReset) {
    // The two configured corners are read as hex, with or without 0x; the two corners between them
    // are checked against their own expected values.
    Start("[OPTIONS]\nFontFile=console.tga\nConsole_X1Y1_ARGB=ff112233\nConsole_X2Y2_ARGB=0x01020304\n");
    const D3DCOLOR* corners = console->GetCornerColours();
    EXPECT_EQ(corners[0], 0xff112233u);
    EXPECT_EQ(corners[1], 0x80100a80u);
    EXPECT_EQ(corners[2], 0x20200af0u);
    EXPECT_EQ(corners[3], 0x01020304u);
}

TEST_F(ConsoleDraw, ClosedNothingIsDrawnAndOpenThePanelSlidesDown) {
    Start();
    // When closed, Render returns 0 and draws nothing. Once open, each render advances the slide
    // by 0.05, so 20 frames reach 1 and 20 closing frames bring it back to 0.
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
    // A recognisable view is set before Render, and the same view must read back after the panel
    // is drawn.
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
    // Sets 30 text rows and 300 columns, prints 40 full lines and opens the console fully. One
    // frame then draws 2 + 29 * 299 = 8673 characters, which needs (8673 + 511) / 512 = 17
    // triangle lists.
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
    // With ConsoleDebugInfo on, a closed console passes its three newest lines to the screen as
    // items prefixed by #, and the oldest of the four printed lines is dropped.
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
    // After the timeout, one screen render and one console render leave no items on the screen.
    engine->GetScreen()->Render(engine->GetDevice(), engine.get());
    Render();
    EXPECT_TRUE(engine->GetScreen()->Items().empty());
}

TEST_F(ConsoleDraw, TheOverlayIsOffUnlessAskedFor) {
    // Without ConsoleDebugInfo, printed lines add no screen items.
    Start();
    console->PrintText("line");
    Render();
    EXPECT_TRUE(engine->GetScreen()->Items().empty());
}

}  // namespace
