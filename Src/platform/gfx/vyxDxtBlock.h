// One 4x4 block of a DXT1, DXT3 or DXT5 image, decoded to B,G,R,A bytes or encoded from them.
#pragma once

#include <cstdint>

#include "platform/gfx/vyxD3D8Types.h"

namespace vyxPlatform::gfx {

class CDxtBlock {
public:
    // 8 bytes for DXT1, 16 for DXT3/DXT5.
    static UINT Bytes(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8u : 16u; }
    // Writes the block's 16 pixels, row by row, into `bgra` (64 bytes).
    static void Decode(D3DFORMAT format, const std::uint8_t* block, std::uint8_t* bgra);
    // Encodes 16 pixels (64 bytes of B,G,R,A, row by row) into a block: the colours between the two
    // ends of their main axis; DXT1 keeps alpha below 128 as its transparent colour, DXT3 stores 4
    // bits of alpha, DXT5 alpha between the block's least and greatest. Used for the mip levels the
    // loader makes of compressed files.
    static void Encode(D3DFORMAT format, const std::uint8_t* bgra, std::uint8_t* block);

private:
    // The colour half: two R5G6B5 end points and sixteen 2-bit indices. `punchThrough` allows
    // DXT1's three-colour mode, whose fourth colour is transparent black.
    static void DecodeColours(const std::uint8_t* block, bool punchThrough, std::uint8_t* bgra);
    static void DecodeExplicitAlpha(const std::uint8_t* block, std::uint8_t* bgra);
    static void DecodeInterpolatedAlpha(const std::uint8_t* block, std::uint8_t* bgra);
    static void EncodeColours(const std::uint8_t* bgra, bool punchThrough, std::uint8_t* block);
    static void EncodeExplicitAlpha(const std::uint8_t* bgra, std::uint8_t* block);
    static void EncodeInterpolatedAlpha(const std::uint8_t* bgra, std::uint8_t* block);
};

}  // namespace vyxPlatform::gfx
