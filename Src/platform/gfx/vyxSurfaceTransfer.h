// Moving pixels between surfaces and memory for the D3DX helpers: through B,G,R,A bytes with a
// D3DX filter when sizes or formats differ, as raw rows when they agree. Works on any
// IDirect3DSurface8 through its locks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"

namespace vyxPlatform::gfx {

class CSurfaceTransfer {
public:
    // An image in memory: rows top-down, `pitch` bytes apart, in `format`.
    struct Source {
        const std::uint8_t* bits = nullptr;
        UINT pitch = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        UINT width = 0;
        UINT height = 0;
    };

    // The image's rectangle (whole blocks for DXT) as B,G,R,A bytes; false when no conversion exists.
    static bool ToBgra(const Source& source, const RECT& rect, std::vector<std::uint8_t>& bgra);
    // The whole surface as B,G,R,A bytes, through a read-only lock; false when no conversion exists.
    static bool ReadBgra(IDirect3DSurface8* surface, std::vector<std::uint8_t>& bgra, UINT* width, UINT* height);
    // Scales B,G,R,A pixels with a D3DX filter (D3DX_DEFAULT: box); FILTER_NONE keeps the top-left
    // pixels and leaves the rest transparent black.
    static void Resample(DWORD filter, const std::uint8_t* src, UINT srcWidth, UINT srcHeight, std::uint8_t* dst,
                         UINT dstWidth, UINT dstHeight);
    // Pixels equal to the A8R8G8B8 key become transparent black (key 0: none).
    static void ApplyColorKey(std::vector<std::uint8_t>& bgra, D3DCOLOR colorKey);

    // Writes `source`'s rectangle into `destination`'s (null: whole ones), scaled with `filter` and
    // converted to the surface's format (compressed into whole 4x4 blocks for DXT surfaces).
    static HRESULT Load(IDirect3DSurface8* destination, const RECT* destRect, const Source& source,
                        const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey);
    // Writes B,G,R,A pixels of exactly the destination's size (whole surface).
    static HRESULT WriteBgra(IDirect3DSurface8* destination, const std::uint8_t* bgra);

private:
    static bool ValidRect(const RECT& rect, UINT width, UINT height);
    // B,G,R,A pixels of the rectangle compressed into a DXT surface.
    static HRESULT WriteBlocks(IDirect3DSurface8* destination, const D3DSURFACE_DESC& desc, const RECT& dst,
                               const std::vector<std::uint8_t>& bgra, DWORD lockFlags);
};

}  // namespace vyxPlatform::gfx
