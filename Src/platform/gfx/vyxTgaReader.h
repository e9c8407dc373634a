// TGA files: uncompressed and RLE true-colour (15/16/24/32 bits) and grey (8 bits) pictures, in
// either origin; rows come out top-down.
#pragma once

#include <string>

#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxImageBytes.h"

namespace vyxPlatform::gfx {

class CTgaReader {
public:
    // TGA has no signature: a plausible header is all there is to tell it by.
    static bool Matches(const CImageBytes& bytes);
    static bool Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error);
};

}  // namespace vyxPlatform::gfx
