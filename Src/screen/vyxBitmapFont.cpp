/*
 * Builds a bitmap font and draws text with it: GDI renders each code from 32 to 255 of a face into
 * a memory bitmap, the coverage is copied into an A4R4G4B4 texture, and a table of
 * texture-coordinate cells per code drives measuring and drawing. CreateTextures sizes the atlas
 * from the height and the device's limit, then rasterises a regular atlas (drawn bold when
 * FONT_BOLD is set) and, without that flag, a bold one. OnReset must follow to create the dynamic
 * vertex buffer and two state blocks. DrawString saves the caller's states into one block, applies
 * the other, batches six vertices per glyph and flushes when the buffer fills or the atlas
 * changes.
 */
#include "screen/vyxBitmapFont.h"

#include <cstdint>
#include <cstring>

#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"

namespace {

// Pre-transformed position with rhw, one diffuse colour and one texture coordinate pair, in the
// field order of SVertex.
constexpr DWORD kVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The GDI objects of one rasterising pass, deleted on every path.
struct SGdiCanvas {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    // The DC goes first: GDI does not delete a bitmap or font that is still selected into a DC.
    ~SGdiCanvas() {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        if (font) DeleteObject(font);
    }
};

}  // namespace

CBitmapFont::CBitmapFont(const char* face, int height, int flags) : m_height(height), m_flags(flags) {
    // Face names come from scripts: keep what fits and always end it.
    if (face) std::strncpy(m_face, face, kFaceChars);
    // strncpy writes no terminator when the face has 79 or more characters, so the last slot is
    // set here; a null face leaves the zero-filled name empty.
    m_face[kFaceChars] = '\0';
}

CBitmapFont::~CBitmapFont() {
    Release();
}

int CBitmapFont::GetHeight() const {
    return m_height;
}

bool CBitmapFont::IsReady() const {
    return m_device != nullptr;
}

// --- The atlas ----------------------------------------------------------------------------------

UINT CBitmapFont::AtlasSize(int height, UINT maxTextureWidth, float* scale) {
    // Height 30 gives 512; with a widest texture of 256 the edge becomes 256 and the scale 0.5.
    UINT size = height < 21 ? 256 : height < 41 ? 512 : 1024;
    float shrink = 1.0f;
    if (maxTextureWidth < size) {
        shrink = static_cast<float>(maxTextureWidth) / static_cast<float>(size);
        size = maxTextureWidth;
    }
    // The scale output may be null.
    if (scale) *scale = shrink;
    return size;
}

bool CBitmapFont::IsSkippedCode(int code) {
    // Of codes 128 to 191, only the four listed keep a cell; every code outside that range keeps
    // one.
    return code >= 128 && code <= 191 && code != 133 && code != 146 && code != 151 && code != 156;
}

unsigned char CBitmapFont::RenderedCode(int code, bool dollarFrom128) {
    // Code 128 itself is skipped, so its glyph can fill the '$' cell without a clash.
    return static_cast<unsigned char>(dollarFrom128 && code == '$' ? 128 : code);
}

bool CBitmapFont::LayoutGlyphCells(const std::array<SIZE, kGlyphCount>& extents, UINT size, GlyphTable* table,
                                   GlyphOrigins* origins) {
    // Both outputs are zeroed first, so skipped codes and a failed layout leave all-zero cells.
    table->fill(SGlyphRect{});
    origins->fill(POINT{});
    if (size == 0) return false;
    // 64-bit sums, so large extents cannot overflow the comparisons with the edge.
    const long long s = size;
    const float edge = static_cast<float>(size);
    long long x = 0, y = 0;
    for (int i = 0; i < kGlyphCount; ++i) {
        if (IsSkippedCode(kFirstCode + i)) continue;
        const long long cx = extents[i].cx, cy = extents[i].cy;
        // Wrap when this cell and its one-pixel gap pass the right edge: with size 256, x 250 and
        // cx 10, 261 > 256 starts a new row this glyph's height plus 1 lower.
        if (x + cx + 1 > s) {
            x = 0;
            y += cy + 1;
        }
        // Also a cell wider or taller than the whole atlas: it would be cut off.
        if (x + cx + 1 > s || y + cy + 1 > s) return false;
        (*origins)[i] = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
        (*table)[i] = SGlyphRect{x / edge, y / edge, (x + cx) / edge, (y + cy) / edge};
        // A cell at x 128 and 10 wide in a 256 atlas spans u 0.5 to about 0.539.
        x += cx + 1;
    }
    return true;
}

