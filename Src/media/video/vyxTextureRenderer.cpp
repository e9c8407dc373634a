/*
 * A DirectShow video renderer that accepts only 24-bit RGB and turns each sample into texels of a
 * Direct3D 8 texture. SetMediaType runs when the graph connects: it records the picture size, row
 * order and padded pitch, and it creates the texture. DoRenderSample then copies every sample into
 * that texture through CopyRow on the streaming thread, with m_busy and m_abort coordinating
 * samples that overlap. The texture is released only when a new media type replaces it or when the
 * renderer is destroyed.
 */
#include "media/video/vyxTextureRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/vyxLog.h"
#include "platform/gfx/vyxD3DX8.h"

CTextureRenderer::CTextureRenderer(IDirect3DDevice8* device, IUnknown* owner, HRESULT* result)
    : CBaseVideoRenderer(kClassId, "Texture Renderer", owner, result), m_device(device) {}

CTextureRenderer::~CTextureRenderer() {
    if (m_texture) m_texture->Release();
}

// Doubles from 1 until the side is covered or the cap is reached: 321 gives 512, 0 or a negative
// side gives 1, and 5000 stops at 4096.
UINT CTextureRenderer::TextureSide(int side) {
    UINT size = 1;
    while (size < static_cast<UINT>(std::max(side, 1)) && size < kMaxTextureSide) size <<= 1;
    return size;
}

