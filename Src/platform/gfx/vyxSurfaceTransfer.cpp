/*
 * Copies pixel rectangles into Direct3D surfaces, as D3DXLoadSurface does. Load checks both
 * rectangles, then takes one of two paths. If the formats and sizes match, there is no colour key
 * and a compressed source starts on a block corner, it copies raw rows. Otherwise it converts the
 * source rectangle to BGRA, keys it, resamples it to the destination size, and writes it back
 * through FromBgra or, for DXT targets, WriteBlocks. ReadBgra reads a whole surface out as BGRA,
 * and WriteBgra writes a full-size A8R8G8B8 buffer in through Load.
 */
#include "platform/gfx/vyxSurfaceTransfer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxImageResampler.h"
#include "platform/gfx/vyxPixelFormat.h"

namespace vyxPlatform::gfx {

namespace {

// A compressed offset counts 4x4 blocks. With x=8 and y=12 it is 3 block rows times pitch plus 2
// blocks of RowPitch(format, 4) bytes each.
std::size_t OffsetOf(D3DFORMAT format, UINT pitch, LONG x, LONG y) {
    if (CPixelFormat::IsCompressed(format))
        return static_cast<std::size_t>(y / 4) * pitch +
               static_cast<std::size_t>(x / 4) * CPixelFormat::RowPitch(format, 4);
    return static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x) * CPixelFormat::BytesPerPixel(format);
}

// Compressed images store one row per 4 pixel rows, rounded up: a height of 6 gives 2.
UINT Rows(D3DFORMAT format, UINT height) {
    return CPixelFormat::IsCompressed(format) ? (height + 3) / 4 : height;
}

// These assume right >= left and bottom >= top, which ValidRect ensures before Load uses them.
UINT WidthOf(const RECT& r) { return static_cast<UINT>(r.right - r.left); }
UINT HeightOf(const RECT& r) { return static_cast<UINT>(r.bottom - r.top); }

}  // namespace

// right and bottom are exclusive, and an empty rectangle fails.
bool CSurfaceTransfer::ValidRect(const RECT& rect, UINT width, UINT height) {
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           rect.right <= static_cast<LONG>(width) && rect.bottom <= static_cast<LONG>(height);
}

// Fills bgra with the rectangle's pixels, 4 bytes each, with no row padding. It returns false when
// the format has no conversion.
bool CSurfaceTransfer::ToBgra(const Source& source, const RECT& rect, std::vector<std::uint8_t>& bgra) {
    const UINT width = WidthOf(rect);
    const UINT height = HeightOf(rect);
    bgra.resize(static_cast<std::size_t>(width) * height * 4);
    if (CPixelFormat::IsCompressed(source.format)) {
        // Decode the whole image (blocks cover it), then keep the rectangle.
        std::vector<std::uint8_t> whole(static_cast<std::size_t>(source.width) * source.height * 4);
        // Copies each block row out of the pitched memory into a packed buffer, because the
        // decoder takes the image with no row padding.
        std::vector<std::uint8_t> packed(CPixelFormat::ImageSize(source.format, source.width, source.height));
        const UINT rowBytes = CPixelFormat::RowPitch(source.format, source.width);
        for (UINT row = 0; row < Rows(source.format, source.height); ++row)
            std::memcpy(packed.data() + static_cast<std::size_t>(row) * rowBytes,
                        source.bits + static_cast<std::size_t>(row) * source.pitch, rowBytes);
        if (!CPixelFormat::DecompressDxt(source.format, packed.data(), source.width, source.height, whole.data()))
            return false;
        for (UINT y = 0; y < height; ++y)
            std::memcpy(bgra.data() + static_cast<std::size_t>(y) * width * 4,
                        whole.data() + (static_cast<std::size_t>(rect.top + y) * source.width + rect.left) * 4,
                        static_cast<std::size_t>(width) * 4);
        return true;
    }
    // Uncompressed rows convert directly from the rectangle's first pixel in each source row.
    if (!CPixelFormat::IsSurfaceFormat(source.format)) return false;
    for (UINT y = 0; y < height; ++y) {
        const LONG row = rect.top + static_cast<LONG>(y);
        CPixelFormat::ToBgra(source.format, source.bits + OffsetOf(source.format, source.pitch, rect.left, row),
                             bgra.data() + static_cast<std::size_t>(y) * width * 4, width);
    }
    return true;
}

