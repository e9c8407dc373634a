// Text for the 2D screen layer: a face rendered once into a texture atlas (one cell a character,
// codes 32 to 255) and drawn as pre-transformed quads from a dynamic vertex buffer. A second,
// bold atlas lets the "\B" and "\b" escapes switch weight inside one text.
#pragma once

#include "platform/gfx/vyxD3D8.h"

class CBitmapFont {
public:
    enum EFlags { FONT_BOLD = 1, FONT_ITALIC = 2, FONT_ZTEST = 4, FONT_ANSI = 8, FONT_DOLLAR = 16 };
    // Draw flag of DrawString: linear filtering of the glyphs.
    static constexpr DWORD DRAW_FILTERED = 4;

    CBitmapFont(const char* face, int height, int flags);
    ~CBitmapFont();
    CBitmapFont(const CBitmapFont&) = delete;
    CBitmapFont& operator=(const CBitmapFont&) = delete;

    // Users make the device objects lazily: when not ready, CreateTextures then OnReset.
    HRESULT CreateTextures(IDirect3DDevice8* device);
    HRESULT OnReset();
    void OnEvict();
    void ReleaseTextures();
    void Release();
    bool IsReady() const;

    HRESULT MeasureText(const char* text, SIZE* size) const;
    HRESULT DrawString(float x, float y, DWORD colour, const char* text, DWORD drawFlags);

    int GetHeight() const;
};
