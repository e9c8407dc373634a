// Decoding 512x512 pictures from memory through CImageDecoder, beside the bare library decode of the
// same bytes into B,G,R,A (libpng's and libjpeg's own memory readers) and, for DDS, beside a copy.
#include <benchmark/benchmark.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/vyxImageDecoder.h"

using vyxPlatform::gfx::CDecodedImage;
using vyxPlatform::gfx::CImageDecoder;

namespace {

// Every generated picture is kDecodedSide pixels square; at 512 the RGBA source is 512 * 512 * 4 =
// 1,048,576 bytes.
constexpr unsigned kDecodedSide = 512;
using Bytes = std::vector<std::uint8_t>;

// A picture with some structure, so that the compressed files are of a realistic size.
Bytes Rgba() {
    // Four bytes per pixel in R,G,B,A order, row after row, which is the layout both encoders
    // below read.
    Bytes rgba(std::size_t{kDecodedSide} * kDecodedSide * 4);
    for (unsigned y = 0; y < kDecodedSide; ++y)
        for (unsigned x = 0; x < kDecodedSide; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * kDecodedSide + x) * 4];
            // The casts cut each channel to eight bits, so the patterns wrap; alpha falls from 255
            // on row 0 to 0 on row 511 (255 - 511/2).
            p[0] = static_cast<std::uint8_t>(x ^ y), p[1] = static_cast<std::uint8_t>(x + 2 * y);
            p[2] = static_cast<std::uint8_t>((x * y) >> 6), p[3] = static_cast<std::uint8_t>(255 - y / 2);
        }
    return rgba;
}

const Bytes& DecoderPngFile() {
    // Built once on first use and kept for the process, so encoding never falls inside a timed
    // loop.
    static const Bytes file = [] {
        const Bytes rgba = Rgba();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = image.height = kDecodedSide;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With no buffer, this call only reports the encoded size; the second call writes into a
        // buffer of that size, and the resize keeps the size it then reports. A row stride of 0
        // lets libpng derive it from width and format.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
        Bytes out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return file;
}

const Bytes& JpegFile() {
    static const Bytes file = [] {
        const Bytes rgba = Rgba();
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // jpeg_mem_dest allocates the output buffer itself and fills in buffer and size, so the
        // bytes are copied out and the buffer is released with std::free.
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = cinfo.image_height = kDecodedSide;
        cinfo.input_components = 4;
        // Four input bytes per pixel with the fourth ignored, so the RGBA rows are read as they
        // stand and alpha is dropped from the JPEG.
        cinfo.in_color_space = JCS_EXT_RGBX;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < kDecodedSide) {
            // Row n starts at n * 512 * 4 bytes; the const_cast is needed only because JSAMPROW is
            // not a pointer to const.
            JSAMPROW row = const_cast<JSAMPROW>(&rgba[std::size_t{cinfo.next_scanline} * kDecodedSide * 4]);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        Bytes out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }();
    return file;
}

// DXT1 with a full mip chain: 128 bytes of header, then the levels.
const Bytes& DecoderDdsFile() {
    static const Bytes file = [] {
        Bytes out(128, 0);
        auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(&out[at], &v, 4); };
        std::memcpy(out.data(), "DDS ", 4);
        // DDS header fields: header size 124, the flags for caps, height, width, pixel format and
        // mip count, both sides 512, and 10 mip levels at offset 28 (512, 256, ..., 1).
        put(4, 124), put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000), put(12, kDecodedSide), put(16, kDecodedSide), put(28, 10);
        // Pixel format block: size 32 and the four-character-code flag, with the code DXT1.
        put(76, 32), put(80, 0x4), std::memcpy(&out[84], "DXT1", 4);
        for (unsigned side = kDecodedSide; side >= 1; side /= 2) {
            // DXT1 stores 8 bytes per 4x4 block, rounded up: side 512 gives 128 * 128 blocks, or
            // 131,072 bytes, while sides 2 and 1 still take one block each; halving 1 gives 0 and
            // ends the loop.
            const std::size_t blocks = std::size_t{(side + 3) / 4} * ((side + 3) / 4);
            for (std::size_t i = 0; i < blocks * 8; ++i) out.push_back(static_cast<std::uint8_t>(i * 31));
        }
        return out;
    }();
    return file;
}

void Decode(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        CDecodedImage image;
        // Any result other than D3D_OK marks the benchmark as failed.
        if (CImageDecoder::Decode(file.data(), static_cast<UINT>(file.size()), &image) != D3D_OK)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.images[0].data());
    }
}

void BM_ImageDecoderPng(benchmark::State& state) { Decode(state, DecoderPngFile()); }
BENCHMARK(BM_ImageDecoderPng);

void BM_BareLibpng(benchmark::State& state) {
    const Bytes& file = DecoderPngFile();
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // The output format is set after the header read, so libpng converts to B,G,R,A;
        // PNG_IMAGE_SIZE depends on that format, so the order matters.
        image.format = PNG_FORMAT_BGRA;
        Bytes pixels(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BareLibpng);

void BM_ImageDecoderJpeg(benchmark::State& state) { Decode(state, JpegFile()); }
BENCHMARK(BM_ImageDecoderJpeg);

void BM_BareLibjpeg(benchmark::State& state) {
    const Bytes& file = JpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        // The output color space can be changed only between jpeg_read_header and
        // jpeg_start_decompress, and output_width and output_height are filled in by the start
        // call, so the buffer is sized after it.
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        Bytes pixels(std::size_t{cinfo.output_width} * cinfo.output_height * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = &pixels[std::size_t{cinfo.output_scanline} * cinfo.output_width * 4];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BareLibjpeg);

void BM_ImageDecoderDds(benchmark::State& state) { Decode(state, DecoderDdsFile()); }
BENCHMARK(BM_ImageDecoderDds);

// The least any reader of the file must do: copy its levels out.
void BM_BareDdsCopy(benchmark::State& state) {
    const Bytes& file = DecoderDdsFile();
    for (auto _ : state) {
        // Offset 128 is the end of the header written above, so only mip data is copied.
        Bytes copy(file.begin() + 128, file.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BareDdsCopy);

}  // namespace
