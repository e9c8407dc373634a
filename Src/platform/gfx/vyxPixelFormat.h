// Pixel layouts of the Direct3D colour formats that surfaces hold in memory, and conversion to and
// from B, G, R, A bytes (D3DFMT_A8R8G8B8 as it lies in memory), the form GL reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CPixelFormat {
public:
    // Bytes per pixel of a lockable colour format; 0 for formats a surface cannot hold.
    static UINT BytesPerPixel(D3DFORMAT format);
    static bool IsSurfaceFormat(D3DFORMAT format) { return BytesPerPixel(format) != 0; }
    static bool HasAlpha(D3DFORMAT format);
    static void ToBgra(D3DFORMAT format, const std::uint8_t* src, std::uint8_t* bgra, std::size_t pixels);
    static void FromBgra(D3DFORMAT format, const std::uint8_t* bgra, std::uint8_t* dst, std::size_t pixels);
};

}  // namespace vyxPlatform::gfx
