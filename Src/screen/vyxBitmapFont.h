// Text for the 2D screen layer: a face rendered once into a texture atlas (one cell a character,
// codes 32 to 255) and drawn as pre-transformed quads from a dynamic vertex buffer. A second,
// bold atlas lets the "\B" and "\b" escapes switch weight inside one text.
#pragma once

#include <array>
#include <cstddef>

#include "platform/fonts/vyxGdi.h"
#include "platform/gfx/vyxD3D8.h"

class CBitmapFont {
public:
    enum EFlags { FONT_BOLD = 1, FONT_ITALIC = 2, FONT_ZTEST = 4, FONT_ANSI = 8, FONT_DOLLAR = 16 };
    // Draw flag of DrawString: linear filtering of the glyphs.
    static constexpr DWORD DRAW_FILTERED = 4;

    static constexpr int kFirstCode = 32;
    static constexpr int kGlyphCount = 224;  // codes 32 to 255
    static constexpr int kFaceChars = 79;
    static constexpr UINT kBufferVertices = 300;

    // A glyph's cell in texture coordinates.
    struct SGlyphRect {
        float left = 0, top = 0, right = 0, bottom = 0;
    };
    using GlyphTable = std::array<SGlyphRect, kGlyphCount>;
    // Where each glyph is drawn in the atlas, in pixels.
    using GlyphOrigins = std::array<POINT, kGlyphCount>;

    CBitmapFont(const char* face, int height, int flags);
    ~CBitmapFont();
    CBitmapFont(const CBitmapFont&) = delete;
    CBitmapFont& operator=(const CBitmapFont&) = delete;

    // Users make the device objects lazily: when not ready, CreateTextures then OnReset. A font
    // whose atlas cannot be built says so once and stays not ready; later calls fail quietly until
    // its textures are released.
    HRESULT CreateTextures(IDirect3DDevice8* device);
    HRESULT OnReset();
    void OnEvict();
    void ReleaseTextures();
    void Release();
    bool IsReady() const;

    HRESULT MeasureText(const char* text, SIZE* size) const;
    // How many leading bytes of the text MeasureText finds at most maxWidth wide, in one pass: a
    // text measures no narrower than any beginning of it, so this is the longest beginning it can
    // be cut back to. Without an atlas every width is 0.
    size_t FittingLength(const char* text, LONG maxWidth) const;
    HRESULT DrawString(float x, float y, DWORD colour, const char* text, DWORD drawFlags);

    int GetHeight() const;
    const char* GetFace() const { return m_face; }
    float GetScale() const { return m_scale; }

    // The atlas logic, apart from the device and GDI.
    // Edge of the square atlas for a character height, limited by the device's widest texture;
    // `scale` is how much smaller the limited atlas is (1 when not limited).
    static UINT AtlasSize(int height, UINT maxTextureWidth, float* scale);
    // Codes that get no cell (an all-zero entry) and are not drawn.
    static bool IsSkippedCode(int code);
    // The character rendered for `code`: '$' can take the face's glyph of code 128.
    static unsigned char RenderedCode(int code, bool dollarFrom128);
    // Lays the cells out in rows, one pixel apart, from the extents of codes 32 to 255 (skipped
    // codes' extents are ignored). False when they do not all fit in an atlas of `size`.
    static bool LayoutGlyphCells(const std::array<SIZE, kGlyphCount>& extents, UINT size, GlyphTable* table,
                                 GlyphOrigins* origins);
    // The A4R4G4B4 texel of a rendered pixel: white with the coverage's top four bits as alpha.
    static WORD CoverageTexel(BYTE coverage);

private:
    struct SVertex {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };

    HRESULT RasterizeGlyphs(bool bold, IDirect3DTexture8** texture, GlyphTable* table, UINT* width, UINT* height,
                            bool ansi, bool dollar);
    // Renders the glyphs at the current height into the atlas texture; `fits` false when they do
    // not all fit (the texture is then left as it is).
    HRESULT RenderAtlas(bool bold, bool ansi, bool dollar, UINT size, IDirect3DTexture8* texture, GlyphTable* table,
                        bool* fits);
    HRESULT RecordDrawStates(DWORD* block);
    // Pixels a glyph or a line covers on screen, with the atlas's shrink undone.
    float ScreenWidth(const SGlyphRect& glyph, UINT textureWidth) const;
    // A text measured so far: its widest line, the line being measured and the number of lines.
    struct SMeasure {
        float widest = 0.0f, line = 0.0f;
        int lines = 1;
    };
    void MeasureCharacter(unsigned char c, SMeasure& m) const;
    float LineHeight() const;
    // Draws the collected vertices and locks the buffer afresh.
    HRESULT Flush(UINT* count, SVertex** vertices);
    void DrawCollected(UINT count);

    char m_face[kFaceChars + 1] = {};
    int m_height;
    int m_flags;
    IDirect3DDevice8* m_device = nullptr;
    IDirect3DTexture8* m_regular = nullptr;
    IDirect3DTexture8* m_bold = nullptr;
    IDirect3DVertexBuffer8* m_vertexBuffer = nullptr;
    UINT m_regularWidth = 0, m_regularHeight = 0;
    UINT m_boldWidth = 0, m_boldHeight = 0;
    UINT m_atlasSize = 0;
    float m_scale = 1.0f;
    BYTE m_drawBold = 0;
    GlyphTable m_regularGlyphs{};
    GlyphTable m_boldGlyphs{};
    DWORD m_savingBlock = 0;
    DWORD m_drawingBlock = 0;
    // The atlas could not be built: reported once, not retried until the textures are released.
    bool m_buildFailed = false;
};
