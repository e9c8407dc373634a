/*
 * Describes the Direct3D colour formats a surface holds in memory and converts them to and from
 * B,G,R,A bytes. The five 16-bit formats share one table of channel shifts and widths, plus common
 * pack and unpack loops; the byte-sized formats have their own cases, and the rest are copied at
 * four bytes a pixel. The DXT paths walk the image in 4x4 tiles, handing each to CDxtBlock, and
 * clip or repeat pixels where a tile crosses the edge.
 */
#include "platform/gfx/vyxPixelFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/vyxDxtBlock.h"

namespace vyxPlatform::gfx {

namespace {

// A 16-bit format: where each channel sits and how wide it is (width 0: absent, reads as opaque).
struct Packed16 {
    int rShift, rBits, gShift, gBits, bShift, bBits, aShift, aBits;
};

bool Packed16For(D3DFORMAT format, Packed16* layout) {
    switch (format) {
    // R5G6B5: red in bits 11-15, green in 5-10, blue in 0-4, no alpha.
    case D3DFMT_R5G6B5: *layout = {11, 5, 5, 6, 0, 5, 0, 0}; return true;
    case D3DFMT_X1R5G5B5: *layout = {10, 5, 5, 5, 0, 5, 0, 0}; return true;
    case D3DFMT_A1R5G5B5: *layout = {10, 5, 5, 5, 0, 5, 15, 1}; return true;
    // Alpha is the top nibble, then red, green and blue: 0xF80F reads alpha 15, red 8, green 0,
    // blue 15 before widening.
    case D3DFMT_A4R4G4B4: *layout = {8, 4, 4, 4, 0, 4, 12, 4}; return true;
    case D3DFMT_X4R4G4B4: *layout = {8, 4, 4, 4, 0, 4, 0, 0}; return true;
    default: return false;
    }
}

// One channel of a 16-bit pixel, widened to 8 bits.
std::uint8_t Channel(std::uint16_t v, int shift, int bits) {
    // The mask keeps the low `bits` bits after the shift; Packed16ToBgra never calls this with a
    // width of 0, because it tests aBits first.
    return CPixelFormat::ExpandChannel((v >> shift) & ((1u << bits) - 1), bits);
}

void Packed16ToBgra(const Packed16& layout, const std::uint8_t* src, std::uint8_t* bgra, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        // Pixels are little-endian: the low byte comes first.
        const auto v = static_cast<std::uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
        bgra[4 * i + 0] = Channel(v, layout.bShift, layout.bBits);
        bgra[4 * i + 1] = Channel(v, layout.gShift, layout.gBits);
        bgra[4 * i + 2] = Channel(v, layout.rShift, layout.rBits);
        bgra[4 * i + 3] = layout.aBits ? Channel(v, layout.aShift, layout.aBits) : 0xFF;
    }
}

void Packed16FromBgra(const Packed16& layout, const std::uint8_t* bgra, std::uint8_t* dst, std::size_t pixels) {
    auto narrow = [](std::uint8_t value, int shift, int bits) {
        // Narrowing keeps the top `bits` of the byte, truncating: 0xFF in a 5-bit field is 31 and
        // 0x84 is 16. An absent channel adds nothing, so the X formats store 0 in their unused
        // bits.
        return bits ? static_cast<unsigned>(value >> (8 - bits)) << shift : 0u;
    };
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned v = narrow(bgra[4 * i + 0], layout.bShift, layout.bBits) |
                           narrow(bgra[4 * i + 1], layout.gShift, layout.gBits) |
                           narrow(bgra[4 * i + 2], layout.rShift, layout.rBits) |
                           narrow(bgra[4 * i + 3], layout.aShift, layout.aBits);
        dst[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
        dst[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

// Rec. 709 luminance in 8.8 fixed point (the weights sum to 256).
std::uint8_t Luminance(const std::uint8_t* bgra) {
    // 54 + 183 + 19 = 256, and +128 rounds: white gives (256*255 + 128) >> 8 = 255.
    return static_cast<std::uint8_t>((54 * bgra[2] + 183 * bgra[1] + 19 * bgra[0] + 128) >> 8);
}

}  // namespace

std::uint8_t CPixelFormat::ExpandChannel(unsigned value, int bits) {
    unsigned out = 0;
    // Repeats the value's bits until at least 8 are filled, then drops the surplus low bits. For 5
    // bits, 10110 twice is 1011010110; shifting right by (12/5)*5 - 8 = 2 gives 10110101 = 181,
    // and 31 gives 255.
    for (int filled = 0; filled < 8; filled += bits) out = (out << bits) | value;
    return static_cast<std::uint8_t>(out >> ((8 + bits - 1) / bits * bits - 8));
}

UINT CPixelFormat::BytesPerPixel(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_V8U8: return 2;
    case D3DFMT_L8:
    case D3DFMT_A8: return 1;
    default: return 0;
    }
}

bool CPixelFormat::HasAlpha(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_DXT1:  // three-colour blocks hold transparent pixels
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return true;
    default: return false;
    }
}

bool CPixelFormat::IsCompressed(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

UINT CPixelFormat::RowPitch(D3DFORMAT format, UINT width) {
    // Width rounds up to whole blocks and never falls below one: widths 1 to 4 take one block of
    // CDxtBlock::Bytes(format) bytes, and width 10 takes three.
    if (IsCompressed(format)) return std::max(1u, (width + 3) / 4) * CDxtBlock::Bytes(format);
    // Unknown formats have BytesPerPixel 0, so their pitch is 0.
    return width * BytesPerPixel(format);
}

std::size_t CPixelFormat::ImageSize(D3DFORMAT format, UINT width, UINT height) {
    // For DXT a row is a row of blocks, so height also rounds up: 10 pixel rows take 3 block rows.
    const std::size_t rows = IsCompressed(format) ? std::max(1u, (height + 3) / 4) : height;
    return rows * RowPitch(format, width);
}

void CPixelFormat::ToBgra(D3DFORMAT format, const std::uint8_t* src, std::uint8_t* bgra, std::size_t pixels) {
    Packed16 layout;
    // The 16-bit formats are caught first, so the switch below sees only byte-sized layouts.
    if (Packed16For(format, &layout)) {
        Packed16ToBgra(layout, src, bgra, pixels);
        return;
    }
    switch (format) {
    case D3DFMT_X8R8G8B8:
        for (std::size_t i = 0; i < pixels; ++i) {
            // X8R8G8B8 already lies as B,G,R in memory; only the unused fourth byte becomes opaque
            // alpha.
            std::memcpy(bgra + 4 * i, src + 4 * i, 3);
            bgra[4 * i + 3] = 0xFF;
        }
        break;
    case D3DFMT_R8G8B8:
        for (std::size_t i = 0; i < pixels; ++i) {
            std::memcpy(bgra + 4 * i, src + 3 * i, 3);
            bgra[4 * i + 3] = 0xFF;
        }
        break;
    case D3DFMT_L8:
        for (std::size_t i = 0; i < pixels; ++i) {
            bgra[4 * i] = bgra[4 * i + 1] = bgra[4 * i + 2] = src[i];
            bgra[4 * i + 3] = 0xFF;
        }
        break;
    case D3DFMT_A8:
        for (std::size_t i = 0; i < pixels; ++i) {
            bgra[4 * i] = bgra[4 * i + 1] = bgra[4 * i + 2] = 0;
            bgra[4 * i + 3] = src[i];
        }
        break;
    case D3DFMT_V8U8:
        for (std::size_t i = 0; i < pixels; ++i) {
            bgra[4 * i + 0] = 0xFF;
            // The first byte is U and the second V; XOR 0x80 biases the signed value by 128, so
            // -128 maps to 0 and 0 maps to 128.
            bgra[4 * i + 1] = static_cast<std::uint8_t>(src[2 * i + 1] ^ 0x80);  // V
            bgra[4 * i + 2] = static_cast<std::uint8_t>(src[2 * i] ^ 0x80);      // U
            bgra[4 * i + 3] = 0xFF;
        }
        break;
    // A8R8G8B8 reaches this case too, as a straight copy.
    default: std::memcpy(bgra, src, pixels * 4); break;
    }
}

void CPixelFormat::FromBgra(D3DFORMAT format, const std::uint8_t* bgra, std::uint8_t* dst, std::size_t pixels) {
    Packed16 layout;
    if (Packed16For(format, &layout)) {
        Packed16FromBgra(layout, bgra, dst, pixels);
        return;
    }
    switch (format) {
    case D3DFMT_R8G8B8:
        // The fourth byte is dropped.
        for (std::size_t i = 0; i < pixels; ++i) std::memcpy(dst + 3 * i, bgra + 4 * i, 3);
        break;
    case D3DFMT_L8:
        for (std::size_t i = 0; i < pixels; ++i) dst[i] = Luminance(bgra + 4 * i);
        break;
    case D3DFMT_A8:
        for (std::size_t i = 0; i < pixels; ++i) dst[i] = bgra[4 * i + 3];
        break;
    case D3DFMT_V8U8:
        for (std::size_t i = 0; i < pixels; ++i) {
            // Undoes ToBgra's bias: R returns to U in the first byte and G to V in the second;
            // blue and alpha are ignored.
            dst[2 * i] = static_cast<std::uint8_t>(bgra[4 * i + 2] ^ 0x80);
            dst[2 * i + 1] = static_cast<std::uint8_t>(bgra[4 * i + 1] ^ 0x80);
        }
        break;
    // X8R8G8B8 lands here, keeping whatever fourth byte the B,G,R,A source had.
    default: std::memcpy(dst, bgra, pixels * 4); break;
    }
}

bool CPixelFormat::DecompressDxt(D3DFORMAT format, const std::uint8_t* blocks, UINT width, UINT height,
                                 std::uint8_t* bgra) {
    if (!IsCompressed(format)) return false;
    const UINT blockBytes = CDxtBlock::Bytes(format);
    std::uint8_t decoded[64];
    // Blocks are read in order, one per 4x4 tile, left to right and then top to bottom: a 6x6
    // image reads 4 blocks.
    for (UINT by = 0; by < height; by += 4) {
        for (UINT bx = 0; bx < width; bx += 4) {
            CDxtBlock::Decode(format, blocks, decoded);
            blocks += blockBytes;
            // Blocks of images smaller than 4 pixels (the last mip levels) hold unused pixels.
            const UINT rows = std::min(4u, height - by), columns = std::min(4u, width - bx);
            // Each decoded row is 16 bytes, four pixels, but only `columns` are copied: for width
            // 6 that is 4 and then 2 per row.
            for (UINT y = 0; y < rows; ++y)
                std::memcpy(bgra + (static_cast<std::size_t>(by + y) * width + bx) * 4, decoded + y * 16, columns * 4);
        }
    }
    return true;
}

bool CPixelFormat::CompressDxt(D3DFORMAT format, const std::uint8_t* bgra, UINT width, UINT height,
                               std::uint8_t* blocks) {
    // Zero sizes are refused, since the clamps below subtract 1 from the width and the height.
    if (!IsCompressed(format) || width == 0 || height == 0) return false;
    const UINT blockBytes = CDxtBlock::Bytes(format);
    std::uint8_t pixels[64];
    for (UINT by = 0; by < height; by += 4) {
        for (UINT bx = 0; bx < width; bx += 4) {
            // Pixels past the right or bottom edge take the nearest edge pixel: in a 2x2 image,
            // tile column 3 reads column 1.
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 4; ++x)
                    std::memcpy(pixels + (y * 4 + x) * 4,
                                bgra + (static_cast<std::size_t>(std::min(by + y, height - 1)) * width +
                                        std::min(bx + x, width - 1)) * 4,
                                4);
            CDxtBlock::Encode(format, pixels, blocks);
            blocks += blockBytes;
        }
    }
    return true;
}

}  // namespace vyxPlatform::gfx
