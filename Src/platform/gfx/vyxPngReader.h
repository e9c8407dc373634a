// PNG files through libpng: every colour type and bit depth, with alpha from an alpha channel or
// a transparency chunk.
#pragma once

#include <string>

#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxImageBytes.h"

namespace vyxPlatform::gfx {

class CPngReader {
public:
    static bool Matches(const CImageBytes& bytes);
    static bool Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error);
};

}  // namespace vyxPlatform::gfx
