/*
 * Reads BMP and TGA files into a tightly packed pixel buffer, resamples and flips it, and writes
 * it as JPEG through libjpeg. Each loader reads the whole file into memory and checks sizes and
 * offsets against its length before touching pixels. It then allocates with Allocate and hands the
 * filled buffer to Adopt, which also records whether the bytes are still in the file's blue-first
 * order. Palette pixels and swapped rows end up red first, while rows copied straight from the
 * file stay blue first, so users must consult IsFileOrder. Flip and Resize swap buffers only after
 * a successful allocation.
 */
#include "content/textures/vyxImage.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/vyxLog.h"
#include "engine/vyxStringUtil.h"
#include "platform/gfx/vyxImageBytes.h"
#include "platform/gfx/vyxTgaHeader.h"
#include "platform/system/vyxAtomicFile.h"
#include "platform/system/vyxPathResolver.h"
#include "platform/window/vyxWindows.h"

using vyxPlatform::CAtomicFile;
using vyxPlatform::CPathResolver;
using vyxPlatform::gfx::CImageBytes;
using vyxPlatform::gfx::CTgaHeader;

namespace {

using Pixels = std::unique_ptr<std::uint8_t[]>;

// Room for the largest picture the readers take, plus headers, palettes and gaps before the pixels.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{CImage::kMaxSide} * CImage::kMaxSide * 4 + (1u << 20);

// Multiplying in 64 bits means even 16384 x 16384 x 4 cannot wrap before Allocate sees it.
std::uint64_t ByteCount(int width, int height, std::uint32_t channels) {
    return std::uint64_t(width) * std::uint64_t(height) * channels;
}

Pixels Allocate(std::uint64_t bytes) {
    // The cast to size_t would truncate a larger count, so it is refused. nothrow makes a failed
    // allocation return null instead of throwing, and each caller's null check is its only failure
    // path.
    if (bytes > SIZE_MAX) return nullptr;
    return Pixels(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(bytes)]);
}

bool RefuseImage(const char* path, const char* why) {
    vyxLib::LogPrint("CImage: \"%s\" refused: %s", path, why);
    return false;
}

// The whole file, read from disk.
bool ReadFileBytes(const char* path, std::vector<std::uint8_t>& out) {
    FILE* f = CPathResolver::Open(path, "rb");
    if (!f) {
        vyxLib::LogPrint("CImage: can't open \"%s\"", path);
        return false;
    }
    // size stays -1 when seeking to the end or ftell fails, which makes ok false.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    bool ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    // The limit is checked before resize, so a file claiming a huge length never causes a huge
    // allocation.
    if (ok && static_cast<std::uint64_t>(size) > kMaxFileBytes) {
        std::fclose(f);
        return RefuseImage(path, "file too large");
    }
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        // A short read counts as failure. An empty file reads zero bytes and succeeds, leaving the
        // format checks to refuse it.
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) vyxLib::LogPrint("CImage: can't read \"%s\"", path);
    return ok;
}

// --- JPEG ---