HRESULT CTextureRenderer::CheckMediaType(const CMediaType* type) {
    if (!type || *type->FormatType() != FORMAT_VideoInfo || type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    if (*type->Type() != MEDIATYPE_Video || *type->Subtype() != MEDIASUBTYPE_RGB24) return E_FAIL;
    return S_OK;
}

HRESULT CTextureRenderer::SetMediaType(const CMediaType* type) {
    if (CheckMediaType(type) != S_OK) return E_INVALIDARG;
    VIDEOINFOHEADER info;
    std::memcpy(&info, type->Format(), sizeof info);
    const LONG width = info.bmiHeader.biWidth, height = info.bmiHeader.biHeight;
    // A negative height marks a top-down picture; INT32_MIN is refused because its absolute value
    // overflows.
    if (width <= 0 || height == 0 || height == INT32_MIN || width > 65535 || std::abs(height) > 65535)
        return VFW_E_TYPE_NOT_ACCEPTED;
    m_width = width;
    m_height = std::abs(height);
    m_bottomUp = height > 0;
    // Source rows are padded to four bytes: a width of 321 takes 963 bytes and is stored in 964.
    m_sourcePitch = (m_width * 3 + 3) & ~3;

    if (m_texture) m_texture->Release();
    m_texture = nullptr;
    // Sides are rounded up to powers of two, so 640x480 asks for 1024x512 and only the top-left
    // 640x480 is ever written.
    HRESULT hr = D3DXCreateTexture(m_device, TextureSide(m_width), TextureSide(m_height), 1, 0, D3DFMT_A8R8G8B8,
                                   D3DPOOL_MANAGED, &m_texture);
    if (FAILED(hr)) {
        m_texture = nullptr;
        vyxLib::LogPrint("Video: no texture for pictures of %dx%d", m_width, m_height);
        return hr;
    }
    // D3DX may have chosen another format or a smaller size than asked: the copy goes by what was made.
    D3DSURFACE_DESC desc;
    hr = m_texture->GetLevelDesc(0, &desc);
    if (FAILED(hr) || (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_A1R5G5B5)) {
        m_texture->Release();
        m_texture = nullptr;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_format = desc.Format;
    m_copyWidth = std::min(m_width, static_cast<int>(desc.Width));
    m_copyHeight = std::min(m_height, static_cast<int>(desc.Height));
    if (m_copyWidth < m_width || m_copyHeight < m_height)
        vyxLib::LogPrint("Video: pictures of %dx%d are larger than the largest texture, %ux%u: the rest is cut off",
                         m_width, m_height, desc.Width, desc.Height);
    return S_OK;
}

void CTextureRenderer::CopyRow(const BYTE* source, BYTE* target, int width, D3DFORMAT format) {
    if (format == D3DFMT_A8R8G8B8) {
        // Four pixels from three words: b0 g0 r0 b1 | g1 r1 b2 g2 | r2 b3 g3 r3.
        constexpr std::uint32_t kOpaque = 0xFF000000u;
        int x = 0;
        for (; x + 4 <= width; x += 4, source += 12, target += 16) {
            std::uint32_t w[3];
            std::memcpy(w, source, sizeof w);
            // Read as little-endian words, w[0] holds b1 r0 g0 b0 from the high byte to the low
            // one. ORing in kOpaque replaces b1 with alpha 255, which leaves pixel 0 as A8R8G8B8.
            // The shifts line up the other three pixels the same way.
            const std::uint32_t texels[4] = {w[0] | kOpaque, (w[0] >> 24 | w[1] << 8) | kOpaque,
                                             (w[1] >> 16 | w[2] << 16) | kOpaque, (w[2] >> 8) | kOpaque};
            std::memcpy(target, texels, sizeof texels);
        }
        // The last zero to three pixels, one at a time.
        for (; x < width; ++x, source += 3, target += 4) {
            const std::uint32_t texel = kOpaque | source[2] << 16 | source[1] << 8 | source[0];
            std::memcpy(target, &texel, 4);
        }
        return;
    }
    // A1R5G5B5 keeps the top five bits of each channel and sets the alpha bit: red 0xFF, green
    // 0x80 and blue 0 give 0x8000|0x7C00|0x0200 = 0xFE00.
    for (int x = 0; x < width; ++x, source += 3, target += 2) {
        const auto texel =
            static_cast<std::uint16_t>(0x8000 | (source[2] >> 3) << 10 | (source[1] >> 3) << 5 | (source[0] >> 3));
        std::memcpy(target, &texel, 2);
    }
}

HRESULT CTextureRenderer::DoRenderSample(IMediaSample* sample) {
    if (!m_texture || !sample) return E_FAIL;
    // exchange sets the flag and answers whether it was already set, so only one call copies at a
    // time.
    if (m_busy.exchange(true)) {
        m_abort = true;
        return S_OK;
    }
    BYTE* bits = nullptr;
    // A short sample would be read past its end.
    if (FAILED(sample->GetPointer(&bits)) || !bits ||
        sample->GetActualDataLength() < static_cast<long>(m_sourcePitch) * m_height) {
        m_busy = false;
        return E_FAIL;
    }
    // Only the picture's corner: the rest of the texture is never written, and stays out of the upload.
    const RECT picture{0, 0, m_copyWidth, m_copyHeight};
    D3DLOCKED_RECT locked;
    // Locks only the picture rectangle, so pBits points at its top-left texel and locked.Pitch
    // steps from row to row.
    if (FAILED(m_texture->LockRect(0, &locked, &picture, 0))) {
        m_busy = false;
        return E_FAIL;
    }
    auto* texels = static_cast<BYTE*>(locked.pBits);
    for (int row = 0; row < m_height; ++row) {
        // Bottom-up samples store the picture's lowest row first. Targets at or past m_copyHeight
        // are the bottom of the picture, and they are skipped when it is clipped.
        const int target = m_bottomUp ? m_height - 1 - row : row;
        if (target < m_copyHeight)
            CopyRow(bits + static_cast<std::ptrdiff_t>(row) * m_sourcePitch,
                    texels + static_cast<std::ptrdiff_t>(target) * locked.Pitch, m_copyWidth, m_format);
        // m_abort is set by a sample that arrived meanwhile; the copy stops and the texture keeps
        // a partly updated picture.
        if (m_abort) break;
    }
    // Cleared while m_busy is still held, so an abort raised during this copy does not cut short
    // the next one.
    m_abort = false;
    m_texture->UnlockRect(0);
    m_busy = false;
    return S_OK;
}
