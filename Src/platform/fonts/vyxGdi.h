// The text layer: the handful of GDI calls the engine renders glyphs with (fonts, memory device
// contexts, 32-bit DIB sections, text extents, TextOut), shaped like the Windows calls and
// implemented over FreeType, with faces found through fontconfig (vyxFontLocator). Antialiased
// glyphs are blended from the background colour to the text colour, as GDI's antialiased
// quality does on a DIB.
#pragma once

#include <cstdint>

#include "platform/window/vyxWindows.h"

struct PlGdiObject;               // a font or a bitmap
using HGDIOBJ = PlGdiObject*;
using HFONT = PlGdiObject*;
using HBITMAP = PlGdiObject*;
struct PlGdiDC;
using HDC = PlGdiDC*;
using COLORREF = DWORD;          // 0x00BBGGRR

constexpr COLORREF RGB(DWORD r, DWORD g, DWORD b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

struct SIZE {
    LONG cx = 0, cy = 0;
};

constexpr int FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
              FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900;
constexpr DWORD ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255;
constexpr DWORD OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0;
constexpr DWORD DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3,
                ANTIALIASED_QUALITY = 4;
constexpr DWORD DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr DWORD FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40,
                FF_DECORATIVE = 0x50;
constexpr UINT TA_TOP = 0, TA_LEFT = 0, TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8,
               TA_BASELINE = 24;
constexpr int MM_TEXT = 1;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD BI_RGB = 0;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

struct BITMAPINFOHEADER {
    DWORD biSize = sizeof(BITMAPINFOHEADER);
    LONG biWidth = 0;
    LONG biHeight = 0;  // negative: rows top-down
    WORD biPlanes = 1;
    WORD biBitCount = 32;
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};

struct TEXTMETRICA {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};

// `height` < 0: character (em) height in pixels; > 0: cell height; 0: a default 16-pixel cell.
// `width` 0 keeps the face's proportions; otherwise the average character width in pixels.
// Null when no face can be found at all (not even the bundled fallback).
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const char* faceName);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Only 32-bit BI_RGB sections; *bits points at the pixels (B, G, R, x), zeroed.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
UINT SetTextAlign(HDC dc, UINT align);
int SetMapMode(HDC dc, int mode);
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int count, SIZE* size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// Draws into the selected DIB section, clipped to it; characters are Windows-1252 codes.
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
