// JPG files through libjpeg: colour and grey pictures (opaque).
#pragma once

#include <string>

#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxImageBytes.h"

namespace vyxPlatform::gfx {

class CJpegReader {
public:
    static bool Matches(const CImageBytes& bytes);
    static bool Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error);
};

}  // namespace vyxPlatform::gfx
