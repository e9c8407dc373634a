/*
 * Exercises the GDI-style font calls from vyxGdi.h: how a font's height and width arguments shape
 * text extents, falling back to another face when a name is unknown, drawing into a memory DC, and
 * refusing dead or unsuitable handles. Canvas builds the drawing target each test reads pixels
 * from: a memory DC with a DIB section selected and white text on a black background. Since the
 * text is white, any colour byte measures coverage, and the tests sum or sample the blue byte to
 * compare glyphs. Fonts are made through MakeFont and measured through Extent, which selects them
 * into a small throwaway canvas.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts/vyxGdi.h"

namespace {

// A memory DC with a white-on-black DIB section, as glyph atlases are made.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
    int width, height;

    Canvas(int w, int h, bool topDown = true) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info;
        info.bmiHeader.biWidth = w;
        // A negative DIB height asks for rows stored top-down and a positive one for bottom-up,
        // which is what Blue later undoes.
        info.bmiHeader.biHeight = topDown ? -h : h;
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        // The bitmap has to be selected into the DC for text drawn on the DC to land in bits.
        SelectObject(dc, bitmap);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
    }
    ~Canvas() {
        // The DC goes first so that the bitmap is no longer selected into it when the bitmap is
        // deleted.
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Blue byte of the pixel at (x, y) from the top, whatever the row order in memory.
    int Blue(int x, int y, bool topDown = true) const {
        // For bottom-up storage the top row sits last in memory: with a height of 32, y 0 reads
        // row 31.
        const int row = topDown ? y : height - 1 - y;
        // Each pixel takes four bytes with blue first, so the byte at 4·(row·width + x) is blue.
        return bits[(static_cast<std::size_t>(row) * width + x) * 4];
    }
    // Sums blue over every pixel; each fully white pixel adds 255, so the total measures how much
    // ink was drawn.
    long Ink(bool topDown = true) const {
        long sum = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) sum += Blue(x, y, topDown);
        return sum;
    }
};

// The height is passed through unchanged, so its sign picks between character height and cell
// height, and a width of 0 leaves the average width to the face.
HFONT MakeFont(int height, int weight = FW_NORMAL, const char* face = "DejaVu Sans", DWORD pitch = VARIABLE_PITCH,
               int width = 0) {
    return CreateFontA(height, width, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, pitch, face);
}

// An 8×8 canvas only supplies a DC to select the font into; nothing is drawn on it.
SIZE Extent(HFONT font, const std::string& text) {
    Canvas canvas(8, 8);
    SelectObject(canvas.dc, font);
    SIZE size;
    EXPECT_TRUE(GetTextExtentPoint32A(canvas.dc, text.c_str(), static_cast<int>(text.size()), &size));
    return size;
}

TEST(Gdi, NegativeHeightIsTheCharacterHeightAndPositiveTheCell) {
    HFONT em = MakeFont(-20);
    HFONT cell = MakeFont(20);
    ASSERT_TRUE(em && cell);
    EXPECT_GT(Extent(em, "A").cy, 20);  // the cell adds the internal leading
    EXPECT_NEAR(Extent(cell, "A").cy, 20, 1);
    DeleteObject(em);
    DeleteObject(cell);
}

TEST(Gdi, ExtentsAddUpAndFixedPitchFacesHaveOneAdvance) {
    HFONT mono = MakeFont(-16, FW_NORMAL, "DejaVu Sans Mono", FIXED_PITCH | FF_MODERN);
    ASSERT_TRUE(mono);
    const SIZE one = Extent(mono, "i");
    // In a fixed-pitch face a narrow i and a wide W advance equally, so four letters measure four
    // times one advance.
    EXPECT_EQ(Extent(mono, "W").cx, one.cx);
    EXPECT_EQ(Extent(mono, "iWiW").cx, 4 * one.cx);
    DeleteObject(mono);
}

TEST(Gdi, AnUnknownFaceFallsBackToTheBundledOne) {
    HFONT font = MakeFont(-16, FW_NORMAL, "No Such Face At All");
    ASSERT_TRUE(font);
    EXPECT_GT(Extent(font, "abc").cx, 0);
    DeleteObject(font);
}

TEST(Gdi, TheWidthArgumentSetsTheAverageCharacterWidth) {
    HFONT narrow = MakeFont(32, FW_NORMAL, "DejaVu Sans Mono", FIXED_PITCH, 8);
    HFONT wide = MakeFont(32, FW_NORMAL, "DejaVu Sans Mono", FIXED_PITCH, 16);
    ASSERT_TRUE(narrow && wide);
    // A requested average width of 8 makes ten x's about 80 wide, and a width of 16 makes them
    // about 160.
    EXPECT_NEAR(Extent(narrow, "xxxxxxxxxx").cx, 80, 10);
    EXPECT_NEAR(Extent(wide, "xxxxxxxxxx").cx, 160, 10);
    DeleteObject(narrow);
    DeleteObject(wide);
}

TEST(Gdi, TextOutDrawsWhiteOnBlackInsideTheExtentInEitherRowOrder) {
    for (const bool topDown : {true, false}) {
        Canvas canvas(64, 32, topDown);
        HFONT font = MakeFont(-20);
        SelectObject(canvas.dc, font);
        SIZE size;
        GetTextExtentPoint32A(canvas.dc, "Hi", 2, &size);
        ASSERT_TRUE(TextOutA(canvas.dc, 4, 2, "Hi", 2));
        long inside = 0, outside = 0;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                // The extent box starts at the draw origin (4, 2) and runs size.cx across and
                // size.cy down.
                const bool in = x >= 4 && x < 4 + size.cx && y >= 2 && y < 2 + size.cy;
                (in ? inside : outside) += canvas.Blue(x, y, topDown);
            }
        // At least twenty fully white pixels' worth of ink must fall inside the box, and none
        // outside it.
        EXPECT_GT(inside, 255 * 20) << topDown;
        EXPECT_EQ(outside, 0) << topDown;
        // "H" has a full-height stem near its left edge, in the upper half of the cell.
        int stem = 0;
        // The sampled row lies just above the middle of the cell, across the first six columns
        // after the origin, where the left stem of H stands.
        for (int x = 4; x < 10; ++x) stem = std::max(stem, canvas.Blue(x, 2 + size.cy / 2 - 2, topDown));
        EXPECT_GT(stem, 200) << topDown;
        DeleteObject(font);
    }
}

TEST(Gdi, BoldGlyphsCarryMoreInk) {
    long ink[2];
    for (int bold = 0; bold < 2; ++bold) {
        Canvas canvas(128, 32);
        HFONT font = MakeFont(-20, bold ? FW_BOLD : FW_NORMAL);
        SelectObject(canvas.dc, font);
        TextOutA(canvas.dc, 0, 0, "Hello", 5);
        ink[bold] = canvas.Ink();
        DeleteObject(font);
    }
    // Bold must carry over a tenth more ink: with 5000 units of normal ink, bold needs more than
    // 5500.
    EXPECT_GT(ink[1], ink[0] * 11 / 10);
}

TEST(Gdi, CodesAbove127AreWindows1252) {
    Canvas euro(32, 32), dollar(32, 32);
    HFONT font = MakeFont(-20);
    SelectObject(euro.dc, font);
    SelectObject(dollar.dc, font);
    // In Windows-1252 the byte 128 is the euro sign.
    const char euroCode[1] = {static_cast<char>(128)};
    TextOutA(euro.dc, 0, 0, euroCode, 1);
    TextOutA(dollar.dc, 0, 0, "$", 1);
    EXPECT_GT(euro.Ink(), 255 * 10);  // a glyph, not an empty box
    long difference = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) difference += std::abs(euro.Blue(x, y) - dollar.Blue(x, y));
    // The two drawings must differ by more than ten full pixels of ink, so the code is not drawn
    // as the same glyph as $.
    EXPECT_GT(difference, 255 * 10);
    DeleteObject(font);
}

TEST(Gdi, StaleAndForeignHandlesAreRefused) {
    HFONT font = MakeFont(-12);
    ASSERT_TRUE(DeleteObject(font));
    // A handle that was already deleted is refused on a second delete.
    EXPECT_FALSE(DeleteObject(font));
    HDC dc = CreateCompatibleDC(nullptr);
    // Selecting a deleted font returns null, so the DC keeps no font and the two text calls below
    // have nothing to work with.
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    SIZE size;
    EXPECT_FALSE(GetTextExtentPoint32A(dc, "a", 1, &size));  // no font selected
    EXPECT_FALSE(TextOutA(dc, 0, 0, "a", 1));                 // nor a bitmap
    DeleteDC(dc);
    EXPECT_FALSE(DeleteDC(dc));
    BITMAPINFO bad;
    bad.bmiHeader.biWidth = 16;
    bad.bmiHeader.biHeight = 16;
    // A 24-bit DIB request is refused by this layer.
    bad.bmiHeader.biBitCount = 24;
    // bits starts out non-null so the check below can see the refused call set it to null.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
}

}  // namespace
