// What the readers of single pictures (TGA, BMP, PNG, JPG) share: the size limits and setting up
// a CDecodedImage of one B,G,R,A level.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/vyxDecodedImage.h"

namespace vyxPlatform::gfx {

class CDecodedPicture {
public:
    // Larger sides or pixel counts are taken as damage rather than allocated.
    static constexpr UINT kMaxSide = 16384;
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

    static bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
        return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
    }

    // Fills the record for a width x height picture (A8R8G8B8 with alpha, X8R8G8B8 without) that
    // the file stores as `fileFormat`, and returns its zeroed pixels; null (with `error`) when the
    // size is out of bounds.
    static std::uint8_t* Begin(CDecodedImage* image, UINT width, UINT height, bool alpha, D3DFORMAT fileFormat,
                               D3DXIMAGE_FILEFORMAT fileType, std::string* error);
    // The same without the pixels, for readers that decode row by row (AddRow): a file that ends
    // early costs only the rows it held.
    static bool Describe(CDecodedImage* image, UINT width, UINT height, bool alpha, D3DFORMAT fileFormat,
                         D3DXIMAGE_FILEFORMAT fileType, std::string* error);
    // The next row of a described picture, zeroed, below those added before.
    static std::uint8_t* AddRow(CDecodedImage* image);
    // Sets alpha to opaque (pictures without alpha) and turns bottom-up rows top-down; readers whose
    // library already hands out opaque top-down rows skip it.
    static void Finish(CDecodedImage* image, bool bottomUp);
};

}  // namespace vyxPlatform::gfx
