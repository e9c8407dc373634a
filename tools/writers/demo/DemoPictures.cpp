#include "demo/DemoPictures.h"

#include "WriterUtil.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {

namespace {
// The pixels as blue, green, red, alpha, rows from the top or from the bottom.
void PutBGRA(vyxWriters::CByteWriter& out, int size, const PixelsRGBA& pixels, bool bottomUp) {
    for (int row = 0; row < size; ++row) {
        const int y = bottomUp ? size - 1 - row : row;
        for (int x = 0; x < size; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            for (int c : {2, 1, 0, 3}) out.PutU8(p[c]);
        }
    }
}
}  // namespace

bool WritePictureRGBA(const std::filesystem::path& path, int size, const PixelsRGBA& pixels) {
    vyxWriters::CByteWriter out;
    out.PutU8(0);   // no identification field
    out.PutU8(0);   // no colour map
    out.PutU8(2);   // uncompressed true colour
    out.PutZeros(5);
    out.PutU16(0);
    out.PutU16(0);
    out.PutU16(static_cast<std::uint16_t>(size));
    out.PutU16(static_cast<std::uint16_t>(size));
    out.PutU8(32);
    out.PutU8(8);   // eight alpha bits, bottom row first
    PutBGRA(out, size, pixels, true);
    return SaveFile(path, out.Bytes());
}

bool WriteDdsRGBA(const std::filesystem::path& path, int size, const PixelsRGBA& pixels) {
    vyxWriters::CByteWriter out;
    out.PutString("DDS ");
    out.PutU32(124);
    out.PutU32(0x1 | 0x2 | 0x4 | 0x8 | 0x1000);   // caps, height, width, pitch, pixel format
    out.PutU32(static_cast<std::uint32_t>(size));
    out.PutU32(static_cast<std::uint32_t>(size));
    out.PutU32(static_cast<std::uint32_t>(size) * 4);
    out.PutU32(0);   // depth
    out.PutU32(1);   // one level
    out.PutZeros(11 * 4);
    out.PutU32(32);
    out.PutU32(0x40 | 0x1);   // RGB with alpha
    out.PutU32(0);
    out.PutU32(32);
    for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) out.PutU32(mask);
    out.PutU32(0x1000);   // a texture
    out.PutZeros(4 * 4);
    PutBGRA(out, size, pixels, false);
    return SaveFile(path, out.Bytes());
}

}  // namespace vyxDemo