WORD CBitmapFont::CoverageTexel(BYTE coverage) {
    // Coverage 0xFF gives 0xFFFF, 0x80 gives 0x8FFF, and anything below 0x10 gives a fully
    // transparent 0; the colour bits are white so the diffuse colour tints the glyph.
    const WORD alpha = coverage >> 4;
    return alpha == 0 ? 0 : static_cast<WORD>(alpha << 12 | 0x0FFF);
}

HRESULT CBitmapFont::RenderAtlas(bool bold, bool ansi, bool dollar, UINT size, IDirect3DTexture8* texture,
                                 GlyphTable* table, bool* fits) {
    *fits = false;
    SGdiCanvas canvas;
    // A negative height asks GDI for the character height rather than the cell height.
    canvas.font = CreateFontA(-m_height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, (m_flags & FONT_ITALIC) ? TRUE : FALSE,
                              FALSE, FALSE, ansi ? ANSI_CHARSET : DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, m_face);
    if (!canvas.font) {
        vyxLib::LogPrint("Err: Can't create the face [%s] of a bitmap font", m_face);
        return E_FAIL;
    }
    canvas.dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info;
    info.bmiHeader.biWidth = static_cast<LONG>(size);
    // A negative height makes the DIB top-down, so bitmap row y is texture row y.
    info.bmiHeader.biHeight = -static_cast<LONG>(size);
    // Four bytes a pixel keeps every row exactly size * 4 bytes, as the copy loop below assumes.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    canvas.bitmap = CreateDIBSection(canvas.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!canvas.dc || !canvas.bitmap || !bits) {
        vyxLib::LogPrint("Err: Can't make the %ux%u bitmap of bitmap font [%s]", size, size, m_face);
        return E_FAIL;
    }
    SelectObject(canvas.dc, canvas.bitmap);
    SelectObject(canvas.dc, canvas.font);
    // White on black leaves each colour channel equal to the glyph's coverage.
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    SetBkColor(canvas.dc, RGB(0, 0, 0));
    SetTextAlign(canvas.dc, TA_TOP | TA_LEFT);
    SetMapMode(canvas.dc, MM_TEXT);

    std::array<SIZE, kGlyphCount> extents{};
    for (int i = 0; i < kGlyphCount; ++i) {
        if (IsSkippedCode(kFirstCode + i)) continue;
        const char c = static_cast<char>(RenderedCode(kFirstCode + i, dollar));
        GetTextExtentPoint32A(canvas.dc, &c, 1, &extents[i]);
    }
    GlyphOrigins origins;
    // A failed layout is not an error: the caller lowers the height and tries again.
    if (!LayoutGlyphCells(extents, size, table, &origins)) return S_OK;
    for (int i = 0; i < kGlyphCount; ++i) {
        if (IsSkippedCode(kFirstCode + i)) continue;
        const char c = static_cast<char>(RenderedCode(kFirstCode + i, dollar));
        TextOutA(canvas.dc, origins[i].x, origins[i].y, &c, 1);
    }

    D3DLOCKED_RECT locked;
    const HRESULT hr = texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        vyxLib::LogPrint("Err: Can't lock the texture of bitmap font [%s]", m_face);
        return hr;
    }
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    // The texture's pitch may differ from size * 2, so each destination row is found through it.
    for (UINT y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<WORD*>(static_cast<std::uint8_t*>(locked.pBits) +
                                            static_cast<std::ptrdiff_t>(y) * locked.Pitch);
        const std::uint8_t* source = pixels + static_cast<std::size_t>(y) * size * 4;
        for (UINT x = 0; x < size; ++x) row[x] = CoverageTexel(source[4 * x]);  // blue carries the coverage
    }
    texture->UnlockRect(0);
    *fits = true;
    return S_OK;
}