// Locks the whole surface read-only and unlocks it before returning. width and height are filled
// even when the conversion fails, but not when GetDesc or LockRect fails.
bool CSurfaceTransfer::ReadBgra(IDirect3DSurface8* surface, std::vector<std::uint8_t>& bgra, UINT* width,
                                UINT* height) {
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (FAILED(surface->GetDesc(&desc)) || FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    Source source;
    source.bits = static_cast<const std::uint8_t*>(locked.pBits);
    source.pitch = static_cast<UINT>(locked.Pitch);
    source.format = desc.Format;
    source.width = desc.Width;
    source.height = desc.Height;
    const bool read = ToBgra(source, RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)}, bgra);
    surface->UnlockRect();
    *width = desc.Width;
    *height = desc.Height;
    return read;
}

void CSurfaceTransfer::Resample(DWORD filter, const std::uint8_t* src, UINT srcWidth, UINT srcHeight,
                                std::uint8_t* dst, UINT dstWidth, UINT dstHeight) {
    // D3DX_DEFAULT means box filtering. Otherwise only the low 16 bits choose the filter, and any
    // unknown value also falls to box.
    switch (filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : filter & 0xFFFF) {
    // No filtering copies the overlapping top-left part and zeros the rest. A 4x4 source into 6x2
    // fills four pixels of each row and leaves two black and transparent.
    case D3DX_FILTER_NONE: {
        std::memset(dst, 0, static_cast<std::size_t>(dstWidth) * dstHeight * 4);
        const UINT width = std::min(srcWidth, dstWidth);
        for (UINT y = 0; y < std::min(srcHeight, dstHeight); ++y)
            std::memcpy(dst + static_cast<std::size_t>(y) * dstWidth * 4,
                        src + static_cast<std::size_t>(y) * srcWidth * 4, static_cast<std::size_t>(width) * 4);
        return;
    }
    case D3DX_FILTER_POINT: CImageResampler::Point(src, srcWidth, srcHeight, dst, dstWidth, dstHeight); return;
    case D3DX_FILTER_LINEAR: CImageResampler::Linear(src, srcWidth, srcHeight, dst, dstWidth, dstHeight); return;
    default: CImageResampler::Box(src, srcWidth, srcHeight, dst, dstWidth, dstHeight); return;
    }
}

void CSurfaceTransfer::ApplyColorKey(std::vector<std::uint8_t>& bgra, D3DCOLOR colorKey) {
    if (colorKey == 0) return;
    for (std::size_t i = 0; i + 4 <= bgra.size(); i += 4) {
        // Rebuilds the pixel as a D3DCOLOR, 0xAARRGGBB, from its B, G, R, A bytes so it can be
        // compared with the key. A match becomes all zeros.
        const D3DCOLOR pixel = static_cast<D3DCOLOR>(bgra[i]) | static_cast<D3DCOLOR>(bgra[i + 1]) << 8 |
                               static_cast<D3DCOLOR>(bgra[i + 2]) << 16 | static_cast<D3DCOLOR>(bgra[i + 3]) << 24;
        if (pixel == colorKey) std::memset(&bgra[i], 0, 4);
    }
}

