/*
 * Sets up a CDecodedImage of one 32-bit level for picture readers. Begin is Describe plus a
 * zero-filled buffer for the whole picture. Row-by-row readers call Describe and then AddRow once
 * per row. Finish runs after the pixels are written. images[0] exists only after a successful
 * Describe or Begin, so AddRow and Finish must come after one of them.
 */
#include "platform/gfx/vyxDecodedPicture.h"

#include "platform/gfx/vyxRowOrder.h"

namespace vyxPlatform::gfx {

std::uint8_t* CDecodedPicture::Begin(CDecodedImage* image, UINT width, UINT height, bool alpha,
                                     D3DFORMAT fileFormat, D3DXIMAGE_FILEFORMAT fileType, std::string* error) {
    if (!Describe(image, width, height, alpha, fileFormat, fileType, error)) return nullptr;
    // SizeAllowed caps the picture at 2^26 pixels, so this is at most 2^28 bytes; resize
    // zero-fills the new bytes.
    image->images[0].resize(std::size_t{width} * height * 4);
    return image->images[0].data();
}

std::uint8_t* CDecodedPicture::AddRow(CDecodedImage* image) {
    std::vector<std::uint8_t>& pixels = image->images[0];
    const std::size_t row = std::size_t{image->width} * 4;
    pixels.resize(pixels.size() + row);
    // The pointer stays valid only until the next AddRow, which may reallocate the buffer.
    return pixels.data() + pixels.size() - row;
}

bool CDecodedPicture::Describe(CDecodedImage* image, UINT width, UINT height, bool alpha, D3DFORMAT fileFormat,
                               D3DXIMAGE_FILEFORMAT fileType, std::string* error) {
    if (!SizeAllowed(width, height)) {
        *error = "size " + std::to_string(width) + "x" + std::to_string(height) + " out of bounds";
        return false;
    }
    image->info = D3DXIMAGE_INFO();
    image->info.Width = width;
    image->info.Height = height;
    image->info.Depth = 1;
    image->info.MipLevels = 1;
    image->info.Format = fileFormat;
    image->info.ResourceType = D3DRTYPE_TEXTURE;
    image->info.ImageFileFormat = fileType;
    // Finish reads this choice to decide whether to force alpha.
    image->format = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image->width = width;
    image->height = height;
    image->levels = 1;
    image->cube = false;
    image->images.clear();
    image->images.emplace_back();
    return true;
}

void CDecodedPicture::Finish(CDecodedImage* image, bool bottomUp) {
    std::vector<std::uint8_t>& pixels = image->images[0];
    // Sets byte 3 of each B,G,R,A pixel (indices 3, 7, 11 and so on) to 0xFF, overwriting whatever
    // the reader put there.
    if (image->format == D3DFMT_X8R8G8B8)
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
    if (bottomUp) TurnRowsOver(pixels.data(), std::size_t{image->width} * 4, image->height);
}

}  // namespace vyxPlatform::gfx
