/*
 * Builds a texture atlas from a GDI font and draws single-byte text from it through a Direct3D 8
 * device. Create constructs the object and runs BuildAtlas, which measures all 256 byte values,
 * packs their cells into a square texture and copies GDI's rendered coverage into the texture's
 * alpha channel. DrawTextA splits text into lines, places them in the rectangle and submits one
 * triangle list of clipped quads. Between Begin and End several draws share one state save and
 * restore; outside them each draw saves and restores by itself. The object holds a device
 * reference for its lifetime.
 */
#include "platform/gfx/vyxD3DXFont.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {
namespace {

// Field order must match kFontFVF: pre-transformed position with rhw, diffuse color, then one
// texture coordinate pair, so no matrices touch these vertices.
struct FontVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFontFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// GDI memory DC with a top-down DIB of the atlas, released on every path.
struct AtlasCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    std::uint8_t* bits = nullptr;
    // The DC is deleted before the bitmap, so the bitmap is no longer selected into a DC when
    // DeleteObject runs.
    ~AtlasCanvas() {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
    }
};

}  // namespace

HRESULT CD3DXFont::Create(IDirect3DDevice8* device, HFONT font, ID3DXFont** d3dxFont) {
    if (!device || !font || !d3dxFont) return D3DERR_INVALIDCALL;
    *d3dxFont = nullptr;
    // The new object starts with one reference; on a failed BuildAtlas, Release deletes it, and
    // the destructor releases the device and any texture already created.
    auto* created = new CD3DXFont(device);
    const HRESULT hr = created->BuildAtlas(font);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *d3dxFont = created;
    return D3D_OK;
}

CD3DXFont::CD3DXFont(IDirect3DDevice8* device) : m_device(device) {
    m_device->AddRef();
}

CD3DXFont::~CD3DXFont() {
    // Ends an open Begin so the saved device states are restored before the object goes away.
    if (m_begun) End();
    if (m_texture) m_texture->Release();
    m_device->Release();
}

ULONG CD3DXFont::AddRef() {
    return ++m_references;
}

ULONG CD3DXFont::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CD3DXFont::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CD3DXFont::BuildAtlas(HFONT font) {
    AtlasCanvas canvas;
    canvas.dc = CreateCompatibleDC(nullptr);
    if (!canvas.dc) return E_FAIL;
    // The font is selected first so that the metrics and extents below are measured with it.
    SelectObject(canvas.dc, font);
    TEXTMETRICA metrics;
    if (!GetTextMetricsA(canvas.dc, &metrics)) return E_FAIL;
    m_cellHeight = metrics.tmHeight;
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        SIZE size;
        GetTextExtentPoint32A(canvas.dc, &c, 1, &size);
        // Each advance is the measured width of that one byte drawn alone; it sets the cell width
        // in the atlas and the pen step in DrawTextA.
        m_glyphs[code].advance = size.cx;
    }
    // The smallest square power of two that holds every cell, row by row.
    for (m_atlasSize = 128; m_atlasSize <= 4096; m_atlasSize *= 2) {
        int x = 0, y = 0;
        bool fits = true;
        for (Glyph& glyph : m_glyphs) {
            // Cells sit one pixel apart in both directions; a cell that would cross the right edge
            // starts a new row.
            if (x + glyph.advance > m_atlasSize) x = 0, y += m_cellHeight + 1;
            if (y + m_cellHeight > m_atlasSize || glyph.advance > m_atlasSize) {
                fits = false;
                break;
            }
            glyph.x = x, glyph.y = y;
            x += glyph.advance + 1;
        }
        if (fits) break;
    }
    if (m_atlasSize > 4096) return E_FAIL;

    BITMAPINFO info;
    info.bmiHeader.biWidth = m_atlasSize;
    // A negative height makes the DIB top-down, so row 0 is the top row, matching the row order of
    // the texture copy below.
    info.bmiHeader.biHeight = -m_atlasSize;
    void* bits = nullptr;
    canvas.bitmap = CreateDIBSection(canvas.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!canvas.bitmap) return E_OUTOFMEMORY;
    canvas.bits = static_cast<std::uint8_t*>(bits);
    SelectObject(canvas.dc, canvas.bitmap);
    // Glyphs are drawn white over a transparent background, so every color channel carries the
    // same coverage; the copy reads only the first byte of each pixel.
    SetTextColor(canvas.dc, RGB(255, 255, 255));
    SetBkColor(canvas.dc, RGB(0, 0, 0));
    SetBkMode(canvas.dc, TRANSPARENT);
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        TextOutA(canvas.dc, m_glyphs[code].x, m_glyphs[code].y, &c, 1);
    }

    // One level only, with no mipmaps, which matches the MIPFILTER of NONE set for drawing.
    HRESULT hr = m_device->CreateTexture(m_atlasSize, m_atlasSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT locked;
    hr = m_texture->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    for (int y = 0; y < m_atlasSize; ++y) {
        // Texture rows advance by the locked Pitch, which can exceed the width times four, while
        // DIB rows are read tightly at m_atlasSize * 4 bytes.
        auto* row = static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        const std::uint8_t* source = canvas.bits + static_cast<std::size_t>(y) * m_atlasSize * 4;
        for (int x = 0; x < m_atlasSize; ++x) {
            const std::uint8_t coverage = source[4 * x];
            // The color is forced to white and coverage goes to alpha, so modulating with the
            // diffuse color gives the text color and alpha blending gives the glyph shape.
            row[4 * x + 0] = row[4 * x + 1] = row[4 * x + 2] = 0xFF;
            row[4 * x + 3] = coverage;
        }
    }
    return m_texture->UnlockRect(0);
}

