/*
 * Tests CBitmapFont in three layers. First its static helpers: atlas sizing, which codes are
 * skipped, coverage-to-texel conversion and glyph cell layout. Then its behaviour against a
 * recording device that logs each Direct3D 8 call as a string, with log lines captured so errors
 * ("Err: " lines) can be counted. Last, pixels drawn on a headless context. Each font is used in
 * the same order: construct, CreateTextures(device) for the atlases, OnReset for the vertex buffer
 * and state blocks, then MeasureText, FittingLength or DrawString. OnEvict frees the default-pool
 * parts and Release drops the rest. Overriding the device caps' MaxTextureWidth is what drives the
 * atlas-shrinking paths.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform_gfx/GfxTestFixture.h"
#include "screen/vyxBitmapFont.h"
#include "support/ParamNames.h"
#include "support/RecordingDevice.h"

namespace {

// Every font in these tests is made with this face, so glyph widths depend on it being installed.
constexpr const char* kFace = "DejaVu Sans";

// --- The atlas logic ----------------------------------------------------------------------------

struct AtlasCase {
    // The height asked for; maxWidth is the device's texture width limit, size the expected square
    // atlas side, and scale the factor AtlasSize should write through its pointer.
    int height;
    UINT maxWidth;
    UINT size;
    float scale;
};

// gtest calls this to print a parameter in failure messages; size and scale are left out because
// the test's own expectations print them.
void PrintTo(const AtlasCase& c, std::ostream* os) { *os << "height " << c.height << ", at most " << c.maxWidth; }

class AtlasSize : public ::testing::TestWithParam<AtlasCase> {};

TEST_P(AtlasSize, FollowsTheHeightAndTheDeviceLimit) {
    // Starting at -1 shows whether AtlasSize wrote the scale at all.
    float scale = -1.0f;
    EXPECT_EQ(CBitmapFont::AtlasSize(GetParam().height, GetParam().maxWidth, &scale), GetParam().size);
    EXPECT_FLOAT_EQ(scale, GetParam().scale);
}

// Unlimited, heights up to 20 take 256, 21 to 40 take 512 and 41 takes 1024. When the limit is
// smaller, the size is the limit and the scale is limit over wanted size: height 30 wants 512, and
// 384/512 = 0.75. Height 41 with a 1024 limit fits exactly and keeps scale 1.
INSTANTIATE_TEST_SUITE_P(Heights, AtlasSize,
                         ::testing::Values(AtlasCase{1, 2048, 256, 1.0f}, AtlasCase{20, 2048, 256, 1.0f},
                                           AtlasCase{21, 2048, 512, 1.0f}, AtlasCase{40, 2048, 512, 1.0f},
                                           AtlasCase{41, 2048, 1024, 1.0f}, AtlasCase{41, 1024, 1024, 1.0f},
                                           // limited: the scale is a fraction, not an integer quotient
                                           AtlasCase{20, 128, 128, 0.5f}, AtlasCase{41, 256, 256, 0.25f},
                                           AtlasCase{30, 384, 384, 0.75f}),
                         [](const ::testing::TestParamInfo<AtlasCase>& info) {
                             // gtest needs a unique name per case, and the height and limit
                             // together are unique in this list.
                             return "Height" + testsupport::NumberName(info.param.height) + "AtMost" +
                                    testsupport::NumberName(info.param.maxWidth);
                         });

TEST(BitmapFontCodes, OnlyFourCodesOf128To191GetCells) {
    std::vector<int> kept;
    // Scans the codes 32 to 255 but keeps only the non-skipped ones within 128 to 191.
    for (int code = 32; code < 256; ++code)
        if (!CBitmapFont::IsSkippedCode(code) && code >= 128 && code <= 191) kept.push_back(code);
    EXPECT_EQ(kept, (std::vector<int>{133, 146, 151, 156}));
    // The boundaries: 127 and 192 lie just outside the skipped band, while 128 and 191 are its two
    // ends.
    EXPECT_FALSE(CBitmapFont::IsSkippedCode(127));
    EXPECT_FALSE(CBitmapFont::IsSkippedCode(192));
    EXPECT_TRUE(CBitmapFont::IsSkippedCode(128));
    EXPECT_TRUE(CBitmapFont::IsSkippedCode(191));
}

TEST(BitmapFontCodes, DollarTakesCode128OnlyWhenAsked) {
    // Only '$' is remapped, and only when the flag is true; any other character keeps its own
    // code.
    EXPECT_EQ(CBitmapFont::RenderedCode('$', true), 128);
    EXPECT_EQ(CBitmapFont::RenderedCode('$', false), '$');
    EXPECT_EQ(CBitmapFont::RenderedCode('A', true), 'A');
}

TEST(BitmapFontTexel, FourBitAlphaOverWhite) {
    // The texel keeps the top four bits of coverage as alpha over white (RGB nibbles 0xFFF): 0x80
    // gives alpha 8, so 0x8FFF. Coverage below 16 gives a fully zero texel, not 0x0FFF.
    const struct {
        BYTE coverage;
        WORD texel;
    } cases[] = {{0, 0}, {15, 0}, {16, 0x1FFF}, {0x80, 0x8FFF}, {0x9F, 0x9FFF}, {255, 0xFFFF}};
    for (const auto& c : cases) EXPECT_EQ(CBitmapFont::CoverageTexel(c.coverage), c.texel) << int(c.coverage);
}

// Gives every glyph slot the same extent; slots are indexed by character code minus 32.
std::array<SIZE, CBitmapFont::kGlyphCount> Uniform(LONG cx, LONG cy) {
    std::array<SIZE, CBitmapFont::kGlyphCount> extents;
    extents.fill(SIZE{cx, cy});
    return extents;
}

TEST(BitmapFontLayout, CellsGoInRowsOnePixelApartAndSkippedCodesTakeNoRoom) {
    CBitmapFont::GlyphTable table;
    CBitmapFont::GlyphOrigins origins;
    // 10 x 12 cells in 256: 23 to a row (23 x 11 = 253), rows 13 apart.
    ASSERT_TRUE(CBitmapFont::LayoutGlyphCells(Uniform(10, 12), 256, &table, &origins));
    // Maps a character code to its slot in the origins array.
    const auto at = [&](int code) { return origins[code - 32]; };
    EXPECT_EQ(at(32).x, 0);
    // Cells step by width plus one pixel: the 23rd cell starts at 22 x 11 = 242, and the next
    // wraps to x 0 on the second row at y 13 (height 12 plus one).
    EXPECT_EQ(at(32 + 22).x, 22 * 11);
    EXPECT_EQ(at(32 + 23).x, 0);
    EXPECT_EQ(at(32 + 23).y, 13);
    // 127 is the 96th glyph drawn (row 4, column 3) and 133 follows it directly.
    EXPECT_EQ(at(127).x, 33);
    EXPECT_EQ(at(127).y, 52);
    // 133 sits one stride right of 127 (33 + 11 = 44) on the same row, because 128 to 132 are
    // skipped and take no cell.
    EXPECT_EQ(at(133).x, 44);
    EXPECT_EQ(at(133).y, 52);
    // Texture coordinates are pixel positions divided by the atlas side of 256.
    const CBitmapFont::SGlyphRect& first = table[0];
    EXPECT_FLOAT_EQ(first.left, 0.0f);
    EXPECT_FLOAT_EQ(first.right, 10.0f / 256);
    EXPECT_FLOAT_EQ(first.bottom, 12.0f / 256);
    const CBitmapFont::SGlyphRect& e = table[133 - 32];
    EXPECT_FLOAT_EQ(e.left, 44.0f / 256);
    EXPECT_FLOAT_EQ(e.top, 52.0f / 256);
    for (int code : {128, 150, 191}) {
        const CBitmapFont::SGlyphRect& skipped = table[code - 32];
        EXPECT_EQ(skipped.right - skipped.left + skipped.bottom - skipped.top, 0.0f) << code;
    }
}

TEST(BitmapFontLayout, TooManyOrTooLargeCellsDoNotFit) {
    CBitmapFont::GlyphTable table;
    CBitmapFont::GlyphOrigins origins;
    // 5 cells a row and 4 rows fit in 64: 20 of the 164 glyphs.
    EXPECT_FALSE(CBitmapFont::LayoutGlyphCells(Uniform(10, 12), 64, &table, &origins));
    // 1 x 1 cells step by 2, so 32 fit in a row of 64 and the 164 glyphs need 6 rows, only 11
    // pixels tall.
    EXPECT_TRUE(CBitmapFont::LayoutGlyphCells(Uniform(1, 1), 64, &table, &origins));
    // One cell wider than the atlas, or a single row taller than it.
    auto wide = Uniform(4, 4);
    // Code 200 is a drawn code; 300 pixels is wider than the 256 atlas.
    wide[200 - 32] = SIZE{300, 4};
    EXPECT_FALSE(CBitmapFont::LayoutGlyphCells(wide, 256, &table, &origins));
    // A single row 300 tall exceeds 256, and an atlas of side 0 holds nothing.
    EXPECT_FALSE(CBitmapFont::LayoutGlyphCells(Uniform(1, 300), 256, &table, &origins));
    EXPECT_FALSE(CBitmapFont::LayoutGlyphCells(Uniform(1, 1), 0, &table, &origins));
}

// The constructor keeps at most 79 characters of the face name, and a null name reads back as an
// empty string.
TEST(BitmapFontFace, LongFaceNamesAreCutTo79Characters) {
    const std::string longName(200, 'x');
    CBitmapFont font(longName.c_str(), 12, 0);
    EXPECT_EQ(std::strlen(font.GetFace()), 79u);
    EXPECT_EQ(std::string(font.GetFace()), longName.substr(0, 79));
    CBitmapFont unnamed(nullptr, 12, 0);
    EXPECT_STREQ(unnamed.GetFace(), "");
}

// --- On the recording device --------------------------------------------------------------------

class BitmapFontRecording : public ::testing::Test {
protected:
    void SetUp() override {
        // Every log line is appended to `log` for the test to inspect.
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        // Fonts are destroyed while the sink still points at this fixture; the sink is removed
        // afterwards so its captured `this` is not used once the fixture is gone.
        fonts.clear();
        vyxLib::SetLogSink(nullptr);
    }

    IDirect3DDevice8* Device() { return device.Device(); }
    vyxPlatform::gfx::CRecordingDevice* Recorder() { return device.Recorder(); }
    // Returns the recorded calls whose text begins with `prefix`.
    std::vector<std::string> Calls(const std::string& prefix) const { return device.CallsStartingWith(prefix); }

    // Copies the device's real caps and changes only the texture width limit. It must run before
    // CreateTextures for the limit to take effect.
    void LimitTextureWidth(DWORD width) {
        D3DCAPS8 caps;
        ASSERT_EQ(Device()->GetDeviceCaps(&caps), D3D_OK);
        caps.MaxTextureWidth = width;
        vyxPlatform::gfx::OverrideCaps(&caps);
    }

    // A font made the way its users make it: textures, then the vertex buffer and state blocks.
    CBitmapFont& Ready(int height = 16, int flags = 0) {
        // Each font is held through a unique_ptr, so the reference returned stays valid when the
        // vector grows.
        fonts.push_back(std::make_unique<CBitmapFont>(kFace, height, flags));
        CBitmapFont& font = *fonts.back();
        EXPECT_EQ(font.CreateTextures(Device()), S_OK);
        // OnReset must follow CreateTextures, which gives the font its device.
        EXPECT_EQ(font.OnReset(), S_OK);
        EXPECT_TRUE(font.IsReady());
        return font;
    }

    SIZE Measure(const CBitmapFont& font, const char* text) {
        // The -1 values show whether MeasureText wrote the size.
        SIZE size{-1, -1};
        EXPECT_EQ(font.MeasureText(text, &size), S_OK) << text;
        return size;
    }

    std::vector<std::string> Errors() const {
        std::vector<std::string> errors;
        for (const std::string& line : log)
            if (line.rfind("Err: ", 0) == 0) errors.push_back(line);
        return errors;
    }

    // The label of the texture each SetTexture(0, ...) bound.
    std::vector<std::string> BoundTextures() const {
        std::vector<std::string> labels;
        // "SetTexture(0, " is 14 characters long; the substring also drops the closing
        // parenthesis, so a call of length n yields characters 14 to n - 2.
        for (const std::string& call : Calls("SetTexture(0, ")) labels.push_back(call.substr(14, call.size() - 15));
        return labels;
    }

    RecordingDevice device;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<CBitmapFont>> fonts;
};

TEST_F(BitmapFontRecording, AtlasesBySizeAndOneAtlasWithTheBoldFlag) {
    const struct {
        int height, flags;
        const char* texture;
        std::size_t count;
    } cases[] = {{20, 0, "CreateTexture(256x256, 1, 0, A4R4G4B4, MANAGED)", 2},
                 {21, 0, "CreateTexture(512x512, 1, 0, A4R4G4B4, MANAGED)", 2},
                 {41, 0, "CreateTexture(1024x1024, 1, 0, A4R4G4B4, MANAGED)", 2},
                 {20, CBitmapFont::FONT_BOLD, "CreateTexture(256x256, 1, 0, A4R4G4B4, MANAGED)", 1}};
    for (const auto& c : cases) {
        Recorder()->ClearCalls();
        CBitmapFont& font = Ready(c.height, c.flags);
        const auto made = Calls("CreateTexture(");
        ASSERT_EQ(made.size(), c.count) << c.height;
        for (const std::string& call : made) EXPECT_EQ(call.rfind(c.texture, 0), 0u) << call;
        EXPECT_EQ(font.GetHeight(), c.height);
        EXPECT_FLOAT_EQ(font.GetScale(), 1.0f);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BitmapFontRecording, OnResetMakesTheBufferAndTwoStateBlocks) {
    CBitmapFont font(kFace, 16, 0);
    // OnReset fails before CreateTextures has supplied a device.
    EXPECT_EQ(font.OnReset(), E_FAIL);  // no device yet
    ASSERT_EQ(font.CreateTextures(Device()), S_OK);
    Recorder()->ClearCalls();
    ASSERT_EQ(font.OnReset(), S_OK);
    const auto buffers = Calls("CreateVertexBuffer(");
    ASSERT_EQ(buffers.size(), 1u);
    // 300 vertices of 28 bytes, write-only and dynamic, XYZRHW | DIFFUSE | TEX1, default pool.
    EXPECT_EQ(buffers[0].rfind("CreateVertexBuffer(8400, 520, 0x00000144, DEFAULT)", 0), 0u) << buffers[0];
    EXPECT_EQ(Calls("EndStateBlock").size(), 2u);
    // Drawing first puts the state blocks and the buffer in use before eviction.
    ASSERT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, "a", 0), S_OK);
    Recorder()->ClearCalls();
    // Eviction deletes both state blocks and every default-pool resource, while the managed
    // textures stay, so the font is still ready.
    font.OnEvict();
    EXPECT_EQ(Calls("DeleteStateBlock(").size(), 2u);
    EXPECT_EQ(Recorder()->DefaultPoolResources(), 0);
    EXPECT_TRUE(font.IsReady());  // the textures stay
    font.Release();
    EXPECT_FALSE(font.IsReady());
}

TEST_F(BitmapFontRecording, ALimitedDeviceShrinksTheAtlasAndTheHeight) {
    // Height 20 wants 256, so a 128 limit gives scale 0.5, and the font then lowers its height
    // until the glyphs fit the smaller atlas.
    LimitTextureWidth(128);
    CBitmapFont& font = Ready(20);
    EXPECT_FLOAT_EQ(font.GetScale(), 0.5f);
    EXPECT_LT(font.GetHeight(), 20);
    EXPECT_GT(font.GetHeight(), 1);
    for (const std::string& call : Calls("CreateTexture(")) EXPECT_EQ(call.rfind("CreateTexture(128x128,", 0), 0u);
    // Every shrink step released its texture: two atlases are left.
    EXPECT_GT(Calls("CreateTexture(").size(), 2u);
    EXPECT_TRUE(Errors().empty());
}

struct MeasureCase {
    const char* text;
    std::vector<const char*> widest;  // the parts whose widths add up to the widest line
    // The expected number of lines; the height should be that many single-line heights.
    int lines;
};

TEST_F(BitmapFontRecording, MeasureTextTakesTheWidestLineAndCountsLines) {
    CBitmapFont& font = Ready(16);
    // The height of one line, taken from a single character.
    const LONG line = Measure(font, "x").cy;
    ASSERT_GT(line, 0);
    const MeasureCase cases[] = {
        {"ab\ncde", {"c", "d", "e"}, 2},
        {"", {}, 1},
        {"\n\n", {}, 3},
        {"abcd\nx", {"a", "b", "c", "d"}, 2},
        {"a\\Bb", {"a", "\\", "B", "b"}, 1},   // escapes are measured as characters
        {"a\tb\x01", {"a", "b"}, 1},           // other control codes add nothing
    };
    for (const MeasureCase& c : cases) {
        LONG width = 0;
        for (const char* part : c.widest) width += Measure(font, part).cx;
        const SIZE size = Measure(font, c.text);
        EXPECT_EQ(size.cx, width) << c.text;
        EXPECT_EQ(size.cy, line * c.lines) << c.text;
    }
    // Confirms that "cde", not "ab", is the wider line in the first case.
    EXPECT_GT(Measure(font, "cde").cx, Measure(font, "ab").cx);
    SIZE size{5, 5};
    // A null text or a null size pointer fails.
    EXPECT_EQ(font.MeasureText(nullptr, &size), E_FAIL);
    EXPECT_EQ(font.MeasureText("a", nullptr), E_FAIL);
}

// The fitting length is what dropping the last character until the text measures no wider than
// the limit leaves, for every limit from below zero to beyond the whole text.
TEST_F(BitmapFontRecording, FittingLengthIsWhatDroppingTheLastCharacterLeaves) {
    CBitmapFont& font = Ready(16);
    // The texts include empty lines, control codes and bytes above 127.
    for (const char* text : {"", "a", "Wide words, narrow ones.", "ab\ncdefg\nh", "\n\nxy", "a\tb\x01\x85\xe9zz"}) {
        const LONG whole = Measure(font, text).cx;
        // Limits run from below zero to past the whole width, so both the keep-nothing and
        // keep-everything ends are checked.
        for (LONG limit = -2; limit <= whole + 2; ++limit) {
            std::string dropped = text;
            while (!dropped.empty() && Measure(font, dropped.c_str()).cx > limit) dropped.pop_back();
            EXPECT_EQ(font.FittingLength(text, limit), dropped.size()) << '"' << text << "\" within " << limit;
        }
    }
    EXPECT_EQ(font.FittingLength(nullptr, 100), 0u);
    // Without an atlas every width is 0.
    CBitmapFont bare(kFace, 16, 0);
    // With every width 0, any limit of 0 or more keeps all 3 characters, while -1 keeps none.
    EXPECT_EQ(bare.FittingLength("abc", 0), 3u);
    EXPECT_EQ(bare.FittingLength("abc", -1), 0u);
}

TEST_F(BitmapFontRecording, MeasureTextFailsWithoutAnAtlas) {
    CBitmapFont font(kFace, 16, 0);
    SIZE size{5, 5};
    EXPECT_EQ(font.MeasureText("abc", &size), E_FAIL);
    // On failure the size is zeroed rather than left as it was.
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
}

TEST_F(BitmapFontRecording, SixtyGlyphsFlushOnceInTheMiddle) {
    CBitmapFont& font = Ready(16);
    Recorder()->ClearCalls();
    // The buffer holds 300 vertices, which is 50 quads of 6 vertices, so 60 glyphs flush 50 (100
    // triangles) when full and then the remaining 10 (20 triangles). Each flush locks the buffer
    // with DISCARD.
    EXPECT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, std::string(60, 'a').c_str(), 0), S_OK);
    EXPECT_EQ(Calls("DrawPrimitive("), (std::vector<std::string>{"DrawPrimitive(TRIANGLELIST, 0, 100)",
                                                                   "DrawPrimitive(TRIANGLELIST, 0, 20)"}));
    const auto locks = Calls("Lock(");
    ASSERT_EQ(locks.size(), 2u);
    for (const std::string& lock : locks) EXPECT_NE(lock.find("DISCARD"), std::string::npos) << lock;
    // Exactly fifty fill the buffer once and leave nothing for a second draw.
    Recorder()->ClearCalls();
    EXPECT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, std::string(50, 'a').c_str(), 0), S_OK);
    EXPECT_EQ(Calls("DrawPrimitive("), (std::vector<std::string>{"DrawPrimitive(TRIANGLELIST, 0, 100)"}));
}

struct GlyphCountCase {
    const char* text;
    int glyphs;
};

TEST_F(BitmapFontRecording, WhichCharactersBecomeQuads) {
    CBitmapFont& font = Ready(16);
    // Each drawn glyph is two triangles, and fewer than 50 glyphs go out in one draw.
    const GlyphCountCase cases[] = {
        {"ab\\", 3},        // a trailing backslash is drawn
        {"a\\x", 3},        // so is one before an ordinary character
        {"\\I\\ia\\i", 1},  // the italic escapes draw nothing
        {"a b\tc\n", 3},    // blanks advance only; control codes are skipped
        {"", 0},
    };
    for (const GlyphCountCase& c : cases) {
        Recorder()->ClearCalls();
        EXPECT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, c.text, 0), S_OK) << c.text;
        const auto draws = Calls("DrawPrimitive(");
        if (c.glyphs == 0) {
            EXPECT_TRUE(draws.empty()) << c.text;
        } else {
            ASSERT_EQ(draws.size(), 1u) << c.text;
            EXPECT_EQ(draws[0], "DrawPrimitive(TRIANGLELIST, 0, " + std::to_string(2 * c.glyphs) + ")") << c.text;
        }
    }
    EXPECT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, nullptr, 0), E_FAIL);
}

TEST_F(BitmapFontRecording, BoldEscapesSwitchAtlasesAndTheSwitchOutlivesTheCall) {
    CBitmapFont& font = Ready(16);
    Recorder()->ClearCalls();
    // \B turns bold on and \b turns it off, so "a", "b" and "c" each bind their atlas and draw.
    // The trailing \B only switches the atlas, with nothing drawn, which gives three binds and
    // three draws.
    ASSERT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, "a\\Bb\\bc\\B", 0), S_OK);
    const auto bound = BoundTextures();
    ASSERT_EQ(bound.size(), 3u);
    EXPECT_NE(bound[0], bound[1]);
    EXPECT_EQ(bound[0], bound[2]);
    EXPECT_EQ(Calls("DrawPrimitive(").size(), 3u);
    const std::string regular = bound[0], bold = bound[1];
    // The text ended in bold: the next call starts there.
    Recorder()->ClearCalls();
    ASSERT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, "d", 0), S_OK);
    EXPECT_EQ(BoundTextures(), (std::vector<std::string>{bold}));
}

TEST_F(BitmapFontRecording, WithTheBoldFlagEscapesKeepTheOneAtlas) {
    CBitmapFont& font = Ready(16, CBitmapFont::FONT_BOLD);
    Recorder()->ClearCalls();
    // With FONT_BOLD there is a single atlas, so the escapes do not split the batch: 3 glyphs, 6
    // triangles in one draw.
    ASSERT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, "a\\Bb\\bc", 0), S_OK);
    EXPECT_EQ(BoundTextures().size(), 1u);
    EXPECT_EQ(Calls("DrawPrimitive("), (std::vector<std::string>{"DrawPrimitive(TRIANGLELIST, 0, 6)"}));
}

TEST_F(BitmapFontRecording, TheCallersStatesComeBack) {
    // FONT_ZTEST and DRAW_FILTERED make the font set the depth and filter states. The caller's
    // values set below must read back unchanged after DrawString.
    CBitmapFont& font = Ready(16, CBitmapFont::FONT_ZTEST);
    IDirect3DDevice8* d = Device();
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    ASSERT_EQ(font.DrawString(3, 4, 0xFF102030, "Hello", CBitmapFont::DRAW_FILTERED), S_OK);
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {{D3DRS_ZENABLE, D3DZB_FALSE},    {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE},
                  {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FOGENABLE, TRUE}};
    for (const auto& s : states) {
        DWORD value = 0xDEAD;
        d->GetRenderState(s.state, &value);
        EXPECT_EQ(value, s.value) << s.state;
    }
    DWORD value = 0;
    d->GetTextureStageState(0, D3DTSS_MAGFILTER, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTEXF_LINEAR));
    d->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_MODULATE));
    // The saving block is captured first and applied last.
    const auto& calls = Recorder()->Calls();
    std::vector<std::string> blocks;
    // Keeps each state-block call's name, the text before its '('.
    for (const std::string& call : calls)
        if (call.find("StateBlock(") != std::string::npos) blocks.push_back(call.substr(0, call.find('(')));
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[blocks.size() - 3], "CaptureStateBlock");
    EXPECT_EQ(blocks.back(), "ApplyStateBlock");
}

// The quads DrawString writes, read back from the buffer on stream 0.
struct Quad {
    float left, top, right, bottom;
    DWORD colour;
};

// Each quad spans 6 vertices of `stride` bytes. Seven floats are read from vertex 0 (position,
// with the colour bits in slot 4) and from vertex 4. GetStreamSource adds a reference, which the
// Release at the end returns. The result is empty when there is no stream or the lock fails.
std::vector<Quad> QuadsInBuffer(IDirect3DDevice8* device, int count) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    UINT stride = 0;
    std::vector<Quad> quads;
    if (FAILED(device->GetStreamSource(0, &buffer, &stride)) || !buffer) return quads;
    BYTE* data = nullptr;
    if (SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY))) {
        for (int i = 0; i < count; ++i) {
            float v[7];
            std::memcpy(v, data + static_cast<std::size_t>(i) * 6 * stride, sizeof v);
            float br[7];
            std::memcpy(br, data + (static_cast<std::size_t>(i) * 6 + 4) * stride, sizeof br);
            DWORD colour = 0;
            std::memcpy(&colour, &v[4], 4);
            quads.push_back(Quad{v[0], v[1], br[0], br[1], colour});
        }
        buffer->Unlock();
    }
    buffer->Release();
    return quads;
}

TEST_F(BitmapFontRecording, QuadsSitHalfAPixelUpLeftAndMatchTheMeasuredSize) {
    // At 128 the atlas is shrunken and drawn larger again, so quad sizes must still match the
    // measured size within a pixel.
    for (DWORD limit : {2048u, 128u}) {  // 128: a shrunken atlas drawn larger again
        if (limit != 2048u) LimitTextureWidth(limit);
        CBitmapFont& font = Ready(20);
        ASSERT_EQ(font.DrawString(10, 20, 0xFF336699, "W\nW", 0), S_OK);
        const auto quads = QuadsInBuffer(Device(), 2);
        ASSERT_EQ(quads.size(), 2u);
        const SIZE one = Measure(font, "W");
        const SIZE two = Measure(font, "W\nW");
        // Drawn at (10, 20), the quad starts half a pixel up and left, at 9.5 and 19.5.
        EXPECT_FLOAT_EQ(quads[0].left, 9.5f);
        EXPECT_FLOAT_EQ(quads[0].top, 19.5f);
        EXPECT_NEAR(quads[0].right - quads[0].left, one.cx, 1.0f) << limit;
        EXPECT_NEAR(quads[0].bottom - quads[0].top, one.cy, 1.0f) << limit;
        EXPECT_FLOAT_EQ(quads[1].left, 9.5f);
        // The second line's bottom minus the first line's top spans the measured two-line height.
        EXPECT_NEAR(quads[1].bottom - quads[0].top, two.cy, 1.0f) << limit;
        EXPECT_EQ(quads[0].colour, 0xFF336699u);
    }
}

TEST_F(BitmapFontRecording, BothAtlasesKeepTheScaleOfTheHeightAskedFor) {
    // 21 asks for 512: limited to 128 the scale is a quarter, even after the regular pass has
    // lowered the height below 21 for the bold one.
    LimitTextureWidth(128);
    CBitmapFont& font = Ready(21);
    EXPECT_LT(font.GetHeight(), 21);
    EXPECT_FLOAT_EQ(font.GetScale(), 0.25f);
    ASSERT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, "W", 0), S_OK);
    const Quad regular = QuadsInBuffer(Device(), 1).at(0);
    ASSERT_EQ(font.DrawString(0, 0, 0xFFFFFFFF, "\\BW\\b", 0), S_OK);
    const Quad bold = QuadsInBuffer(Device(), 1).at(0);
    // The bold quad is within 4 pixels of the regular one, and at quarter scale the glyph is still
    // drawn taller than 15 pixels.
    EXPECT_NEAR(bold.bottom - bold.top, regular.bottom - regular.top, 4.0f);
    EXPECT_GT(regular.bottom - regular.top, 15.0f);
}

TEST_F(BitmapFontRecording, AFontWhoseTextureCannotBeMadeSaysSoOnceAndDrawsNothing) {
    // A width limit of 0 leaves no atlas size that can be made.
    LimitTextureWidth(0);
    CBitmapFont font(kFace, 16, 0);
    for (int frame = 0; frame < 5; ++frame) {
        // What the screen layer does each frame for a font that is not ready.
        if (!font.IsReady()) {
            EXPECT_TRUE(FAILED(font.CreateTextures(Device())));
            EXPECT_TRUE(FAILED(font.OnReset()));
        }
        Recorder()->ClearCalls();
        EXPECT_TRUE(FAILED(font.DrawString(0, 0, 0xFFFFFFFF, "abc", 0)));
        EXPECT_TRUE(Recorder()->Calls().empty());
    }
    EXPECT_FALSE(font.IsReady());
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("texture"), std::string::npos) << errors[0];
    SIZE size;
    EXPECT_EQ(font.MeasureText("abc", &size), E_FAIL);
}

TEST_F(BitmapFontRecording, GlyphsThatNeverFitGiveUpAtHeightOne) {
    // An 8-wide atlas cannot hold the glyphs at any height, so shrinking stops at height 1 and
    // fails. The second attempt fails without a second error.
    LimitTextureWidth(8);
    CBitmapFont font(kFace, 12, 0);
    EXPECT_EQ(font.CreateTextures(Device()), E_FAIL);
    EXPECT_EQ(font.GetHeight(), 1);
    EXPECT_FALSE(font.IsReady());
    EXPECT_EQ(font.CreateTextures(Device()), E_FAIL);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("fit"), std::string::npos) << Errors()[0];
    EXPECT_EQ(Recorder()->DefaultPoolResources(), 0);
    // Releasing the textures allows one more attempt, on a device that can hold the glyphs.
    vyxPlatform::gfx::OverrideCaps(nullptr);
    // Releasing the textures clears the given-up state, so CreateTextures tries again.
    font.ReleaseTextures();
    EXPECT_EQ(font.CreateTextures(Device()), S_OK);
    EXPECT_TRUE(font.IsReady());
}

TEST_F(BitmapFontRecording, ANegativeHeightFailsInsteadOfShrinkingForever) {
    // The time bound catches a shrink loop that never ends on a negative height.
    CBitmapFont font(kFace, -600, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(font.CreateTextures(Device()), E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(font.IsReady());
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(BitmapFontRecording, ALongFaceNameStillMakesAFont) {
    // 11 characters of face plus 150 spaces is cut to 79, leaving the face followed by 68 spaces.
    const std::string longName = std::string(kFace) + std::string(150, ' ');
    fonts.push_back(std::make_unique<CBitmapFont>(longName.c_str(), 14, 0));
    EXPECT_EQ(fonts.back()->CreateTextures(Device()), S_OK);
}

// --- Pixels on a real headless context ----------------------------------------------------------

class BitmapFontPixels : public GfxTest {
protected:
    // The back buffer after drawing `text` at (8, 6) in green on black.
    std::vector<std::uint8_t> Drawn(const char* text, int flags) {
        // The font lives only for this call and is released before the back buffer is read.
        CBitmapFont font(kFace, 20, flags);
        EXPECT_EQ(font.CreateTextures(device), S_OK);
        EXPECT_EQ(font.OnReset(), S_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        EXPECT_EQ(font.DrawString(8, 6, 0xFF00FF00, text, 0), S_OK);
        device->EndScene();
        font.Release();
        return ReadBack();
    }
};

TEST_F(BitmapFontPixels, TheDollarFlagDrawsTheGlyphOfCode128) {
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, 64, 48), D3D_OK);
    const auto dollar = Drawn("$", 0);
    const auto euro = Drawn("$", CBitmapFont::FONT_DOLLAR);
    // With A8R8G8B8 the bytes in memory are B, G, R, A, so byte 1 of each pixel is green.
    const auto lit = [](const std::vector<std::uint8_t>& pixels) {
        std::size_t count = 0;
        for (std::size_t i = 1; i < pixels.size(); i += 4) count += pixels[i] != 0;
        return count;
    };
    EXPECT_GT(lit(dollar), 10u);
    EXPECT_GT(lit(euro), 10u);
    // With FONT_DOLLAR, '$' draws the glyph of code 128, so the two images differ.
    EXPECT_NE(dollar, euro);
}

TEST_F(BitmapFontPixels, AStringLandsWhereMeasuredInItsColour) {
    constexpr UINT kWidth = 64, kHeight = 48;
    ASSERT_EQ(Create(D3DFMT_A8R8G8B8, kWidth, kHeight), D3D_OK);
    {
        CBitmapFont font(kFace, 20, 0);
        ASSERT_EQ(font.CreateTextures(device), S_OK);
        ASSERT_EQ(font.OnReset(), S_OK);
        SIZE size;
        ASSERT_EQ(font.MeasureText("HI", &size), S_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(font.DrawString(8, 6, 0xFF00FF00, "HI", 0), S_OK);
        device->EndScene();
        const auto pixels = ReadBack();
        UINT inside = 0, outside = 0, wrongColour = 0;
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x) {
                const std::uint32_t pixel = PixelAt(pixels, kWidth, x, y);
                // A pixel is lit if any colour channel is non-zero. It has the wrong colour if red
                // or blue is set, and it counts as inside if it falls within the measured box at
                // (8, 6).
                const bool lit = (pixel & 0x00FFFFFF) != 0;
                if (!lit) continue;
                if ((pixel & 0x00FF00FF) != 0) ++wrongColour;
                const bool in = x >= 8 && x < 8 + static_cast<UINT>(size.cx) && y >= 6 &&
                                y < 6 + static_cast<UINT>(size.cy);
                (in ? inside : outside) += 1;
            }
        // The two upright strokes of "H" and the one of "I" are solid green columns.
        EXPECT_GT(inside, 40u);
        EXPECT_EQ(outside, 0u);
        EXPECT_EQ(wrongColour, 0u);
        font.Release();
    }
}

}  // namespace
