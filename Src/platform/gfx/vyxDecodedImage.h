// An image file read into memory by CImageDecoder: its faces and mip levels in one Direct3D
// format, ready to be copied into texture levels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"

namespace vyxPlatform::gfx {

struct CDecodedImage {
    D3DXIMAGE_INFO info;                 // what D3DX reports of the file (its own size, levels, format)
    D3DFORMAT format = D3DFMT_UNKNOWN;   // the format of `images`: A8R8G8B8 or X8R8G8B8 for decoded
                                         // pictures; a DDS file keeps its own (DXT1/3/5, A4R4G4B4, ...)
    UINT width = 0;
    UINT height = 0;
    UINT levels = 1;                     // levels held (a DDS file's own chain; 1 for other files)
    bool cube = false;                   // six faces in D3DCUBEMAP_FACES order
    // faces x levels images, face-major (index face * levels + level); rows top-down and tightly
    // packed (DXT formats: rows of 4x4 blocks).
    std::vector<std::vector<std::uint8_t>> images;

    UINT Faces() const { return cube ? 6u : 1u; }
    const std::vector<std::uint8_t>& Image(UINT face, UINT level) const { return images[face * levels + level]; }
};

}  // namespace vyxPlatform::gfx
