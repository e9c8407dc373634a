// Reads an image file held in memory (DDS, TGA, BMP/DIB, PNG, JPG) into a CDecodedImage. Every
// size and offset in the file is checked against the data before use: a damaged file is refused
// with D3DXERR_INVALIDDATA and one log line.
#pragma once

#include "platform/gfx/vyxDecodedImage.h"

namespace vyxPlatform::gfx {

class CImageDecoder {
public:
    static HRESULT Decode(const void* data, UINT size, CDecodedImage* image);
};

}  // namespace vyxPlatform::gfx