HRESULT CSurfaceTransfer::Load(IDirect3DSurface8* destination, const RECT* destRect, const Source& source,
                               const RECT* sourceRect, DWORD filter, D3DCOLOR colorKey) {
    D3DSURFACE_DESC desc;
    if (!destination || !source.bits || FAILED(destination->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    // A null rectangle means the whole image.
    const RECT dst = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    const RECT src =
        sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(source.width), static_cast<LONG>(source.height)};
    if (!ValidRect(dst, desc.Width, desc.Height) || !ValidRect(src, source.width, source.height)) {
        GfxLog("D3DXLoadSurface: a rectangle lies outside its image");
        return D3DERR_INVALIDCALL;
    }
    const bool sameSize = WidthOf(src) == WidthOf(dst) && HeightOf(src) == HeightOf(dst);
    // Every pixel of the rectangle is written: a whole surface's old content is not needed.
    const DWORD lockFlags = dst.left == 0 && dst.top == 0 && WidthOf(dst) == desc.Width && HeightOf(dst) == desc.Height
                                ? D3DLOCK_DISCARD
                                : 0;
    // A compressed source can be copied raw only from a block corner, since OffsetOf rounds down
    // to whole blocks.
    const bool wholeBlocks = !CPixelFormat::IsCompressed(source.format) || (src.left % 4 == 0 && src.top % 4 == 0);
    // The fast path needs colorKey to be 0, because keying works on the BGRA form.
    if (source.format == desc.Format && sameSize && colorKey == 0 && wholeBlocks) {
        // Rows as they are: the only way for formats without a conversion (DXT into DXT, V8U8).
        D3DLOCKED_RECT locked;
        if (FAILED(destination->LockRect(&locked, &dst, lockFlags))) return D3DERR_INVALIDCALL;
        const UINT rowBytes = CPixelFormat::RowPitch(source.format, WidthOf(src));
        const std::uint8_t* from = source.bits + OffsetOf(source.format, source.pitch, src.left, src.top);
        auto* to = static_cast<std::uint8_t*>(locked.pBits);
        // Copies Rows rows of RowPitch(width) bytes, using each side's own pitch.
        for (UINT row = 0; row < Rows(source.format, HeightOf(src)); ++row)
            std::memcpy(to + static_cast<std::size_t>(row) * locked.Pitch,
                        from + static_cast<std::size_t>(row) * source.pitch, rowBytes);
        destination->UnlockRect();
        return D3D_OK;
    }
    std::vector<std::uint8_t> bgra;
    // From here the source rectangle is in BGRA at its own size.
    if (!ToBgra(source, src, bgra)) {
        GfxLog("D3DXLoadSurface: no conversion from format " + std::to_string(source.format));
        return D3DERR_NOTAVAILABLE;
    }
    ApplyColorKey(bgra, colorKey);
    // Resampling happens after keying, so filtered edges blend from pixels that are already
    // zeroed.
    if (!sameSize) {
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(WidthOf(dst)) * HeightOf(dst) * 4);
        Resample(filter, bgra.data(), WidthOf(src), HeightOf(src), scaled.data(), WidthOf(dst), HeightOf(dst));
        bgra.swap(scaled);
    }
    if (CPixelFormat::IsCompressed(desc.Format)) return WriteBlocks(destination, desc, dst, bgra, lockFlags);
    if (!CPixelFormat::IsSurfaceFormat(desc.Format)) {
        GfxLog("D3DXLoadSurface: no conversion into format " + std::to_string(desc.Format));
        return D3DERR_NOTAVAILABLE;
    }
    D3DLOCKED_RECT locked;
    // Locking just dst lets row 0 of the locked memory be the rectangle's top row.
    if (FAILED(destination->LockRect(&locked, &dst, lockFlags))) return D3DERR_INVALIDCALL;
    for (UINT y = 0; y < HeightOf(dst); ++y)
        CPixelFormat::FromBgra(desc.Format, bgra.data() + static_cast<std::size_t>(y) * WidthOf(dst) * 4,
                               static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch,
                               WidthOf(dst));
    destination->UnlockRect();
    return D3D_OK;
}

// Compresses the BGRA rectangle into DXT blocks and copies the block rows into the locked
// rectangle.
HRESULT CSurfaceTransfer::WriteBlocks(IDirect3DSurface8* destination, const D3DSURFACE_DESC& desc, const RECT& dst,
                                      const std::vector<std::uint8_t>& bgra, DWORD lockFlags) {
    // Whole blocks only: a rectangle starts on a block and ends on one or at the surface's edge.
    const auto blockEdge = [](LONG at, UINT size) { return at % 4 == 0 || at == static_cast<LONG>(size); };
    // On an 8x8 surface, the rectangle 0,0,6,6 fails because 6 is neither a multiple of 4 nor the
    // edge. On a 6x6 surface it passes, and its last blocks cover the padding past the edge.
    if (dst.left % 4 || dst.top % 4 || !blockEdge(dst.right, desc.Width) || !blockEdge(dst.bottom, desc.Height)) {
        GfxLog("D3DXLoadSurface: a compressed surface is written in whole 4x4 blocks");
        return D3DERR_INVALIDCALL;
    }
    std::vector<std::uint8_t> blocks(CPixelFormat::ImageSize(desc.Format, WidthOf(dst), HeightOf(dst)));
    CPixelFormat::CompressDxt(desc.Format, bgra.data(), WidthOf(dst), HeightOf(dst), blocks.data());
    D3DLOCKED_RECT locked;
    if (FAILED(destination->LockRect(&locked, &dst, lockFlags))) return D3DERR_INVALIDCALL;
    const UINT rowBytes = CPixelFormat::RowPitch(desc.Format, WidthOf(dst));
    for (UINT row = 0; row < Rows(desc.Format, HeightOf(dst)); ++row)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(row) * locked.Pitch,
                    blocks.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    destination->UnlockRect();
    return D3D_OK;
}

// Treats bgra as a whole-surface image whose rows are Width * 4 bytes. A8R8G8B8 stores its bytes
// as B, G, R, A, so the buffer needs no reordering. An A8R8G8B8 destination takes the raw-copy
// path, and any other format is converted.
HRESULT CSurfaceTransfer::WriteBgra(IDirect3DSurface8* destination, const std::uint8_t* bgra) {
    D3DSURFACE_DESC desc;
    if (!destination || FAILED(destination->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    Source source;
    source.bits = bgra;
    source.pitch = desc.Width * 4;
    source.format = D3DFMT_A8R8G8B8;
    source.width = desc.Width;
    source.height = desc.Height;
    return Load(destination, nullptr, source, nullptr, D3DX_FILTER_NONE, 0);
}

}  // namespace vyxPlatform::gfx
