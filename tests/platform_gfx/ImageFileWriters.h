// Tiny encoders of the image files the decoder reads, so that every fixture is written by code.
#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace imagefiles {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first, so 0x1234 is written 34 12; bits above 16 are dropped.
inline void Put16(Bytes& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

// Two little-endian halves, low first: 0x11223344 becomes 44 33 22 11.
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// --- DDS ---

struct DdsPixelFormat {
    // Field order matches what Dds writes after the pixel format's size: flags, FourCC, bit count,
    // then red, green, blue and alpha masks. {kDdsFourCC, D3DFMT_DXT1} leaves the count and masks
    // at zero.
    std::uint32_t flags = 0, fourCC = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
};

constexpr std::uint32_t kDdsFourCC = 0x4, kDdsRgb = 0x40, kDdsAlphaPixels = 0x1, kDdsAlpha = 0x2,
                        kDdsLuminance = 0x20000, kDdsBumpDuDv = 0x80000;
// 0x200 marks a cube map and 0x400 to 0x8000 are its six faces, together 0xFC00.
constexpr std::uint32_t kDdsCubeAllFaces = 0x200 | 0xFC00;

inline Bytes Dds(std::uint32_t width, std::uint32_t height, std::uint32_t mipCount, std::uint32_t caps2,
                 const DdsPixelFormat& pf, const Bytes& payload) {
    // Magic, then the 124-byte header; the payload starts at byte 128 and is written unchanged.
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    // Caps, height, width and pixel format flags, plus the mipmap count flag only when mipCount is
    // nonzero.
    Put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | (mipCount ? 0x20000 : 0));
    // The header stores height before width.
    Put32(b, height);
    Put32(b, width);
    Put32(b, 0);  // pitch or linear size: readers do not need it
    Put32(b, 0);
    Put32(b, mipCount);
    // Eleven reserved words.
    for (int i = 0; i < 11; ++i) Put32(b, 0);
    Put32(b, 32);
    for (std::uint32_t v : {pf.flags, pf.fourCC, pf.bits, pf.r, pf.g, pf.b, pf.a}) Put32(b, v);
    // 0x1000 marks a texture; more than one level adds the mipmap and complex bits, and any caps2
    // adds complex.
    Put32(b, 0x1000 | (mipCount > 1 ? 0x400008 : 0) | (caps2 ? 0x8 : 0));
    Put32(b, caps2);
    // caps3, caps4 and a reserved word end the header.
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    Append(b, payload);
    return b;
}

// --- TGA ---

inline Bytes Tga(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor,
                 const Bytes& payload, const Bytes& id = {}) {
    // The 18-byte header opens with ID length, no colour map, image type and five zero colour-map
    // bytes, then two zero origin words; the ID length and type keep only their low 8 bits.
    Bytes b = {static_cast<std::uint8_t>(id.size()), 0, static_cast<std::uint8_t>(type), 0, 0, 0, 0, 0};
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, width);
    Put16(b, height);
    b.push_back(static_cast<std::uint8_t>(depth));
    b.push_back(static_cast<std::uint8_t>(descriptor));
    // The ID field sits between header and pixels.
    Append(b, id);
    Append(b, payload);
    return b;
}

// Run-length packets: runs of equal pixels (crossing rows as they may), literal packets for the rest.
inline Bytes TgaRle(const Bytes& pixels, std::size_t pixelBytes) {
    Bytes out;
    // Trailing bytes that do not make a whole pixel are ignored.
    const std::size_t count = pixels.size() / pixelBytes;
    auto same = [&](std::size_t i, std::size_t j) {
        return std::memcmp(&pixels[i * pixelBytes], &pixels[j * pixelBytes], pixelBytes) == 0;
    };
    for (std::size_t i = 0; i < count;) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            // Run packet: high bit set with count minus one, then the pixel once.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + i * pixelBytes, pixels.begin() + (i + 1) * pixelBytes);
            i += run;
            continue;
        }
        std::size_t literal = 1;
        // A literal stops before a pair of equal pixels so that pair can open a run: A A A B C C
        // packs as 0x82 A, 0x00 B, 0x81 C.
        while (i + literal < count && literal < 128 && !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
            ++literal;
        out.push_back(static_cast<std::uint8_t>(literal - 1));
        out.insert(out.end(), pixels.begin() + i * pixelBytes, pixels.begin() + (i + literal) * pixelBytes);
        i += literal;
    }
    return out;
}

