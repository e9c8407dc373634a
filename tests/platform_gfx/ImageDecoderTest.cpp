/*
 * Exercises CImageDecoder::Decode on DDS, TGA, BMP, PNG and JPEG data built in memory by the
 * imagefiles encoders, plus empty, null and unrecognised input. For the length of each test the
 * fixture routes the platform's system log into `log`, so each refusal can be checked to leave
 * exactly one line starting with "CImageDecoder: ". Decode resets `image` before every call.
 * ExpectRefused and ExpectPicture then check the result code, the log and the shape of the decoded
 * record, and PixelAt reads single four-byte pixels back. DDS data keeps its stored format and mip
 * chain, while every other format is expected as one level of four-byte pixels, and some tests
 * hold an AllocationProbe across a refusal to check that a lying header allocates nothing near the
 * size it names.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "ImageFileWriters.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "platform/system/vyxSystem.h"
#include "support/AllocationProbe.h"

using vyxPlatform::gfx::CDecodedImage;
using vyxPlatform::gfx::CImageDecoder;
using namespace imagefiles;

namespace {

using Bgra = std::array<std::uint8_t, 4>;

// Reads the four bytes of pixel (x, y) from face 0, level 0, at byte (y * width + x) * 4; for a
// 2-wide picture, (1, 1) starts at byte 12. The bytes come out in stored order, which the tests
// read as blue, green, red, alpha. Nothing checks x and y against the picture, so callers keep
// them inside it.
Bgra PixelAt(const CDecodedImage& image, UINT x, UINT y) {
    // Widening y to size_t before multiplying keeps the offset from wrapping in UINT arithmetic on
    // large pictures.
    const std::uint8_t* p = image.Image(0, 0).data() + (std::size_t{y} * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace

class ImageDecoder : public ::testing::Test {
protected:
    void SetUp() override {
        // Every line the platform logs during the test lands in `log`; the hook captures this, so
        // it must be removed before the fixture goes away.
        vyxPlatform::SetSystemLogHook([this](const std::string& line) { log.push_back(line); });
    }
    // An empty hook detaches the lambda that holds this.
    void TearDown() override { vyxPlatform::SetSystemLogHook({}); }

    HRESULT Decode(const Bytes& file) {
        // A fresh record per call keeps fields from an earlier decode out of the checks;
        // ARefusedFileLeavesTheRecordAsItWas calls the decoder directly to avoid this reset.
        image = CDecodedImage();
        return CImageDecoder::Decode(file.data(), static_cast<UINT>(file.size()), &image);
    }

    // Refused as damaged, with one log line, and nothing read out of bounds: the file is copied
    // into a buffer of exactly its size so that AddressSanitizer sees any stray read.
    void ExpectRefused(const Bytes& file, const std::string& what) {
        // Clearing first makes the size check count only the lines this one decode writes.
        log.clear();
        const Bytes exact(file);
        EXPECT_EQ(Decode(exact), D3DXERR_INVALIDDATA) << what;
        ASSERT_EQ(log.size(), 1u) << what;
        // rfind at position 0 only matches at the start, so this checks the prefix of the single
        // line.
        EXPECT_EQ(log[0].rfind("CImageDecoder: ", 0), 0u) << log[0];
    }

    // fileFormat is what the file stores (info.Format), format what the decoder hands back; for
    // every non-DDS file the result is a single level of width * height four-byte pixels, e.g. 2 x
    // 2 gives 16 bytes.
    void ExpectPicture(D3DFORMAT fileFormat, D3DXIMAGE_FILEFORMAT fileType, D3DFORMAT format, UINT width,
                       UINT height) {
        EXPECT_EQ(image.info.Format, fileFormat);
        EXPECT_EQ(image.info.ImageFileFormat, fileType);
        EXPECT_EQ(image.info.Width, width);
        EXPECT_EQ(image.info.Height, height);
        EXPECT_EQ(image.info.MipLevels, 1u);
        EXPECT_EQ(image.info.ResourceType, D3DRTYPE_TEXTURE);
        EXPECT_EQ(image.format, format);
        EXPECT_EQ(image.width, width);
        EXPECT_EQ(image.height, height);
        EXPECT_EQ(image.levels, 1u);
        EXPECT_FALSE(image.cube);
        ASSERT_EQ(image.images.size(), 1u);
        EXPECT_EQ(image.images[0].size(), std::size_t{width} * height * 4);
    }

    CDecodedImage image;
    std::vector<std::string> log;
};

// --- DDS ---

TEST_F(ImageDecoder, DdsDxt1KeepsItsCompressedMipChain) {
    // 56 bytes of DXT1 for 8x8 with 4 levels: 8x8 is 2x2 blocks of 8 bytes (32), and 4x4, 2x2 and
    // 1x1 each still take one whole 8-byte block.
    Bytes payload;
    for (int i = 0; i < 32 + 8 + 8 + 8; ++i) payload.push_back(static_cast<std::uint8_t>(i * 7));
    ASSERT_EQ(Decode(Dds(8, 8, 4, 0, {kDdsFourCC, D3DFMT_DXT1}, payload)), D3D_OK);
    EXPECT_EQ(image.info.Format, D3DFMT_DXT1);
    EXPECT_EQ(image.info.MipLevels, 4u);
    EXPECT_EQ(image.info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(image.info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(image.format, D3DFMT_DXT1);
    EXPECT_EQ(image.levels, 4u);
    ASSERT_EQ(image.images.size(), 4u);
    // A compressed DDS is passed through: each level is the matching slice of the payload, not a
    // decoded picture.
    EXPECT_EQ(image.Image(0, 0), Bytes(payload.begin(), payload.begin() + 32));
    EXPECT_EQ(image.Image(0, 1), Bytes(payload.begin() + 32, payload.begin() + 40));
    EXPECT_EQ(image.Image(0, 3), Bytes(payload.end() - 8, payload.end()));
}

TEST_F(ImageDecoder, DdsCubeMapHoldsSixFacesWithTheirMips) {
    const DdsPixelFormat argb{kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // Level sizes for a 4x4 A8R8G8B8 face are 64, 16 and 4 bytes, so each face is 84 bytes and the
    // payload 504.
    const std::size_t levelBytes[3] = {4 * 4 * 4, 2 * 2 * 4, 1 * 1 * 4};
    Bytes payload;
    // Faces are stored one after another with all their levels, and each slice is filled with face
    // * 16 + level so a misplaced slice shows; face 2 level 1 is 33.
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level) payload.insert(payload.end(), levelBytes[level], face * 16 + level);
    ASSERT_EQ(Decode(Dds(4, 4, 3, kDdsCubeAllFaces, argb, payload)), D3D_OK);
    EXPECT_EQ(image.info.ResourceType, D3DRTYPE_CUBETEXTURE);
    EXPECT_EQ(image.info.MipLevels, 3u);
    EXPECT_EQ(image.info.Format, D3DFMT_A8R8G8B8);
    EXPECT_TRUE(image.cube);
    EXPECT_EQ(image.Faces(), 6u);
    // Six faces of three levels each give 18 slices.
    ASSERT_EQ(image.images.size(), 18u);
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < 3; ++level)
            EXPECT_EQ(image.Image(face, level), Bytes(levelBytes[level], face * 16 + level)) << face << " " << level;
}

TEST_F(ImageDecoder, DdsUncompressedLayoutsAreToldByTheirMasks) {
    // Each uncompressed layout is named only by its flags, bit count and channel masks; the
    // decoder must map these to the D3D format and keep the stored bytes as they are.
    const struct {
        DdsPixelFormat pf;
        D3DFORMAT format;
        std::size_t bytesPerPixel;
    } cases[] = {
        {{kDdsRgb | kDdsAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, D3DFMT_A8R8G8B8, 4},
        {{kDdsRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, D3DFMT_X8R8G8B8, 4},
        {{kDdsRgb, 0, 16, 0xF800, 0x7E0, 0x1F, 0}, D3DFMT_R5G6B5, 2},
        {{kDdsRgb, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}, D3DFMT_X1R5G5B5, 2},
        {{kDdsRgb | kDdsAlphaPixels, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}, D3DFMT_A1R5G5B5, 2},
        {{kDdsRgb | kDdsAlphaPixels, 0, 16, 0xF00, 0xF0, 0xF, 0xF000}, D3DFMT_A4R4G4B4, 2},
        {{kDdsLuminance, 0, 8, 0xFF, 0, 0, 0}, D3DFMT_L8, 1},
        {{kDdsAlpha, 0, 8, 0, 0, 0, 0xFF}, D3DFMT_A8, 1},
        {{kDdsBumpDuDv, 0, 16, 0xFF, 0xFF00, 0, 0}, D3DFMT_V8U8, 2},
        {{kDdsFourCC, D3DFMT_DXT3}, D3DFMT_DXT3, 4},  // one 16-byte block for 2x2
        {{kDdsFourCC, D3DFMT_DXT5}, D3DFMT_DXT5, 4},
    };
    for (const auto& c : cases) {
        // 2x2 pixels at bytesPerPixel each, filled with 0x5A, which must come back byte for byte.
        const Bytes payload(4 * c.bytesPerPixel, 0x5A);
        ASSERT_EQ(Decode(Dds(2, 2, 1, 0, c.pf, payload)), D3D_OK) << c.format;
        EXPECT_EQ(image.info.Format, c.format);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.Image(0, 0), payload) << c.format;
    }
}

TEST_F(ImageDecoder, DamagedDdsFilesAreRefused) {
    const DdsPixelFormat dxt1{kDdsFourCC, D3DFMT_DXT1};
    // A valid DXT1 file of 8x8 with 4 levels and 56 payload bytes (32 + 8 + 8 + 8), decoded first
    // so each damaged copy below differs from a known-good file in one way.
    const Bytes good = Dds(8, 8, 4, 0, dxt1, Bytes(56));
    ASSERT_EQ(Decode(good), D3D_OK);

    // 4 bytes of magic plus the 124-byte header end at byte 128, so 60 bytes stop inside the
    // header.
    ExpectRefused(Bytes(good.begin(), good.begin() + 60), "header cut short");
    ExpectRefused(Bytes(good.begin(), good.end() - 1), "last level one byte short");
    ExpectRefused(Dds(1u << 20, 8, 1, 0, dxt1, Bytes(64)), "absurd width");
    ExpectRefused(Dds(0, 8, 1, 0, dxt1, Bytes(64)), "zero width");
    // 4x4 has only three levels (4, 2, 1), so five are more than the size allows.
    ExpectRefused(Dds(4, 4, 5, 0, dxt1, Bytes(64)), "more mips than the size has");
    // 0x7C00 lacks the 0x8000 face bit that kDdsCubeAllFaces carries, leaving five faces.
    ExpectRefused(Dds(4, 4, 1, 0x200 | 0x7C00, dxt1, Bytes(64)), "cube map missing a face");
    ExpectRefused(Dds(8, 4, 1, kDdsCubeAllFaces, dxt1, Bytes(200)), "cube map with oblong faces");
    ExpectRefused(Dds(4, 4, 1, 0, {kDdsFourCC, MAKEFOURCC('A', 'B', 'C', 'D')}, Bytes(64)), "unknown FourCC");
    ExpectRefused(Dds(4, 4, 1, 0, {kDdsRgb, 0, 24, 0x7, 0x38, 0x1C0, 0}, Bytes(64)), "unknown masks");
    Bytes badSize = good;
    // Byte 4 is the low byte of the header size 124.
    badSize[4] = 100;
    ExpectRefused(badSize, "wrong header size");
    // 0x200000 in caps2 marks a volume texture, which is refused.
    ExpectRefused(Dds(4, 4, 1, 0x200000, dxt1, Bytes(64)), "volume texture");
}

// --- TGA ---

TEST_F(ImageDecoder, TgaBottomLeftOriginIsTurnedOverAndTopLeftIsNot) {
    // Stored rows: first (1,2,3) (4,5,6), then (7,8,9) (10,11,12).
    const Bytes stored = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Type 2 is uncompressed true colour; descriptor 0 puts the origin bottom left, so the first
    // stored row is the bottom one and top-left (0, 0) is the first pixel of the second stored
    // row.
    ASSERT_EQ(Decode(Tga(2, 2, 2, 24, 0x00, stored)), D3D_OK);
    ExpectPicture(D3DFMT_R8G8B8, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 2, 2);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{7, 8, 9, 0xFF}));
    // Bottom right (1, 1) is the second pixel of the first stored row.
    EXPECT_EQ(PixelAt(image, 1, 1), (Bgra{4, 5, 6, 0xFF}));

    const Bytes storedArgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Descriptor 0x28 is top-left origin (0x20) with 8 alpha bits, so rows keep their order and
    // the fourth byte is alpha.
    ASSERT_EQ(Decode(Tga(2, 2, 2, 32, 0x28, storedArgb)), D3D_OK);
    ExpectPicture(D3DFMT_A8R8G8B8, D3DXIFF_TGA, D3DFMT_A8R8G8B8, 2, 2);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{1, 2, 3, 4}));
    EXPECT_EQ(PixelAt(image, 1, 1), (Bgra{13, 14, 15, 16}));

    // Right-to-left files are mirrored too; the ID field is skipped.
    ASSERT_EQ(Decode(Tga(2, 2, 2, 32, 0x38, storedArgb, Bytes(5, 'x'))), D3D_OK);
    // 0x38 adds right-to-left (0x10), so (0, 0) takes the second stored pixel, 5 6 7 8; the ID
    // length comes from the first header byte, here 5.
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{5, 6, 7, 8}));
}

// Without alpha bits in the descriptor the fourth byte is padding: such textures are opaque, not
// transparent under the alpha test.
TEST_F(ImageDecoder, TgaThirtyTwoBitsWithoutAlphaBitsAreOpaque) {
    // The fourth bytes 0 and 0x80 must both become 0xFF, since descriptor 0x20 gives no alpha
    // bits.
    const Bytes stored = {1, 2, 3, 0, 5, 6, 7, 0x80};
    for (unsigned type : {2u, 10u}) {
        // Type 10 is the run-length form of type 2; the same pixels packed with 4-byte entries
        // must decode identically.
        const Bytes payload = type == 2 ? stored : TgaRle(stored, 4);
        ASSERT_EQ(Decode(Tga(type, 2, 1, 32, 0x20, payload)), D3D_OK) << type;
        ExpectPicture(D3DFMT_X8R8G8B8, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 2, 1);
        EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{1, 2, 3, 0xFF}));
        EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{5, 6, 7, 0xFF}));
    }
}

TEST_F(ImageDecoder, TgaRunLengthFilesMatchTheirUncompressedTwins) {
    const unsigned width = 5, height = 3;
    for (unsigned depth : {16u, 24u, 32u}) {
        for (unsigned descriptor : {0x00u, 0x20u}) {
            const std::size_t pixelBytes = depth / 8;
            // Runs that cross rows, single pixels between them.
            Bytes pixels;
            for (unsigned i = 0; i < width * height; ++i) {
                // Pixels 0 to 6 are 0x40, a run of seven that crosses from row 0 into row 1 at
                // width 5; pixel 7 is 0x11, the rest 0x99, with pixel 12 bumped to 0x9A to break
                // the final run.
                const std::uint8_t v = i < 7 ? 0x40 : i == 7 ? 0x11 : 0x99;
                pixels.insert(pixels.end(), pixelBytes, static_cast<std::uint8_t>(v + (i == 12)));
            }
            // At 32 bits the descriptor also claims 8 alpha bits, so the fourth byte survives and
            // can be compared.
            ASSERT_EQ(Decode(Tga(2, width, height, depth, descriptor | (depth == 32 ? 8 : 0), pixels)), D3D_OK);
            const CDecodedImage plain = image;
            const Bytes rle = TgaRle(pixels, pixelBytes);
            // Makes sure packets shorter than the raw pixels were written, so the run-length path
            // really runs.
            ASSERT_LT(rle.size(), pixels.size());
            ASSERT_EQ(Decode(Tga(10, width, height, depth, descriptor | (depth == 32 ? 8 : 0), rle)), D3D_OK);
            EXPECT_EQ(image.images, plain.images) << depth << " " << descriptor;
            EXPECT_EQ(image.info.Format, plain.info.Format);
        }
    }
    // The last file (top-left origin): pixel 12 in the middle of the bottom row, 7 in the middle row.
    EXPECT_EQ(PixelAt(image, 2, 2), (Bgra{0x9A, 0x9A, 0x9A, 0x9A}));
    // At 32 bits with alpha, every byte of the pixel, alpha included, holds the stored value.
    EXPECT_EQ(PixelAt(image, 2, 1), (Bgra{0x11, 0x11, 0x11, 0x11}));
}

// The 16-bit pairs are little-endian: 00 7C is 0x7C00, full red with the top bit clear, and 1F 80
// is 0x801F, full blue with it set.
TEST_F(ImageDecoder, TgaSixteenBitsAndGrey) {
    // X1R5G5B5 unless the descriptor gives an alpha bit.
    const Bytes stored = {0x00, 0x7C, 0x1F, 0x80};  // red with A=0, blue with A=1
    // Descriptor 0x21 is top-left origin and one alpha bit, which becomes alpha 0 or 0xFF.
    ASSERT_EQ(Decode(Tga(2, 2, 1, 16, 0x21, stored)), D3D_OK);
    ExpectPicture(D3DFMT_A1R5G5B5, D3DXIFF_TGA, D3DFMT_A8R8G8B8, 2, 1);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{0, 0, 0xFF, 0}));
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{0xFF, 0, 0, 0xFF}));
    // With no alpha bit the same red pixel reads back with alpha 0xFF.
    ASSERT_EQ(Decode(Tga(2, 2, 1, 16, 0x20, stored)), D3D_OK);
    EXPECT_EQ(image.info.Format, D3DFMT_X1R5G5B5);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{0, 0, 0xFF, 0xFF}));

    // Type 3 is uncompressed grey; the 8-bit value is copied into blue, green and red and alpha is
    // 0xFF.
    ASSERT_EQ(Decode(Tga(3, 2, 1, 8, 0x20, {0x10, 0xF0})), D3D_OK);
    ExpectPicture(D3DFMT_L8, D3DXIFF_TGA, D3DFMT_X8R8G8B8, 2, 1);
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{0xF0, 0xF0, 0xF0, 0xFF}));
    // Type 11 is run-length grey: packet 0x81 is a run of two pixels of 0x33.
    ASSERT_EQ(Decode(Tga(11, 2, 1, 8, 0x20, {0x81, 0x33})), D3D_OK);
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{0x33, 0x33, 0x33, 0xFF}));
}

TEST_F(ImageDecoder, DamagedTgaFilesAreRefused) {
    const Bytes pixels(2 * 2 * 3, 0x40);
    // A valid 2x2 24-bit file: 18 header bytes then 12 pixel bytes.
    const Bytes good = Tga(2, 2, 2, 24, 0, pixels);
    ASSERT_EQ(Decode(good), D3D_OK);
    // 10 bytes stop inside the 18-byte header.
    ExpectRefused(Bytes(good.begin(), good.begin() + 10), "header cut short");
    ExpectRefused(Tga(2, 2, 2, 24, 0, Bytes(pixels.begin(), pixels.end() - 1)), "pixels one byte short");
    // 0xFF is a run of 128 pixels in a picture of 4.
    ExpectRefused(Tga(10, 2, 2, 24, 0, {0xFF, 1, 2, 3}), "run past the end of the picture");
    // 0x03 is a literal of four pixels, needing 12 bytes where 6 follow.
    ExpectRefused(Tga(10, 2, 2, 24, 0, {0x03, 1, 2, 3, 4, 5, 6}), "literal packet past the end of the data");
    // A run of two leaves two pixels with no packet to fill them.
    ExpectRefused(Tga(10, 2, 2, 24, 0, {0x81, 1, 2, 3}), "data ends before the last packet");
    // A run packet needs one whole 3-byte pixel; only 2 bytes follow.
    ExpectRefused(Tga(10, 2, 2, 24, 0, {0x83, 1, 2}), "run pixel cut short");
    // 65535 x 65535 at 4 bytes a pixel is about 16 GiB against 64 payload bytes.
    ExpectRefused(Tga(2, 65535, 65535, 32, 0, Bytes(64)), "absurd size");
    // Type 1, colour-mapped, is refused.
    ExpectRefused(Tga(1, 2, 2, 8, 0, Bytes(4)), "colour-mapped");
    ExpectRefused(Tga(3, 2, 2, 24, 0, pixels), "grey of 24 bits");
}

// --- BMP ---

TEST_F(ImageDecoder, Bmp24BitsBottomUpWithRowPadding) {
    // Width 2 at 24 bits is 6 bytes a row, padded to the next multiple of 4; a positive height
    // means the bottom row is stored first.
    BmpSpec s;
    s.width = 2, s.height = 2;
    // Rows of 6 bytes padded to 8, bottom row first.
    s.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_R8G8B8, D3DXIFF_BMP, D3DFMT_X8R8G8B8, 2, 2);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{7, 8, 9, 0xFF}));
    EXPECT_EQ(PixelAt(image, 1, 1), (Bgra{4, 5, 6, 0xFF}));
}

TEST_F(ImageDecoder, Bmp124ByteHeaderWithAlphaMaskAndPixelsPastAGap) {
    BmpSpec s;
    // A 124-byte header with compression 3 (bit fields) carries its masks inside the header; the
    // alpha mask makes the result A8R8G8B8.
    s.infoSize = 124;
    s.width = 2, s.height = 1;
    s.bpp = 32;
    s.compression = 3;
    s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000;
    // 20 filler bytes lie between the headers and the pixels, so the decoder must follow the file
    // header's pixel offset instead of assuming the pixels come next.
    s.gap = 20;
    s.pixels = {1, 2, 3, 0x80, 4, 5, 6, 0x00};
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_A8R8G8B8, D3DXIFF_BMP, D3DFMT_A8R8G8B8, 2, 1);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{1, 2, 3, 0x80}));
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{4, 5, 6, 0x00}));

    // A 108-byte header with plain 32-bit pixels: the fourth byte is not alpha.
    s.infoSize = 108;
    // With compression 0 the masks still written in the header are ignored, so 0x80 is padding and
    // alpha reads 0xFF.
    s.compression = 0;
    s.gap = 0;
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_X8R8G8B8, D3DXIFF_BMP, D3DFMT_X8R8G8B8, 2, 1);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{1, 2, 3, 0xFF}));
}

TEST_F(ImageDecoder, BmpTopDownPalettes) {
    BmpSpec s;
    // Negative height stores the top row first. Width 3 at 8 bits is 3 bytes padded to 4, so row 1
    // holds indices 2, 7, 0.
    s.width = 3, s.height = -2;
    s.bpp = 8;
    // Three palette entries in B, G, R, 0 order; the zero fourth byte does not make pixels
    // transparent.
    s.palette = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
    s.pixels = {0, 1, 2, 0, 2, 7, 0, 0};  // index 7 lies past the three entries: black
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_P8, D3DXIFF_BMP, D3DFMT_X8R8G8B8, 3, 2);
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{40, 50, 60, 0xFF}));
    EXPECT_EQ(PixelAt(image, 0, 1), (Bgra{70, 80, 90, 0xFF}));
    EXPECT_EQ(PixelAt(image, 1, 1), (Bgra{0, 0, 0, 0xFF}));

    s.bpp = 4;
    // 4 bits a pixel, high nibble first: row 0 is 1, 2, 0 and row 1 is 2, 0, 1, each row 2 bytes
    // padded to 4.
    s.pixels = {0x12, 0x00, 0, 0, 0x20, 0x10, 0, 0};
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{40, 50, 60, 0xFF}));
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{70, 80, 90, 0xFF}));
    EXPECT_EQ(PixelAt(image, 2, 1), (Bgra{40, 50, 60, 0xFF}));

    s.bpp = 1;
    // 1 bit a pixel, high bit first: 0xA0 gives 1, 0, 1 in row 0 and 0x40 gives 0, 1, 0 in row 1.
    s.pixels = {0xA0, 0, 0, 0, 0x40, 0, 0, 0};
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{40, 50, 60, 0xFF}));
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{10, 20, 30, 0xFF}));
    EXPECT_EQ(PixelAt(image, 1, 1), (Bgra{40, 50, 60, 0xFF}));
}

TEST_F(ImageDecoder, Bmp16BitsPlainAndByMasks) {
    BmpSpec s;
    s.width = 1, s.height = 1;
    s.bpp = 16;
    s.pixels = {0x1F, 0x7C, 0, 0};  // 555: full red and blue
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_X1R5G5B5, D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 1);
    // Each 5-bit channel at 31 expands to 0xFF.
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{0xFF, 0, 0xFF, 0xFF}));

    s.compression = 3;
    // With the 40-byte header, compression 3 reads three masks straight after it; 0x07E0 is all
    // six green bits.
    s.masksAfterHeader = true;
    s.masks[0] = 0xF800, s.masks[1] = 0x7E0, s.masks[2] = 0x1F;
    s.pixels = {0xE0, 0x07, 0, 0};  // 565: full green
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_R5G6B5, D3DXIFF_BMP, D3DFMT_X8R8G8B8, 1, 1);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{0, 0xFF, 0, 0xFF}));
}

TEST_F(ImageDecoder, DibWithoutFileHeader) {
    BmpSpec s;
    // Without the 14-byte file header the data starts at the info header and is reported as a DIB;
    // one 24-bit pixel is 3 bytes padded to a 4-byte row.
    s.fileHeader = false;
    s.width = 1, s.height = 1;
    s.pixels = {1, 2, 3, 0};
    ASSERT_EQ(Decode(Bmp(s)), D3D_OK);
    ExpectPicture(D3DFMT_R8G8B8, D3DXIFF_DIB, D3DFMT_X8R8G8B8, 1, 1);
    EXPECT_EQ(PixelAt(image, 0, 0), (Bgra{1, 2, 3, 0xFF}));
}

TEST_F(ImageDecoder, DamagedBmpFilesAreRefused) {
    BmpSpec s;
    s.width = 2, s.height = 2;
    s.pixels = Bytes(16, 1);
    const Bytes good = Bmp(s);
    ASSERT_EQ(Decode(good), D3D_OK);
    // 30 bytes stop inside the 40-byte info header that starts at byte 14.
    ExpectRefused(Bytes(good.begin(), good.begin() + 30), "info header cut short");
    ExpectRefused(Bytes(good.begin(), good.end() - 3), "last row cut short");
    Bytes offset = good;
    // Bytes 10 to 13 hold the pixel offset, here 0x7FFFFFF0.
    offset[10] = 0xF0, offset[11] = 0xFF, offset[12] = 0xFF, offset[13] = 0x7F;
    ExpectRefused(offset, "pixel offset past the end");

    BmpSpec big = s;
    // 1 << 20 pixels a side against 16 pixel bytes.
    big.width = 1 << 20, big.height = 1 << 20;
    ExpectRefused(Bmp(big), "absurd size");
    BmpSpec negative = s;
    negative.width = -2;
    ExpectRefused(Bmp(negative), "negative width");
    BmpSpec tallest = s;
    // INT32_MIN has no positive int32 counterpart, so its row count cannot be taken by negation.
    tallest.height = INT32_MIN;
    ExpectRefused(Bmp(tallest), "most negative height");
    BmpSpec palette = s;
    palette.bpp = 8;
    // 256 entries of 4 bytes; the cut below keeps 500 of the 1024.
    palette.palette = Bytes(1024, 3);
    Bytes cut = Bmp(palette);
    cut.resize(14 + 40 + 500);
    ExpectRefused(cut, "palette cut short");
    BmpSpec rle = s;
    // Compression 1 is 8-bit RLE, which is refused.
    rle.bpp = 8, rle.compression = 1;
    ExpectRefused(Bmp(rle), "RLE compression");
    BmpSpec holes = s;
    holes.bpp = 16, holes.compression = 3, holes.masksAfterHeader = true;
    // 0xF00F splits its red bits into two separate groups.
    holes.masks[0] = 0xF00F, holes.masks[1] = 0xF0, holes.masks[2] = 0xF00;
    ExpectRefused(Bmp(holes), "mask with holes");
    BmpSpec header = s;
    header.infoSize = 64;
    ExpectRefused(Bmp(header), "unknown info header size");
}

// --- PNG ---

TEST_F(ImageDecoder, PngEveryColourTypeBecomesBgra) {
    // Each case names the colour type's expected format and the first and last pixel in B, G, R, A
    // order.
    struct Case {
        const char* name;
        PngSpec spec;
        D3DFORMAT format;
        Bgra first, last;
    };
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // The palette cases use indices 2 and 0, blue then red, and with tRNS their alphas are 64 and
    // 128. The 16-bit case is 1x2 with big-endian samples: row 0 is R 0x1280, G 0xFFFF, B 0 and
    // comes back as 0x12, 0xFF, 0; row 1's B 0x807F becomes 0x80. The 1-bit grey byte 0x40 holds
    // 0, 1, 0 for three pixels.
    const Case cases[] = {
        {"rgb", PngOf(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}), D3DFMT_X8R8G8B8,
         {30, 20, 10, 0xFF}, {60, 50, 40, 0xFF}},
        {"rgba", PngOf(2, 1, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 40, 50, 60, 70, 80}), D3DFMT_A8R8G8B8,
         {30, 20, 10, 40}, {70, 60, 50, 80}},
        {"grey", PngOf(2, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 200}), D3DFMT_X8R8G8B8, {7, 7, 7, 0xFF},
         {200, 200, 200, 0xFF}},
        {"grey alpha", PngOf(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {7, 1, 200, 2}), D3DFMT_A8R8G8B8,
         {7, 7, 7, 1}, {200, 200, 200, 2}},
        {"palette", PngOf(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0}, palette), D3DFMT_X8R8G8B8,
         {0xFF, 0, 0, 0xFF}, {0, 0, 0xFF, 0xFF}},
        {"palette with tRNS", PngOf(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {2, 0}, palette, {128, 255, 64}),
         D3DFMT_A8R8G8B8, {0xFF, 0, 0, 64}, {0, 0, 0xFF, 128}},
        {"rgb 16", PngOf(1, 2, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x80, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x80, 0x7F}),
         D3DFMT_X8R8G8B8, {0, 0xFF, 0x12, 0xFF}, {0x80, 0, 0, 0xFF}},
        {"grey 1 bit", PngOf(3, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40}), D3DFMT_X8R8G8B8, {0, 0, 0, 0xFF},
         {0, 0, 0, 0xFF}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Decode(Png(c.spec)), D3D_OK) << c.name;
        // A PNG's reported file format is expected to equal the format it is decoded to.
        ExpectPicture(c.format, D3DXIFF_PNG, c.format, c.spec.width, c.spec.height);
        EXPECT_EQ(PixelAt(image, 0, 0), c.first) << c.name;
        EXPECT_EQ(PixelAt(image, c.spec.width - 1, c.spec.height - 1), c.last) << c.name;
    }
    // Case 7's middle pixel is the set bit, which must widen to full white.
    ASSERT_EQ(Decode(Png(cases[7].spec)), D3D_OK);
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ImageDecoder, PngInterlacedMatchesPlain) {
    PngSpec s = PngOf(9, 7, PNG_COLOR_TYPE_RGBA, 8, {});
    // Byte i is i * 13 modulo 256, so neighbouring bytes of the 9x7 RGBA picture differ.
    for (unsigned i = 0; i < 9 * 7 * 4; ++i) s.rows.push_back(static_cast<std::uint8_t>(i * 13));
    ASSERT_EQ(Decode(Png(s)), D3D_OK);
    const CDecodedImage plain = image;
    // Adam7 interlacing must produce the same pixels as the plain file.
    s.interlaced = true;
    ASSERT_EQ(Decode(Png(s)), D3D_OK);
    EXPECT_EQ(image.images, plain.images);
    // (0, 1) is pixel 9, stored at bytes 36 to 39 as R, G, B, A; reordered to B, G, R, A that is
    // 38, 37, 36, 39 times 13.
    EXPECT_EQ(PixelAt(image, 0, 1), (Bgra{static_cast<std::uint8_t>(38 * 13), static_cast<std::uint8_t>(37 * 13),
                                          static_cast<std::uint8_t>(36 * 13), static_cast<std::uint8_t>(39 * 13)}));
}

TEST_F(ImageDecoder, DamagedPngFilesAreRefused) {
    PngSpec s = PngOf(16, 16, PNG_COLOR_TYPE_RGB, 8, Bytes(16 * 16 * 3));
    for (std::size_t i = 0; i < s.rows.size(); ++i) s.rows[i] = static_cast<std::uint8_t>(i * 31);
    const Bytes good = Png(s);
    ASSERT_EQ(Decode(good), D3D_OK);
    ExpectRefused(Bytes(good.begin(), good.begin() + good.size() / 2), "cut in half");
    // The 8-byte signature plus IHDR's length, type, 13 data bytes and CRC end at byte 33, so 20
    // bytes stop inside it.
    ExpectRefused(Bytes(good.begin(), good.begin() + 20), "cut inside the header");
    Bytes crc = good;
    crc[good.size() - 20] ^= 0x55;  // inside the image data
    ExpectRefused(crc, "damaged data");
    // IHDR (at 8: length, type, then width at 16) claiming a million pixels a side, its CRC made right.
    Bytes wide = good;
    // Width is big-endian at bytes 16 to 19; setting byte 17 turns 16 into 0x00100010.
    wide[17] = 0x10;
    // The CRC covers IHDR's type and data, 4 + 13 = 17 bytes from byte 12, and is stored
    // big-endian at bytes 29 to 32.
    const uLong sum = crc32(0, wide.data() + 12, 17);
    for (int i = 0; i < 4; ++i) wide[29 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
    ExpectRefused(wide, "absurd width");
}

// A PNG header may ask for 2^26 pixels in a file of a few dozen bytes; deflate packs at most 1032
// bytes into one, so such a file is refused before its picture is allocated.
TEST_F(ImageDecoder, PngTooShortForItsPictureAllocatesNothing) {
    const Bytes small = Png(PngOf(1, 1, PNG_COLOR_TYPE_RGBA, 8, Bytes(4, 0x7F)));
    Bytes huge = small;
    // IHDR's width and height (at 16 and 20) to 8192 x 8192, its CRC made right.
    for (std::size_t at : {16u, 20u}) huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = 0x20, huge[at + 3] = 0;
    const uLong sum = crc32(0, huge.data() + 12, 17);
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
    // An 8192 x 8192 four-byte picture would need 256 MiB; Largest() after the refusal must stay
    // under 1 MiB.
    testsupport::AllocationProbe probe;
    ExpectRefused(huge, "8192 x 8192 in a few bytes");
    // The single log line must contain "too short".
    EXPECT_NE(log.at(0).find("too short"), std::string::npos) << log[0];
    EXPECT_LT(probe.Largest(), std::size_t{1} << 20);
}

// Rows are decoded one by one into a picture that grows with them: a file cut short costs about as
// much as the rows it holds, not the whole picture its header names.
TEST_F(ImageDecoder, CutPngAndJpegFilesCostOnlyTheRowsTheyHold) {
    const unsigned size = 512;
    Bytes noise(size * size * 3);
    std::uint32_t state = 1;
    // The top byte of a linear congruential generator gives noise that deflate and JPEG cannot
    // shrink much, so cutting by size also cuts rows.
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    for (const Bytes& whole : {Png(PngOf(size, size, PNG_COLOR_TYPE_RGB, 8, noise)), Jpeg(size, size, 3, noise)}) {
        const Bytes cut(whole.begin(), whole.begin() + whole.size() * 2 / 5);
        testsupport::AllocationProbe probe;
        ExpectRefused(cut, "cut to two fifths");
        // The whole 512 x 512 four-byte picture is 1 MiB; the probe's largest allocation must stay
        // below it.
        EXPECT_LT(probe.Largest(), std::size_t{size} * size * 4);
    }
}

// --- JPG ---

TEST_F(ImageDecoder, JpegColourAndGreyWithinTolerance) {
    const unsigned size = 16;
    // Red rises with x, green with y, blue stays 128.
    Bytes rgb;
    for (unsigned y = 0; y < size; ++y)
        for (unsigned x = 0; x < size; ++x) rgb.insert(rgb.end(), {std::uint8_t(x * 16), std::uint8_t(y * 16), 128});
    ASSERT_EQ(Decode(Jpeg(size, size, 3, rgb)), D3D_OK);
    ExpectPicture(D3DFMT_R8G8B8, D3DXIFF_JPG, D3DFMT_X8R8G8B8, size, size);
    int worst = 0;
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            const Bgra p = PixelAt(image, x, y);
            const std::uint8_t* want = &rgb[(y * size + x) * 3];
            // Pixels are B, G, R, A while want is R, G, B, so channel c sits at 2 - c.
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[2 - c]) - int(want[c])));
            EXPECT_EQ(p[3], 0xFF);
        }
    }
    // JPEG is lossy: at quality 95 no channel may stray more than 12 from its source.
    EXPECT_LE(worst, 12);

    Bytes grey(size * size);
    for (unsigned i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(Decode(Jpeg(size, size, 1, grey)), D3D_OK);
    ExpectPicture(D3DFMT_L8, D3DXIFF_JPG, D3DFMT_X8R8G8B8, size, size);
    // (5, 9) was sample 9 * 16 + 5 = 149, and grey must come back equal in blue, green and red.
    const Bgra p = PixelAt(image, 5, 9);
    EXPECT_NEAR(p[0], 9 * 16 + 5, 8);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[0], p[2]);
}

TEST_F(ImageDecoder, DamagedJpegFilesAreRefused) {
    Bytes rgb(32 * 32 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes good = Jpeg(32, 32, 3, rgb);
    ASSERT_EQ(Decode(good), D3D_OK);
    ExpectRefused(Bytes(good.begin(), good.begin() + good.size() / 2), "cut in half");
    // The start marker FF D8 and two more bytes hold no frame header at all.
    ExpectRefused(Bytes(good.begin(), good.begin() + 4), "only the start marker");
    Bytes garbage = good;
    // Zeroing bytes 3 to 39 wipes the segments right after the start marker.
    std::fill(garbage.begin() + 3, garbage.begin() + 40, 0x00);
    ExpectRefused(garbage, "header overwritten");
    // The frame header (after FF C0 and its length and precision) naming 16384 x 4096 pixels: every
    // 8x8 block costs a bit at least, which a file of a few hundred bytes cannot hold.
    Bytes huge = good;
    const std::uint8_t startOfFrame[] = {0xFF, 0xC0};
    const auto frame = std::search(huge.begin(), huge.end(), std::begin(startOfFrame), std::end(startOfFrame));
    ASSERT_NE(frame, huge.end());
    // 5 bytes past the first FF C0 skip the marker, 2-byte length and precision byte to the
    // big-endian height, which is followed by the width.
    const std::size_t at = static_cast<std::size_t>(frame - huge.begin()) + 5;
    // Height 0x1000 = 4096 and width 0x4000 = 16384 make 1,048,576 blocks of 8x8, at least 128 KiB
    // at one bit each.
    huge[at] = 0x10, huge[at + 1] = 0x00, huge[at + 2] = 0x40, huge[at + 3] = 0x00;
    testsupport::AllocationProbe probe;
    ExpectRefused(huge, "16384 x 4096 in a small file");
    EXPECT_NE(log.at(0).find("too short"), std::string::npos) << log[0];
    EXPECT_LT(probe.Largest(), std::size_t{1} << 20);
}

// --- Anything else ---

TEST_F(ImageDecoder, NoDataOrUnknownDataIsRefused) {
    const Bytes one(1);
    // A zero size is refused as invalid data even with a readable pointer.
    EXPECT_EQ(CImageDecoder::Decode(one.data(), 0, &image), D3DXERR_INVALIDDATA);
    ExpectRefused({'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!', '!'},
                  "text");
    // One byte is too short to identify any format.
    ExpectRefused({'B'}, "one byte");
    log.clear();
    // Null data and a null output are caller errors, not damaged data, and get a different code.
    EXPECT_EQ(CImageDecoder::Decode(nullptr, 10, &image), D3DERR_INVALIDCALL);
    const Bytes bytes(4);
    EXPECT_EQ(CImageDecoder::Decode(bytes.data(), 4, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(log.size(), 2u);  // one line for each refusal
}

TEST_F(ImageDecoder, ARefusedFileLeavesTheRecordAsItWas) {
    // A good 2x1 grey picture, values 1 and 2, fills the record first.
    ASSERT_EQ(Decode(Tga(3, 2, 1, 8, 0x20, {1, 2})), D3D_OK);
    const Bytes damaged = Tga(2, 2, 2, 24, 0, Bytes(5));
    // Calling the decoder directly skips the fixture's reset of image; the 2x2 24-bit file carries
    // 5 of its 12 pixel bytes.
    EXPECT_EQ(CImageDecoder::Decode(damaged.data(), static_cast<UINT>(damaged.size()), &image), D3DXERR_INVALIDDATA);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(PixelAt(image, 1, 0), (Bgra{2, 2, 2, 0xFF}));
}