// Each pass makes a managed texture of the fixed m_atlasSize and renders into it; when the glyphs
// do not fit, the texture is released, m_height drops by one and the pass repeats, so the lowered
// height stays for the bold pass and GetHeight.
HRESULT CBitmapFont::RasterizeGlyphs(bool bold, IDirect3DTexture8** texture, GlyphTable* table, UINT* width,
                                     UINT* height, bool ansi, bool dollar) {
    *texture = nullptr;
    *width = *height = 0;
    table->fill(SGlyphRect{});
    const UINT size = m_atlasSize;
    for (;;) {
        IDirect3DTexture8* atlas = nullptr;
        HRESULT hr = m_device->CreateTexture(size, size, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &atlas);
        if (FAILED(hr) || !atlas) {
            vyxLib::LogPrint("Err: Can't create the %ux%u texture of bitmap font [%s]", size, size, m_face);
            // A call that succeeds but returns no texture still fails, as E_FAIL.
            return FAILED(hr) ? hr : E_FAIL;
        }
        bool fits = false;
        hr = RenderAtlas(bold, ansi, dollar, size, atlas, table, &fits);
        if (SUCCEEDED(hr) && fits) {
            *texture = atlas;
            *width = *height = size;
            return S_OK;
        }
        atlas->Release();
        if (FAILED(hr)) {
            // A failed pass leaves no cells behind.
            table->fill(SGlyphRect{});
            return hr;
        }
        // Smaller glyphs until they fit; a height below 1 would never end.
        if (m_height <= 1) {
            table->fill(SGlyphRect{});
            vyxLib::LogPrint("Err: The glyphs of bitmap font [%s] don't fit in %ux%u", m_face, size, size);
            return E_FAIL;
        }
        --m_height;
    }
}

HRESULT CBitmapFont::CreateTextures(IDirect3DDevice8* device) {
    // m_buildFailed blocks further attempts until ReleaseTextures clears it.
    if (!device || m_buildFailed) return E_FAIL;
    // Also drops the vertex buffer and state blocks, so OnReset has to run again.
    Release();
    m_device = device;
    // Both atlases share one size and scale, taken from the height asked for: the regular pass may
    // lower the height before the bold one starts.
    D3DCAPS8 caps;
    // When the caps query fails, the size is not limited.
    const UINT maxWidth = SUCCEEDED(device->GetDeviceCaps(&caps)) ? caps.MaxTextureWidth : 0xFFFFFFFFu;
    m_atlasSize = AtlasSize(m_height, maxWidth, &m_scale);
    const bool boldOnly = (m_flags & FONT_BOLD) != 0;
    const bool ansi = (m_flags & FONT_ANSI) != 0;
    const bool dollar = (m_flags & FONT_DOLLAR) != 0;
    HRESULT hr = RasterizeGlyphs(boldOnly, &m_regular, &m_regularGlyphs, &m_regularWidth, &m_regularHeight, ansi,
                                 dollar);
    if (SUCCEEDED(hr) && !boldOnly)
        hr = RasterizeGlyphs(true, &m_bold, &m_boldGlyphs, &m_boldWidth, &m_boldHeight, ansi, dollar);
    if (FAILED(hr)) {
        // Not ready, and not tried again each frame: the reason is in the log already.
        ReleaseTextures();
        // Set after ReleaseTextures, which clears the flag.
        m_buildFailed = true;
        return hr;
    }
    return S_OK;
}

void CBitmapFont::ReleaseTextures() {
    if (m_device) {
        IDirect3DBaseTexture8* bound = nullptr;
        // GetTexture adds a reference, released here whether or not the texture is ours.
        if (SUCCEEDED(m_device->GetTexture(0, &bound)) && bound) {
            if (bound == m_regular || bound == m_bold) m_device->SetTexture(0, nullptr);
            bound->Release();
        }
    }
    vyxLib::ReleaseInterface(m_regular);
    vyxLib::ReleaseInterface(m_bold);
    m_regularWidth = m_regularHeight = m_boldWidth = m_boldHeight = 0;
    m_regularGlyphs.fill(SGlyphRect{});
    m_boldGlyphs.fill(SGlyphRect{});
    // A null device makes IsReady false and OnReset fail until CreateTextures runs again.
    m_device = nullptr;
    m_buildFailed = false;
}

// --- Device objects -----------------------------------------------------------------------------