// --- BMP ---

struct BmpSpec {
    // Written as the info header's size and used to pad it; masks go inside the header only when
    // it exceeds 40.
    std::uint32_t infoSize = 40;
    std::int32_t width = 0, height = 0;  // negative height: rows top-down
    unsigned bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t masks[4] = {};          // r, g, b, a; written where the header size puts them
    bool masksAfterHeader = false;        // 40-byte header with BI_BITFIELDS
    Bytes palette;                        // B, G, R, 0 entries
    std::size_t gap = 0;                  // bytes between the palette and the pixels
    Bytes pixels;                         // rows as stored, padding included
    bool fileHeader = true;
};

// Builds the info header, masks after it, palette and gap, then prefixes the optional file header
// whose pixel offset is 14 plus all of that, so readers reach the pixels past the gap.
inline Bytes Bmp(const BmpSpec& s) {
    Bytes info;
    Put32(info, s.infoSize);
    Put32(info, static_cast<std::uint32_t>(s.width));
    Put32(info, static_cast<std::uint32_t>(s.height));
    Put16(info, 1);
    Put16(info, s.bpp);
    Put32(info, s.compression);
    // The image size field is the byte count of the pixels as given.
    Put32(info, static_cast<std::uint32_t>(s.pixels.size()));
    Put32(info, 2835);
    Put32(info, 2835);
    // Colours used: one per 4-byte palette entry.
    Put32(info, static_cast<std::uint32_t>(s.palette.size() / 4));
    Put32(info, 0);
    if (s.infoSize > 40)
        for (std::uint32_t m : s.masks) Put32(info, m);
    // Zero-pads to infoSize, so the larger headers get their trailing fields zeroed.
    info.resize(s.infoSize, 0);
    if (s.masksAfterHeader)
        for (int i = 0; i < (s.compression == 6 ? 4 : 3); ++i) Put32(info, s.masks[i]);
    Append(info, s.palette);
    // Gap bytes are 0xEE, so reading them as pixels would show.
    info.resize(info.size() + s.gap, 0xEE);
    Bytes b;
    if (s.fileHeader) {
        b = {'B', 'M'};
        // Total file size is 14 plus headers, masks, palette and gap, plus the pixels.
        Put32(b, static_cast<std::uint32_t>(14 + info.size() + s.pixels.size()));
        Put32(b, 0);
        Put32(b, static_cast<std::uint32_t>(14 + info.size()));
    }
    Append(b, info);
    Append(b, s.pixels);
    return b;
}

// --- PNG (libpng) ---

struct PngSpec {
    unsigned width = 0, height = 0;
    int colourType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
    bool interlaced = false;
    Bytes rows;                       // packed as PNG stores them (16-bit samples big-endian)
    std::vector<png_color> palette;
    Bytes transparency;               // tRNS alphas of the palette entries
};

inline PngSpec PngOf(unsigned width, unsigned height, int colourType, int bitDepth, Bytes rows,
                     std::vector<png_color> palette = {}, Bytes transparency = {}) {
    PngSpec s;
    s.width = width, s.height = height, s.colourType = colourType, s.bitDepth = bitDepth;
    s.rows = std::move(rows);
    s.palette = std::move(palette);
    s.transparency = std::move(transparency);
    return s;
}

inline void PngAppend(png_structp png, png_bytep data, png_size_t length) {
    // The io pointer is the Bytes given to png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline Bytes Png(const PngSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the writer then aborts the whole test run.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, PngAppend, nullptr);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.transparency.empty())
        png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
    png_write_info(png, info);
    // All rows must have the same length; the stride is the byte count divided by the height.
    const std::size_t stride = s.rows.size() / s.height;
    std::vector<png_bytep> rows;
    for (unsigned y = 0; y < s.height; ++y) rows.push_back(const_cast<png_bytep>(s.rows.data() + y * stride));
    png_write_image(png, rows.data());
    // Writes the closing chunk after the image data.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// --- JPG (libjpeg) ---

inline Bytes Jpeg(unsigned width, unsigned height, int components, const Bytes& samples, int quality = 95) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // The colour space must be set before jpeg_set_defaults, which bases its choices on it.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces baseline quantisation tables.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        // Row y starts at y * width * components.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t{cinfo.next_scanline} * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest allocated the buffer; its bytes are copied out and it is released with free.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace imagefiles
