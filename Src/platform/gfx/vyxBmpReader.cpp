/*
 * Reads BMP files and headerless DIBs into a decoded picture. Read finds the info header after the
 * 14-byte file header, or at offset 0 for a DIB, and checks its size, dimensions, bit depth and
 * compression. It then finds the channel masks and palette from the header size and checks that
 * every pixel byte is present. It writes each pixel as four bytes in B, G, R, A order between
 * CDecodedPicture::Begin and Finish.
 */
#include "platform/gfx/vyxBmpReader.h"

#include <bit>
#include <cstring>

#include "platform/gfx/vyxDecodedPicture.h"
#include "platform/gfx/vyxPixelFormat.h"

namespace vyxPlatform::gfx {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
// Compression codes from the info header: 0 means plain pixels, and 3 and 6 mean pixels split by
// channel masks, with 6 also giving an alpha mask.
constexpr std::uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;

bool KnownInfoSize(std::uint32_t size) {
    // Besides validating headers, this set lets MatchesDib recognise a DIB by its first four bytes
    // alone.
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// One channel given by a bit mask: where it sits and how wide it is.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;

    // Example: mask 0x7E0 gives shift 5 and bits 6. A zero mask keeps bits 0, so Read returns 0
    // for that channel.
    explicit MaskChannel(std::uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
    }
    std::uint8_t Read(std::uint32_t pixel) const {
        if (!bits) return 0;
        const std::uint32_t value = (pixel & mask) >> shift;
        // Channels wider than 8 bits keep their top 8 (10 bits shift right by 2). Narrower ones
        // are widened by CPixelFormat::ExpandChannel.
        return bits >= 8 ? static_cast<std::uint8_t>(value >> (bits - 8)) : CPixelFormat::ExpandChannel(value, bits);
    }
    // Contiguous bits (a mask with holes is not a channel).
    bool Valid() const { return !mask || bits == 32 || (mask >> shift) == (std::uint32_t{1} << bits) - 1; }
};

// Names the format reported for the file. Mask sets not in the table fall back to 32-bit ARGB when
// an alpha mask exists, else XRGB.
D3DFORMAT FormatByMasks(std::uint32_t bpp, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    static const struct {
        std::uint32_t bpp, r, g, b, a;
        D3DFORMAT format;
    } kKnown[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8}, {32, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_X8R8G8B8},
        {16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},               {16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},        {16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
        {16, 0xF00, 0xF0, 0xF, 0, D3DFMT_X4R4G4B4},
    };
    for (const auto& k : kKnown)
        if (k.bpp == bpp && k.r == r && k.g == g && k.b == b && k.a == a) return k.format;
    return a ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

}  // namespace

bool CBmpReader::MatchesFile(const CImageBytes& bytes) {
    return bytes.Has(0, 2) && bytes.At(0)[0] == 'B' && bytes.At(0)[1] == 'M';
}

bool CBmpReader::MatchesDib(const CImageBytes& bytes) {
    std::uint32_t size = 0;
    return bytes.U32(0, &size) && KnownInfoSize(size);
}

bool CBmpReader::Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error) {
    const bool file = MatchesFile(bytes);
    const std::size_t info = file ? kFileHeaderSize : 0;
    std::uint32_t infoSize = 0, width = 0, rawHeight = 0, bpp = 0, compression = 0, colours = 0, dataOffset = 0;
    // The whole info header must be present. A BMP file must also hold its pixel-data offset at
    // byte 10.
    if (!bytes.U32(info, &infoSize) || !KnownInfoSize(infoSize) || !bytes.Has(info, infoSize) ||
        (file && !bytes.U32(10, &dataOffset))) {
        *error = "BMP header truncated or of unknown size";
        return false;
    }
    bytes.U32(info + 4, &width);
    bytes.U32(info + 8, &rawHeight);
    bytes.U16(info + 14, &bpp);
    bytes.U32(info + 16, &compression);
    bytes.U32(info + 32, &colours);
    // Height is signed: positive means rows stored bottom-up, negative means top-down. For
    // example, 0xFFFFFF9C is -100, giving 100 top-down rows.
    const std::int64_t signedHeight = static_cast<std::int32_t>(rawHeight);
    const bool bottomUp = signedHeight > 0;
    const std::uint64_t height = signedHeight < 0 ? -signedHeight : signedHeight;
    // Width is read as signed too, so 0 and values with the top bit set fail before the size
    // check.
    if (static_cast<std::int32_t>(width) <= 0 || !CDecodedPicture::SizeAllowed(width, height)) {
        *error = "BMP size out of bounds";
        return false;
    }
    const bool masked = compression == kBitFields || compression == kAlphaBitFields;
    const bool supported = (compression == kRgb && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 ||
                                                    bpp == 32)) ||
                           (masked && (bpp == 16 || bpp == 32));
    if (!supported) {
        *error = "BMP with " + std::to_string(bpp) + " bits, compression " + std::to_string(compression) +
                 " not supported";
        return false;
    }

    // Channel masks: inside headers of 52 bytes and more, else right after the 40-byte header.
    std::uint32_t r = 0x7C00, g = 0x3E0, b = 0x1F, a = 0;
    // Default masks when the file gives none: 5-5-5 for 16 bits, 8-8-8 with no alpha for 32 bits.
    if (bpp == 32) r = 0xFF0000, g = 0xFF00, b = 0xFF;
    std::size_t palette = info + infoSize;
    if (masked) {
        // With a 40-byte header the masks sit right after it, where the palette would start.
        const std::size_t at = infoSize == 40 ? palette : info + 40;
        // The alpha mask is read when compression 6 asks for it or when the header is 56 bytes or
        // longer.
        const bool alphaMask = compression == kAlphaBitFields || infoSize >= 56;
        if (!bytes.U32(at, &r) || !bytes.U32(at + 4, &g) || !bytes.U32(at + 8, &b) ||
            (alphaMask && !bytes.U32(at + 12, &a))) {
            *error = "BMP channel masks truncated";
            return false;
        }
        // The palette, or the pixels of a DIB, begin after the 12 or 16 bytes of masks.
        if (infoSize == 40) palette += alphaMask ? 16 : 12;
    }
    // Ordered B, G, R, A so that channel c fills output byte c.
    const MaskChannel channels[4] = {MaskChannel(b), MaskChannel(g), MaskChannel(r), MaskChannel(a)};
    for (const MaskChannel& channel : channels) {
        // A 16-bit pixel has only 16 bits, so any mask reaching above them is refused.
        if (!channel.Valid() || (bpp == 16 && (channel.mask >> 16))) {
            *error = "BMP channel masks damaged";
            return false;
        }
    }

    // Palette: B, G, R, unused; indices past its end read black.
    std::uint8_t paletteBgra[256 * 4] = {};
    std::size_t paletteEnd = palette;
    if (bpp <= 8) {
        // A count of 0, or one above 2^bpp, means a full palette; 4 bpp with 0 colours reads 16
        // entries, 64 bytes.
        const std::uint32_t entries = colours == 0 || colours > (1u << bpp) ? 1u << bpp : colours;
        if (!bytes.Has(palette, std::uint64_t{entries} * 4)) {
            *error = "BMP palette truncated";
            return false;
        }
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::memcpy(paletteBgra + 4 * i, bytes.At(palette + 4 * i), 3);
            paletteBgra[4 * i + 3] = 0xFF;
        }
        paletteEnd += std::size_t{entries} * 4;
    }
    // A file's pixels start at its stated offset; a DIB's start right after its palette or masks.
    const std::size_t pixelsAt = file ? dataOffset : paletteEnd;
    const std::uint64_t rowBits = std::uint64_t{width} * bpp;
    // Rows are padded to 4 bytes: width 3 at 24 bpp is 72 bits, so the stride is 12 bytes. The
    // last row needs only (72+7)/8 = 9 bytes.
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    if (!bytes.Has(pixelsAt, stride * (height - 1) + (rowBits + 7) / 8)) {
        *error = "BMP pixel data truncated";
        return false;
    }

    const D3DFORMAT fileFormat = bpp <= 8 ? D3DFMT_P8 : bpp == 24 ? D3DFMT_R8G8B8 : FormatByMasks(bpp, r, g, b, a);
    std::uint8_t* out = CDecodedPicture::Begin(image, width, static_cast<UINT>(height), a != 0, fileFormat,
                                               file ? D3DXIFF_BMP : D3DXIFF_DIB, error);
    if (!out) return false;
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bytes.At(pixelsAt + y * stride);
        std::uint8_t* dst = out + y * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
            if (bpp <= 8) {
                const std::uint32_t bit = x * bpp;
                // Indices are packed from the high bit: at 4 bpp, x=1 starts at bit 4 and shifts
                // by 8-4-4=0, taking byte 0's low nibble.
                const std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                std::memcpy(dst, paletteBgra + 4 * index, 4);
            } else if (bpp == 24) {
                // 24-bit pixels are already B, G, R, so three bytes are copied.
                std::memcpy(dst, row + 3 * x, 3);
            } else {
                const std::uint8_t* p = row + x * (bpp / 8);
                // The pixel is assembled little-endian, byte by byte.
                const std::uint32_t v = bpp == 16 ? p[0] | (p[1] << 8)
                                                  : p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
                for (int c = 0; c < 4; ++c) dst[c] = channels[c].Read(v);
            }
        }
    }
    // Finish learns the stored row order.
    CDecodedPicture::Finish(image, bottomUp);
    return true;
}

}  // namespace vyxPlatform::gfx
