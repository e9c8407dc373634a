/*
 * Loads one FreeType face per CGdiFont and sizes it so that its metrics follow GDI's. The
 * requested height picks the em size against the face's Windows ascent and descent, and an
 * optional width stretches the face horizontally. Bold or italic that the file lacks is
 * synthesised. Advance and Draw each reload the glyph into the face's single slot through
 * LoadGlyph, so the slot's contents hold only until the next call. Draw blends the glyph's
 * coverage into a CGdiBitmap.
 */
#include "platform/fonts/vyxGdiFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "platform/fonts/vyxFontLocator.h"

namespace vyxPlatform::fonts {
namespace {

FT_Library Library() {
    // There is one library per process, made on first use. It is null when FreeType fails to
    // start, and Load then refuses every font.
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
        return lib;
    }();
    return library;
}

// Windows-1252's codes 0x80..0x9F; the rest of the page is Latin-1.
constexpr unsigned kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Converts 26.6 fixed point to whole pixels, rounding halves up: 640 gives 10, and 672 (10.5)
// gives 11.
int RoundPixels(FT_Pos value26_6) { return static_cast<int>((value26_6 + 32) >> 6); }

}  // namespace

// Owns the FT_Face and closes it when the font is destroyed, so a failed Load releases the face
// too.
struct CGdiFont::FaceHandle {
    FT_Face face = nullptr;
    ~FaceHandle() {
        if (face) FT_Done_Face(face);
    }
};

unsigned CGdiFont::ToUnicode(unsigned char code) {
    // Codes below 0x80 and from 0xA0 up are their own Unicode values; only the 32 codes in between
    // go through the table.
    return code >= 0x80 && code < 0xA0 ? kCp1252High[code - 0x80] : code;
}

std::unique_ptr<CGdiFont> CGdiFont::Create(const CGdiFontRequest& request) {
    std::unique_ptr<CGdiFont> font(new CGdiFont());
    // A font whose Load fails is destroyed here and never handed out.
    if (!font->Load(request)) return nullptr;
    return font;
}

CGdiFont::~CGdiFont() = default;

bool CGdiFont::Load(const CGdiFontRequest& request) {
    // The request is kept as it was asked, so GetTextMetricsA reports the requested weight and
    // slant.
    m_request = request;
    const bool bold = request.weight >= 600;
    CFontFile file;
    if (!Library() || !CFontLocator::Find(request.face, request.weight, request.italic, request.fixedPitch, &file))
        return false;
    m_face = std::make_unique<FaceHandle>();
    if (FT_New_Face(Library(), file.path.c_str(), file.index, &m_face->face) != 0) return false;
    FT_Face face = m_face->face;
    // Emboldening and slanting are added only when the file itself lacks them, for example weight
    // 700 on a regular file.
    m_embolden = bold && !file.bold;
    m_oblique = request.italic && !file.italic;

    // GDI's cell is the Windows ascent and descent; a negative height is the em size.
    const double unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048.0;
    double ascentUnits = face->ascender, descentUnits = -face->descender;
    double averageUnits = 0.0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        // The Windows ascent and descent are used when their sum is above zero; otherwise the
        // face's ascender and descender are used.
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
        averageUnits = os2->xAvgCharWidth;
    }
    const double cellUnits = std::max(1.0, ascentUnits + descentUnits);
    const int height = request.height == 0 ? 16 : request.height;
    // Example: 2048 units per em with a Windows ascent of 1901 and descent of 483 give a 2384-unit
    // cell. Height 16 then gives an em of 16 × 2048 / 2384 ≈ 13.74 pixels, while height -16 gives
    // an em of 16.
    const double em = height < 0 ? -height : height * unitsPerEm / cellUnits;
    double xScale = 1.0;
    if (request.width > 0) {
        // Example: an em of 16 and an average width of 1024 units give 8 pixels, so width 6 makes
        // xScale 0.75. Without an average, half the em is assumed.
        const double average = averageUnits > 0 ? averageUnits * em / unitsPerEm : em / 2.0;
        if (average > 0) xScale = request.width / average;
    }
    const FT_F26Dot6 emHeight = static_cast<FT_F26Dot6>(std::lround(em * 64.0));
    const FT_F26Dot6 emWidth = static_cast<FT_F26Dot6>(std::lround(em * xScale * 64.0));
    // At 72 dpi one point is one pixel. The sizes go in as 26.6 fixed point, and the width is held
    // at one unit or more.
    if (emHeight <= 0 || FT_Set_Char_Size(face, std::max<FT_F26Dot6>(emWidth, 1), emHeight, 72, 72) != 0) return false;

    m_ascent = static_cast<int>(std::lround(ascentUnits * em / unitsPerEm));
    m_descent = static_cast<int>(std::lround(descentUnits * em / unitsPerEm));
    // Continuing the example, the ascent of 12.76 rounds to 13 and the descent of 3.24 rounds to
    // 3. The cell of 16 less the em of 14 leaves an internal leading of 2.
    m_internalLeading = std::max(0, m_ascent + m_descent - static_cast<int>(std::lround(em)));
    m_averageWidth = request.width > 0 ? request.width
                                       : static_cast<int>(std::lround((averageUnits > 0 ? averageUnits : unitsPerEm / 2) *
                                                                      em / unitsPerEm));
    m_maxWidth = 0;
    // Loads every code from 32 to 255 once to find the widest advance.
    for (int code = 32; code < 256; ++code) m_maxWidth = std::max(m_maxWidth, Advance(static_cast<unsigned char>(code)));
    return true;
}

