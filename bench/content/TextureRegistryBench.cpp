// 100 textures of 256x256 loaded by name from a pak and built on a device, as the engine does at a
// level's start, beside bare decoding of the same file bytes already in memory; once with DDS files,
// once with PNG files (found after three missing extensions, as a game's PNG textures are).
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PakWriter.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "platform/gfx/vyxD3DX8.h"

#include "BenchContexts.h"
#include "BenchFolder.h"

namespace fs = std::filesystem;

namespace {

// Each registry texture is 256x256, four bytes per pixel.
constexpr unsigned kRegistryTextureSide = 256;
// Texture count per timed iteration in every benchmark of this file.
constexpr int kTextures = 100;

using Bytes = std::vector<std::uint8_t>;

// BGRA pixels, 256 * 256 * 4 = 262,144 bytes; the seed shifts the blue byte (wrapping at 256), so
// each texture's bytes differ.
Bytes Pixels(int seed) {
    Bytes bgra(kRegistryTextureSide * kRegistryTextureSide * 4);
    for (unsigned y = 0; y < kRegistryTextureSide; ++y)
        for (unsigned x = 0; x < kRegistryTextureSide; ++x) {
            std::uint8_t* p = &bgra[(y * kRegistryTextureSide + x) * 4];
            p[0] = static_cast<std::uint8_t>(x + seed);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x * y) >> 6);
            // Fully opaque, so alpha in either format carries no variation.
            p[3] = 255;
        }
    return bgra;
}

// An uncompressed 32-bit DDS of a single level: 128 bytes of magic and header, then the same
// pixels as the PNG.
Bytes SeededDdsFile(int seed) {
    Bytes b = {'D', 'D', 'S', ' '};
    // Header size 124, flags for caps, height, width and pixel format (no mip count), height,
    // width, then pitch, depth and mip count left at 0.
    for (std::uint32_t v : {124u, 0x1u | 0x2u | 0x4u | 0x1000u, kRegistryTextureSide, kRegistryTextureSide, 0u, 0u, 0u}) PutLe32(b, v);
    for (int i = 0; i < 11; ++i) PutLe32(b, 0);
    // Pixel format of 32 bytes, flags 0x41 for RGB with alpha, no FourCC, 32 bits, and masks that
    // match BGRA bytes read as little-endian dwords; then the texture cap.
    for (std::uint32_t v : {32u, 0x41u, 0u, 32u, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x1000u}) PutLe32(b, v);
    for (int i = 0; i < 4; ++i) PutLe32(b, 0);
    const Bytes pixels = Pixels(seed);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// Same seeded pixels, encoded as BGRA so libpng reads them in the order Pixels lays them out.
Bytes SeededPngFile(int seed) {
    const Bytes pixels = Pixels(seed);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kRegistryTextureSide;
    image.height = kRegistryTextureSide;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // The null buffer call only sizes the output; the second call writes into it.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr);
    file.resize(size);
    return file;
}

// Base names tex0..tex99 for the DDS entries.
std::string Name(int i) { return "tex" + std::to_string(i); }

// A scratch folder with a data.pak of "Textures\\texN.dds" and "Textures\\pngN.png".
class TextureFolder {
public:
    // Keeps each file's bytes in memory too, so the bare benchmarks decode exactly what the pak
    // holds.
    TextureFolder() {
        vyxWriters::CPakWriter pak;
        for (int i = 0; i < kTextures; ++i) {
            m_dds.push_back(SeededDdsFile(i));
            m_png.push_back(SeededPngFile(i));
            pak.AddFile("Textures\\" + Name(i) + ".dds", std::string(m_dds.back().begin(), m_dds.back().end()));
            // PNG entries use the base name pngN, so LoadByName asks for a different name per
            // format.
            pak.AddFile("Textures\\png" + std::to_string(i) + ".png",
                        std::string(m_png.back().begin(), m_png.back().end()));
        }
        // Ready only if data.pak was written; every LoadByName run checks this.
        m_ready = m_folder.Write("data.pak", pak.Build());
        m_folder.Settle();
    }
    const std::vector<Bytes>& Files(bool dds) const { return dds ? m_dds : m_png; }
    bool Ready() const { return m_ready; }
    const fs::path& Path() const { return m_folder.Path(); }

private:
    CBenchFolder m_folder;
    bool m_ready = false;
    std::vector<Bytes> m_dds, m_png;
};

// A function-local static: the folder and its pak are built on first use and shared by all four
// benchmarks.
TextureFolder& Textures() {
    static TextureFolder folder;
    return folder;
}

void LoadByName(benchmark::State& state, bool dds) {
    // Calling Textures() here builds the folder before it is entered.
    const CCurrentFolder here(Textures().Path());
    if (!Textures().Ready() || !here.Entered()) {
        state.SkipWithError("the texture folder could not be written");
        return;
    }
    CBenchDevice layer(64, 48, false);
    if (!layer.Device()) {
        state.SkipWithError("no device");
        return;
    }
    CEngine engine;
    for (auto _ : state) {
        for (int i = 0; i < kTextures; ++i) {
            // The name carries no extension; the object is destroyed at the end of each inner
            // iteration, so every load starts afresh.
            CTexture texture("Textures\\", dds ? Name(i) : "png" + std::to_string(i), 1, D3DFMT_UNKNOWN);
            if (!texture.Create(layer.Device())) {
                state.SkipWithError("load failed");
                return;
            }
        }
    }
}

void DecodeBare(benchmark::State& state, bool dds) {
    // The same bytes that went into the pak, so both sides start from identical files.
    const std::vector<Bytes>& files = Textures().Files(dds);
    CBenchDevice layer(64, 48, false);
    if (!layer.Device()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        for (const Bytes& file : files) {
            IDirect3DTexture8* texture = nullptr;
            // One level, as LoadByName asks for.
            if (FAILED(D3DXCreateTextureFromFileInMemoryEx(layer.Device(), file.data(), static_cast<UINT>(file.size()),
                                                           D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                           D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                           nullptr, &texture))) {
                state.SkipWithError("load failed");
                return;
            }
            // Released at once so the 100 textures of one iteration do not stay on the device.
            texture->Release();
        }
    }
}

void BM_Load100DdsTexturesFromPak(benchmark::State& state) { LoadByName(state, true); }
BENCHMARK(BM_Load100DdsTexturesFromPak)->Unit(benchmark::kMillisecond);

void BM_BareDecode100Dds(benchmark::State& state) { DecodeBare(state, true); }
BENCHMARK(BM_BareDecode100Dds)->Unit(benchmark::kMillisecond);

void BM_Load100PngTexturesFromPak(benchmark::State& state) { LoadByName(state, false); }
BENCHMARK(BM_Load100PngTexturesFromPak)->Unit(benchmark::kMillisecond);

void BM_BareDecode100Png(benchmark::State& state) { DecodeBare(state, false); }
BENCHMARK(BM_BareDecode100Png)->Unit(benchmark::kMillisecond);

}  // namespace
