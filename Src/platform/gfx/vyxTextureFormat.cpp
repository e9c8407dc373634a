/*
 * Holds the table of texture formats the GL backend can store and answers size questions about
 * them. Find looks a Direct3D format up in the table by linear search. MipSize and FullChain give
 * level sizes and counts without any format. Pitch, Rows and Offset switch between per-pixel and
 * 4x4-block arithmetic according to whether the entry's blockBytes is nonzero.
 */
#include "platform/gfx/vyxTextureFormat.h"

#include <algorithm>
#include <iterator>

namespace vyxPlatform::gfx {

namespace {

// Sixteen-bit formats are stored with 8-bit channels: they stay renderable on every driver, and
// reading back with the packed type gives the written bits again.
#define VYX_RGBA {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}
// A Direct3D format absent from this table makes Find return null. Compressed entries carry 0
// bytes per pixel and 8 or 16 block bytes, and Pitch, Rows and Offset choose block arithmetic from
// blockBytes alone.
const CTextureFormat kGLFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, VYX_RGBA, 4, 0, true, true},
    // No alpha in storage: sampling and destination alpha read one.
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, VYX_RGBA, 4, 0, false, true},
    {D3DFMT_R5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, VYX_RGBA, 2, 0, false, true},
    {D3DFMT_X1R5G5B5, GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, VYX_RGBA, 2, 0, false, true},
    {D3DFMT_A1R5G5B5, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, VYX_RGBA, 2, 0, true, true},
    {D3DFMT_A4R4G4B4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, VYX_RGBA, 2, 0, true, true},
    {D3DFMT_X4R4G4B4, GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, VYX_RGBA, 2, 0, false, true},
    // Signed offsets for bump mapping: U in the first byte, V in the second.
    {D3DFMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 2, 0, false, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, 1, 0, false, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 1, 0, true, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, 2, 0, true, false},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE, VYX_RGBA, 0, 8, true, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE, VYX_RGBA, 0, 16, true, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE, VYX_RGBA, 0, 16, true, false},
};
#undef VYX_RGBA

}  // namespace

const CTextureFormat* CTextureFormat::Find(D3DFORMAT format) {
    const auto found = std::find_if(std::begin(kGLFormats), std::end(kGLFormats),
                                    [format](const CTextureFormat& f) { return f.format == format; });
    return found == std::end(kGLFormats) ? nullptr : &*found;
}

UINT CTextureFormat::MipSize(UINT size, UINT level) {
    // A 32-bit UINT shifted by 32 or more is undefined, so such levels answer 1 directly. For
    // example, 256 at level 3 gives 32, and at level 9 gives max(1, 0) = 1.
    return level >= 32 ? 1u : std::max(1u, size >> level);
}

UINT CTextureFormat::FullChain(UINT width, UINT height) {
    UINT levels = 1;
    // Counts the halvings of the larger side and adds the top level. For 256x64 that is 256, 128,
    // ..., 2, eight halvings, plus one, giving 9; a 1x1 or 0x0 image gives 1.
    for (UINT size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

UINT CTextureFormat::Pitch(UINT width) const {
    // Widths round up to whole blocks: a DXT1 level 10 pixels wide takes (10 + 3) / 4 = 3 blocks
    // of 8 bytes, 24 bytes a row.
    return Compressed() ? (width + 3) / 4 * blockBytes : width * bytesPerPixel;
}

UINT CTextureFormat::Rows(UINT height) const {
    return Compressed() ? (height + 3) / 4 : height;
}

UINT CTextureFormat::Offset(UINT pitch, UINT x, UINT y) const {
    // For compressed formats x and y select the block that holds them. Pixel (8, 5) of a DXT5
    // level lies in block row 1 and block column 2, at pitch + 32.
    return Compressed() ? y / 4 * pitch + x / 4 * blockBytes : y * pitch + x * bytesPerPixel;
}

}  // namespace vyxPlatform::gfx
