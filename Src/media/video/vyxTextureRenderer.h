// The video renderer of the playback graph: it takes 24-bit RGB pictures and copies each one, on
// the graph's streaming thread, upright into the top-left corner of a power-of-two texture.
#pragma once

#include <atomic>

#include "platform/gfx/vyxD3D8.h"
#include "platform/video/vyxDShow.h"

class CTextureRenderer final : public CBaseVideoRenderer {
public:
    // {71771540-2017-11CF-AE26-0020AFD79767}
    static constexpr CLSID kClassId{0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
    // The texture's sides are powers of two up to this.
    static constexpr UINT kMaxTextureSide = 4096;

    CTextureRenderer(IDirect3DDevice8* device, IUnknown* owner, HRESULT* result);

    // RGB24 video in a VIDEOINFOHEADER: S_OK; another format block E_INVALIDARG, another kind E_FAIL.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Makes the texture. A picture larger than the texture the device could make is clipped to it
    // (logged); a texture format other than A8R8G8B8 and A1R5G5B5 is refused.
    HRESULT SetMediaType(const CMediaType* type) override;
    // Streaming thread: a sample that arrives while one is being copied is dropped and cuts the
    // running copy short.
    HRESULT DoRenderSample(IMediaSample* sample) override;

    IDirect3DTexture8* GetTexture() const { return m_texture; }
    D3DFORMAT GetTextureFormat() const { return m_format; }
    int GetVideoWidth() const { return m_width; }
    int GetVideoHeight() const { return m_height; }

    // The smallest power of two at least `side`, at most kMaxTextureSide.
    static UINT TextureSide(int side);
    // One row of `width` pixels, source bytes blue, green, red, into a row of `format` texels.
    static void CopyRow(const BYTE* source, BYTE* target, int width, D3DFORMAT format);

private:
    ~CTextureRenderer() override;

    IDirect3DDevice8* m_device;
    IDirect3DTexture8* m_texture = nullptr;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    int m_width = 0;
    int m_height = 0;
    int m_sourcePitch = 0;
    bool m_bottomUp = true;
    // What fits in the texture's level 0.
    int m_copyWidth = 0;
    int m_copyHeight = 0;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_abort{false};
};
