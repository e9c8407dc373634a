/*
 * Reads a DDS file from CImageBytes into a CDecodedImage and keeps the pixel data in the file's
 * own format. Matches looks only at the leading magic. Read checks the header size, the picture
 * size, the volume and cube flags, the pixel format (through FormatOf) and the mip count. It then
 * works out how many bytes all faces and levels need, and copies each level into its own vector.
 * Every failure returns false with a message before `image` is touched, so a rejected file leaves
 * the caller's record unchanged.
 */
#include "platform/gfx/vyxDdsReader.h"

#include <algorithm>

#include "platform/gfx/vyxDecodedPicture.h"
#include "platform/gfx/vyxPixelFormat.h"

namespace vyxPlatform::gfx {

namespace {

constexpr std::uint32_t kDdsMagic = MAKEFOURCC('D', 'D', 'S', ' ');
// Pixel data starts right after the four-byte magic and the 124-byte header, at byte 128.
constexpr std::size_t kHeaderSize = 124, kDataOffset = 4 + kHeaderSize;
// Offsets in the file (the magic included).
constexpr std::size_t kFlags = 8, kHeight = 12, kWidth = 16, kMipCount = 28, kPixelFormat = 76, kCaps2 = 112;
constexpr std::uint32_t kFlagMipCount = 0x20000;
constexpr std::uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40,
                        kPfLuminance = 0x20000, kPfBumpDuDv = 0x80000;
constexpr std::uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

// The bit count and the four channel masks of the pixel format record, compared all at once
// against the table in FormatOf.
struct Masks {
    std::uint32_t bits, r, g, b, a;
    bool operator==(const Masks&) const = default;
};

}  // namespace

bool CDdsReader::Matches(const CImageBytes& bytes) {
    std::uint32_t magic = 0;
    // Only the first four bytes are read, so shorter input cannot match.
    return bytes.U32(0, &magic) && magic == kDdsMagic;
}

// Fields are read relative to `offset`: flags at +4, FourCC at +8, bit count and masks from +12 to
// +28. Read calls this only after checking that the whole header is present, and 76 + 32 falls
// inside it.
D3DFORMAT CDdsReader::FormatOf(const CImageBytes& bytes, std::size_t offset) {
    std::uint32_t flags = 0, fourCC = 0;
    Masks m{};
    bytes.U32(offset + 4, &flags);
    bytes.U32(offset + 8, &fourCC);
    bytes.U32(offset + 12, &m.bits);
    bytes.U32(offset + 16, &m.r);
    bytes.U32(offset + 20, &m.g);
    bytes.U32(offset + 24, &m.b);
    bytes.U32(offset + 28, &m.a);
    // Only DXT1, DXT3 and DXT5 are accepted among FourCC files, whatever else the flags say.
    if (flags & kPfFourCC) {
        switch (fourCC) {
        case D3DFMT_DXT1:
        case D3DFMT_DXT3:
        case D3DFMT_DXT5: return static_cast<D3DFORMAT>(fourCC);
        default: return D3DFMT_UNKNOWN;
        }
    }
    // The alpha mask counts only when the alpha-pixels flag is set. For example, 32 bits with
    // masks FF0000/FF00/FF and no such flag matches X8R8G8B8 even if an alpha mask is stored.
    if (!(flags & kPfAlphaPixels)) m.a = 0;
    if (flags & kPfRgb) {
        static const struct {
            Masks masks;
            D3DFORMAT format;
        } kRgb[] = {
            {{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, D3DFMT_A8R8G8B8},
            {{32, 0xFF0000, 0xFF00, 0xFF, 0}, D3DFMT_X8R8G8B8},
            {{16, 0xF800, 0x7E0, 0x1F, 0}, D3DFMT_R5G6B5},
            {{16, 0x7C00, 0x3E0, 0x1F, 0}, D3DFMT_X1R5G5B5},
            {{16, 0x7C00, 0x3E0, 0x1F, 0x8000}, D3DFMT_A1R5G5B5},
            {{16, 0xF00, 0xF0, 0xF, 0xF000}, D3DFMT_A4R4G4B4},
            {{16, 0xF00, 0xF0, 0xF, 0}, D3DFMT_X4R4G4B4},
        };
        // All five values must match exactly, bit count included, so a layout such as 24-bit RGB
        // comes out unknown.
        for (const auto& entry : kRgb)
            if (entry.masks == m) return entry.format;
        return D3DFMT_UNKNOWN;
    }
    if ((flags & kPfLuminance) && m.bits == 8 && m.r == 0xFF && m.a == 0) return D3DFMT_L8;
    if ((flags & kPfAlpha) && m.bits == 8) return D3DFMT_A8;
    if ((flags & kPfBumpDuDv) && m.bits == 16 && m.r == 0xFF && m.g == 0xFF00) return D3DFMT_V8U8;
    return D3DFMT_UNKNOWN;
}

bool CDdsReader::Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error) {
    std::uint32_t headerSize = 0, flags = 0, width = 0, height = 0, mipCount = 0, caps2 = 0;
    // Once these 128 bytes are known to be present, every header field below can be read without
    // checking the result.
    if (!bytes.Has(0, kDataOffset) || !bytes.U32(4, &headerSize) || headerSize != kHeaderSize) {
        *error = "DDS header truncated or damaged";
        return false;
    }
    bytes.U32(kFlags, &flags);
    bytes.U32(kHeight, &height);
    bytes.U32(kWidth, &width);
    bytes.U32(kMipCount, &mipCount);
    bytes.U32(kCaps2, &caps2);
    // SizeAllowed also rejects a zero width or height.
    if (!CDecodedPicture::SizeAllowed(width, height)) {
        *error = "DDS size " + std::to_string(width) + "x" + std::to_string(height) + " out of bounds";
        return false;
    }
    if (caps2 & kCaps2Volume) {
        *error = "DDS volume textures are not supported";
        return false;
    }
    const bool cube = (caps2 & kCaps2Cubemap) != 0;
    if (cube && ((caps2 & kCaps2AllFaces) != kCaps2AllFaces || width != height)) {
        *error = "DDS cube map without six square faces";
        return false;
    }
    const D3DFORMAT format = FormatOf(bytes, kPixelFormat);
    if (format == D3DFMT_UNKNOWN) {
        *error = "DDS pixel format not supported";
        return false;
    }
    // Counts the levels of a full chain down to 1x1. For 256x64 the larger side shifts to zero
    // after 9 steps, giving 9 levels (256 down to 1).
    UINT fullChain = 1;
    while ((std::max(width, height) >> fullChain) > 0) ++fullChain;
    // The stored mip count is used only when its flag is set and it is nonzero; otherwise there is
    // a single level.
    const UINT levels = (flags & kFlagMipCount) && mipCount > 0 ? mipCount : 1;
    if (levels > fullChain) {
        *error = "DDS mip count " + std::to_string(levels) + " exceeds the chain of its size";
        return false;
    }

    const UINT faces = cube ? 6 : 1;
    // Summed in 64 bits. Each level halves both sides and clamps them to 1: an 8x2 level 0 gives
    // 2x1 at level 2 and 1x1 at level 3.
    std::uint64_t needed = 0;
    for (UINT level = 0; level < levels; ++level)
        needed += CPixelFormat::ImageSize(format, std::max(1u, width >> level), std::max(1u, height >> level));
    needed *= faces;
    // Checking the total before copying keeps every pointer from bytes.At inside the data in the
    // loop below.
    if (!bytes.Has(kDataOffset, needed)) {
        *error = "DDS data truncated (" + std::to_string(needed) + " bytes needed)";
        return false;
    }

    image->info = D3DXIMAGE_INFO();
    image->info.Width = width;
    image->info.Height = height;
    image->info.Depth = 1;
    image->info.MipLevels = levels;
    image->info.Format = format;
    image->info.ResourceType = cube ? D3DRTYPE_CUBETEXTURE : D3DRTYPE_TEXTURE;
    image->info.ImageFileFormat = D3DXIFF_DDS;
    image->format = format;
    image->width = width;
    image->height = height;
    image->levels = levels;
    image->cube = cube;
    image->images.clear();
    // The faces follow one another, each with its whole chain, giving the face-major index face *
    // levels + level that CDecodedImage::Image expects.
    image->images.reserve(std::size_t{faces} * levels);
    std::size_t offset = kDataOffset;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            const std::size_t length =
                CPixelFormat::ImageSize(format, std::max(1u, width >> level), std::max(1u, height >> level));
            image->images.emplace_back(bytes.At(offset), bytes.At(offset) + length);
            offset += length;
        }
    }
    return true;
}

}  // namespace vyxPlatform::gfx
