// A 512x512 texture made from a PNG and from a DDS file in memory through the D3DX loader, beside
// the bare work: libpng's decode plus one glTexImage2D, and a memcpy of the DDS levels plus their
// glCompressedTexImage2D calls.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"
#include "platform/window/vyxWindows.h"

#include "BenchContexts.h"
#include "BenchFolder.h"

namespace {

// Side of the square test texture in pixels; DxtLevelBytes and every per-level size below are
// derived from it.
constexpr unsigned kTextureSide = 512;
// Ten levels make the full DXT1 chain for 512: sides 512, 256, … down to 512 >> 9 = 1.
constexpr unsigned kDxtLevels = 10;

using Bytes = std::vector<std::uint8_t>;

// A picture with smooth areas and detail, as game textures have.
Bytes PngFile() {
    // Four bytes per pixel: 512 * 512 * 4 = 1,048,576 bytes of RGBA.
    std::vector<std::uint8_t> rgba(kTextureSide * kTextureSide * 4);
    for (unsigned y = 0; y < kTextureSide; ++y)
        for (unsigned x = 0; x < kTextureSide; ++x) {
            std::uint8_t* p = &rgba[(y * kTextureSide + x) * 4];
            // Red and green rise by one every two pixels (0..255 across 512), giving smooth ramps;
            // blue from (x*y)>>7 wraps in 8 bits and gives the detail; alpha stays in 224..255.
            p[0] = static_cast<std::uint8_t>(x / 2);
            p[1] = static_cast<std::uint8_t>(y / 2);
            p[2] = static_cast<std::uint8_t>((x * y) >> 7);
            p[3] = static_cast<std::uint8_t>(255 - ((x ^ y) & 0x1F));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kTextureSide;
    image.height = kTextureSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the needed size in `size`; the second call writes
    // into a buffer of that size, and the resize keeps the size libpng reports.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
    file.resize(size);
    return file;
}

// Bytes of one DXT1 level: the side halves per level (never below 1) and is rounded up to whole
// 4x4 blocks of 8 bytes, e.g. level 0 gives 128 * 128 * 8 = 131,072, levels 7 to 9 (sides 4, 2, 1)
// give 8 each.
UINT DxtLevelBytes(unsigned level) {
    const unsigned size = kTextureSide >> level ? kTextureSide >> level : 1;
    return ((size + 3) / 4) * ((size + 3) / 4) * 8;
}

// DXT1 with its full chain.
Bytes DdsFile() {
    // Magic plus a 124-byte header, so the level data starts at byte 128, the offset the bare DDS
    // benchmark skips.
    Bytes b = {'D', 'D', 'S', ' '};
    PutLe32(b, 124);
    // Header flags for caps, height, width, pixel format and mip count, so the mip count field
    // below is read.
    PutLe32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    PutLe32(b, kTextureSide);
    PutLe32(b, kTextureSide);
    PutLe32(b, 0);
    PutLe32(b, 0);
    PutLe32(b, kDxtLevels);
    // Eleven reserved dwords keep the pixel format at its fixed offset.
    for (int i = 0; i < 11; ++i) PutLe32(b, 0);
    PutLe32(b, 32);
    // Pixel format flag 0x4 marks the FourCC as the format, so the RGB masks that follow stay
    // zero.
    PutLe32(b, 0x4);
    PutLe32(b, MAKEFOURCC('D', 'X', 'T', '1'));
    for (int i = 0; i < 5; ++i) PutLe32(b, 0);
    // Texture, mipmap and complex caps, as a DDS with a mip chain carries.
    PutLe32(b, 0x1000 | 0x400008);
    for (int i = 0; i < 4; ++i) PutLe32(b, 0);
    // Levels follow largest first; any bytes are valid DXT1 blocks, so a pattern fills them
    // (174,776 bytes in all).
    for (unsigned level = 0; level < kDxtLevels; ++level)
        for (UINT i = 0; i < DxtLevelBytes(level); ++i) b.push_back(static_cast<std::uint8_t>(i * 13 + level));
    return b;
}

// `levels` 1 for the PNG: the bare side makes no mip chain either; the DDS brings its own chain.
void LoadThroughLayer(benchmark::State& state, const Bytes& file, UINT levels) {
    // The device is made once, outside the timed loop, so each iteration measures only the load.
    CBenchDevice layer(64, 48, false);
    if (!layer.Device()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        // D3DX_DEFAULT sizes take the file's own, D3DFMT_UNKNOWN keeps the file's format and
        // colour key 0 turns keying off.
        const HRESULT result = D3DXCreateTextureFromFileInMemoryEx(
            layer.Device(), file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT, D3DX_DEFAULT, levels, 0,
            D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
        // A skipped benchmark must not run more iterations, hence the return.
        if (FAILED(result)) {
            state.SkipWithError("load failed");
            return;
        }
        // Released every iteration so textures do not pile up on the device across the run.
        texture->Release();
    }
}

void BM_LayerTextureFromPng(benchmark::State& state) {
    LoadThroughLayer(state, PngFile(), 1);
}
BENCHMARK(BM_LayerTextureFromPng)->Unit(benchmark::kMillisecond);

void BM_BarePngDecodeTexImage(benchmark::State& state) {
    const Bytes file = PngFile();
    CBareGLContext context(64, 48);
    if (!context.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    // The pixel buffer is allocated once, so the loop times decoding and upload, not allocation.
    std::vector<std::uint8_t> bgra(kTextureSide * kTextureSide * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Set after begin_read has filled the header fields; libpng then converts the RGBA file to
        // BGRA, the order glTexImage2D is given.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // One level only, as the layer side loads with `levels` 1.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSide, kTextureSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_BarePngDecodeTexImage)->Unit(benchmark::kMillisecond);

void BM_LayerTextureFromDds(benchmark::State& state) {
    // D3DX_DEFAULT levels, so the loader keeps the ten levels the file carries.
    LoadThroughLayer(state, DdsFile(), D3DX_DEFAULT);
}
BENCHMARK(BM_LayerTextureFromDds)->Unit(benchmark::kMicrosecond);

void BM_BareDdsCopyCompressedTexImage(benchmark::State& state) {
    const Bytes file = DdsFile();
    CBareGLContext context(64, 48);
    if (!context.Ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Everything after the 128 bytes of magic and header: the ten levels, 174,776 bytes.
    std::vector<std::uint8_t> levels(file.size() - 128);
    for (auto _ : state) {
        std::memcpy(levels.data(), file.data() + 128, levels.size());
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        std::size_t offset = 0;
        for (unsigned level = 0; level < kDxtLevels; ++level) {
            // 512 >> level; with ten levels the last is 1, never 0.
            const GLsizei size = static_cast<GLsizei>(kTextureSide >> level);
            glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, size,
                                   size, 0, static_cast<GLsizei>(DxtLevelBytes(level)), levels.data() + offset);
            // Each level starts where the previous ended; after level 9 the offset equals
            // levels.size().
            offset += DxtLevelBytes(level);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_BareDdsCopyCompressedTexImage)->Unit(benchmark::kMicrosecond);

}  // namespace
