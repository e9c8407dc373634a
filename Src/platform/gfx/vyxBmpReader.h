// BMP files and headerless DIBs: 1/4/8-bit palettes, 16/32-bit pixels (plain or by channel masks)
// and 24-bit pixels, rows bottom-up or top-down. The info header's own size says where its masks
// and the palette lie (40, 52, 56, 108 and 124 bytes), and the file's pixel-data offset is honoured.
#pragma once

#include <string>

#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxImageBytes.h"

namespace vyxPlatform::gfx {

class CBmpReader {
public:
    // A file that starts with "BM".
    static bool MatchesFile(const CImageBytes& bytes);
    // A DIB without the file header: it starts with a known info header size.
    static bool MatchesDib(const CImageBytes& bytes);
    static bool Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error);
};

}  // namespace vyxPlatform::gfx