bool CGdiFont::LoadGlyph(unsigned char code, bool render) const {
    FT_Face face = m_face->face;
    // With antialiasing off, the glyph is loaded with monochrome hinting, and the render mode
    // below matches it.
    const FT_Int32 target = m_request.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    if (FT_Load_Char(face, ToUnicode(code), FT_LOAD_DEFAULT | target) != 0) return false;
    // The synthesis is applied to the slot whether or not it renders, so Advance measures the same
    // glyph that Draw renders.
    if (m_embolden) FT_GlyphSlot_Embolden(face->glyph);
    if (m_oblique) FT_GlyphSlot_Oblique(face->glyph);
    if (render)
        return FT_Render_Glyph(face->glyph, m_request.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
    return true;
}

int CGdiFont::Advance(unsigned char code) const {
    if (!LoadGlyph(code, false)) return 0;
    // A glyph that fails to load advances 0.
    return RoundPixels(m_face->face->glyph->advance.x);
}

void CGdiFont::Draw(unsigned char code, CGdiBitmap& bitmap, int x, int y, unsigned textColor) const {
    if (!LoadGlyph(code, true)) return;
    const FT_GlyphSlot slot = m_face->face->glyph;
    const FT_Bitmap& glyph = slot->bitmap;
    const int left = x + slot->bitmap_left;
    // y is the cell top. The baseline sits ascent pixels below it, and bitmap_top rises from the
    // baseline.
    const int top = y + m_ascent - slot->bitmap_top;
    const std::uint8_t text[3] = {static_cast<std::uint8_t>(textColor >> 16), static_cast<std::uint8_t>(textColor >> 8),
                                  static_cast<std::uint8_t>(textColor)};  // B, G, R
    for (unsigned row = 0; row < glyph.rows; ++row) {
        const unsigned char* line = glyph.buffer + static_cast<std::ptrdiff_t>(row) * glyph.pitch;
        for (unsigned column = 0; column < glyph.width; ++column) {
            unsigned coverage;
            // One-bit rows pack eight pixels into each byte, with the leftmost pixel in the high
            // bit.
            if (glyph.pixel_mode == FT_PIXEL_MODE_MONO)
                coverage = (line[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
            else
                coverage = line[column];
            // Pixels with no coverage, and pixels outside the bitmap, are left untouched.
            if (coverage == 0) continue;
            std::uint8_t* pixel = bitmap.At(left + static_cast<int>(column), top + static_cast<int>(row));
            if (!pixel) continue;
            // Blends from the pixel's colour to the text colour with rounding; for example, white
            // under black text at coverage 128 becomes 127. The fourth byte is never written.
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>((pixel[c] * (255 - coverage) + text[c] * coverage + 127) / 255);
        }
    }
}

}  // namespace vyxPlatform::fonts
