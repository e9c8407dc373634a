// Pixel layouts of the Direct3D colour formats that surfaces hold in memory, and conversion to and
// from B, G, R, A bytes (D3DFMT_A8R8G8B8 as it lies in memory), the form GL reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CPixelFormat {
public:
    // Bytes per pixel of a lockable colour format; 0 for formats a surface cannot hold and for the
    // block-compressed DXT formats.
    static UINT BytesPerPixel(D3DFORMAT format);
    static bool IsSurfaceFormat(D3DFORMAT format) { return BytesPerPixel(format) != 0; }
    static bool HasAlpha(D3DFORMAT format);
    // DXT1, DXT3, DXT5: 4x4 blocks of 8 (DXT1) or 16 bytes.
    static bool IsCompressed(D3DFORMAT format);
    // Bytes of one row of pixels (of one row of 4x4 blocks for DXT); 0 for unknown formats.
    static UINT RowPitch(D3DFORMAT format, UINT width);
    // Bytes of a whole image, rows tightly packed; 0 for unknown formats.
    static std::size_t ImageSize(D3DFORMAT format, UINT width, UINT height);

    // Conversions between `pixels` pixels of a surface format and B,G,R,A bytes. Formats without a
    // channel read it as Direct3D does: alpha opaque, colour black for A8; V8U8's signed pairs are
    // biased by 128 into R and G (blue and alpha full), so a round trip is exact.
    static void ToBgra(D3DFORMAT format, const std::uint8_t* src, std::uint8_t* bgra, std::size_t pixels);
    static void FromBgra(D3DFORMAT format, const std::uint8_t* bgra, std::uint8_t* dst, std::size_t pixels);

    // Widens an n-bit channel value (1..8 bits) to 8 bits by bit replication, so full scale stays full.
    static std::uint8_t ExpandChannel(unsigned value, int bits);

    // Decodes a DXT1/3/5 image (rows of 4x4 blocks, top-down) into width x height B,G,R,A pixels;
    // false for other formats.
    static bool DecompressDxt(D3DFORMAT format, const std::uint8_t* blocks, UINT width, UINT height,
                              std::uint8_t* bgra);
    // The reverse: width x height B,G,R,A pixels into rows of 4x4 blocks (a block over the edge
    // repeats the edge pixels); false for other formats.
    static bool CompressDxt(D3DFORMAT format, const std::uint8_t* bgra, UINT width, UINT height,
                            std::uint8_t* blocks);
};

}  // namespace vyxPlatform::gfx
