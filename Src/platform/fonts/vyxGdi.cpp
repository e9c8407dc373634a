/*
 * Implements the GDI-shaped calls over heap objects. A handle is a pointer to a PlGdiObject (a
 * font or a bitmap) or to a PlGdiDC, and each call checks it against a set of live handles before
 * using it. A DC keeps the selected font and bitmap, the text and background colours, the
 * background mode and the alignment. TextOutA measures the text with the font's advances, shifts
 * the start for alignment, fills the background when opaque, and draws each glyph into the
 * selected bitmap. Objects and DCs are freed only by DeleteObject and DeleteDC.
 */
#include "platform/fonts/vyxGdi.h"

#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/fonts/vyxGdiBitmap.h"
#include "platform/fonts/vyxGdiFont.h"

using vyxPlatform::fonts::CGdiBitmap;
using vyxPlatform::fonts::CGdiFont;
using vyxPlatform::fonts::CGdiFontRequest;

// The creating call sets exactly one member. SelectObject tells fonts from bitmaps by whether
// `font` is set.
struct PlGdiObject {
    std::unique_ptr<CGdiFont> font;
    std::unique_ptr<CGdiBitmap> bitmap;
};

// A new DC has black text on an opaque white background, aligned top-left, with nothing selected.
struct PlGdiDC {
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backColor = RGB(255, 255, 255);
    int backMode = OPAQUE;
    UINT align = TA_TOP | TA_LEFT;
};

namespace {

// Live handles: a stale or foreign handle is refused instead of followed.
std::unordered_set<const void*>& Live() {
    static std::unordered_set<const void*> live;
    return live;
}

template <typename T>
T* Checked(T* handle) {
    // Null, and any handle not in the set (including deleted ones), comes back as null.
    return handle && Live().count(handle) ? handle : nullptr;
}

template <typename T>
T* Track(T* handle) {
    Live().insert(handle);
    return handle;
}

CGdiFont* FontOf(HDC dc) {
    PlGdiDC* d = Checked(dc);
    // The font slot is checked again because the font may have been deleted while still selected.
    PlGdiObject* font = d ? Checked(d->font) : nullptr;
    return font ? font->font.get() : nullptr;
}

int TextWidth(const CGdiFont& font, const char* text, int count) {
    int width = 0;
    // The width is the sum of the rounded per-character advances, with no kerning.
    for (int i = 0; i < count; ++i) width += font.Advance(static_cast<unsigned char>(text[i]));
    return width;
}

int Length(const char* text, int count) {
    // A negative count means the text runs up to its terminating null.
    return count < 0 ? static_cast<int>(std::strlen(text)) : count;
}

}  // namespace

