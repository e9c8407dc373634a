#include "platform/gfx/vyxPngReader.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/vyxDecodedPicture.h"

namespace vyxPlatform::gfx {

namespace {

// Plain data only: libpng leaves through longjmp, which must not skip any destructor.
struct PngSource {
    const CImageBytes* bytes;
    std::size_t offset;
    char message[200];
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (!source->bytes->Has(source->offset, length)) png_error(png, "data truncated");
    std::memcpy(out, source->bytes->At(source->offset), length);
    source->offset += length;
}

void OnPngError(png_structp png, png_const_charp message) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Deflate turns at most 258 bytes into one length and one distance code of a bit each.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The bytes of all image data chunks, as far as the file holds them.
std::uint64_t ImageDataBytes(const CImageBytes& bytes) {
    std::uint64_t total = 0;
    for (std::uint64_t at = 8; bytes.Has(at, 8);) {
        const std::uint8_t* chunk = bytes.At(static_cast<std::size_t>(at));
        const std::uint64_t length = std::uint64_t{chunk[0]} << 24 | chunk[1] << 16 | chunk[2] << 8 | chunk[3];
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) total += std::min<std::uint64_t>(length, bytes.Size() - at - 8);
        if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
        at += 12 + length;
    }
    return total;
}

// Sets libpng up to hand out B,G,R,A rows of 8 bits in `passes` passes and fills the record (with
// its pixels when there is more than one pass; a single pass adds its rows as they come); false
// (with `error`) when the size is out of bounds or the file's data could not hold the picture.
bool Prepare(png_structp png, png_infop info, const CImageBytes& bytes, CDecodedImage* image, int* passes,
             std::string* error) {
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const std::uint64_t leastPictureBytes =
        (std::uint64_t{width} * height * png_get_channels(png, info) * png_get_bit_depth(png, info) + 7) / 8;
    if (ImageDataBytes(bytes) * kMaxDeflateRatio + 1024 < leastPictureBytes) {
        *error = "PNG data too short for a picture of " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    const int colourType = png_get_color_type(png, info);
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    *passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const D3DFORMAT fileFormat = alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    const bool described = *passes == 1
                               ? CDecodedPicture::Describe(image, width, height, alpha, fileFormat, D3DXIFF_PNG, error)
                               : CDecodedPicture::Begin(image, width, height, alpha, fileFormat, D3DXIFF_PNG, error) != nullptr;
    if (!described) return false;
    if (png_get_rowbytes(png, info) != std::size_t{width} * 4) {
        *error = "PNG row layout not supported";
        return false;
    }
    return true;
}

}  // namespace

bool CPngReader::Matches(const CImageBytes& bytes) {
    return bytes.Has(0, 8) && png_sig_cmp(bytes.At(0), 0, 8) == 0;
}

bool CPngReader::Read(const CImageBytes& bytes, CDecodedImage* image, std::string* error) {
    PngSource source{&bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, OnPngError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = "PNG decoder could not start";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = std::string("PNG damaged: ") + source.message;
        return false;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    png_set_user_limits(png, CDecodedPicture::kMaxSide, CDecodedPicture::kMaxSide);
    int passes = 1;
    const bool ok = Prepare(png, info, bytes, image, &passes, error);
    if (ok) {
        for (int pass = 0; pass < passes; ++pass)
            for (UINT y = 0; y < image->height; ++y)
                png_read_row(png,
                             passes == 1 ? CDecodedPicture::AddRow(image)
                                         : image->images[0].data() + std::size_t{y} * image->width * 4,
                             nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

}  // namespace vyxPlatform::gfx