HRESULT CBitmapFont::RecordDrawStates(DWORD* block) {
    IDirect3DDevice8* d = m_device;
    // Both blocks hold this same list; CaptureStateBlock later fills the saving block with the
    // caller's values of exactly these states, so anything changed while drawing must be on the
    // list to be restored.
    HRESULT hr = d->BeginStateBlock();
    if (FAILED(hr)) return hr;
    d->SetRenderState(D3DRS_ZENABLE, (m_flags & FONT_ZTEST) ? D3DZB_TRUE : D3DZB_FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // Fragments whose modulated alpha is below 8 of 255 are dropped.
    d->SetRenderState(D3DRS_ALPHAREF, 8);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_EDGEANTIALIAS, FALSE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Point filtering by default; DRAW_FILTERED switches to linear per call, and restoring the
    // saving block undoes it.
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    hr = d->EndStateBlock(block);
    // A zero block is skipped by OnEvict.
    if (FAILED(hr)) *block = 0;
    return hr;
}

HRESULT CBitmapFont::OnReset() {
    if (!m_device) return E_FAIL;
    // Clears earlier objects first, so a repeated reset does not leak them.
    OnEvict();
    HRESULT hr = m_device->CreateVertexBuffer(kBufferVertices * sizeof(SVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                              kVertexFormat, D3DPOOL_DEFAULT, &m_vertexBuffer);
    if (FAILED(hr)) {
        m_vertexBuffer = nullptr;
        vyxLib::LogPrint("Err: Can't create the vertex buffer of bitmap font [%s]", m_face);
        return hr;
    }
    hr = RecordDrawStates(&m_savingBlock);
    if (SUCCEEDED(hr)) hr = RecordDrawStates(&m_drawingBlock);
    return hr;
}

void CBitmapFont::OnEvict() {
    // The device's hold on a bound buffer would keep it alive past a reset.
    if (m_device && m_vertexBuffer) {
        IDirect3DVertexBuffer8* bound = nullptr;
        UINT stride = 0;
        if (SUCCEEDED(m_device->GetStreamSource(0, &bound, &stride)) && bound) {
            if (bound == m_vertexBuffer) m_device->SetStreamSource(0, nullptr, 0);
            bound->Release();
        }
    }
    vyxLib::ReleaseInterface(m_vertexBuffer);
    if (m_device) {
        if (m_savingBlock) m_device->DeleteStateBlock(m_savingBlock);
        if (m_drawingBlock) m_device->DeleteStateBlock(m_drawingBlock);
    }
    // Cleared even without a device, so no stale handle is deleted later.
    m_savingBlock = m_drawingBlock = 0;
}

void CBitmapFont::Release() {
    OnEvict();
    ReleaseTextures();
}

// --- Text ---------------------------------------------------------------------------------------

float CBitmapFont::ScreenWidth(const SGlyphRect& glyph, UINT textureWidth) const {
    // A cell 0.05 wide in a 256 atlas with scale 0.5 covers 12.8 / 0.5 = 25.6 screen pixels.
    return (glyph.right - glyph.left) * static_cast<float>(textureWidth) / m_scale;
}

float CBitmapFont::LineHeight() const {
    // The line height is the height of the regular atlas's space cell.
    const SGlyphRect& space = m_regularGlyphs[' ' - kFirstCode];
    return (space.bottom - space.top) * static_cast<float>(m_regularHeight) / m_scale;
}

// Control codes other than newline and skipped codes add no width; the widest line is updated
// after every byte.
void CBitmapFont::MeasureCharacter(unsigned char c, SMeasure& m) const {
    if (c == '\n') {
        ++m.lines;
        m.line = 0.0f;
    } else if (c >= kFirstCode) {
        m.line += ScreenWidth(m_regularGlyphs[c - kFirstCode], m_regularWidth);
    }
    if (m.line > m.widest) m.widest = m.line;
}

HRESULT CBitmapFont::MeasureText(const char* text, SIZE* size) const {
    if (!size) return E_FAIL;
    *size = SIZE{};
    // Without an atlas there is nothing to measure with.
    if (!text || !m_regular) return E_FAIL;
    SMeasure m;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) MeasureCharacter(*p, m);
    size->cx = static_cast<LONG>(m.widest);
    // "ab\nc" counts two lines, so cy is twice the line height, truncated.
    size->cy = static_cast<LONG>(LineHeight() * static_cast<float>(m.lines));
    return S_OK;
}

size_t CBitmapFont::FittingLength(const char* text, LONG maxWidth) const {
    if (!text) return 0;
    const size_t length = std::strlen(text);
    if (!m_regular) return maxWidth >= 0 ? length : 0;
    SMeasure m;
    for (size_t i = 0; i < length; ++i) {
        MeasureCharacter(static_cast<unsigned char>(text[i]), m);
        // The widest line never shrinks, so the first byte that passes maxWidth ends the search:
        // widths 10, 10, 10 and maxWidth 25 return 2.
        if (static_cast<LONG>(m.widest) > maxWidth) return i;
    }
    return length;
}

void CBitmapFont::DrawCollected(UINT count) {
    // Three vertices a triangle: 300 vertices draw 100 triangles.
    if (count >= 3) m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, count / 3);
}

