// A font as GDI makes one: a FreeType face at a pixel size chosen from GDI's height rules, with
// bold and italic synthesised when the file has neither, integer advances, and glyphs addressed by
// Windows-1252 character codes.
#pragma once

#include <memory>
#include <string>

#include "platform/fonts/vyxGdiBitmap.h"

namespace vyxPlatform::fonts {

struct CGdiFontRequest {
    int height = 0;
    int width = 0;
    int weight = 400;
    bool italic = false;
    bool antialiased = true;
    bool fixedPitch = false;
    std::string face;
};

class CGdiFont {
public:
    // Null when no face loads.
    static std::unique_ptr<CGdiFont> Create(const CGdiFontRequest& request);
    ~CGdiFont();

    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int CellHeight() const { return m_ascent + m_descent; }
    int InternalLeading() const { return m_internalLeading; }
    int AverageWidth() const { return m_averageWidth; }
    int MaxWidth() const { return m_maxWidth; }
    const CGdiFontRequest& Request() const { return m_request; }
    // Advance of a Windows-1252 code in whole pixels.
    int Advance(unsigned char code) const;
    // Blends the glyph from the pixels below to `textColor` (0x00BBGGRR) by its coverage, with the
    // cell's top-left at (x, y).
    void Draw(unsigned char code, CGdiBitmap& bitmap, int x, int y, unsigned textColor) const;

    static unsigned ToUnicode(unsigned char code);

private:
    CGdiFont() = default;
    bool Load(const CGdiFontRequest& request);
    bool LoadGlyph(unsigned char code, bool render) const;

    CGdiFontRequest m_request;
    struct FaceHandle;
    std::unique_ptr<FaceHandle> m_face;
    bool m_embolden = false;
    bool m_oblique = false;
    int m_ascent = 0;
    int m_descent = 0;
    int m_internalLeading = 0;
    int m_averageWidth = 0;
    int m_maxWidth = 0;
};

}  // namespace vyxPlatform::fonts