struct JpegErrors {
    // manager must stay the first member: JpegErrorExit turns cinfo->err back into a JpegErrors by
    // a cast.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, so after logging and showing a message box this jumps
// to the setjmp in CompressJpeg, past every libjpeg frame in between.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    vyxLib::LogPrint("JPEG Fatal Error: %s", message);
    MessageBox(nullptr, message, "JPEG Fatal Error", MB_ICONERROR);
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// Compresses rows of red, green, blue bytes into a malloc'd buffer that the caller frees (also on
// failure). The error handler jumps back here, so nothing in this frame may need a destructor.
bool CompressJpeg(const std::uint8_t* pixels, int width, int height, int quality, unsigned char** buffer,
                  unsigned long* size) {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegErrorExit;
    // setjmp returns 0 on the first pass. A nonzero return means JpegErrorExit jumped here, so the
    // compressor is destroyed and any output buffer is left for the caller to free.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour fields must be set first, and the
    // quality must come after because the defaults would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t(width) * 3;
    // The stored image is bottom-up: its last row is the top of the picture.
    while (cinfo.next_scanline < cinfo.image_height) {
        // Scanline s takes stored row height - 1 - s: with height 4, scanline 0 is row 3 and
        // scanline 3 is row 0.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + (height - 1 - std::size_t(cinfo.next_scanline)) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Only after this are the data in buffer and the length in size complete.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

CImage::CImage() = default;

CImage::~CImage() = default;

// Create and LoadTGA call this before allocating, so their later failures leave an empty image.
void CImage::Clear() {
    m_pixels.reset();
    m_channels = 0;
    m_width = 0;
    m_height = 0;
    m_fileOrder = 0;
}

// Sizes, channel count and pixels are set together, so they always describe the same buffer.
void CImage::Adopt(Pixels pixels, int width, int height, std::uint32_t channels, bool fileOrder) {
    m_pixels = std::move(pixels);
    m_width = width;
    m_height = height;
    m_channels = channels;
    m_fileOrder = fileOrder ? 1 : 0;
}

bool CImage::Create(int width, int height, int channels) {
    if (channels < 0 || channels > 4 || width <= 0 || height <= 0) return false;
    const auto bytes = ByteCount(width, height, static_cast<std::uint32_t>(channels));
    // Clearing before allocating means a failed allocation leaves the image empty, not holding the
    // old pixels.
    Clear();
    Pixels pixels = Allocate(bytes);
    if (!pixels) return false;
    Adopt(std::move(pixels), width, height, static_cast<std::uint32_t>(channels), false);
    return true;
}

bool CImage::LoadFile(const char* path) {
    if (!path) return false;
    const std::string name(path);
    const size_t dot = name.rfind('.');
    // At most four characters after the last '.' are taken and lower-cased, so "Map.BMP" gives
    // "bmp". A name without '.' gives an empty extension and is refused.
    const std::string extension = dot == std::string::npos ? std::string() : vyxLib::ToLower(name.substr(dot + 1, 4));
    if (extension == "bmp") return LoadBMP(path);
    if (extension == "tga") return LoadTGA(path);
    if (extension == "jpg" || extension == "jpeg") {
        Clear();
        return true;
    }
    return RefuseImage(path, "not a BMP or TGA file");
}

void CImage::Flip() {
    if (!m_pixels || m_height < 2) return;
    const std::size_t stride = std::size_t(m_width) * m_channels;
    Pixels flipped = Allocate(ByteCount(m_width, m_height, m_channels));
    if (!flipped) return;
    // Source row r lands at row height - 1 - r: with 3 rows, rows 0 and 2 exchange and row 1
    // stays.
    for (int row = 0; row < m_height; ++row)
        std::memcpy(flipped.get() + std::size_t(m_height - 1 - row) * stride, m_pixels.get() + row * stride,
                    stride);
    m_pixels = std::move(flipped);
}

bool CImage::Resize(int width, int height) {
    if (width <= 0 || height <= 0 || !m_pixels || m_width <= 0 || m_height <= 0) return false;
    Pixels resized = Allocate(ByteCount(width, height, m_channels));
    if (!resized) return false;
    const std::uint32_t channels = m_channels;
    const std::size_t stride = std::size_t(m_width) * channels;
    std::uint8_t* out = resized.get();
    for (int i = 0; i < height; ++i) {
        // With 4 source rows and 8 target rows, i = 3 gives y = 1.5, so rows 1 and 2 are mixed
        // half and half.
        const double y = double(m_height) * i / height;
        const int y0 = static_cast<int>(y);
        const double fy = y - y0;
        // The last target row blends horizontally only, and no blend reaches past the source's last row.
        const bool blendY = i != height - 1 && y0 + 1 < m_height;
        const std::uint8_t* row0 = m_pixels.get() + y0 * stride;
        const std::uint8_t* row1 = blendY ? row0 + stride : row0;
        for (int j = 0; j < width; ++j) {
            const double x = double(m_width) * j / width;
            const int x0 = static_cast<int>(x);
            const double fx = x - x0;
            // As with rows, the last target column takes source column x0 unblended rather than
            // mixing toward a neighbour.
            const bool blendX = j != width - 1 && x0 + 1 < m_width;
            const std::size_t at0 = std::size_t(x0) * channels;
            const std::size_t at1 = blendX ? at0 + channels : at0;
            for (std::uint32_t c = 0; c < channels; ++c) {
                double value = blendX ? row0[at0 + c] * (1 - fx) + row0[at1 + c] * fx : row0[at0 + c];
                if (blendY) {
                    const double below = blendX ? row1[at0 + c] * (1 - fx) + row1[at1 + c] * fx : row1[at0 + c];
                    value = value * (1 - fy) + below * fy;
                }
                *out++ = static_cast<std::uint8_t>(value);
            }
        }
    }
    // m_channels and m_fileOrder stay as they were, because each byte position is resampled
    // separately and the channel order is unchanged.
    m_pixels = std::move(resized);
    m_width = width;
    m_height = height;
    return true;
}

bool CImage::SaveJPEG(const char* path, int quality) {
    if (!path) return false;
    if (!m_pixels || m_width <= 0 || m_height <= 0) {
        vyxLib::LogPrint("CImage: can't save \"%s\": the image is empty", path);
        return false;
    }
    // Palette and 24-bit BMPs and 16- or 24-bit TGAs load with 3 channels. 32-bit files load with
    // 4 and are refused here.
    if (m_channels != 3) {
        vyxLib::LogPrint("CImage: can't save \"%s\" as JPEG: %u bytes per pixel, 3 needed", path, m_channels);
        return false;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool compressed = CompressJpeg(m_pixels.get(), m_width, m_height, quality, &buffer, &size);
    std::string data;
    // The bytes are copied before buffer is freed. It is freed on success and failure alike, as
    // CompressJpeg requires.
    if (compressed) data.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return compressed && CAtomicFile::Write(path, data);
}

bool CImage::LoadBMP(const char* path) {
    std::vector<std::uint8_t> file;
    if (!ReadFileBytes(path, file)) return false;
    const CImageBytes bytes(file.data(), file.size());

    std::uint32_t pixelsAt = 0, headerSize = 0, rawWidth = 0, rawHeight = 0, bits = 0, compression = 0,
                  colours = 0;
    // The 14-byte file header and the 40-byte information header must be present before any field
    // below is read.
    if (!bytes.Has(0, 14 + 40)) return RefuseImage(path, "truncated header");
    if (file[0] != 'B' || file[1] != 'M') return RefuseImage(path, "not a BMP file");
    // These are the standard BMP offsets: pixel data offset at 10, header size at 14, width and
    // height at 18 and 22, bits per pixel at 28, compression at 30, palette colours used at 46.
    bytes.U32(10, &pixelsAt);
    bytes.U32(14, &headerSize);
    bytes.U32(18, &rawWidth);
    bytes.U32(22, &rawHeight);
    bytes.U16(28, &bits);
    bytes.U32(30, &compression);
    bytes.U32(46, &colours);
    if (headerSize < 40) return RefuseImage(path, "unsupported header");
    if (!bytes.Has(14, headerSize)) return RefuseImage(path, "truncated header");
    if (compression != 0) return RefuseImage(path, "compressed pixels");
    // The unsigned fields are read as signed, so a stored 0xFFFFFF00 gives height -256, a top-down
    // picture of 256 rows.
    const int width = static_cast<std::int32_t>(rawWidth);
    const int height = static_cast<std::int32_t>(rawHeight);
    if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || height < -kMaxSide)
        return RefuseImage(path, "bad size");
    // A negative height stores the top row first.
    const bool topDown = height < 0;
    const int rows = topDown ? -height : height;

    // The palette follows the information header, whatever its size.
    const std::uint64_t paletteAt = 14 + std::uint64_t{headerSize};
    std::uint32_t paletteCount = 0;
    if (bits == 1 || bits == 4 || bits == 8) {
        // colours 0 means a full palette: 256 entries at 8 bits, 16 at 4 bits, 2 at 1 bit.
        const std::uint32_t most = 1u << bits;
        paletteCount = colours ? colours : most;
        if (paletteCount > most) return RefuseImage(path, "too many palette colours");
        if (!bytes.Has(paletteAt, 4 * std::uint64_t{paletteCount})) return RefuseImage(path, "truncated palette");
    } else if (bits != 24 && bits != 32) {
        return RefuseImage(path, "unsupported bits per pixel");
    }
    // The pixel data must start at or after the palette's end, so the two ranges never overlap.
    if (pixelsAt < paletteAt + 4 * std::uint64_t{paletteCount}) return RefuseImage(path, "bad pixel data offset");
    // Rows are padded to multiples of 4 bytes, but the last need not be: a 3-pixel 24-bit row has
    // 9 bytes in a 12-byte slot, so 3 rows need 12 x 2 + 9 = 33 bytes.
    const std::uint64_t rowBytes = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t lastRowBytes = (std::uint64_t(width) * bits + 7) / 8;
    if (!bytes.Has(pixelsAt, rowBytes * (rows - 1) + lastRowBytes)) return RefuseImage(path, "truncated pixel data");

    // Palette pictures expand to 3 bytes a pixel; 24 bits keep 3 and 32 bits keep 4.
    const std::uint32_t channels = bits <= 8 ? 3 : bits / 8;
    const std::size_t stride = std::size_t(width) * channels;
    // Rows whose bytes need no padding stay as read, in the file's blue, green, red order.
    const bool fileOrder = bits > 8 && stride % 4 == 0;
    Pixels pixels = Allocate(ByteCount(width, rows, channels));
    if (!pixels) return RefuseImage(path, "out of memory");

    const std::uint8_t* palette = file.data() + paletteAt;
    static const std::uint8_t kBlack[4] = {};
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* src = file.data() + pixelsAt + r * rowBytes;
        // A top-down file's row r goes to stored row rows - 1 - r, so the result is always bottom
        // row first.
        std::uint8_t* dst = pixels.get() + std::size_t(topDown ? rows - 1 - r : r) * stride;
        if (bits <= 8) {
            for (int x = 0; x < width; ++x, dst += 3) {
                // At 4 bits the even pixel takes the high nibble, so byte 0xA5 gives 0xA then 0x5.
                // At 1 bit, pixel 0 takes bit 7.
                const std::uint32_t index = bits == 8   ? src[x]
                                            : bits == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF
                                                        : (src[x >> 3] >> (7 - (x & 7))) & 1;
                // An index past the palette's end paints black instead of reading beyond the
                // entries.
                const std::uint8_t* entry = index < paletteCount ? palette + 4 * index : kBlack;
                // Palette entries are blue, green, red, so the stored pixel comes out red first.
                dst[0] = entry[2];
                dst[1] = entry[1];
                dst[2] = entry[0];
            }
        } else if (fileOrder) {
            // fileOrder implies unpadded rows, so a row copies in one memcpy and stays blue first.
            // All 32-bit pictures, and 24-bit ones whose width is a multiple of 4, take this path.
            std::memcpy(dst, src, stride);
        } else {
            for (int x = 0; x < width; ++x, src += channels, dst += channels) {
                // Padded 24-bit rows are converted pixel by pixel to red, green, blue.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                if (channels == 4) dst[3] = src[3];
            }
        }
    }
    Adopt(std::move(pixels), width, rows, channels, fileOrder);
    return true;
}

bool CImage::LoadTGA(const char* path) {
    std::vector<std::uint8_t> file;
    if (!ReadFileBytes(path, file)) return false;
    const CImageBytes bytes(file.data(), file.size());

    CTgaHeader header;
    // Refusals before Clear, including a file that cannot be read, keep the previous image.
    if (!header.Read(bytes)) return RefuseImage(path, "truncated header");
    const std::uint32_t bits = header.depth;
    const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return RefuseImage(path, "bad size");
    // Type 10 is run-length true colour; every other type is read as uncompressed pixels.
    const bool rle = header.type == 10;
    if (rle ? bits != 24 && bits != 32 : bits != 16 && bits != 24 && bits != 32)
        return RefuseImage(path, "unsupported bits per pixel");

    // From here on a failure leaves the image empty.
    Clear();
    std::uint64_t at = header.PixelOffset();
    // fileBytes is one pixel's size in the file (2, 3 or 4); 16-bit pixels expand to 3 bytes.
    const std::uint32_t channels = bits == 16 ? 3 : bits / 8;
    const std::uint32_t fileBytes = bits / 8;
    // The file must be able to hold the picture before its pixels are allocated.
    if (!bytes.Has(at, header.LeastDataBytes(rle, fileBytes))) return RefuseImage(path, "truncated pixel data");
    const std::size_t stride = std::size_t(width) * channels;
    Pixels pixels = Allocate(ByteCount(width, height, channels));
    if (!pixels) return RefuseImage(path, "out of memory");
    // Rows come out top row first: a file whose origin is the bottom-left corner is reversed.
    const bool bottomUp = !header.TopDown();
    const auto target = [&](std::uint64_t pixel) {
        // Pixel n is row n / width, column n % width of the file. With width 4 and height 2
        // bottom-up, pixel 5 is row 1, column 1 and goes to stored row 0.
        const std::uint64_t row = pixel / width, column = pixel % width;
        return pixels.get() + (bottomUp ? height - 1 - row : row) * stride + column * channels;
    };
    const auto putSwapped = [&](std::uint64_t pixel, const std::uint8_t* src) {
        std::uint8_t* dst = target(pixel);
        // File pixels are blue, green, red (alpha), so they are stored red first.
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        if (channels == 4) dst[3] = src[3];
    };

    const std::uint64_t total = std::uint64_t(width) * height;
    bool fileOrder = false;
    if (rle) {
        for (std::uint64_t n = 0; n < total;) {
            if (!bytes.Has(at, 1)) return RefuseImage(path, "truncated pixel data");
            const std::uint32_t head = file[at++];
            // A set high bit starts a run of (head & 0x7F) + 1 copies of one pixel, otherwise head
            // + 1 raw pixels follow: 0x83 repeats one pixel 4 times, 0x02 reads 3 pixels.
            const std::uint32_t count = (head & 0x80) ? head - 127 : head + 1;
            // n < total stops a packet that reaches past the picture's last pixel, so it never
            // writes beyond the buffer.
            for (std::uint32_t k = 0; k < count && n < total; ++k) {
                if (!bytes.Has(at, fileBytes)) return RefuseImage(path, "truncated pixel data");
                putSwapped(n++, file.data() + at);
                // A run repeats one pixel; a raw packet moves on for each.
                if (!(head & 0x80)) at += fileBytes;
            }
            // A run's one pixel is passed over only after all its copies are written.
            if (head & 0x80) at += fileBytes;
        }
    } else {
        const std::uint8_t* src = file.data() + at;
        if (bits == 16) {
            for (std::uint64_t n = 0; n < total; ++n, src += 2) {
                // A little-endian pixel with 5 bits each of red (bits 10-14), green (5-9) and blue
                // (0-4), each moved to the top of a byte: 0x7FFF gives 0xF8, 0xF8, 0xF8. Bit 15 is
                // ignored.
                const std::uint32_t v = src[0] | (src[1] << 8);
                std::uint8_t* dst = target(n);
                dst[0] = static_cast<std::uint8_t>((v >> 7) & 0xF8);
                dst[1] = static_cast<std::uint8_t>((v >> 2) & 0xF8);
                dst[2] = static_cast<std::uint8_t>((v << 3) & 0xF8);
            }
        } else {
            // Uncompressed 24- and 32-bit rows are copied whole, with target handling the
            // bottom-up order, so the bytes stay blue first.
            fileOrder = true;
            for (int row = 0; row < height; ++row)
                std::memcpy(target(std::uint64_t(row) * width), src + row * stride, stride);
        }
    }
    if (channels == 4 && !header.HasAlpha())
        for (std::size_t i = 3; i < std::size_t(width) * height * 4; i += 4) pixels[i] = 0xFF;
    if (header.RightToLeft()) CTgaHeader::MirrorRows(pixels.get(), width, height, channels);
    // fileOrder is true only on the uncompressed 24- and 32-bit path.
    Adopt(std::move(pixels), width, height, channels, fileOrder);
    return true;
}