HFONT CreateFontA(int height, int width, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName) {
    CGdiFontRequest request;
    request.height = height;
    // The sign of the width is dropped, and FW_DONTCARE means FW_NORMAL. Every quality except
    // NONANTIALIASED_QUALITY is antialiased.
    request.width = width < 0 ? -width : width;
    request.weight = weight == FW_DONTCARE ? FW_NORMAL : weight;
    request.italic = italic != 0;
    request.antialiased = quality != NONANTIALIASED_QUALITY;
    // Fixed pitch comes from the low two bits or from the FF_MODERN family. For example, 0x31
    // matches both tests and 0x22 matches neither.
    request.fixedPitch = (pitchAndFamily & 0x3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN;
    // Face names are at most 31 characters, as in a LOGFONT.
    if (faceName) request.face.assign(faceName, strnlen(faceName, 31));
    // With no face name, the request's face stays empty and the locator goes straight to its
    // fallback.
    auto font = CGdiFont::Create(request);
    if (!font) return nullptr;
    auto* object = new PlGdiObject;
    object->font = std::move(font);
    return Track(object);
}

HDC CreateCompatibleDC(HDC) {
    return Track(new PlGdiDC);
}

BOOL DeleteDC(HDC dc) {
    if (!Checked(dc)) return FALSE;
    // The DC's selected font and bitmap are not freed here; they stay live until DeleteObject.
    Live().erase(dc);
    delete dc;
    return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void*, DWORD) {
    // *bits is cleared first, so every refusal leaves it null.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // A negative height asks for top-down rows, and its magnitude is the row count.
    const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    if (header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth <= 0 || height <= 0 ||
        header.biWidth > 16384 || height > 16384)
        return nullptr;
    auto* object = new PlGdiObject;
    object->bitmap = std::make_unique<CGdiBitmap>(header.biWidth, height, header.biHeight < 0);
    // *bits points into the bitmap's own pixel vector, so it stays valid until DeleteObject frees
    // the object.
    if (bits) *bits = object->bitmap->Bits();
    return Track(object);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    PlGdiDC* d = Checked(dc);
    PlGdiObject* o = Checked(object);
    if (!d || !o) return nullptr;
    // A font replaces the DC's font and a bitmap replaces its bitmap. The previous object of that
    // kind is returned (null the first time), and nothing is freed.
    HGDIOBJ& slot = o->font ? d->font : d->bitmap;
    HGDIOBJ previous = slot;
    slot = o;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!Checked(object)) return FALSE;
    Live().erase(object);
    delete object;
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    PlGdiDC* d = Checked(dc);
    if (!d) return CLR_INVALID;
    const COLORREF previous = d->textColor;
    d->textColor = color;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    PlGdiDC* d = Checked(dc);
    if (!d) return CLR_INVALID;
    const COLORREF previous = d->backColor;
    d->backColor = color;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    PlGdiDC* d = Checked(dc);
    // Modes other than OPAQUE and TRANSPARENT are refused with 0 and leave the DC unchanged.
    if (!d || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    const int previous = d->backMode;
    d->backMode = mode;
    return previous;
}

UINT SetTextAlign(HDC dc, UINT align) {
    PlGdiDC* d = Checked(dc);
    if (!d) return 0xFFFFFFFFu;
    const UINT previous = d->align;
    d->align = align;
    return previous;
}

int SetMapMode(HDC dc, int mode) {
    // Text mapping (one logical unit a pixel) is the only mode.
    return Checked(dc) && mode == MM_TEXT ? MM_TEXT : 0;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size) {
    const CGdiFont* font = FontOf(dc);
    if (!font || !text || !size) return FALSE;
    size->cx = TextWidth(*font, text, Length(text, count));
    // The height is the font's cell height, whatever the text.
    size->cy = font->CellHeight();
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    const CGdiFont* font = FontOf(dc);
    if (!font || !metrics) return FALSE;
    metrics->tmHeight = font->CellHeight();
    metrics->tmAscent = font->Ascent();
    metrics->tmDescent = font->Descent();
    metrics->tmInternalLeading = font->InternalLeading();
    metrics->tmAveCharWidth = font->AverageWidth();
    metrics->tmMaxCharWidth = font->MaxWidth();
    // Weight and italic report the request, not the file that was found. Fields not set here keep
    // the caller's values.
    metrics->tmWeight = font->Request().weight;
    metrics->tmItalic = font->Request().italic ? 1 : 0;
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
    PlGdiDC* d = Checked(dc);
    const CGdiFont* font = FontOf(dc);
    PlGdiObject* target = d ? Checked(d->bitmap) : nullptr;
    if (!font || !target || !target->bitmap || !text) return FALSE;
    CGdiBitmap& bitmap = *target->bitmap;
    const int length = Length(text, count);
    const int width = TextWidth(*font, text, length);
    // TA_CENTER (6) contains TA_RIGHT's bit, so the wider value is tested first. Example: a width
    // of 50 centred at x 100 starts at 75.
    if ((d->align & TA_CENTER) == TA_CENTER)
        x -= width / 2;
    else if (d->align & TA_RIGHT)
        x -= width;
    // TA_BASELINE (24) contains TA_BOTTOM's bit, so it is tested first. Baseline alignment lifts
    // the cell top by the ascent, so the glyph baselines fall on y.
    if ((d->align & TA_BASELINE) == TA_BASELINE)
        y -= font->Ascent();
    else if (d->align & TA_BOTTOM)
        y -= font->CellHeight();
    if (d->backMode == OPAQUE) {
        // COLORREF keeps red in its low byte, and the array is in the pixel's B, G, R order.
        const std::uint8_t back[3] = {static_cast<std::uint8_t>(d->backColor >> 16),
                                      static_cast<std::uint8_t>(d->backColor >> 8),
                                      static_cast<std::uint8_t>(d->backColor)};
        // The background covers the text's width and one cell height, and At clips it to the
        // bitmap.
        for (int row = y; row < y + font->CellHeight(); ++row)
            for (int column = x; column < x + width; ++column)
                if (std::uint8_t* pixel = bitmap.At(column, row)) std::memcpy(pixel, back, 3);
    }
    // x moves on by each character's advance after its glyph is drawn. Nothing is written back to
    // the DC.
    for (int i = 0; i < length; ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        font->Draw(code, bitmap, x, y, d->textColor);
        x += font->Advance(code);
    }
    // The result is TRUE even when the text falls wholly outside the bitmap.
    return TRUE;
}