void CD3DXFont::SaveAndSetStates() {
    // The state block captures all device states; if it cannot be created, m_savedStates stays 0
    // and RestoreStates then does nothing, leaving the font's states in place.
    if (FAILED(m_device->CreateStateBlock(D3DSBT_ALL, &m_savedStates))) m_savedStates = 0;
    IDirect3DDevice8* d = m_device;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Point sampling with no mipmaps takes each texel as it is, together with the half-pixel shift
    // in DrawTextA.
    d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetPixelShader(0);
    d->SetVertexShader(kFontFVF);
    d->SetTexture(0, m_texture);
}

void CD3DXFont::RestoreStates() {
    if (!m_savedStates) return;
    // The block is applied and then deleted, so each save is used for exactly one restore.
    m_device->ApplyStateBlock(m_savedStates);
    m_device->DeleteStateBlock(m_savedStates);
    m_savedStates = 0;
}

HRESULT CD3DXFont::Begin() {
    // Begin cannot nest; a second call without End is rejected.
    if (m_begun) return D3DERR_INVALIDCALL;
    SaveAndSetStates();
    m_begun = true;
    return D3D_OK;
}

HRESULT CD3DXFont::End() {
    if (!m_begun) return D3DERR_INVALIDCALL;
    RestoreStates();
    m_begun = false;
    return D3D_OK;
}

int CD3DXFont::LineWidth(const unsigned char* text, int count) const {
    int width = 0;
    // Bytes are indexed as unsigned, so values above 127 select glyphs 128 to 255.
    for (int i = 0; i < count; ++i) width += m_glyphs[text[i]].advance;
    return width;
}

