/*
 * Tests the D3DX texture helpers on a device from the GfxTest fixture. It covers size and format
 * rounding, texture creation, loading files built in memory by the imagefiles writers (PNG, TGA,
 * BMP, JPEG and DDS, including cubes), refusal of damaged input, copies between memory and
 * surfaces, and box-filtered mip chains. The D3DXTexture fixture creates the device in SetUp. Load
 * wraps the Ex loader with defaults for all but level count, format, info and pool. ExpectCorners
 * loads a 2x2 file as A8R8G8B8 and checks its four texels. Pixels are 0xAARRGGBB throughout, and
 * Near compares them channel by channel.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GfxTestFixture.h"
#include "ImageFileWriters.h"
#include "platform/gfx/vyxD3DX8.h"

using namespace imagefiles;

namespace {

// Each 8-bit channel is compared on its own. For example, 0xFF818283 and 0xFF808080 differ by at
// most 3 in any channel, so they pass at tolerance 3 and fail at 2.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// R, G, B, A rows of a PNG from 0xAARRGGBB pixels.
Bytes RgbaRows(const std::vector<std::uint32_t>& pixels) {
    Bytes rows;
    for (std::uint32_t p : pixels) {
        rows.push_back((p >> 16) & 0xFF);
        rows.push_back((p >> 8) & 0xFF);
        rows.push_back(p & 0xFF);
        rows.push_back(p >> 24);
    }
    return rows;
}

// Four distinct colours, so a flipped row order or column order shows up as a wrong texel.
const std::uint32_t kTopLeft = 0xFFFF0000, kTopRight = 0xFF00FF00, kBottomLeft = 0xFF0000FF, kBottomRight = 0xFFFFFFFF;

Bytes CornersPng() {
    return Png(PngOf(2, 2, PNG_COLOR_TYPE_RGBA, 8, RgbaRows({kTopLeft, kTopRight, kBottomLeft, kBottomRight})));
}

}  // namespace

class D3DXTexture : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Every test here needs the device the fixture creates.
        ASSERT_EQ(Create(), D3D_OK);
    }

    // D3DX_DEFAULT width and height keep the file's size, rounded as the device needs. Colour key
    // 0 turns keying off, so pixels load as they are.
    HRESULT Load(const Bytes& file, IDirect3DTexture8** texture, UINT levels = 1, D3DFORMAT format = D3DFMT_UNKNOWN,
                 D3DXIMAGE_INFO* info = nullptr, D3DPOOL pool = D3DPOOL_MANAGED) {
        return D3DXCreateTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()), D3DX_DEFAULT,
                                                   D3DX_DEFAULT, levels, 0, format, pool, D3DX_DEFAULT, D3DX_DEFAULT,
                                                   0, info, nullptr, texture);
    }

    // The four corners of a 2x2 file, read from level 0 of what it loads into.
    void ExpectCorners(const Bytes& file, D3DXIMAGE_FILEFORMAT kind, int tolerance = 0) {
        IDirect3DTexture8* texture = nullptr;
        D3DXIMAGE_INFO info;
        // Forcing A8R8G8B8 makes each texel one 32-bit value in the same order as the corner
        // constants.
        ASSERT_EQ(Load(file, &texture, 1, D3DFMT_A8R8G8B8, &info), D3D_OK);
        EXPECT_EQ(info.ImageFileFormat, kind);
        EXPECT_EQ(info.Width, 2u);
        EXPECT_EQ(info.Height, 2u);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_PRED3(Near, TexelAt(locked, 0, 0), kTopLeft, tolerance);
        EXPECT_PRED3(Near, TexelAt(locked, 1, 0), kTopRight, tolerance);
        EXPECT_PRED3(Near, TexelAt(locked, 0, 1), kBottomLeft, tolerance);
        EXPECT_PRED3(Near, TexelAt(locked, 1, 1), kBottomRight, tolerance);
        texture->UnlockRect(0);
        texture->Release();
    }
};

TEST_F(D3DXTexture, CheckTextureRequirementsRoundsAsTheCapabilitiesSay) {
    struct Case {
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        UINT wantWidth, wantHeight, wantLevels;
        D3DFORMAT wantFormat;
    };
    // Each row gives the input size, levels, usage and format, then what the call should leave in
    // them. For example, the 800x600 render target rounds up to 1024x1024. 100x30 becomes 128x32,
    // and 0 or D3DX_DEFAULT levels give a full chain of log2(128) + 1 = 8. Nine levels on 16x16
    // are cut to 5, 5000 wide is held to 2048, DXT1 at 6x6 becomes 8x8, and a D3DX_DEFAULT size
    // becomes 256x256.
    const Case cases[] = {
        {800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, 1024, 1024, 1, D3DFMT_A8R8G8B8},
        {256, 256, 1, 0, D3DFMT_A8R8G8B8, 256, 256, 1, D3DFMT_A8R8G8B8},
        {100, 30, 0, 0, D3DFMT_R5G6B5, 128, 32, 8, D3DFMT_R5G6B5},
        {100, 30, D3DX_DEFAULT, 0, D3DFMT_R5G6B5, 128, 32, 8, D3DFMT_R5G6B5},
        {16, 16, 9, 0, D3DFMT_A8R8G8B8, 16, 16, 5, D3DFMT_A8R8G8B8},
        {D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, 256, 256, 1, D3DFMT_A8R8G8B8},
        {5000, 16, 1, 0, D3DFMT_A8R8G8B8, 2048, 16, 1, D3DFMT_A8R8G8B8},
        {6, 6, 1, 0, D3DFMT_DXT1, 8, 8, 1, D3DFMT_DXT1},
        {64, 64, 1, 0, D3DFMT_V8U8, 64, 64, 1, D3DFMT_V8U8},
        // Formats the device cannot give fall back to the nearest it can.
        {64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_L8, 64, 64, 1, D3DFMT_X8R8G8B8},
        {64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT5, 64, 64, 1, D3DFMT_A8R8G8B8},
        {64, 64, 1, 0, D3DFMT_P8, 64, 64, 1, D3DFMT_A8R8G8B8},
        {64, 64, 1, 0, D3DFMT_UNKNOWN, 64, 64, 1, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        UINT width = c.width, height = c.height, levels = c.levels;
        D3DFORMAT format = c.format;
        // The call updates the size, levels and format in place, so copies are passed and compared
        // with the table.
        ASSERT_EQ(D3DXCheckTextureRequirements(device, &width, &height, &levels, c.usage, &format, D3DPOOL_DEFAULT),
                  D3D_OK)
            << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.wantHeight) << c.width << "x" << c.height;
        EXPECT_EQ(levels, c.wantLevels) << c.width << "x" << c.height;
        EXPECT_EQ(format, c.wantFormat) << c.width << "x" << c.height << " format " << c.format;
    }
    // Null arguments are left alone; no device is an error.
    EXPECT_EQ(D3DXCheckTextureRequirements(device, nullptr, nullptr, nullptr, 0, nullptr, D3DPOOL_DEFAULT), D3D_OK);
    UINT width = 10;
    EXPECT_EQ(D3DXCheckTextureRequirements(nullptr, &width, nullptr, nullptr, 0, nullptr, D3DPOOL_DEFAULT),
              D3DERR_INVALIDCALL);
    // V8U8 has nothing to fall back to when drawing into it.
    D3DFORMAT bump = D3DFMT_V8U8;
    EXPECT_NE(D3DXCheckTextureRequirements(device, nullptr, nullptr, nullptr, D3DUSAGE_RENDERTARGET, &bump,
                                           D3DPOOL_DEFAULT),
              D3D_OK);
}

TEST_F(D3DXTexture, CreateTextureMakesTheAdjustedTexture) {
    IDirect3DTexture8* texture = nullptr;
    // The created texture takes the size the requirements table predicts for 800x600 and keeps the
    // render-target usage.
    ASSERT_EQ(D3DXCreateTexture(device, 800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1024u);
    EXPECT_EQ(desc.Height, 1024u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
    ASSERT_EQ(D3DXCreateTexture(device, 40, 40, 0, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture),
              D3D_OK);
    // 40x40 rounds to 64x64, and 0 levels give the full chain 64, 32, 16, 8, 4, 2, 1: 7 levels.
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    texture->Release();
}

TEST_F(D3DXTexture, PngLoadsWithItsRowsAndAFullBoxFilteredMipChain) {
    // 4x4: left half black, right half white, opaque.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) pixels.push_back(x < 2 ? 0xFF000000u : 0xFFFFFFFFu);
    // One half-transparent coloured pixel in the black half, so the lower levels show whether it
    // is averaged in.
    pixels[0] = 0x80102030;
    const Bytes file = Png(PngOf(4, 4, PNG_COLOR_TYPE_RGBA, 8, RgbaRows(pixels)));
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info;
    // With D3DX_DEFAULT levels and UNKNOWN format the file's A8R8G8B8 is kept and a full 3-level
    // chain is made for 4x4, though the file reports 1 level.
    ASSERT_EQ(Load(file, &texture, D3DX_DEFAULT, D3DFMT_UNKNOWN, &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.MipLevels, 1u);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 0, 0), 0x80102030u);
    EXPECT_EQ(TexelAt(locked, 3, 3), 0xFFFFFFFFu);
    texture->UnlockRect(0);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 1, 1), 0xFFFFFFFFu);
    // At 2x2, texel (1,1) averages the all-white bottom-right quadrant and (0,1) the all-black
    // bottom-left one.
    EXPECT_EQ(TexelAt(locked, 0, 1), 0xFF000000u);
    texture->UnlockRect(1);
    ASSERT_EQ(texture->LockRect(2, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Each level averages the one above: the odd top-left pixel shows through.
    EXPECT_PRED3(Near, TexelAt(locked, 0, 0) | 0xFF000000u, 0xFF818283u, 2);
    texture->UnlockRect(2);
    texture->Release();
}

TEST_F(D3DXTexture, OddSizedFilesAreStretchedToPowersOfTwo) {
    // A uniform 5x3 image gives the same colour under any stretch, so the far texel (7,3) of the
    // 8x4 result must carry it.
    std::vector<std::uint32_t> pixels(5 * 3, 0xFF336699u);
    const Bytes file = Png(PngOf(5, 3, PNG_COLOR_TYPE_RGBA, 8, RgbaRows(pixels)));
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info;
    ASSERT_EQ(Load(file, &texture, 1, D3DFMT_R5G6B5, &info), D3D_OK);
    // The info reports the file's width, not the stretched texture's.
    EXPECT_EQ(info.Width, 5u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint16_t v = 0;
    // Row 3 begins 3·Pitch bytes in, and texel 7 is 7·2 bytes along, since R5G6B5 texels are 2
    // bytes.
    std::memcpy(&v, static_cast<std::uint8_t*>(locked.pBits) + 3 * locked.Pitch + 7 * 2, 2);
    // Each channel keeps its top bits: 0x33 >> 3 = 6, 0x66 >> 2 = 25 and 0x99 >> 3 = 19.
    EXPECT_EQ(v, (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3));
    texture->UnlockRect(0);
    texture->Release();
}

TEST_F(D3DXTexture, EveryFileKindLoadsWithItsTopRowOnTop) {
    // B, G, R pixels of the 2x2 picture, rows top-down.
    const Bytes top = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    const Bytes bottom = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
    // Gives both rows in file order, bottom first when bottomUp. pad adds 2 zero bytes to each
    // 6-byte row, because BMP rows take a multiple of 4 bytes.
    auto rows = [&](bool bottomUp, bool pad) {
        Bytes b;
        Append(b, bottomUp ? bottom : top);
        if (pad) b.resize(b.size() + 2, 0);
        Append(b, bottomUp ? top : bottom);
        if (pad) b.resize(b.size() + 2, 0);
        return b;
    };
    {
        SCOPED_TRACE("TGA bottom-left origin");
        // Descriptor 0x00 stores rows bottom-up, so the bottom row goes in first.
        ExpectCorners(Tga(2, 2, 2, 24, 0x00, rows(true, false)), D3DXIFF_TGA);
    }
    {
        SCOPED_TRACE("TGA top-left origin");
        // 0x20 is the TGA top-left-origin bit, so rows go in top first.
        ExpectCorners(Tga(2, 2, 2, 24, 0x20, rows(false, false)), D3DXIFF_TGA);
    }
    {
        SCOPED_TRACE("BMP with a 40-byte header");
        BmpSpec s;
        s.width = 2, s.height = 2, s.bpp = 24;
        // A positive BMP height means rows stored bottom-up, each padded to 8 bytes.
        s.pixels = rows(true, true);
        ExpectCorners(Bmp(s), D3DXIFF_BMP);
    }
    {
        SCOPED_TRACE("BMP with a 124-byte header and alpha masks");
        BmpSpec s;
        s.infoSize = 124;
        // A negative height makes the BMP top-down. Compression 3 is BI_BITFIELDS, where the four
        // masks place each channel, so the corner constants go in as they are.
        s.width = 2, s.height = -2, s.bpp = 32, s.compression = 3;
        s.masks[0] = 0x00FF0000, s.masks[1] = 0x0000FF00, s.masks[2] = 0x000000FF, s.masks[3] = 0xFF000000;
        for (std::uint32_t p : {kTopLeft, kTopRight, kBottomLeft, kBottomRight}) Put32(s.pixels, p);
        ExpectCorners(Bmp(s), D3DXIFF_BMP);
    }
    {
        SCOPED_TRACE("PNG");
        ExpectCorners(CornersPng(),
                      D3DXIFF_PNG);
    }
    {
        SCOPED_TRACE("JPG");
        // 16x16 blocks of the four colours, so that compression keeps each corner's colour.
        Bytes samples;
        // The texels checked sit 4 pixels in from each corner, away from the block edges where
        // compression mixes colours, and may differ by 8 per channel.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::uint32_t p =
                    y < 16 ? (x < 16 ? kTopLeft : kTopRight) : (x < 16 ? kBottomLeft : kBottomRight);
                // The JPEG samples are R, G, B with no alpha, three bytes per pixel.
                samples.push_back((p >> 16) & 0xFF);
                samples.push_back((p >> 8) & 0xFF);
                samples.push_back(p & 0xFF);
            }
        IDirect3DTexture8* texture = nullptr;
        D3DXIMAGE_INFO info;
        ASSERT_EQ(Load(Jpeg(32, 32, 3, samples), &texture, 1, D3DFMT_UNKNOWN, &info), D3D_OK);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_PRED3(Near, TexelAt(locked, 4, 4), kTopLeft, 8);
        EXPECT_PRED3(Near, TexelAt(locked, 27, 4), kTopRight, 8);
        EXPECT_PRED3(Near, TexelAt(locked, 4, 27), kBottomLeft, 8);
        texture->UnlockRect(0);
        texture->Release();
    }
}

TEST_F(D3DXTexture, DdsKeepsItsCompressedBlocksOrDecompressesWhenAskedFor) {
    // 8x8 DXT1 with its chain: red blocks (both end points red, indices 0).
    Bytes payload;
    // An 8x8 DXT1 chain has 4 levels: four 4x4 blocks for 8x8 and one each for 4x4, 2x2 and 1x1, 7
    // blocks of 8 bytes.
    for (int block = 0; block < 4 + 1 + 1 + 1; ++block) {
        Put16(payload, 0xF800);
        Put16(payload, 0xF800);
        Put32(payload, 0);
    }
    const Bytes file = Dds(8, 8, 4, 0, {kDdsFourCC, D3DFMT_DXT1}, payload);
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info;
    // Default levels and UNKNOWN format keep both the file's DXT1 and its own four levels; level 0
    // must hold the first blocks byte for byte.
    ASSERT_EQ(Load(file, &texture, D3DX_DEFAULT, D3DFMT_UNKNOWN, &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(locked.pBits, payload.data(), 16), 0);
    texture->UnlockRect(0);
    texture->Release();

    // Asking for A8R8G8B8 decompresses instead, so any texel, here (5,6), is opaque red.
    ASSERT_EQ(Load(file, &texture, 1, D3DFMT_A8R8G8B8), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 5, 6), 0xFFFF0000u);
    texture->UnlockRect(0);
    texture->Release();
}

// A compressed file without its own chain gets every level asked for, as an uncompressed one does:
// each filtered from the one above and compressed again. An 8x8 file of four uniform 4x4 blocks
// (greys and alphas 0, 85, 170, 255) gives a 4x4 level of those four quadrants, a 2x2 one of them
// and a 1x1 one of their mean, within what each format holds.
TEST_F(D3DXTexture, CompressedFilesWithoutAChainGetTheirLevelsMade) {
    const std::uint8_t values[4] = {0, 85, 170, 255};
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        Bytes payload;
        for (std::uint8_t v : values) {
            // DXT3 alpha is 4 bits per texel, 16 in 8 bytes. v/17 maps 0..255 to 0..15, and ·0x11
            // repeats the nibble in both halves of each byte: 170 gives 0xAA.
            if (format == D3DFMT_DXT3) Append(payload, Bytes(8, static_cast<std::uint8_t>((v / 17) * 0x11)));
            // Both DXT5 alpha end points are v and every 3-bit index is 0, so each texel takes
            // alpha v.
            if (format == D3DFMT_DXT5) Append(payload, {v, v, 0, 0, 0, 0, 0, 0});
            // Grey in 5:6:5 by scaling v to 31 and 63; for example 85 gives 10, 21, 10.
            const unsigned grey = (v * 31u / 255u) << 11 | (v * 63u / 255u) << 5 | (v * 31u / 255u);
            Put16(payload, grey);
            Put16(payload, grey);
            Put32(payload, 0);
        }
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(Load(Dds(8, 8, 0, 0, {kDdsFourCC, static_cast<std::uint32_t>(format)}, payload), &texture,
                       D3DX_DEFAULT),
                  D3D_OK);
        // An 8x8 file gets the full chain 8, 4, 2, 1.
        ASSERT_EQ(texture->GetLevelCount(), 4u) << format;
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(3, &desc), D3D_OK);
        // The levels made keep the file's compressed format.
        EXPECT_EQ(desc.Format, format);
        // What a level holds, decoded through a copy into A8R8G8B8.
        const auto texel = [&](UINT level, UINT x, UINT y) {
            IDirect3DSurface8* compressed = nullptr;
            IDirect3DSurface8* plain = nullptr;
            texture->GetSurfaceLevel(level, &compressed);
            // Level l of the 8x8 texture is 8 >> l on each side.
            const UINT side = 8 >> level;
            device->CreateImageSurface(side, side, D3DFMT_A8R8G8B8, &plain);
            // A copy with no filter into A8R8G8B8 decodes the blocks so texels can be read as
            // plain values.
            EXPECT_EQ(D3DXLoadSurfaceFromSurface(plain, nullptr, nullptr, compressed, nullptr, nullptr,
                                                 D3DX_FILTER_NONE, 0),
                      D3D_OK);
            D3DLOCKED_RECT locked;
            plain->LockRect(&locked, nullptr, D3DLOCK_READONLY);
            const std::uint32_t value = TexelAt(locked, x, y);
            plain->UnlockRect();
            plain->Release();
            compressed->Release();
            return value;
        };
        const auto expected = [&](std::uint8_t v) {
            // These DXT1 blocks carry no alpha, so the expected texels are opaque.
            const std::uint32_t alpha = format == D3DFMT_DXT1 ? 0xFFu : v;
            return alpha << 24 | std::uint32_t{v} << 16 | std::uint32_t{v} << 8 | v;
        };
        // DXT5 alpha lies in sevenths between the block's ends.
        const int tolerance = format == D3DFMT_DXT5 ? 19 : 6;
        for (UINT level = 1; level <= 2; ++level) {
            // At level 1 (4x4) each quadrant is 2 texels wide, at level 2 (2x2) it is 1. Quadrant
            // q's top-left texel is at column (q % 2)·half and row (q / 2)·half.
            const UINT half = 4 >> level;
            for (int q = 0; q < 4; ++q)
                EXPECT_PRED3(Near, texel(level, (q % 2) * half, (q / 2) * half), expected(values[q]), tolerance)
                    << format << " level " << level << " quadrant " << q;
        }
        // The 1x1 level is the mean of 0, 85, 170 and 255, that is 127.5, checked against 128
        // within 10.
        EXPECT_PRED3(Near, texel(3, 0, 0), expected(128), 10) << format;
        texture->Release();
    }
}

TEST_F(D3DXTexture, CubeFilesLoadAsCubesAndOtherFilesAreRefusedAsCubes) {
    // Plain 32-bit ARGB with explicit masks, so each payload value is stored as a texel just as
    // written.
    const DdsPixelFormat argb{kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    Bytes payload;
    for (std::uint32_t face = 0; face < 6; ++face)
        for (int i = 0; i < 16; ++i) Put32(payload, 0xFF000000u | (face * 40) << 8);
    const Bytes file = Dds(4, 4, 1, kDdsCubeAllFaces, argb, payload);
    IDirect3DCubeTexture8* cube = nullptr;
    D3DXIMAGE_INFO info;
    // Levels 0 asks for a full chain, 3 levels for 4x4. Because each face is uniform, every level
    // keeps its face's colour.
    ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device, file.data(), static_cast<UINT>(file.size()),
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &cube),
              D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(cube->GetLevelCount(), 3u);
    for (UINT face = 0; face < 6; ++face) {
        for (UINT level = 0; level < 3; ++level) {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), level, &locked, nullptr, D3DLOCK_READONLY),
                      D3D_OK);
            EXPECT_EQ(TexelAt(locked, 0, 0), 0xFF000000u | (face * 40) << 8) << "face " << face << " level " << level;
            cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), level);
        }
    }
    cube->Release();

    const Bytes flat = CornersPng();
    // The out pointer is preset to a non-null value, so the null checked below shows the call
    // cleared it on failure.
    cube = reinterpret_cast<IDirect3DCubeTexture8*>(1);
    // A plain 2D PNG is refused as a cube with D3DXERR_INVALIDDATA.
    EXPECT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device, flat.data(), static_cast<UINT>(flat.size()), D3DX_DEFAULT,
                                                      1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &cube),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(cube, nullptr);
}

TEST_F(D3DXTexture, DamagedFilesAreRefusedWithoutATexture) {
    const Bytes good = CornersPng();
    // Half of a valid PNG, and a BMP signature followed by too few bytes for a header.
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const Bytes noise = {'B', 'M', 1, 2, 3, 4, 5, 6, 7};
    for (const Bytes& bad : {truncated, noise}) {
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(Load(bad, &texture), D3DXERR_INVALIDDATA);
        EXPECT_EQ(texture, nullptr);
        D3DXIMAGE_INFO info;
        // Reading only the image info refuses the same input the same way.
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(bad.data(), static_cast<UINT>(bad.size()), &info),
                  D3DXERR_INVALIDDATA);
    }
    IDirect3DTexture8* texture = nullptr;
    // A null buffer of size 0 is an invalid call rather than bad data.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device, nullptr, 0, &texture), D3DERR_INVALIDCALL);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device, good.data(), static_cast<UINT>(good.size()), &texture), D3D_OK);
    texture->Release();
}

TEST_F(D3DXTexture, LoadSurfaceFromMemoryCopiesBumpDataAndScalesColour) {
    IDirect3DTexture8* bump = nullptr;
    // V8U8 holds two signed bytes per texel. The values step by 9 from −128, so neighbouring bytes
    // differ.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_V8U8, D3DPOOL_DEFAULT, &bump), D3D_OK);
    std::vector<std::int8_t> data(4 * 4 * 2);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::int8_t>(static_cast<int>(i) * 9 - 128);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(bump->GetSurfaceLevel(0, &level), D3D_OK);
    const RECT whole{0, 0, 4, 4};
    // Source and destination are both 4x4 V8U8 with a source pitch of 8 = 4 texels × 2 bytes. The
    // test expects the bytes to come through unchanged even with D3DX_FILTER_LINEAR.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, data.data(), D3DFMT_V8U8, 8, nullptr, &whole,
                                        D3DX_FILTER_LINEAR, 0),
              D3D_OK);
    level->Release();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(bump->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Row 2 begins at 2·Pitch in the texture and 2·8 = 16 bytes into the source.
    EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(locked.pBits) + 2 * locked.Pitch, data.data() + 16, 8), 0);
    bump->UnlockRect(0);
    bump->Release();

    IDirect3DTexture8* colour = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &colour), D3D_OK);
    ASSERT_EQ(colour->GetSurfaceLevel(0, &level), D3D_OK);
    const std::uint32_t two[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    const RECT small{0, 0, 2, 2};
    // A 2x2 source with pitch 8 (2 texels × 4 bytes) is stretched over the whole 4x4 level by
    // point sampling. Each source texel fills a 2x2 block, so (1,1) is the top-left colour, (3,0)
    // top-right and (0,3) bottom-left.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, two, D3DFMT_A8R8G8B8, 8, nullptr, &small,
                                        D3DX_FILTER_POINT, 0),
              D3D_OK);
    // With no source rectangle the memory load is refused.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(level, nullptr, nullptr, two, D3DFMT_A8R8G8B8, 8, nullptr, nullptr,
                                        D3DX_FILTER_POINT, 0),
              D3DERR_INVALIDCALL);
    level->Release();
    ASSERT_EQ(colour->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 1, 1), kTopLeft);
    EXPECT_EQ(TexelAt(locked, 3, 0), kTopRight);
    EXPECT_EQ(TexelAt(locked, 0, 3), kBottomLeft);
    colour->UnlockRect(0);
    colour->Release();
}

TEST_F(D3DXTexture, LoadSurfaceFromSurfaceReadsARenderTarget) {
    // The back buffer is cleared to one colour, so any copied texel can be checked against it.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DTexture8* glyphs = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &glyphs), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(glyphs->GetSurfaceLevel(0, &level), D3D_OK);
    const RECT cell{0, 0, 16, 16};
    // Copies the 16x16 top-left of the render target into a managed texture level.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, back, nullptr, &cell, D3DX_FILTER_NONE, 0), D3D_OK);
    // A surface cannot be both source and destination.
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(level, nullptr, nullptr, level, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    level->Release();
    back->Release();
    D3DLOCKED_RECT locked;
    ASSERT_EQ(glyphs->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(TexelAt(locked, 15, 15), 0xFF204060u);
    glyphs->UnlockRect(0);
    glyphs->Release();
}

TEST_F(D3DXTexture, FilterTextureRebuildsTheLevelsBelowWithABoxFilter) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Each 2x2 block of the checkerboard holds two black and two white texels, so every box
    // average is mid grey.
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
            static_cast<std::uint32_t*>(locked.pBits)[y * 4 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    texture->UnlockRect(0);
    // D3DX_DEFAULT as the source level starts from level 0 and rebuilds levels 1 and 2.
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, D3DX_DEFAULT, D3DX_FILTER_BOX), D3D_OK);
    for (UINT level = 1; level < 3; ++level) {
        ASSERT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // (255 + 255 + 0 + 0)/4 = 127.5 per channel, accepted as 0x7F within 1.
        EXPECT_PRED3(Near, TexelAt(locked, 0, 0), 0xFF7F7F7Fu, 1) << "level " << level;
        texture->UnlockRect(level);
    }
    // A 3-level texture has no level 3 to filter from.
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 3, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    texture->Release();

    // Signed bump offsets average as signed values.
    ASSERT_EQ(device->CreateTexture(2, 2, 2, 0, D3DFMT_V8U8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Byte 0 of the four texels is −100, −60, −20 and −60, with mean −60; byte 1 is 20, 40, 0 and
    // 100, with mean 40. Read as unsigned, the negative values would pull both means far off.
    const std::int8_t offsets[2][4] = {{-100, 20, -60, 40}, {-20, 0, -60, 100}};
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + row * locked.Pitch, offsets[row], 4);
    texture->UnlockRect(0);
    // Source level 0 rebuilds the single level below it.
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* average = static_cast<const std::int8_t*>(locked.pBits);
    EXPECT_NEAR(average[0], -60, 1);
    EXPECT_NEAR(average[1], 40, 1);
    texture->UnlockRect(1);
    texture->Release();
}
