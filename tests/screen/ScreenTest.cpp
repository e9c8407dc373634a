/*
 * Tests the screen layer in two halves. Pure functions of CScreen, CFade and the console text
 * builder are checked by value. Drawing through an engine on a recording device is checked by the
 * list of device calls it makes. An item's first character chooses its kind, its mode chooses the
 * blend factors, and u0/v0/u1/v1 give a texture window that BuildQuad turns into four
 * pre-transformed corners. Items go into a queue that Render draws and empties with the fade last,
 * while DrawNow calls DrawItems directly on one batch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "engine/EngineDeviceFixture.h"
#include "engine/vyxTransformable.h"
#include "screen/vyxBitmapFont.h"
#include "screen/vyxConsole.h"
#include "screen/vyxFade.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "script/host/vyxScriptHost.h"
#include "support/ParamNames.h"

using enginetest::DeviceObject;
using enginetest::EngineDevice;

namespace {

constexpr float kPi = 3.14159265358979f;

// Defaults give a 100 x 50 rectangle at (10, 20); every other field keeps the CScreenItem default.
CScreenItem Item(const std::string& text, float x = 10, float y = 20, float w = 100, float h = 50) {
    CScreenItem item;
    item.text = text;
    item.x = x;
    item.y = y;
    item.w = w;
    item.h = h;
    return item;
}

// --- Plain logic --------------------------------------------------------------------------------

struct KindCase {
    const char* name;
    const char* text;
    CScreen::EItemKind kind;
};

// Prints the text in quotes, so a failing case shows which string was classified.
void PrintTo(const KindCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ItemKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ItemKind, TheFirstCharacterChoosesWhatIsDrawn) { EXPECT_EQ(CScreen::KindOf(GetParam().text), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(Texts, ItemKind,
                         ::testing::Values(KindCase{"Empty", "", CScreen::ITEM_PLAIN},
                                           KindCase{"Dollar", "$", CScreen::ITEM_FONT_TEXT},
                                           KindCase{"DollarName", "$Score", CScreen::ITEM_FONT_TEXT},
                                           KindCase{"Hash", "#log", CScreen::ITEM_CONSOLE_TEXT},
                                           KindCase{"Caret", "^1234", CScreen::ITEM_PREVIEW},
                                           KindCase{"Path", "interface\\button", CScreen::ITEM_TEXTURE},
                                           KindCase{"BlankThenDollar", " $", CScreen::ITEM_TEXTURE}),
                         testsupport::CaseName());

struct BlendCase {
    int mode;
    DWORD source;
    DWORD destination;
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << "mode " << c.mode; }

class ItemBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(ItemBlend, ModesAddMultiplyOrBlendByAlpha) {
    DWORD source = 0, destination = 0;
    CScreen::GetBlendFactors(GetParam().mode, source, destination);
    EXPECT_EQ(source, GetParam().source);
    EXPECT_EQ(destination, GetParam().destination);
}

INSTANTIATE_TEST_SUITE_P(Modes, ItemBlend,
                         ::testing::Values(BlendCase{0, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                           BlendCase{2, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                                           BlendCase{1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                           BlendCase{3, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                           BlendCase{-1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}),
                         [](const ::testing::TestParamInfo<BlendCase>& info) {
                             return "Mode" + testsupport::NumberName(info.param.mode);
                         });

struct UVCase {
    const char* name;
    float u0, v0, u1, v1;
    float right, bottom;   // texture coordinates at the lower right corner
};

void PrintTo(const UVCase& c, std::ostream* os) { *os << c.name; }

class ItemTextureWindow : public ::testing::TestWithParam<UVCase> {};

TEST_P(ItemTextureWindow, CornersShowOriginToOriginPlusOneOverZoom) {
    const UVCase& c = GetParam();
    CScreenItem item = Item("rock");
    item.u0 = c.u0;
    item.v0 = c.v0;
    item.u1 = c.u1;
    item.v1 = c.v1;
    CScreen::STexTransform transform;
    ASSERT_TRUE(CScreen::MakeTexTransform(item, transform));
    CScreen::SVertex quad[4];
    // Corner u is u0 + 1/u1 and corner v is v0 + 1/v1; for HalfTheWidth that is 0.25 + 1/2 = 0.75
    // and 0.5 + 1/1 = 1.5. Corners 1 and 3 share the right u and the bottom v.
    CScreen::BuildQuad(item.x, item.y, item.w, item.h, item.colour, &transform, 0.0f, quad);
    EXPECT_FLOAT_EQ(quad[0].u, c.u0);
    EXPECT_FLOAT_EQ(quad[0].v, c.v0);
    EXPECT_FLOAT_EQ(quad[2].u, c.right);
    EXPECT_FLOAT_EQ(quad[2].v, c.bottom);
    EXPECT_FLOAT_EQ(quad[1].u, c.right);
    EXPECT_FLOAT_EQ(quad[3].v, c.bottom);
}

INSTANTIATE_TEST_SUITE_P(Windows, ItemTextureWindow,
                         ::testing::Values(UVCase{"Whole", 0, 0, 1, 1, 1, 1},
                                           UVCase{"HalfTheWidth", 0.25f, 0.5f, 2, 1, 0.75f, 1.5f},
                                           UVCase{"RepeatsTwice", 0, 0, 0.5f, 0.5f, 2, 2},
                                           UVCase{"ZoomedOffset", 0.1f, 0, 4, 2, 0.35f, 0.5f}),
                         testsupport::CaseName());

TEST(ScreenMaths, ZoomsTruncateToWholePixels) {
    CScreenItem item = Item("rock", 0, 0, 10, 10);
    item.u1 = 1.55f;   // 15.5 pixels become 15
    CScreen::STexTransform transform;
    ASSERT_TRUE(CScreen::MakeTexTransform(item, transform));
    // m is the width of one texture repeat in pixels: width 10 x zoom 1.55 = 15.5, truncated to
    // 15, so x 10 maps to u 10/15.
    EXPECT_FLOAT_EQ(transform.m, 15.0f);
    float u = 0, v = 0;
    transform.Apply(10, 10, u, v);
    EXPECT_FLOAT_EQ(u, 10.0f / 15.0f);
}

TEST(ScreenMaths, AWindowBelowOnePixelKeepsItsExactSizeAndAZeroZoomIsRefused) {
    CScreenItem item = Item("rock", 0, 0, 10, 10);
    item.u1 = 0.05f;   // 0.5 pixels: the texture repeats 20 times
    CScreen::STexTransform transform;
    ASSERT_TRUE(CScreen::MakeTexTransform(item, transform));
    float u = 0, v = 0;
    // 10 x 0.05 = 0.5 pixels is kept rather than truncated to 0, so x 10 gives u 10 / 0.5 = 20; a
    // zoom of 0 makes MakeTexTransform fail.
    transform.Apply(10, 0, u, v);
    EXPECT_FLOAT_EQ(u, 20.0f);
    item.u1 = 0.0f;
    EXPECT_FALSE(CScreen::MakeTexTransform(item, transform));
}

TEST(ScreenMaths, AWindowBeyondTheIntRangeStopsAtItsEnd) {
    CScreenItem item = Item("rock", 0, 0, 4.6e18f, 10);   // 2^62
    item.v1 = -1e30f;
    CScreen::STexTransform transform;
    ASSERT_TRUE(CScreen::MakeTexTransform(item, transform));
    // Width 4.6e18 and the v window of 10 x -1e30 = -1e31 pixels fall outside int, so the results
    // stop at 2147483647 and -2147483648.
    EXPECT_FLOAT_EQ(transform.m, 2147483647.0f);
    EXPECT_FLOAT_EQ(transform.o, -2147483648.0f);
}

TEST(ScreenMaths, WithoutATransformTheCornersSpanTheWholeTexture) {
    CScreen::SVertex quad[4];
    CScreen::BuildQuad(5, 6, 7, 8, 0x11223344, nullptr, 0.0f, quad);
    // Corners run top-left, top-right, bottom-right, bottom-left: x + w = 12 and y + h = 14, with
    // u and v spanning 0 to 1.
    const float expected[4][4] = {{5, 6, 0, 0}, {12, 6, 1, 0}, {12, 14, 1, 1}, {5, 14, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(quad[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(quad[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(quad[i].v, expected[i][3]);
        EXPECT_FLOAT_EQ(quad[i].z, 0.0f);
        EXPECT_FLOAT_EQ(quad[i].rhw, 1.0f);
        EXPECT_EQ(quad[i].colour, 0x11223344u);
    }
}

TEST(ScreenMaths, RotationTurnsTheCornersAboutTheCentreAndKeepsTheirTextureCoordinates) {
    CScreen::SVertex quad[4];
    CScreen::BuildQuad(0, 0, 20, 10, 0xFFFFFFFF, nullptr, kPi / 2, quad);
    // Centre (10, 5); x' = cx + dx cos a + dy sin a, y' = cy + dy cos a - dx sin a.
    const float expected[4][2] = {{5, 15}, {5, -5}, {15, -5}, {15, 15}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad[i].x, expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(quad[i].y, expected[i][1], 1e-4f) << i;
    }
    // Rotation moves positions only, so corner 1 keeps u 1 and v 0.
    EXPECT_FLOAT_EQ(quad[1].u, 1.0f);
    EXPECT_FLOAT_EQ(quad[1].v, 0.0f);

    CScreen::BuildQuad(0, 0, 20, 10, 0xFFFFFFFF, nullptr, kPi / 6, quad);
    const float c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    EXPECT_NEAR(quad[2].x, 10 + 10 * c + 5 * s, 1e-4f);
    EXPECT_NEAR(quad[2].y, 5 + 5 * c - 10 * s, 1e-4f);
}

TEST(ScreenMaths, APreviewCirclesTheModelAtOneAndAHalfScaledRadii) {
    Matrix4D world = Matrix4D::Scaling(1, 3, 2);
    world = world * Matrix4D::Translation(100, 0, 0);
    Vector3D eye;
    // The time is chosen so that 0.3 x time, the orbit angle, is pi/2.
    const float time = (kPi / 2) / 0.3f;   // angle pi/2: the camera sits on +x
    const Matrix4D view = CScreen::PreviewView(world, 10.0f, Vector3D(0, 1, 0), time, &eye);
    // Centre (0, 1, 0) through the world: (100, 3, 0); distance 10 x 3 x 1.5 = 45.
    EXPECT_NEAR(eye.x, 145.0f, 1e-3f);
    // The eye sits a quarter of the 45 distance above the centre, at 3 + 11.25.
    EXPECT_NEAR(eye.y, 3.0f + 45.0f / 4, 1e-3f);
    EXPECT_NEAR(eye.z, 0.0f, 1e-3f);
    // The centre lies straight ahead of the camera.
    const Vector3D ahead = Vector3D(100, 3, 0) * view;
    EXPECT_NEAR(ahead.x, 0.0f, 1e-3f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-3f);
    EXPECT_GT(ahead.z, 0.0f);
}

// --- Console-font text --------------------------------------------------------------------------

class ConsoleText : public ::testing::Test {
protected:
    ConsoleText() {
        // Glyph i spans u i/256 to (i+1)/256 and v 0.5 to 0.75, so each vertex's u tells which
        // character was drawn.
        for (int i = 0; i < 256; ++i) glyphs[i] = {i / 256.0f, 0.5f, (i + 1) / 256.0f, 0.75f};
    }
    std::vector<CScreen::SVertex> Build(const char* text) {
        // Cells are 8 x 12 starting at (10, 20) and advance 9 pixels, drawn in opaque green.
        return screen.BuildConsoleText(glyphs, 10, 20, 8, 12, 9, text, 0xFF00FF00);
    }
    CScreen screen;
    SGlyphRect glyphs[256];
};

TEST_F(ConsoleText, EachCharacterIsACellWithItsGlyphAndTheAdvance) {
    const auto v = Build("AB");
    // Each character is two triangles of six vertices, with vertex 0 upper left and vertex 2 lower
    // right; 'A' spans x 10..18 and y 20..32, and 'B' starts at 10 + 9 = 19.
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[0].y, 20);
    EXPECT_FLOAT_EQ(v[0].u, 'A' / 256.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[2].x, 18);   // lower right
    EXPECT_FLOAT_EQ(v[2].y, 32);
    EXPECT_FLOAT_EQ(v[2].u, ('A' + 1) / 256.0f);
    EXPECT_FLOAT_EQ(v[2].v, 0.75f);
    EXPECT_FLOAT_EQ(v[6].x, 19);   // the next cell after the advance
    EXPECT_FLOAT_EQ(v[6].u, 'B' / 256.0f);
    EXPECT_EQ(v[0].colour, 0xFF00FF00u);
}

TEST_F(ConsoleText, ItalicSlantsTheUpperCornersAndLastsUntilSwitchedOff) {
    auto v = Build("a\\Ib");
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[0].x, 10);                   // a: upright
    EXPECT_FLOAT_EQ(v[6].x, 19 + 0.3f * 8);        // b: upper left moved right
    EXPECT_FLOAT_EQ(v[7].x, 19 + 8 + 0.3f * 8);    // upper right
    EXPECT_FLOAT_EQ(v[8].x, 27);                   // lower right stays
    EXPECT_TRUE(screen.IsConsoleItalic());

    // The italic flag is kept in the CScreen between calls, so the next text starts slanted until
    // a \i turns it off.
    v = Build("c");   // a later text, another item
    EXPECT_FLOAT_EQ(v[0].x, 10 + 0.3f * 8);
    v = Build("\\id");
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FALSE(screen.IsConsoleItalic());
}

TEST_F(ConsoleText, BoldDrawsEachCellTwiceOnePixelApart) {
    const auto v = Build("\\Bx\\by");
    // \B draws x's cell twice, at 10 and 11; \b ends bold, so y is drawn once at 10 + 9, giving 12
    // + 6 = 18 vertices.
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[6].x, 11);
    EXPECT_FLOAT_EQ(v[12].x, 19);   // y: once, after one advance
    EXPECT_FALSE(screen.IsConsoleBold());
}

TEST_F(ConsoleText, ABackslashBeforeAnythingElseIsACharacter) {
    // A backslash followed by anything other than those letters, or with nothing after it, is
    // drawn as a literal cell, so "\x\" gives three cells.
    const auto v = Build("\\x\\");
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].u, '\\' / 256.0f);
    EXPECT_FLOAT_EQ(v[6].u, 'x' / 256.0f);
    EXPECT_FLOAT_EQ(v[12].u, '\\' / 256.0f);
}

TEST_F(ConsoleText, EmptyTextOrAnEmptyCellDrawsNothing) {
    EXPECT_TRUE(Build("").empty());
    // A width of 0 or a height of -1 makes an empty cell, and nothing is built.
    EXPECT_TRUE(screen.BuildConsoleText(glyphs, 0, 0, 0, 12, 9, "abc", 0).empty());
    EXPECT_TRUE(screen.BuildConsoleText(glyphs, 0, 0, 8, -1, 9, "abc", 0).empty());
}

// --- Fade ---------------------------------------------------------------------------------------

TEST(Fade, StartsFadingInWithNoOverlay) {
    CFade fade;
    EXPECT_EQ(fade.GetState(), CFade::FADING_IN);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    fade.Step(0.5f);
    // Stepping a fade-in that is already at 0 keeps it at 0.
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
}

TEST(Fade, FadingOutReachesBlackInOneSecondAndStaysThere) {
    CFade fade;
    fade.FadeOut(false);
    // Each Step(0.25) adds 0.25, and alpha stops at 1 once a full second has passed.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (float alpha : expected) {
        fade.Step(0.25f);
        EXPECT_FLOAT_EQ(fade.GetAlpha(), alpha);
    }
    EXPECT_EQ(fade.GetColour(), 0xFF000000u);
    fade.FadeIn(false);
    fade.Step(0.4f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.6f);
    // The colour is black with int(alpha x 255) in the top byte.
    EXPECT_EQ(fade.GetColour(), static_cast<std::uint32_t>(static_cast<int>(0.6f * 255.0f)) << 24);
    fade.Step(5.0f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
}

TEST(Fade, InstantFadesJumpAtOnce) {
    CFade fade;
    fade.FadeOut(true);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 1.0f);
    fade.FadeIn(true);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    // After the instant fades, the state is FADING_IN again at alpha 0.
    EXPECT_EQ(fade.GetState(), CFade::FADING_IN);
}

// --- Fonts, windows, queue ----------------------------------------------------------------------

TEST(ScreenFonts, ANumberOutsideTheListNamesNoFont) {
    CScreen screen;
    screen.AddFont(new CBitmapFont("DejaVu Sans", 12, 0));
    EXPECT_NE(screen.GetFont(0), nullptr);
    // Index 1 equals the font count and -1 is negative, so both give null.
    EXPECT_EQ(screen.GetFont(1), nullptr);
    EXPECT_EQ(screen.GetFont(-1), nullptr);
    // A null font is not added, so the count stays 1.
    screen.AddFont(nullptr);
    EXPECT_EQ(screen.GetFontCount(), 1);
}

TEST(ScreenWindows, NoWindowsExistSoLookUpsFindNone) {
    CScreen screen;
    EXPECT_EQ(screen.GetWindowById("menu"), nullptr);
    screen.BringToFront(nullptr);
    EXPECT_TRUE(screen.Windows().empty());
    int x = 0, y = 0;
    screen.GetWindowCursor(x, y);
    // With no windows, the cursor reads its starting place, 100, 100.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
}

TEST(ScreenQueue, ARedirectedQueueCollectsItemsUntilGivenBack) {
    CScreen screen;
    std::vector<CScreenItem> other;
    // SetItemQueue returns the queue in use so the caller can hand it back later; passing null
    // also restores the screen's own queue.
    std::vector<CScreenItem>* own = screen.SetItemQueue(&other);
    screen.AddItem(Item("a"));
    EXPECT_EQ(other.size(), 1u);
    screen.SetItemQueue(own);
    screen.AddItem(Item("b"));
    ASSERT_EQ(screen.Items().size(), 1u);
    EXPECT_EQ(screen.Items()[0].text, "b");
    screen.SetItemQueue(nullptr);   // the screen's own again
    EXPECT_EQ(screen.Items().size(), 1u);
}

// --- With an engine -----------------------------------------------------------------------------

class ScreenEngine : public EngineDevice {
protected:
    void Start(const std::string& config = "") {
        EngineDevice::Start(config);
        // RestoreAll creates the device resources first; the recorder is cleared afterwards so
        // tests see only their own calls.
        ASSERT_TRUE(engine->RestoreAll());
        screen = engine->GetScreen();
        recorder->ClearCalls();
    }
    // The draw calls and the states that matter to items, in order.
    std::vector<std::string> Drawing() const {
        return Calls({"DrawPrimitive", "SetRenderState(SRCBLEND", "SetRenderState(DESTBLEND",
                      "SetTextureStageState(0, ADDRESSU", "SetTexture(0"});
    }
    void DrawNow(const std::vector<CScreenItem>& items) {
        recorder->ClearCalls();
        // DrawItems draws just the given list, without the queue or the fade.
        screen->DrawItems(engine->GetDevice(), engine.get(), items);
    }
    CScreen* screen = nullptr;
};

TEST_F(ScreenEngine, GuiUpdateRunsOncePerEngineUpdate) {
    Start();
    // Each call adds 1 plus its number of arguments, so a count of 2 after two updates shows the
    // hook gets no arguments.
    Lua("count = 0\nfunction gui_Update(...) count = count + 1 + select('#', ...) end");
    engine->Update(engine.get());
    engine->Update(engine.get());
    EXPECT_FLOAT_EQ(engine->GetScriptHost()->GetGlobalNumber("count"), 2.0f);   // and no arguments
    // A failing hook changes nothing for the engine.
    Lua("function gui_Update() error('broken') end");
    // A Lua error raised in gui_Update still lets Update return true.
    EXPECT_TRUE(engine->Update(engine.get()));
}

TEST_F(ScreenEngine, UpdateStepsTheFadeByTheFrameTimeAndKeepsTheCursorOnScreen) {
    Start();
    screen->GetFade().FadeOut(false);
    screen->SetWindowCursor(5000, -7);
    screen->Update(engine.get());
    // A fade-out from 0 stepped once has alpha equal to the frame time.
    EXPECT_FLOAT_EQ(screen->GetFade().GetAlpha(), engine->GetFrameTime());
    int x = 0, y = 0;
    screen->GetWindowCursor(x, y);
    // The cursor is clamped: x 5000 stops at 640 and y -7 at 0.
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 0);
}

TEST_F(ScreenEngine, EvictionReleasesAndDeletesEveryFont) {
    Start();
    screen->AddFont(new CBitmapFont("DejaVu Sans", 12, 0));
    screen->AddFont(new CBitmapFont("DejaVu Sans", 30, CBitmapFont::FONT_BOLD));
    CScreenItem text = Item("$Hi");
    // Drawing "$Hi" with font 0 makes that font ready, which creates its texture in the default
    // pool.
    DrawNow({text});
    ASSERT_TRUE(screen->GetFont(0)->IsReady());
    const int resourcesWithFont = recorder->DefaultPoolResources();
    EXPECT_TRUE(engine->EvictAll());
    // EvictAll deletes the fonts as well as releasing their textures, so the font list is empty
    // afterwards.
    EXPECT_EQ(screen->GetFontCount(), 0);
    EXPECT_EQ(screen->GetFont(0), nullptr);
    EXPECT_LT(recorder->DefaultPoolResources(), resourcesWithFont);
}

TEST_F(ScreenEngine, FontTextIsMadeReadyOnFirstUseAndAMissingFontDrawsNothing) {
    Start();
    screen->AddFont(new CBitmapFont("DejaVu Sans", 12, 0));
    CScreenItem text = Item("$", 3.7f, 4.2f);
    // Font 1, with only one font added, is out of range, so nothing is drawn and font 0 is not
    // prepared.
    text.font = 1;   // equal to the number of fonts
    DrawNow({text});
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
    EXPECT_FALSE(screen->GetFont(0)->IsReady());

    text.text = "$AB";
    text.font = 0;
    DrawNow({text});
    EXPECT_TRUE(screen->GetFont(0)->IsReady());
    EXPECT_FALSE(Calls("CreateTexture").empty());
    // Font text is a single TRIANGLELIST draw of its glyphs, with no quad drawn behind it.
    EXPECT_EQ(Calls("DrawPrimitive(TRIANGLELIST").size(), 1u);
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());   // nothing else of the item
}

TEST_F(ScreenEngine, EachItemBlendsByItsModeAndAddressesByItsZoom) {
    Start();
    CScreenItem add = Item(""), multiply = Item(""), alpha = Item("");
    add.mode = 0;
    multiply.mode = 2;
    multiply.u1 = 0.5f;
    alpha.mode = 1;
    DrawNow({add, multiply, alpha});
    const std::vector<std::string> expected = {
        "SetTexture(0, null)", "SetRenderState(SRCBLEND, 5)",      "SetRenderState(DESTBLEND, 2)",
        "SetTextureStageState(0, ADDRESSU, 3)", "DrawPrimitiveUP(TRIANGLEFAN, 2, 28)",
        "SetTexture(0, null)", "SetRenderState(SRCBLEND, 9)",      "SetRenderState(DESTBLEND, 1)",
        "SetTextureStageState(0, ADDRESSU, 1)", "DrawPrimitiveUP(TRIANGLEFAN, 2, 28)",
        "SetTexture(0, null)", "SetRenderState(SRCBLEND, 5)",      "SetRenderState(DESTBLEND, 6)",
        "SetTextureStageState(0, ADDRESSU, 3)", "DrawPrimitiveUP(TRIANGLEFAN, 2, 28)",
    };
    std::vector<std::string> got = Drawing();
    // Set2DStates at the start and the restore at the end frame the items.
    ASSERT_GE(got.size(), expected.size() + 2);
    // The first four filtered calls come from Set2DStates and are skipped.
    got = std::vector<std::string>(got.begin() + 4, got.begin() + 4 + static_cast<long>(expected.size()));
    EXPECT_EQ(got, expected);
    // Afterwards address U is back to wrap and depth testing is on again.
    EXPECT_EQ(Calls("SetTextureStageState(0, ADDRESSU").back(), "SetTextureStageState(0, ADDRESSU, 1)");
    EXPECT_EQ(Calls("SetRenderState(ZENABLE").back(), "SetRenderState(ZENABLE, 1)");
}

TEST_F(ScreenEngine, ATextureNameBindsTheTextureAndAMissingOneDrawsUntextured) {
    Start();
    // A 1 x 1 TGA made here.
    const std::string tga = std::string("\0\0\2\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0", 18) + "\x10\x20\x30";
    // The item names the texture without its folder or extension; it is looked up under Textures.
    dir.Write("Textures/pebble.tga", tga);
    DrawNow({Item("pebble")});
    EXPECT_NE(engine->FindTexture("pebble"), nullptr);
    std::vector<std::string> binds = Calls("SetTexture(0");
    ASSERT_GE(binds.size(), 2u);
    // binds[0] comes before the item, and binds[1] is the item's own bind, here a real texture.
    EXPECT_NE(binds[1], "SetTexture(0, null)");
    EXPECT_EQ(Calls("DrawPrimitiveUP(TRIANGLEFAN").size(), 1u);

    DrawNow({Item("no such texture")});
    binds = Calls("SetTexture(0");
    ASSERT_GE(binds.size(), 2u);
    // An unknown name still draws the quad, only without a texture.
    EXPECT_EQ(binds[1], "SetTexture(0, null)");
    EXPECT_EQ(Calls("DrawPrimitiveUP(TRIANGLEFAN").size(), 1u);
}

TEST_F(ScreenEngine, AnEmptyRectangleDrawsNothing) {
    Start();
    // A width of 0 and a height of -1 both skip the item.
    DrawNow({Item("", 0, 0, 0, 10), Item("", 0, 0, 10, -1)});
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

TEST_F(ScreenEngine, APreviewOfSomethingThatIsNotAModelIsSkipped) {
    Start();
    DeviceObject* object = AddToLevel("crate");
    object->logRender = true;
    const std::string handle = std::to_string(vyxLib::ObjectToLua(object));
    recorder->ClearCalls();
    // Tried in turn: the handle of an object that is not a model, then empty, non-numeric, zero,
    // negative, overflowing and unknown handles; none of them may render, set a viewport, clear or
    // draw.
    for (const std::string& text : {"^" + handle, std::string("^"), std::string("^abc"), std::string("^0"),
                                    std::string("^-5"), std::string("^1e300"), std::string("^12345")})
        DrawNow({Item(text)});
    EXPECT_TRUE(Calls("crate Render").empty());
    EXPECT_TRUE(Calls("SetViewport").empty());
    EXPECT_TRUE(Calls("Clear").empty());
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

// A model object on an empty template that logs its draw instead of drawing.
class PreviewModel : public CPMObject {
public:
    explicit PreviewModel(CPMTemplate* tmpl) { SetTemplate(tmpl); }
    int Render(IDirect3DDevice8* device, CEngine* engine) override {
        // Records the depth-test state during the draw, so a test can see that the preview turns
        // it on.
        DWORD z = 0;
        device->GetRenderState(D3DRS_ZENABLE, &z);
        enginetest::g_recorder->Record("model Render, z " + std::to_string(z));
        viewDuringRender = *engine->GetMatrix(CEngine::MATRIX_VIEW);
        // Optionally queues an item while the queue is being drawn, to show where such items go.
        if (queueWhileDrawn) engine->GetScreen()->AddItem(CScreenItem());
        return 1;
    }
    // The fixed radius of 10 feeds the preview distance.
    float GetRadius() const override { return 10.0f; }
    Matrix4D viewDuringRender{1.0f};
    bool queueWhileDrawn = false;
};

TEST_F(ScreenEngine, AModelPreviewDrawsIntoTheItemsRectangleAndPutsEverythingBack) {
    Start();
    CPMTemplate tmpl("fake");
    PreviewModel model(&tmpl);
    const Matrix4D view = Matrix4D::Translation(1, 2, 3);
    engine->SetMatrix(CEngine::MATRIX_VIEW, view);
    DrawNow({Item("^" + std::to_string(vyxLib::ObjectToLua(&model)), 12.8f, 20.2f, 100.9f, 50)});
    // The viewport truncates 12.8, 20.2 and 100.9 to whole pixels, Clear flag 2 clears only the
    // depth buffer, the model draws with depth on, and then the full 640 x 480 viewport returns.
    EXPECT_EQ(Calls({"SetViewport", "Clear", "model"}),
              (std::vector<std::string>{"SetViewport(12, 20, 100, 50)", "Clear(0, 2, 0x00000000, 1, 0)",
                                        "model Render, z 1", "SetViewport(0, 0, 640, 480)"}));
    // The view used during the model draw comes from an identity world, radius 10, an origin
    // centre and the engine time; afterwards the previous view is back.
    const Matrix4D expected = CScreen::PreviewView(Matrix4D(1.0f), 10, Vector3D(), engine->GetTime());
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(model.viewDuringRender.Data()[i], expected.Data()[i]) << i;
        EXPECT_FLOAT_EQ(engine->GetMatrix(CEngine::MATRIX_VIEW)->Data()[i], view.Data()[i]) << i;
    }
}

TEST_F(ScreenEngine, ItemsQueuedWhileTheQueueIsDrawnWaitForTheNextFrame) {
    Start();
    CPMTemplate tmpl("fake");
    PreviewModel model(&tmpl);
    model.queueWhileDrawn = true;
    const std::string preview = "^" + std::to_string(vyxLib::ObjectToLua(&model));
    for (int i = 0; i < 40; ++i) screen->AddItem(Item(preview));
    screen->Render(engine->GetDevice(), engine.get());
    // Render draws the 40 queued items, each of which queues one more; those 40 new items wait for
    // the next frame instead of being drawn in this one.
    EXPECT_EQ(Calls("model Render").size(), 40u);
    EXPECT_EQ(screen->Items().size(), 40u);
}

TEST_F(ScreenEngine, RenderEmptiesTheQueueAndLeavesLaterItemsForTheNextFrame) {
    Start();
    screen->AddItem(Item(""));
    screen->AddItem(Item(""));
    // Render returns 1, draws both quads and leaves the queue empty.
    EXPECT_EQ(screen->Render(engine->GetDevice(), engine.get()), 1);
    EXPECT_EQ(Calls("DrawPrimitiveUP").size(), 2u);
    EXPECT_TRUE(screen->Items().empty());
}

TEST_F(ScreenEngine, TheFadeBlendsByAlphaEvenAfterAnAddingItem) {
    Start();
    CScreenItem add = Item("");
    add.mode = 0;
    screen->AddItem(add);
    screen->GetFade().FadeOut(true);
    screen->Render(engine->GetDevice(), engine.get());
    const std::vector<std::string> got =
        Calls({"DrawPrimitiveUP", "SetRenderState(SRCBLEND", "SetRenderState(DESTBLEND", "SetRenderState(ZENABLE"});
    // The last draw is the fade: alpha blending, no depth.
    const auto last = std::find(got.rbegin(), got.rend(), "DrawPrimitiveUP(TRIANGLEFAN, 2, 28)");
    ASSERT_NE(last, got.rend());
    std::vector<std::string> before(last + 1, got.rend());
    const auto find = [&](const std::string& prefix) {
        for (const std::string& call : before)
            if (call.rfind(prefix, 0) == 0) return call;
        return std::string();
    };
    EXPECT_EQ(find("SetRenderState(SRCBLEND"), "SetRenderState(SRCBLEND, 5)");
    EXPECT_EQ(find("SetRenderState(DESTBLEND"), "SetRenderState(DESTBLEND, 6)");
    EXPECT_EQ(find("SetRenderState(ZENABLE"), "SetRenderState(ZENABLE, 0)");
    // Depth testing is turned back on as the very last call.
    EXPECT_EQ(got.back(), "SetRenderState(ZENABLE, 1)");
}

TEST_F(ScreenEngine, ConsoleTextNeedsTheConsolesGlyphTexture) {
    Start("[OPTIONS]\nFontFile=font.tga\n");
    CScreenItem text = Item("#ab", 0, 0, 8, 12);
    // OnEvict drops the console's glyph texture, so the console-text item draws nothing.
    engine->GetConsole()->OnEvict();
    DrawNow({text});
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());

    ASSERT_TRUE(engine->GetConsole()->CreateFontTexture(engine->GetDevice(), engine.get(), 512, 512));
    DrawNow({text});
    // "#ab" draws as four triangles, two per character, in one TRIANGLELIST, and the texture is
    // unbound afterwards.
    EXPECT_EQ(Calls("DrawPrimitiveUP"), std::vector<std::string>{"DrawPrimitiveUP(TRIANGLELIST, 4, 28)"});
    EXPECT_EQ(Calls("SetTexture(0").back(), "SetTexture(0, null)");
}

}  // namespace