INT CD3DXFont::DrawTextA(const char* text, INT count, RECT* rect, DWORD format, D3DCOLOR color) {
    if (!text || !rect) return 0;
    const auto* chars = reinterpret_cast<const unsigned char*>(text);
    // A negative count means the text ends at its NUL.
    const int length = count < 0 ? static_cast<int>(std::strlen(text)) : count;

    // Lines: split at line breaks unless the text is one line.
    std::vector<std::pair<int, int>> lines;  // start, length
    int start = 0;
    // Running to i == length closes the last line. For example "ab\ncd" gives (0,2) and (3,2),
    // "a\n" ends with an empty line, and empty text gives one empty line, one cell high.
    for (int i = 0; i <= length; ++i) {
        if (i == length || (!(format & DT_SINGLELINE) && chars[i] == '\n')) {
            lines.emplace_back(start, i - start);
            start = i + 1;
        }
    }
    const int height = static_cast<int>(lines.size()) * m_cellHeight;
    int widest = 0;
    for (const auto& [first, size] : lines) widest = std::max(widest, LineWidth(chars + first, size));
    // With DT_CALCRECT only right and bottom are set from the widest line and the total height,
    // and nothing is drawn.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int top = rect->top;
    // Vertical alignment applies only to DT_SINGLELINE; multi-line text always starts at the
    // rectangle's top.
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            top = rect->bottom - height;
        else if (format & DT_VCENTER)
            top = (rect->top + rect->bottom - height) / 2;
    }
    const bool clip = !(format & DT_NOCLIP);
    const float size = static_cast<float>(m_atlasSize);
    std::vector<FontVertex> vertices;
    vertices.reserve(static_cast<std::size_t>(length) * 6);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const auto [first, chars_in_line] = lines[line];
        const int width = LineWidth(chars + first, chars_in_line);
        int x = rect->left;
        // Alignment is done per line; for example a 40-pixel line in a rectangle from 0 to 100
        // starts at 30 when centered and at 60 when right-aligned.
        if (format & DT_CENTER)
            x = (rect->left + rect->right - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        const int y = top + static_cast<int>(line) * m_cellHeight;
        for (int i = 0; i < chars_in_line; ++i) {
            const Glyph& glyph = m_glyphs[chars[first + i]];
            // The cell clipped to the rectangle, with its texels.
            int left = x, right = x + glyph.advance, cellTop = y, bottom = y + m_cellHeight;
            if (clip) {
                left = std::max<int>(left, rect->left), right = std::min<int>(right, rect->right);
                cellTop = std::max<int>(cellTop, rect->top), bottom = std::min<int>(bottom, rect->bottom);
            }
            // The pen moves before the empty-cell test, so a glyph that is clipped away still
            // takes up its space.
            x += glyph.advance;
            if (left >= right || cellTop >= bottom) continue;
            // Texture coordinates move by the amount clipped from the cell. For example, a glyph
            // at atlas x 20 with advance 10, drawn with the pen at 95 against a right edge of 100,
            // keeps screen 95 to 100 and texels 20 to 25.
            const float u0 = (glyph.x + (left - (x - glyph.advance))) / size;
            const float u1 = (glyph.x + (right - (x - glyph.advance))) / size;
            const float v0 = (glyph.y + (cellTop - y)) / size;
            const float v1 = (glyph.y + (bottom - y)) / size;
            // The half-pixel shift puts texel centers on pixel centers under Direct3D 8
            // rasterization rules.
            const float l = left - 0.5f, r = right - 0.5f, t = cellTop - 0.5f, b = bottom - 0.5f;
            // Two triangles per glyph, six vertices, all with the same color.
            const FontVertex quad[6] = {{l, t, 0, 1, color, u0, v0}, {r, t, 0, 1, color, u1, v0},
                                        {l, b, 0, 1, color, u0, v1}, {r, t, 0, 1, color, u1, v0},
                                        {r, b, 0, 1, color, u1, v1}, {l, b, 0, 1, color, u0, v1}};
            vertices.insert(vertices.end(), quad, quad + 6);
        }
    }
    if (!vertices.empty()) {
        // Outside Begin and End, the states are saved and restored around just this draw.
        const bool own = !m_begun;
        if (own) SaveAndSetStates();
        // The texture and FVF are set again on every draw, so states the caller changed after
        // Begin do not affect the text.
        m_device->SetTexture(0, m_texture);
        m_device->SetVertexShader(kFontFVF);
        // The triangle count is the vertex count divided by three.
        const HRESULT hr = m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                                                     vertices.data(), sizeof(FontVertex));
        if (own) RestoreStates();
        if (FAILED(hr)) {
            GfxLog("D3DX font: the text could not be drawn");
            return 0;
        }
    }
    // The text height is returned even when every glyph was clipped; the result is 0 only for null
    // arguments or a failed draw.
    return height;
}

}  // namespace vyxPlatform::gfx

HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** d3dxFont) {
    // Forwards to CD3DXFont::Create, which returns the font with one reference.
    return vyxPlatform::gfx::CD3DXFont::Create(device, font, d3dxFont);
}
