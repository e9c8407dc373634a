/*
 * Decodes TGA pictures into B,G,R,A pixels, four bytes each. Matches only checks that the 18-byte
 * header names a plausible type, depth and size. Read then narrows the types to true-colour and
 * grey and checks that enough data follows the header. It asks CDecodedPicture::Begin for the
 * output buffer and fills it pixel by pixel through PixelToBgra. Finally it mirrors right-to-left
 * rows and calls Finish with whether the rows were stored bottom-up.
 */
#include "platform/gfx/vyxTgaReader.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/vyxDecodedPicture.h"
#include "platform/gfx/vyxPixelFormat.h"
#include "platform/gfx/vyxTgaHeader.h"

namespace vyxPlatform::gfx {

namespace {

// The colour-mapped types 1 and 9 pass Matches, but Read refuses them because it accepts only
// these four codes.
constexpr std::uint32_t kTrueColour = 2, kGrey = 3, kRleTrueColour = 10, kRleGrey = 11;

// One stored pixel to B,G,R,A.
void PixelToBgra(const std::uint8_t* p, std::uint32_t depth, std::uint8_t* bgra) {
    // Grey is copied into all three colour channels with opaque alpha. 15-bit pixels use the same
    // A1R5G5B5 reading as 16-bit ones, and 32-bit pixels are copied byte for byte.
    switch (depth) {
    case 8: bgra[0] = bgra[1] = bgra[2] = p[0], bgra[3] = 0xFF; break;
    case 15:
    case 16: CPixelFormat::ToBgra(D3DFMT_A1R5G5B5, p, bgra, 1); break;
    case 24: CPixelFormat::ToBgra(D3DFMT_R8G8B8, p, bgra, 1); break;
    default: std::memcpy(bgra, p, 4); break;
    }
}

}  // namespace

bool CTgaReader::Matches(const CImageBytes& bytes) {
    CTgaHeader h;
    if (!h.Read(bytes)) return false;
    const bool knownType = h.type == 1 || h.type == 2 || h.type == 3 || h.type == 9 || h.type == 10 || h.type == 11;
    const bool knownDepth = h.depth == 8 || h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    return h.mapType <= 1 && knownType && knownDepth && h.width > 0 && h.height > 0;
}

bool CTgaReader::Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error) {
    CTgaHeader h;
    if (!h.Read(bytes)) {
        *error = "TGA header truncated";
        return false;
    }
    const bool grey = h.type == kGrey || h.type == kRleGrey;
    const bool rle = h.type == kRleTrueColour || h.type == kRleGrey;
    // Grey pictures must be 8 bits deep, while true-colour pictures may not be 8 bits.
    const bool depthFits = grey ? h.depth == 8 : h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    if ((h.type != kTrueColour && h.type != kRleTrueColour && !grey) || !depthFits) {
        *error = "TGA type " + std::to_string(h.type) + " with " + std::to_string(h.depth) + " bits not supported";
        return false;
    }
    const bool alpha = h.HasAlpha();
    // fileFormat only tells the decoded image how the file stored its pixels; the buffer that is
    // filled is always four bytes a pixel.
    D3DFORMAT fileFormat = D3DFMT_L8;
    if (h.depth == 32) fileFormat = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    if (h.depth == 24) fileFormat = D3DFMT_R8G8B8;
    if (h.depth == 15 || h.depth == 16) fileFormat = alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    // A 15-bit pixel still occupies (15 + 7) / 8 = 2 bytes.
    const std::uint32_t pixelBytes = (h.depth + 7) / 8;
    const std::size_t pixels = std::size_t{h.width} * h.height;
    std::uint64_t offset = h.PixelOffset();
    // This runs before Begin allocates, so a short file that claims a huge size fails early. The
    // RLE bound counts one 1-pixel run packet per 128 pixels. For example, 1000 pixels of 24 bits
    // need at least 8 * 4 = 32 bytes.
    if (!bytes.Has(offset, h.LeastDataBytes(rle, pixelBytes))) {
        *error = "TGA pixel data truncated";
        return false;
    }
    std::uint8_t* out = CDecodedPicture::Begin(image, h.width, h.height, alpha, fileFormat, D3DXIFF_TGA, error);
    if (!out) return false;
    if (!rle) {
        for (std::size_t i = 0; i < pixels; ++i) PixelToBgra(bytes.At(offset + i * pixelBytes), h.depth, out + 4 * i);
    } else {
        for (std::size_t i = 0; i < pixels;) {
            std::uint32_t packet = 0;
            if (!bytes.U8(offset, &packet)) {
                *error = "TGA RLE data truncated";
                return false;
            }
            ++offset;
            // The low seven bits hold the count minus one, so a packet covers 1 to 128 pixels.
            // With the top bit set, one stored pixel repeats; otherwise count raw pixels follow.
            // Packet 0x83, for instance, repeats the next pixel four times.
            const std::size_t count = (packet & 0x7F) + 1;
            const bool run = (packet & 0x80) != 0;
            // A packet may not reach past the last pixel, which keeps the writes inside the buffer
            // from Begin.
            if (count > pixels - i) {
                *error = "TGA RLE packet runs past the end of the picture";
                return false;
            }
            const std::size_t stored = run ? pixelBytes : count * pixelBytes;
            if (!bytes.Has(offset, stored)) {
                *error = "TGA RLE data truncated";
                return false;
            }
            for (std::size_t k = 0; k < count; ++k, ++i)
                PixelToBgra(bytes.At(offset + (run ? 0 : k * pixelBytes)), h.depth, out + 4 * i);
            offset += stored;
        }
    }
    // Mirroring works on the decoded 4-byte pixels after all packets are read, because packets are
    // decoded as one sequence and may cross rows.
    if (h.RightToLeft()) CTgaHeader::MirrorRows(out, h.width, h.height, 4);
    // Rows sit in file order, so files without the top-down bit, stored bottom-up, pass true here.
    CDecodedPicture::Finish(image, !h.TopDown());
    return true;
}

}  // namespace vyxPlatform::gfx
