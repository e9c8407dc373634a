/*
 * Checks CPixelFormat's conversions: each stored format read into four bytes in B, G, R, A order
 * and written back from them, the byte sizes of rows and images, and DXT1, DXT3 and DXT5 blocks
 * decoded and encoded. The helpers wrap single-pixel conversions and whole-image decompression
 * into values, so table rows and block tests compare plain arrays. Stored bytes are listed as they
 * lie in memory, with the low byte of a 16-bit value first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/vyxPixelFormat.h"

using vyxPlatform::gfx::CPixelFormat;

namespace {

using Bgra = std::array<std::uint8_t, 4>;

// One table row: the format, the stored bytes of one pixel, and the B, G, R, A bytes they must
// read as.
struct ToBgraCase {
    D3DFORMAT format;
    std::vector<std::uint8_t> stored;
    Bgra expected;
};

Bgra ToBgra(D3DFORMAT format, const std::vector<std::uint8_t>& stored) {
    // Zeroed first, so a channel the conversion fails to write shows as 0.
    Bgra out{};
    CPixelFormat::ToBgra(format, stored.data(), out.data(), 1);
    return out;
}

std::vector<std::uint8_t> FromBgra(D3DFORMAT format, const Bgra& bgra) {
    // Sized by BytesPerPixel, so a wrong size for the format fails the comparison as well as the
    // conversion.
    std::vector<std::uint8_t> out(CPixelFormat::BytesPerPixel(format));
    CPixelFormat::FromBgra(format, bgra.data(), out.data(), 1);
    return out;
}

std::vector<Bgra> Decompress(D3DFORMAT format, const std::vector<std::uint8_t>& blocks, UINT width, UINT height) {
    // One Bgra per pixel; DecompressDxt writes the whole width times height through the first
    // element's bytes, treating the vector as one packed B, G, R, A buffer.
    std::vector<Bgra> pixels(std::size_t{width} * height);
    EXPECT_TRUE(CPixelFormat::DecompressDxt(format, blocks.data(), width, height, pixels[0].data()));
    return pixels;
}

}  // namespace

TEST(PixelFormat, EachFormatReadsAsBgra) {
    // For R5G6B5, {0x10, 0x84} is 0x8410: red 10000, green 100000, blue 10000. Repeating each
    // field's top bits below it gives 0x84, 0x82, 0x84. For A4R4G4B4, {0x34, 0x12} is 0x1234, so
    // the nibbles 1, 2, 3, 4 become 0x11, 0x22, 0x33, 0x44. For V8U8, {0x05, 0xFB} gives u 5 plus
    // 128, red 0x85, and v -5 plus 128, green 0x7B.
    const ToBgraCase cases[] = {
        {D3DFMT_A8R8G8B8, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {D3DFMT_X8R8G8B8, {1, 2, 3, 4}, {1, 2, 3, 0xFF}},
        {D3DFMT_R8G8B8, {1, 2, 3}, {1, 2, 3, 0xFF}},
        {D3DFMT_R5G6B5, {0x00, 0xF8}, {0, 0, 0xFF, 0xFF}},
        {D3DFMT_R5G6B5, {0xE0, 0x07}, {0, 0xFF, 0, 0xFF}},
        {D3DFMT_R5G6B5, {0x10, 0x84}, {0x84, 0x82, 0x84, 0xFF}},  // half of each: bits replicated
        {D3DFMT_X1R5G5B5, {0x00, 0x80}, {0, 0, 0, 0xFF}},
        {D3DFMT_A1R5G5B5, {0x00, 0x7C}, {0, 0, 0xFF, 0}},
        {D3DFMT_A1R5G5B5, {0x1F, 0x80}, {0xFF, 0, 0, 0xFF}},
        {D3DFMT_A4R4G4B4, {0x34, 0x12}, {0x44, 0x33, 0x22, 0x11}},
        {D3DFMT_X4R4G4B4, {0x34, 0x12}, {0x44, 0x33, 0x22, 0xFF}},
        {D3DFMT_L8, {0x80}, {0x80, 0x80, 0x80, 0xFF}},
        {D3DFMT_A8, {0x80}, {0, 0, 0, 0x80}},
        // V8U8: u (first byte) and v as signed bytes, biased by 128 into red and green.
        {D3DFMT_V8U8, {0x00, 0x00}, {0xFF, 0x80, 0x80, 0xFF}},
        {D3DFMT_V8U8, {0x80, 0x7F}, {0xFF, 0xFF, 0x00, 0xFF}},
        {D3DFMT_V8U8, {0x05, 0xFB}, {0xFF, 0x7B, 0x85, 0xFF}},
    };
    for (const ToBgraCase& c : cases) {
        // Each row also pins the stored size of its format.
        EXPECT_EQ(CPixelFormat::BytesPerPixel(c.format), c.stored.size()) << c.format;
        EXPECT_EQ(ToBgra(c.format, c.stored), c.expected) << c.format;
    }
}

TEST(PixelFormat, BgraWritesEachFormat) {
    // Three-byte colour drops alpha, while A8 keeps only alpha.
    EXPECT_EQ(FromBgra(D3DFMT_R8G8B8, {1, 2, 3, 4}), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(FromBgra(D3DFMT_A8, {1, 2, 3, 4}), (std::vector<std::uint8_t>{4}));
    // 16-bit formats keep each channel's top bits.
    EXPECT_EQ(FromBgra(D3DFMT_R5G6B5, {0xFF, 0x80, 0x08, 0xFF}), (std::vector<std::uint8_t>{0x1F, 0x0C}));
    // The top nibbles of B, G, R, A are 4, 3, 2, 1, which pack to 0x1234, stored as 0x34, 0x12.
    // Likewise the R5G6B5 row above packs red 00001, green 100000 and blue 11111 into 0x0C1F.
    EXPECT_EQ(FromBgra(D3DFMT_A4R4G4B4, {0x4F, 0x3F, 0x2F, 0x1F}), (std::vector<std::uint8_t>{0x34, 0x12}));
    // Luminance weighs green most, blue least; white stays white.
    EXPECT_EQ(FromBgra(D3DFMT_L8, {0, 0, 0xFF, 0xFF}), (std::vector<std::uint8_t>{54}));
    EXPECT_EQ(FromBgra(D3DFMT_L8, {0, 0xFF, 0, 0xFF}), (std::vector<std::uint8_t>{182}));
    EXPECT_EQ(FromBgra(D3DFMT_L8, {0xFF, 0, 0, 0xFF}), (std::vector<std::uint8_t>{19}));
    // The weights 54, 182 and 19 sum to 255, so white maps to 0xFF without overflowing.
    EXPECT_EQ(FromBgra(D3DFMT_L8, {0xFF, 0xFF, 0xFF, 0xFF}), (std::vector<std::uint8_t>{0xFF}));
}

// Every stored value survives a trip through B,G,R,A (the unused X bits aside), so converting for
// filtering and back loses nothing.
TEST(PixelFormat, TwoByteFormatsRoundTripEveryValue) {
    // usedBits masks the bits that are compared: X1R5G5B5 ignores bit 15 and X4R4G4B4 the top
    // nibble, which these formats do not keep.
    const struct {
        D3DFORMAT format;
        unsigned usedBits;
    } formats[] = {{D3DFMT_R5G6B5, 0xFFFF},   {D3DFMT_X1R5G5B5, 0x7FFF}, {D3DFMT_A1R5G5B5, 0xFFFF},
                   {D3DFMT_A4R4G4B4, 0xFFFF}, {D3DFMT_X4R4G4B4, 0x0FFF}, {D3DFMT_V8U8, 0xFFFF}};
    for (const auto& f : formats) {
        std::vector<std::uint8_t> stored(2 * 65536), back(stored.size()), bgra(4 * 65536);
        // Every 16-bit value, stored low byte first.
        for (unsigned v = 0; v < 65536; ++v) stored[2 * v] = v & 0xFF, stored[2 * v + 1] = v >> 8;
        // All 65536 pixels are converted in one call each way.
        CPixelFormat::ToBgra(f.format, stored.data(), bgra.data(), 65536);
        CPixelFormat::FromBgra(f.format, bgra.data(), back.data(), 65536);
        unsigned mismatches = 0;
        for (unsigned v = 0; v < 65536; ++v)
            mismatches += ((back[2 * v] | (back[2 * v + 1] << 8)) & f.usedBits) != (v & f.usedBits);
        // Any value that changed in its used bits is counted.
        EXPECT_EQ(mismatches, 0u) << f.format;
    }
}

TEST(PixelFormat, SizesOfRowsAndImages) {
    // Five three-byte pixels make 15 bytes, with no padding.
    EXPECT_EQ(CPixelFormat::RowPitch(D3DFMT_R8G8B8, 5), 15u);
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_A8R8G8B8, 3, 2), 24u);
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_L8, 3, 2), 6u);
    // DXT: whole 4x4 blocks, at least one.
    EXPECT_EQ(CPixelFormat::RowPitch(D3DFMT_DXT1, 5), 16u);
    // One 4x4 DXT1 block takes 8 bytes.
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_DXT1, 4, 4), 8u);
    // 5x5 rounds up to 2x2 blocks, and 4 times 8 is 32.
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_DXT1, 5, 5), 32u);
    // An image smaller than 4x4 still takes a whole block.
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_DXT1, 1, 1), 8u);
    // DXT3 and DXT5 blocks are 16 bytes each: 2x1 is one block, and the 8x4 below is two, 32
    // bytes.
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_DXT3, 2, 1), 16u);
    EXPECT_EQ(CPixelFormat::ImageSize(D3DFMT_DXT5, 8, 4), 32u);
    // Block formats have no whole-byte size per pixel and report 0.
    EXPECT_EQ(CPixelFormat::BytesPerPixel(D3DFMT_DXT1), 0u);
    EXPECT_TRUE(CPixelFormat::IsCompressed(D3DFMT_DXT5));
    EXPECT_FALSE(CPixelFormat::IsCompressed(D3DFMT_A8R8G8B8));
    EXPECT_TRUE(CPixelFormat::HasAlpha(D3DFMT_A8));
    // V8U8's second byte is v, not alpha.
    EXPECT_FALSE(CPixelFormat::HasAlpha(D3DFMT_V8U8));
}

// The block bytes are c0 0xF800 (red), c1 0x001F (blue), then index bits, two per pixel from the
// low end. 0xE4 is 11 10 01 00, which gives row 0 the indices 0, 1, 2, 3.
TEST(PixelFormat, Dxt1FourColourBlockInterpolatesThirds) {
    // c0 red > c1 blue: four colours. Row 0 uses indices 0, 1, 2, 3; the rest index 0.
    const auto pixels = Decompress(D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0}, 4, 4);
    EXPECT_EQ(pixels[0], (Bgra{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(pixels[1], (Bgra{0xFF, 0, 0, 0xFF}));
    // Index 2 is (2 c0 + c1) / 3: red 170, blue 85.
    EXPECT_EQ(pixels[2], (Bgra{85, 0, 170, 0xFF}));
    // Index 3 is (c0 + 2 c1) / 3: red 85, blue 170.
    EXPECT_EQ(pixels[3], (Bgra{170, 0, 85, 0xFF}));
    // Zero index bytes select c0.
    EXPECT_EQ(pixels[15], pixels[0]);
}

TEST(PixelFormat, Dxt1ThreeColourBlockHasTransparentBlack) {
    // c0 blue <= c1 red: the third colour is the midpoint, the fourth transparent black.
    const auto pixels = Decompress(D3DFMT_DXT1, {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0}, 4, 4);
    // The midpoint of 255 and 0 is 127.5, read as 128.
    EXPECT_EQ(pixels[2], (Bgra{128, 0, 128, 0xFF}));
    // Index 3 here is transparent black, so DXT1 counts as having alpha.
    EXPECT_EQ(pixels[3], (Bgra{0, 0, 0, 0}));
    EXPECT_TRUE(CPixelFormat::HasAlpha(D3DFMT_DXT1));
}

TEST(PixelFormat, Dxt3HasExplicitAlphaAndAlwaysFourColours) {
    // The first eight bytes hold 4-bit alphas, low nibble first. 0xF0 gives 0 and F, and 0x18
    // gives 8 and 1; each nibble times 17 gives 0x00, 0xFF, 0x88, 0x11.
    const std::vector<std::uint8_t> block = {0xF0, 0x18, 0, 0, 0, 0, 0, 0,  // alpha nibbles 0, F, 8, 1
                                             0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    const auto pixels = Decompress(D3DFMT_DXT3, block, 4, 4);
    EXPECT_EQ(pixels[0], (Bgra{0xFF, 0, 0, 0x00}));
    EXPECT_EQ(pixels[1], (Bgra{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(pixels[2], (Bgra{170, 0, 85, 0x88}));  // no three-colour mode outside DXT1
    EXPECT_EQ(pixels[3], (Bgra{85, 0, 170, 0x11}));
}

TEST(PixelFormat, Dxt5InterpolatesAlphaInEightOrSixSteps) {
    // Indices: pixel 0 -> 0, 1 -> 1, 2 -> 2, 3 -> 7, the rest 0.
    const std::vector<std::uint8_t> colours = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // The alpha block is a0 255, a1 0, then 3-bit indices read from the low end of the next bytes
    // as one number: 0x0E88 gives 0, 1, 2, 7 for pixels 0 to 3.
    std::vector<std::uint8_t> eight = {255, 0, 0x88, 0x0E, 0, 0, 0, 0};
    eight.insert(eight.end(), colours.begin(), colours.end());
    auto pixels = Decompress(D3DFMT_DXT5, eight, 4, 4);
    EXPECT_EQ(pixels[0][3], 255);
    EXPECT_EQ(pixels[1][3], 0);
    EXPECT_EQ(pixels[2][3], 219);  // (6 * 255 + 0) / 7
    EXPECT_EQ(pixels[3][3], 36);   // (1 * 255 + 6 * 0) / 7
    // c0 and c1 are both red, so every pixel's red byte, index 2 of B, G, R, A, is 0xFF.
    EXPECT_EQ(pixels[0][2], 0xFF);

    // a0 <= a1: four interpolated steps, then 0 and 255.
    std::vector<std::uint8_t> six = {0, 255, 0x88, 0x0E, 0, 0, 0, 0};
    six.insert(six.end(), colours.begin(), colours.end());
    pixels = Decompress(D3DFMT_DXT5, six, 4, 4);
    // With a0 0 and a1 255, index 2 is (4 a0 + a1) / 5 = 51, and index 7 is 255.
    EXPECT_EQ(pixels[2][3], 51);
    EXPECT_EQ(pixels[3][3], 255);
    // 0x0C sets pixel 3's bits to 110, index 6, which is 0 in this mode.
    six[3] = 0x0C;  // pixel 3 -> index 6
    EXPECT_EQ(Decompress(D3DFMT_DXT5, six, 4, 4)[3][3], 0);
}

TEST(PixelFormat, DxtImagesPlaceBlocksAndCropSmallLevels) {
    // 8x4: a red block, then a blue block.
    const std::vector<std::uint8_t> blocks = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    // The first block is all red and the second all blue; each has equal end points and zero
    // indices.
    const auto wide = Decompress(D3DFMT_DXT1, blocks, 8, 4);
    // Pixel 3, 3 is the last column of block 0, and pixel 4, 3 is the first of block 1.
    EXPECT_EQ(wide[3 * 8 + 3], (Bgra{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(wide[3 * 8 + 4], (Bgra{0xFF, 0, 0, 0xFF}));

    // A 2x1 level is one block of which only the top-left pixels are written.
    const auto small = Decompress(D3DFMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0x04, 0, 0, 0}, 2, 1);
    ASSERT_EQ(small.size(), 2u);
    // The index byte 0x04 gives pixel 1 index 1, which is blue c1.
    EXPECT_EQ(small[1], (Bgra{0xFF, 0, 0, 0xFF}));

    Bgra untouched{};
    // A format without blocks returns false.
    EXPECT_FALSE(CPixelFormat::DecompressDxt(D3DFMT_A8R8G8B8, blocks.data(), 1, 1, untouched.data()));
}

// Encoding a block and decoding it again keeps what the format can hold: colours on a line between
// two end points exactly, others near; DXT1 keeps transparency, DXT3 4 bits of alpha, DXT5 alpha
// between the block's least and greatest. Images whose sides are not multiples of 4 repeat their
// edge pixels into the blocks.
TEST(PixelFormat, DxtEncodingKeepsWhatEachFormatHolds) {
    struct Case {
        const char* what;
        D3DFORMAT format;
        std::vector<Bgra> pixels;  // 16, row by row
        int colourTolerance, alphaTolerance;
    };
    std::vector<Bgra> greys, ramp, noise, holes, alphas;
    // A fixed seed with linear congruential steps gives the same noise on every run.
    std::uint32_t state = 7;
    for (int i = 0; i < 16; ++i) {
        // The greys 0, 85, 170, 255 lie exactly on the four DXT colours between 0 and 255, hence
        // zero tolerance.
        const auto v = static_cast<std::uint8_t>(i % 4 * 85);
        greys.push_back({v, v, v, 0xFF});
        // Red rises and blue falls by 17 per pixel. Spread over four colours 85 apart, the nearest
        // colour is at most about 42.5 away, hence 43.
        ramp.push_back({static_cast<std::uint8_t>(i * 17), 40, static_cast<std::uint8_t>(255 - i * 17), 0xFF});
        state = state * 1103515245u + 12345u;
        noise.push_back({static_cast<std::uint8_t>(state >> 8), static_cast<std::uint8_t>(state >> 16),
                         static_cast<std::uint8_t>(state >> 24), 0xFF});
        // Every third pixel, starting at i = 0, is fully transparent.
        holes.push_back({200, 100, 50, static_cast<std::uint8_t>(i % 3 ? 0xFF : 0)});
        // DXT3's 4-bit steps of 17 leave alpha at most 8.5 off, hence 9. DXT5 has eight levels
        // about 36.4 apart between 0 and 255, so at most 18.2 off, hence 19.
        alphas.push_back({10, 20, 30, static_cast<std::uint8_t>(i * 17)});
    }
    const Case cases[] = {
        {"DXT1 greys", D3DFMT_DXT1, greys, 0, 0},
        {"DXT1 ramp", D3DFMT_DXT1, ramp, 43, 0},
        {"DXT1 noise", D3DFMT_DXT1, noise, 255, 0},
        {"DXT1 holes", D3DFMT_DXT1, holes, 8, 0},
        {"DXT3 alpha ramp", D3DFMT_DXT3, alphas, 8, 9},
        {"DXT5 alpha ramp", D3DFMT_DXT5, alphas, 8, 19},
        {"DXT5 greys", D3DFMT_DXT5, greys, 0, 0},
    };
    for (const Case& c : cases) {
        // One block: 8 bytes for DXT1, 16 for DXT3 and DXT5.
        std::vector<std::uint8_t> block(CPixelFormat::ImageSize(c.format, 4, 4));
        ASSERT_TRUE(CPixelFormat::CompressDxt(c.format, c.pixels[0].data(), 4, 4, block.data()));
        const auto decoded = Decompress(c.format, block, 4, 4);
        for (int i = 0; i < 16; ++i) {
            // DXT1's transparent colour is black.
            const bool hole = c.format == D3DFMT_DXT1 && c.pixels[i][3] < 128;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(decoded[i][ch], hole ? 0 : c.pixels[i][ch], c.colourTolerance) << c.what << " pixel " << i;
            // DXT1 alpha is all or nothing, split at 128.
            if (c.format == D3DFMT_DXT1)
                EXPECT_EQ(decoded[i][3], c.pixels[i][3] < 128 ? 0 : 0xFF) << c.what << " pixel " << i;
            else
                EXPECT_NEAR(decoded[i][3], c.pixels[i][3], c.alphaTolerance) << c.what << " pixel " << i;
        }
    }
    // A 5x2 image takes two blocks; the second repeats column 4.
    std::vector<Bgra> small(10, Bgra{0, 0, 0, 0xFF});
    // Column 4, white in both rows, falls alone into the second block and is repeated to fill it.
    small[4] = small[9] = Bgra{0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<std::uint8_t> blocks(CPixelFormat::ImageSize(D3DFMT_DXT1, 5, 2));
    // 5x2 rounds up to two DXT1 blocks of 8 bytes.
    ASSERT_EQ(blocks.size(), 16u);
    ASSERT_TRUE(CPixelFormat::CompressDxt(D3DFMT_DXT1, small[0].data(), 5, 2, blocks.data()));
    // Each block holds a single colour, so decoding gives the image back exactly.
    EXPECT_EQ(Decompress(D3DFMT_DXT1, blocks, 5, 2), small);
    // A format without blocks cannot be encoded.
    EXPECT_FALSE(CPixelFormat::CompressDxt(D3DFMT_A8R8G8B8, small[0].data(), 5, 2, blocks.data()));
}
