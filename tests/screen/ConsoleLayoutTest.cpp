/*
 * Checks the console's layout arithmetic with plain numbers and no engine or device: how far the
 * panel slides each frame, when the cursor blinks, the panel and row geometry in screen units from
 * -1 to 1, how the input line and printed lines become rows with prefixes and wrapping, how many
 * overlay lines a timeout allows, the overlay's pixel unit for a screen width, and where each
 * glyph sits in the font texture. Every test calls static members of CConsoleLayout directly and
 * compares exact or float-equal results.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "screen/vyxConsoleLayout.h"
#include "support/ParamNames.h"

namespace {

using Rows = std::vector<std::string>;

// Opening adds 0.05 per step, so 0 reaches 1 in exactly 20 steps; the cap of 100 steps only ends
// the loop if the slide never gets there. Closing from 0.5 gives 0.45, and 0.02 is clamped at 0
// rather than going below it.
TEST(ConsoleLayout, TheSlideMovesByATwentiethAndStopsAtItsEnds) {
    float slide = 0.0f;
    int steps = 0;
    while (slide < 1.0f && steps < 100) {
        slide = CConsoleLayout::StepSlide(slide, true);
        ++steps;
    }
    EXPECT_EQ(steps, 20);
    EXPECT_FLOAT_EQ(CConsoleLayout::StepSlide(1.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(CConsoleLayout::StepSlide(0.5f, false), 0.45f);
    EXPECT_FLOAT_EQ(CConsoleLayout::StepSlide(0.02f, false), 0.0f);
}

// Over 66 frames the flag flips at frames 22, 44 and 66, and the counter ends at 0, so the counter
// restarts at each flip.
TEST(ConsoleLayout, TheCursorBlinksEveryTwentyTwoFrames) {
    int counter = 0;
    bool blink = false;
    std::vector<int> flips;
    for (int frame = 1; frame <= 66; ++frame) {
        const bool before = blink;
        CConsoleLayout::StepBlink(counter, blink);
        if (blink != before) flips.push_back(frame);
    }
    EXPECT_EQ(flips, (std::vector<int>{22, 44, 66}));
    EXPECT_EQ(counter, 0);
}

// Height 20 of 30 text rows fully open is 2 * 20 / 30 = 4/3 of the screen's span of 2, and half
// open is half that. Rows: 20 * 0.52 = 10.4 gives 10 and 20 * 0.04 = 0.8 gives 0, so partial rows
// are dropped.
TEST(ConsoleLayout, PanelHeightAndRowsFollowTheSlide) {
    EXPECT_FLOAT_EQ(CConsoleLayout::PanelHeight(20, 30, 1.0f), 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(CConsoleLayout::PanelHeight(20, 30, 0.5f), 2.0f / 3.0f);
    EXPECT_EQ(CConsoleLayout::VisibleRows(20, 1.0f), 20);
    EXPECT_EQ(CConsoleLayout::VisibleRows(20, 0.52f), 10);
    EXPECT_EQ(CConsoleLayout::VisibleRows(20, 0.04f), 0);
}

// The panel's lowest row starts at 1.02 - h and each row adds 1.96 / 30. Columns fill -0.98 to
// 0.98, so with 58 columns the right edge of column 57 lands on 0.98.
TEST(ConsoleLayout, RowsAndColumnsSpanTheirShareOfTheScreen) {
    const float h = CConsoleLayout::PanelHeight(20, 30, 1.0f);
    EXPECT_FLOAT_EQ(CConsoleLayout::RowBottom(0, h, 30), 1.02f - h);
    EXPECT_FLOAT_EQ(CConsoleLayout::RowBottom(3, h, 30), 1.02f - h + 3 * 1.96f / 30);
    EXPECT_FLOAT_EQ(CConsoleLayout::RowHeight(30), 1.96f / 30);
    EXPECT_FLOAT_EQ(CConsoleLayout::ColumnLeft(0, 58), -0.98f);
    EXPECT_FLOAT_EQ(CConsoleLayout::ColumnLeft(57, 58) + CConsoleLayout::CellWidth(58), 0.98f);
}

// Rows come lowest first. The deque's first entry is the input line, prefixed '>' and ended by '_'
// when blinking with no edit cursor (-1), else by a blank. Older entries get '#' and a trailing
// blank. With edit cursor 1 the '_' replaces 'b' instead. The last argument limits the row count,
// and an empty deque gives no rows.
TEST(ConsoleLayout, TheInputLineIsLowestWithItsCursorAndPrintedLinesAbove) {
    const std::deque<std::string> lines = {"abc", "newest", "older"};
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, -1, true, 58, 10), (Rows{">abc_", "#newest ", "#older "}));
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, -1, false, 58, 10), (Rows{">abc ", "#newest ", "#older "}));
    // An edit cursor shows on its character while blinking.
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, 1, true, 58, 1), (Rows{">a_c "}));
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, 1, false, 58, 1), (Rows{">abc "}));
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, -1, true, 58, 2), (Rows{">abc_", "#newest "}));
    EXPECT_TRUE(CConsoleLayout::BuildRows({}, -1, true, 58, 10).empty());
}

// The 20 characters plus the line's blank make 21: '#' heads "01234567", then ']' heads "89ABCDEF"
// and "GHIJ ". Being lowest first, the last piece comes right after the input row.
TEST(ConsoleLayout, WideLinesWrapIntoRowsContinuedWithABracket) {
    // Width 10: rows of a prefix and at most 8 characters.
    const std::deque<std::string> lines = {"", "0123456789ABCDEFGHIJ"};
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, -1, false, 10, 10), (Rows{"> ", "]GHIJ ", "]89ABCDEF", "#01234567"}));
    // Only as many rows as fit: the line's first piece is cut off at the top.
    EXPECT_EQ(CConsoleLayout::BuildRows(lines, -1, false, 10, 3), (Rows{"> ", "]GHIJ ", "]89ABCDEF"}));
}

// "1234567" with its blank is 8 characters and fits. "12345678" with its blank is 9, which is the
// width less one, so the line wraps and the blank alone fills a ']' row.
TEST(ConsoleLayout, ALineWrapsOnceItReachesTheWidthLessOne) {
    // The blank that ends each line counts: 7 characters and the blank fit in width 10.
    EXPECT_EQ(CConsoleLayout::BuildRows({"", "1234567"}, -1, false, 10, 10), (Rows{"> ", "#1234567 "}));
    EXPECT_EQ(CConsoleLayout::BuildRows({"", "12345678"}, -1, false, 10, 10), (Rows{"> ", "] ", "#12345678"}));
}

// One case: seconds left on the timeout, entries in the console's lines, and the expected count.
struct OverlayCase {
    float timeout;
    std::size_t lines;
    int count;
};

void PrintTo(const OverlayCase& c, std::ostream* os) { *os << "timeout " << c.timeout << ", " << c.lines << " lines"; }

class OverlayLines : public ::testing::TestWithParam<OverlayCase> {};

// With 10 lines, 2.9 s gives 3, 1.5 s gives 2, and both 0.2 s and -0.03 s give 1. With 2, 3 and 1
// lines at 2.9 s the counts are 1, 2 and 0, one below the number of lines.
TEST_P(OverlayLines, AtMostThreeAndNeverMoreThanPrinted) {
    EXPECT_EQ(CConsoleLayout::OverlayLineCount(GetParam().timeout, GetParam().lines), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlayLines,
                         ::testing::Values(OverlayCase{2.9f, 10, 3}, OverlayCase{1.5f, 10, 2}, OverlayCase{0.2f, 10, 1},
                                           OverlayCase{-0.03f, 10, 1}, OverlayCase{2.9f, 2, 1},
                                           OverlayCase{2.9f, 3, 2}, OverlayCase{2.9f, 1, 0}),
                         [](const ::testing::TestParamInfo<OverlayCase>& info) {
                             // Each instance's name joins the timeout and the line count through
                             // NumberName, so every case can be told apart in the output.
                             return "Timeout" + testsupport::NumberName(info.param.timeout) + "Lines" +
                                    testsupport::NumberName(static_cast<double>(info.param.lines));
                         });

// A screen width and the overlay unit expected for it.
struct UnitCase {
    int width;
    int unit;
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << "width " << c.width; }

class OverlayUnit : public ::testing::TestWithParam<UnitCase> {};

// 512 pixels gives 2, widths of 640 up to 2560 give 1, and width 0 also gives 1, so the unit never
// drops below 1.
TEST_P(OverlayUnit, StaysPositiveOnWideScreens) {
    EXPECT_EQ(CConsoleLayout::OverlayUnit(GetParam().width), GetParam().unit);
}

INSTANTIATE_TEST_SUITE_P(Widths, OverlayUnit,
                         ::testing::Values(UnitCase{512, 2}, UnitCase{640, 1}, UnitCase{1024, 1}, UnitCase{1280, 1},
                                           UnitCase{2560, 1}, UnitCase{0, 1}),
                         [](const ::testing::TestParamInfo<UnitCase>& info) {
                             return "Width" + testsupport::NumberName(info.param.width);
                         });

// 'A' is 65: row 65 / 16 = 4, column 65 % 16 = 1. In a 512-pixel texture a cell is 32 pixels, so x
// runs 32 to 63 and y 128 to 159.
TEST(ConsoleLayout, GlyphCellsAreSixtyFourOfAThousandTwentyFourWithAGap) {
    // 'A' = 65: row 4, column 1.
    const CConsoleLayout::SCell cell = CConsoleLayout::GlyphCell('A', 512, 512);
    EXPECT_EQ(cell.left, 32);
    EXPECT_EQ(cell.right, 63);
    EXPECT_EQ(cell.top, 128);
    EXPECT_EQ(cell.bottom, 159);
    SGlyphRect table[256];
    // With a 512 x 256 texture the vertical edges scale by 256 / 1024: row 4 starts at 256 * 256 /
    // 1024 = 64, and the cell's last texel 319 maps to floor(79.75) = 79. Column 15 of character
    // 255 ends at 511 / 512.
    CConsoleLayout::FillGlyphTable(table, 512, 256);
    EXPECT_FLOAT_EQ(table['A'].left, 32.0f / 512);
    EXPECT_FLOAT_EQ(table['A'].right, 63.0f / 512);
    EXPECT_FLOAT_EQ(table['A'].top, 64.0f / 256);
    EXPECT_FLOAT_EQ(table['A'].bottom, 79.0f / 256);   // floor(256 * 319 / 1024)
    EXPECT_FLOAT_EQ(table[255].right, 511.0f / 512);
}

}  // namespace
