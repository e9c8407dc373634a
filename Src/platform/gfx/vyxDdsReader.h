// DDS files: 2D textures and cube maps with their mip chains, DXT1/3/5 kept compressed and the
// uncompressed layouts recognised by their channel masks; the data stays in the file's format.
#pragma once

#include <string>

#include "platform/gfx/vyxDecodedImage.h"
#include "platform/gfx/vyxImageBytes.h"

namespace vyxPlatform::gfx {

class CDdsReader {
public:
    static bool Matches(const CImageBytes& bytes);
    static bool Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error);

private:
    // The format of the pixel format record at `offset`; D3DFMT_UNKNOWN for layouts we do not hold.
    static D3DFORMAT FormatOf(const CImageBytes& bytes, std::size_t offset);
};

}  // namespace vyxPlatform::gfx
