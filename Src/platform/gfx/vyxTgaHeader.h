// The 18-byte header of a TGA file and the rules that both readers of TGA pictures (the texture
// decoder and the engine's image class) follow, so that a file gives the same picture through either.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/gfx/vyxImageBytes.h"

namespace vyxPlatform::gfx {

class CTgaHeader {
public:
    static constexpr std::size_t kSize = 18;

    std::uint32_t idLength = 0, mapType = 0, type = 0, mapLength = 0, mapEntryBits = 0;
    std::uint32_t width = 0, height = 0, depth = 0, descriptor = 0;

    // False when the data is shorter than a header.
    bool Read(const CImageBytes& bytes) {
        return bytes.U8(0, &idLength) && bytes.U8(1, &mapType) && bytes.U8(2, &type) && bytes.U16(5, &mapLength) &&
               bytes.U8(7, &mapEntryBits) && bytes.U16(12, &width) && bytes.U16(14, &height) &&
               bytes.U8(16, &depth) && bytes.U8(17, &descriptor);
    }

    // Where the pixels begin: after the header, the ID field and a colour map.
    std::uint64_t PixelOffset() const {
        return kSize + idLength + (mapType ? std::uint64_t{mapLength} * ((mapEntryBits + 7) / 8) : 0);
    }
    // 16- and 32-bit pixels hold alpha only where the descriptor gives it bits; otherwise their top
    // bits are padding and the picture is opaque.
    bool HasAlpha() const { return (depth == 16 || depth == 32) && (descriptor & 0xF) != 0; }
    bool RightToLeft() const { return (descriptor & 0x10) != 0; }
    bool TopDown() const { return (descriptor & 0x20) != 0; }
    // The fewest data bytes that can hold the picture: every pixel stored, or one packet per 128
    // pixels of run-length data. Checked before the pixels are allocated.
    std::uint64_t LeastDataBytes(bool runLength, std::uint32_t pixelBytes) const {
        const std::uint64_t pixels = std::uint64_t{width} * height;
        return runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    }

    // Reverses the pixels of every row, for files stored right to left.
    static void MirrorRows(std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t pixelBytes) {
        const std::size_t stride = std::size_t{width} * pixelBytes;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* row = pixels + y * stride;
            for (std::uint32_t l = 0, r = width - 1; l < r; ++l, --r)
                std::swap_ranges(row + l * pixelBytes, row + (l + 1) * pixelBytes, row + r * pixelBytes);
        }
    }
};

}  // namespace vyxPlatform::gfx
