/*
 * Console layout as plain arithmetic with no state: the slide gives a panel height and a row
 * budget, BuildRows fills that budget with wrapped lines, RowBottom and ColumnLeft place each
 * character, and the glyph functions pick its cell of the 16 x 16 glyph texture.
 */
#include "screen/vyxConsoleLayout.h"

#include <algorithm>

// Clamped to [0, 1]; at 0.05 a step, 20 frames take the panel from closed to fully open.
float CConsoleLayout::StepSlide(float slide, bool open) {
    return open ? std::min(slide + kSlideStep, 1.0f) : std::max(slide - kSlideStep, 0.0f);
}

// The counter reaches 22 before it resets, so the blink flips once every 22 calls.
void CConsoleLayout::StepBlink(int& counter, bool& blink) {
    if (++counter > kBlinkFrames) {
        counter = 0;
        blink = !blink;
    }
}

// For example, consoleHeight 20, textHeight 30 and slide 1 give 1.333, two thirds of the screen; a
// textHeight of 0 gives 0 rather than dividing by zero.
float CConsoleLayout::PanelHeight(int consoleHeight, int textHeight, float slide) {
    return textHeight > 0 ? 2.0f * static_cast<float>(consoleHeight) / static_cast<float>(textHeight) * slide : 0.0f;
}

// Truncated: 20 rows at slide 0.07 give 1 row.
int CConsoleLayout::VisibleRows(int consoleHeight, float slide) {
    return static_cast<int>(static_cast<float>(consoleHeight) * slide);
}

std::vector<std::string> CConsoleLayout::BuildRows(const std::deque<std::string>& lines, int editCursor, bool blink,
                                                   int textWidth, int maxRows) {
    std::vector<std::string> rows;
    // Room for one marker character per row; width 58 gives 56-character pieces. Kept at least 1
    // so the cutting loop always advances.
    const size_t piece = static_cast<size_t>(std::max(textWidth - 2, 1));
    for (size_t i = 0; i < lines.size() && static_cast<int>(rows.size()) < maxRows; ++i) {
        const bool input = i == 0;
        std::string text = lines[i];
        if (input && blink && editCursor >= 0 && static_cast<size_t>(editCursor) < text.size())
            text[static_cast<size_t>(editCursor)] = '_';
        // Every line gets one more character: '_' as the blinking end-of-line cursor of the input
        // line, otherwise a space.
        text += input && editCursor == -1 && blink ? '_' : ' ';
        const char first = input ? '>' : '#';
        std::vector<std::string> pieces;
        // Width 58: text of up to 56 characters, the added one included, takes one row; 57
        // characters become a 56-character piece and a 1-character piece.
        if (static_cast<int>(text.size()) < textWidth - 1) {
            pieces.push_back(first + text);
        } else {
            for (size_t at = 0; at < text.size(); at += piece)
                pieces.push_back((at == 0 ? first : ']') + text.substr(at, piece));
        }
        // The line's last piece is its lowest row.
        for (auto it = pieces.rbegin(); it != pieces.rend() && static_cast<int>(rows.size()) < maxRows; ++it)
            rows.push_back(*it);
    }
    // Rows run bottom up; when maxRows is reached inside a long line, its first pieces are the
    // ones dropped.
    return rows;
}

float CConsoleLayout::RowBottom(int row, float panelHeight, int textHeight) {
    return 1.02f - panelHeight + static_cast<float>(row) * RowHeight(textHeight);
}

// textHeight rows fill 1.96 of the 2 units; 30 rows are 0.0653 high each.
float CConsoleLayout::RowHeight(int textHeight) { return 1.96f / static_cast<float>(textHeight); }

// Starts at -0.98, leaving 0.02 at each side; width 58 makes a cell 0.0338 wide.
float CConsoleLayout::ColumnLeft(int column, int textWidth) {
    return -0.98f + static_cast<float>(column) * CellWidth(textWidth);
}

float CConsoleLayout::CellWidth(int textWidth) { return 1.96f / static_cast<float>(textWidth); }

// lineCount includes the input line, so at most 3 printed lines show. The truncated timeout plus
// one picks how many: timeout 1.5 shows 2, and timeout -1.5 truncates to -1 and shows none.
int CConsoleLayout::OverlayLineCount(float timeout, std::size_t lineCount) {
    if (lineCount < 2) return 0;
    const int printed = static_cast<int>(std::min<std::size_t>(lineCount - 1, 3));
    return std::clamp(static_cast<int>(timeout) + 1, 0, printed);
}

int CConsoleLayout::OverlayUnit(int viewportWidth) {
    // Screens wider than 1024 pixels would give 0 and draw the lines with no size.
    return viewportWidth > 0 ? std::max(1024 / viewportWidth, 1) : 1;
}

// Each cell is 64/1024 of the texture with its far edge at 63/1024. For a 256-pixel texture,
// character 65 is column 1, row 4: left 16, top 64, right 31, bottom 79.
CConsoleLayout::SCell CConsoleLayout::GlyphCell(int character, unsigned width, unsigned height) {
    const unsigned c = static_cast<unsigned>(character) % kGlyphColumns;
    const unsigned r = static_cast<unsigned>(character) / kGlyphColumns % kGlyphColumns;
    return {static_cast<int>(c * 64 * width / 1024), static_cast<int>(r * 64 * height / 1024),
            static_cast<int>(width * (c * 64 + 63) / 1024), static_cast<int>(height * (r * 64 + 63) / 1024)};
}

void CConsoleLayout::FillGlyphTable(SGlyphRect table[256], unsigned width, unsigned height) {
    // A zero size leaves the table as it was rather than dividing by zero.
    if (width == 0 || height == 0) return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (int i = 0; i < 256; ++i) {
        const SCell cell = GlyphCell(i, width, height);
        table[i] = {static_cast<float>(cell.left) / w, static_cast<float>(cell.top) / h,
                    static_cast<float>(cell.right) / w, static_cast<float>(cell.bottom) / h};
    }
}
