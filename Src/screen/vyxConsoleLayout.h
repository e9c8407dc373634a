// Where the console's panel, rows and characters go: plain arithmetic kept apart from the drawing
// so that it can be checked without a device.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "screen/vyxGlyphRect.h"

class CConsoleLayout {
public:
    static constexpr float kSlideStep = 0.05f;
    static constexpr int kBlinkFrames = 21;   // the cursor changes after this many frames more
    static constexpr int kGlyphColumns = 16;

    // One step of the panel toward open (1) or closed (0).
    static float StepSlide(float slide, bool open);
    // Advances the blink counter; flips the blink flag when it passes kBlinkFrames.
    static void StepBlink(int& counter, bool& blink);
    // Panel height in clip-space units (the screen is 2 high).
    static float PanelHeight(int consoleHeight, int textHeight, float slide);
    static int VisibleRows(int consoleHeight, float slide);
    // The rows on screen from the bottom up: the input line ('>') lowest, printed lines ('#') above,
    // lines too wide cut into pieces continued with ']'. At most `maxRows`.
    static std::vector<std::string> BuildRows(const std::deque<std::string>& lines, int editCursor, bool blink,
                                              int textWidth, int maxRows);
    // Row `row` (0 at the bottom) spans [bottom, bottom + RowHeight]; column `column` spans
    // [left, left + CellWidth]; clip-space units.
    static float RowBottom(int row, float panelHeight, int textHeight);
    static float RowHeight(int textHeight);
    static float ColumnLeft(int column, int textWidth);
    static float CellWidth(int textWidth);

    // The closed console's overlay of the newest lines: how many show.
    static int OverlayLineCount(float timeout, std::size_t lineCount);
    // Its unit in pixels: rows are 30 units apart, characters 20 units wide; never 0.
    static int OverlayUnit(int viewportWidth);

    // Glyph cells of a 16 x 16 glyph texture of w x h pixels, in pixels and as texture coordinates.
    struct SCell {
        int left, top, right, bottom;
    };
    static SCell GlyphCell(int character, unsigned width, unsigned height);
    static void FillGlyphTable(SGlyphRect table[256], unsigned width, unsigned height);
};