HRESULT CBitmapFont::Flush(UINT* count, SVertex** vertices) {
    m_vertexBuffer->Unlock();
    DrawCollected(*count);
    *count = 0;
    BYTE* data = nullptr;
    // Discarding lets the device keep reading the old contents while new vertices are written.
    const HRESULT hr = m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
    *vertices = FAILED(hr) ? nullptr : reinterpret_cast<SVertex*>(data);
    // On failure the vertex pointer is null, which tells DrawString the buffer is no longer
    // locked.
    return *vertices ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

HRESULT CBitmapFont::DrawString(float x, float y, DWORD colour, const char* text, DWORD drawFlags) {
    if (!m_device || !m_vertexBuffer || !text) return E_FAIL;
    IDirect3DDevice8* d = m_device;
    // The caller's states are captured before the drawing block is applied; every exit below
    // applies the saving block again.
    d->CaptureStateBlock(m_savingBlock);
    d->ApplyStateBlock(m_drawingBlock);
    d->SetVertexShader(kVertexFormat);
    d->SetPixelShader(0);
    d->SetStreamSource(0, m_vertexBuffer, sizeof(SVertex));
    if (drawFlags & DRAW_FILTERED) {
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    // With one atlas (bold-rendered) the escapes change nothing that is drawn.
    bool batchBold = m_drawBold && m_bold;
    d->SetTexture(0, batchBold ? m_bold : m_regular);
    BYTE* data = nullptr;
    HRESULT hr = m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
    if (FAILED(hr) || !data) {
        d->ApplyStateBlock(m_savingBlock);
        return FAILED(hr) ? hr : E_FAIL;
    }
    auto* vertices = reinterpret_cast<SVertex*>(data);
    UINT count = 0;
    const float startX = x;
    const float lineHeight = LineHeight();
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if (c == '\n') {
            x = startX;
            y += lineHeight;
            continue;
        }
        if (c == '\\') {
            // At the end of the text this reads the terminator, which matches no escape; "\I" and
            // "\i" are skipped and change nothing.
            const unsigned char next = p[1];
            if (next == 'B' || next == 'b' || next == 'I' || next == 'i') {
                if (next == 'B') m_drawBold = 1;
                if (next == 'b') m_drawBold = 0;
                ++p;
                continue;
            }
        }
        if (c < kFirstCode) continue;
        // Without a bold atlas this is always false.
        const bool bold = m_drawBold && m_bold;
        // A change of atlas draws what was collected with the old texture before binding the new
        // one.
        if (bold != batchBold) {
            hr = Flush(&count, &vertices);
            if (FAILED(hr)) break;
            d->SetTexture(0, bold ? m_bold : m_regular);
            batchBold = bold;
        }
        const SGlyphRect& glyph = bold ? m_boldGlyphs[c - kFirstCode] : m_regularGlyphs[c - kFirstCode];
        const float gw = ScreenWidth(glyph, bold ? m_boldWidth : m_regularWidth);
        const float gh = (glyph.bottom - glyph.top) * static_cast<float>(bold ? m_boldHeight : m_regularHeight) / m_scale;
        // A space advances the pen but emits no quad.
        if (c != ' ') {
            // The half-pixel shift lines texel centres up with pixel centres for pre-transformed
            // vertices.
            const float left = x - 0.5f, top = y - 0.5f, right = x + gw - 0.5f, bottom = y + gh - 0.5f;
            const SVertex topLeft{left, top, 0.9f, 1.0f, colour, glyph.left, glyph.top};
            const SVertex topRight{right, top, 0.9f, 1.0f, colour, glyph.right, glyph.top};
            const SVertex bottomLeft{left, bottom, 0.9f, 1.0f, colour, glyph.left, glyph.bottom};
            const SVertex bottomRight{right, bottom, 0.9f, 1.0f, colour, glyph.right, glyph.bottom};
            SVertex* v = vertices + count;
            // Two clockwise triangles on screen, which counter-clockwise culling keeps.
            v[0] = topLeft, v[1] = topRight, v[2] = bottomLeft;
            v[3] = topRight, v[4] = bottomRight, v[5] = bottomLeft;
            count += 6;
            // The buffer holds 50 quads: after the 50th, 306 > 300 flushes it while exactly full.
            if (count + 6 > kBufferVertices) {
                hr = Flush(&count, &vertices);
                if (FAILED(hr)) break;
            }
        }
        x += gw;
    }
    // A non-null pointer means the buffer is still locked; a failed flush leaves it null and keeps
    // the failure.
    if (vertices) {
        m_vertexBuffer->Unlock();
        DrawCollected(count);
        hr = S_OK;
    }
    d->ApplyStateBlock(m_savingBlock);
    return hr;
}
