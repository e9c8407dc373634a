#include "platform/gfx/vyxTgaReader.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/vyxDecodedPicture.h"
#include "platform/gfx/vyxPixelFormat.h"

namespace vyxPlatform::gfx {

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::uint32_t kTrueColour = 2, kGrey = 3, kRleTrueColour = 10, kRleGrey = 11;
constexpr std::uint32_t kRightToLeft = 0x10, kTopDown = 0x20;

struct Header {
    std::uint32_t idLength = 0, mapType = 0, type = 0, mapLength = 0, mapEntryBits = 0;
    std::uint32_t width = 0, height = 0, depth = 0, descriptor = 0;
};

bool ReadHeader(const CImageBytes& bytes, Header* h) {
    return bytes.U8(0, &h->idLength) && bytes.U8(1, &h->mapType) && bytes.U8(2, &h->type) &&
           bytes.U16(5, &h->mapLength) && bytes.U8(7, &h->mapEntryBits) && bytes.U16(12, &h->width) &&
           bytes.U16(14, &h->height) && bytes.U8(16, &h->depth) && bytes.U8(17, &h->descriptor);
}

// One stored pixel to B,G,R,A.
void PixelToBgra(const std::uint8_t* p, std::uint32_t depth, std::uint8_t* bgra) {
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
    Header h;
    if (!ReadHeader(bytes, &h)) return false;
    const bool knownType = h.type == 1 || h.type == 2 || h.type == 3 || h.type == 9 || h.type == 10 || h.type == 11;
    const bool knownDepth = h.depth == 8 || h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    return h.mapType <= 1 && knownType && knownDepth && h.width > 0 && h.height > 0;
}

bool CTgaReader::Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error) {
    Header h;
    if (!ReadHeader(bytes, &h)) {
        *error = "TGA header truncated";
        return false;
    }
    const bool grey = h.type == kGrey || h.type == kRleGrey;
    const bool rle = h.type == kRleTrueColour || h.type == kRleGrey;
    const bool depthFits = grey ? h.depth == 8 : h.depth == 15 || h.depth == 16 || h.depth == 24 || h.depth == 32;
    if ((h.type != kTrueColour && h.type != kRleTrueColour && !grey) || !depthFits) {
        *error = "TGA type " + std::to_string(h.type) + " with " + std::to_string(h.depth) + " bits not supported";
        return false;
    }
    const std::uint32_t alphaBits = h.descriptor & 0xF;
    bool alpha = false;
    D3DFORMAT fileFormat = D3DFMT_L8;
    if (h.depth == 32) alpha = true, fileFormat = D3DFMT_A8R8G8B8;
    if (h.depth == 24) fileFormat = D3DFMT_R8G8B8;
    if (h.depth == 15 || h.depth == 16) {
        alpha = h.depth == 16 && alphaBits > 0;
        fileFormat = alpha ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    }
    const std::size_t pixelBytes = (h.depth + 7) / 8;
    const std::size_t pixels = std::size_t{h.width} * h.height;
    std::uint64_t offset = kHeaderSize + h.idLength;
    if (h.mapType == 1) offset += std::uint64_t{h.mapLength} * ((h.mapEntryBits + 7) / 8);
    // Checked before allocating: a packet holds at most 128 pixels.
    const std::uint64_t leastData = rle ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    if (!bytes.Has(offset, leastData)) {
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
            const std::size_t count = (packet & 0x7F) + 1;
            const bool run = (packet & 0x80) != 0;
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
    if (h.descriptor & kRightToLeft) {
        for (std::uint32_t y = 0; y < h.height; ++y) {
            std::uint8_t* row = out + std::size_t{y} * h.width * 4;
            for (std::uint32_t l = 0, r = h.width - 1; l < r; ++l, --r)
                std::swap_ranges(row + 4 * l, row + 4 * l + 4, row + 4 * r);
        }
    }
    CDecodedPicture::Finish(image, (h.descriptor & kTopDown) == 0);
    return true;
}

}  // namespace vyxPlatform::gfx
