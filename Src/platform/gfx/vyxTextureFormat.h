// How each Direct3D texture format lies in memory and in GL: the GL internal format, the
// format/type pair that reads and writes the Direct3D bytes unchanged, the swizzle that makes GL
// sample it as Direct3D does, and the sizes of levels, rows and blocks.
#pragma once

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CTextureFormat {
public:
    // The layout of a texture format, or null for a format no texture can hold.
    static const CTextureFormat* Find(D3DFORMAT format);

    // Size of a level: max(1, size >> level).
    static UINT MipSize(UINT size, UINT level);
    // Levels of a full chain down to 1x1.
    static UINT FullChain(UINT width, UINT height);

    bool Compressed() const { return blockBytes != 0; }
    bool HasAlpha() const { return alpha; }
    // GL can draw into it (stored with 8-bit channels).
    bool Renderable() const { return renderable; }
    // Bytes of one row: pixels, or for compressed formats one row of 4x4 blocks.
    UINT Pitch(UINT width) const;
    // Rows of a level (block rows for compressed formats).
    UINT Rows(UINT height) const;
    UINT LevelBytes(UINT width, UINT height) const { return Pitch(width) * Rows(height); }
    // Byte offset of pixel (x, y) in a level; both multiples of 4 for compressed formats.
    UINT Offset(UINT pitch, UINT x, UINT y) const;

    D3DFORMAT format;
    GLint internalFormat;
    GLenum glFormat;       // unused for compressed formats
    GLenum glType;
    GLint swizzle[4];      // GL_TEXTURE_SWIZZLE_RGBA
    UINT bytesPerPixel;    // 0 for compressed formats
    UINT blockBytes;       // bytes of a 4x4 block; 0 for uncompressed formats
    bool alpha;
    bool renderable;
};

}  // namespace vyxPlatform::gfx
