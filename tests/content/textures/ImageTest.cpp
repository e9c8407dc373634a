/*
 * Exercises CImage through files written into a temporary folder: Create, Flip and Resize on
 * pixels in memory, BMP and TGA loading across depths, palettes, origins and damaged headers,
 * LoadFile's choice by extension, and SaveJPEG checked by decoding its output with libjpeg. Files
 * are built in memory by the Bmp and Tga builders, written and loaded by Load, and then Expect
 * compares size, channels, the file-order flag and every pixel byte. The fixture collects log
 * lines and message boxes in vectors so each failure can be checked to report exactly once, and it
 * unhooks both sinks after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/textures/vyxImage.h"
#include "content/textures/vyxImageFiles.h"
#include "engine/vyxLog.h"
#include "platform/gfx/vyxImageDecoder.h"
#include "platform/window/vyxWindows.h"
#include "platform_gfx/ImageFileWriters.h"
#include "support/AllocationProbe.h"
#include "support/TempDir.h"

using namespace imagefiles;

namespace {

// Filled by RecordBox while the fixture's sink is installed, one "caption: text" string per
// message box. SetUp empties it before each test.
std::vector<std::string> g_boxes;

void RecordBox(const char* caption, const char* text) { g_boxes.push_back(std::string(caption) + ": " + text); }

// Copies width x height x channels bytes, so Expect's comparison covers exactly the picture. An
// image without a buffer gives an empty vector.
Bytes PixelsOf(const CImage& image) {
    const std::uint8_t* p = image.GetPixels();
    if (!p) return {};
    return Bytes(p, p + std::size_t(image.GetWidth()) * image.GetHeight() * image.GetChannels());
}

// Overwrites four bytes at offset with value, low byte first, to corrupt one field of a built
// file. The callers' offsets 10, 14, 18, 22, 28, 30 and 46 are the BMP headers' pixel offset,
// header size, width, height, bit depth, compression and colour count.
void Patch32(Bytes& file, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 24- or 32-bit BMP whose rows (as stored, bottom row first) are padded here.
BmpSpec TrueColourBmp(int width, const std::vector<Bytes>& rows, unsigned bpp = 24) {
    BmpSpec bmp;
    bmp.width = width;
    bmp.height = static_cast<int>(rows.size());
    bmp.bpp = bpp;
    for (const Bytes& row : rows) {
        Append(bmp.pixels, row);
        // Rounds the running size up to a multiple of 4 after each row. For example, a 5-pixel
        // 24-bit row of 15 bytes gains one zero byte.
        bmp.pixels.resize((bmp.pixels.size() + 3) / 4 * 4, 0);
    }
    return bmp;
}

struct JpegPicture {
    int width = 0, height = 0, components = 0;
    Bytes samples;  // top row first
};

// Decodes a whole JPEG from memory one scanline at a time, each written to its place in samples.
// If the header does not read, width, height and components stay at zero, and the callers' size
// checks then fail.
JpegPicture DecodeJpeg(const std::string& file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    JpegPicture out;
    if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
        jpeg_start_decompress(&cinfo);
        out.width = cinfo.output_width;
        out.height = cinfo.output_height;
        out.components = cinfo.output_components;
        out.samples.resize(std::size_t(out.width) * out.height * out.components);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = out.samples.data() + std::size_t(cinfo.output_scanline) * out.width * out.components;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    jpeg_destroy_decompress(&cinfo);
    return out;
}

}  // namespace

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
        g_boxes.clear();
        vyxPlatform::SetMessageBoxSink(&RecordBox);
    }
    void TearDown() override {
        vyxPlatform::SetMessageBoxSink(nullptr);
        vyxLib::SetLogSink(nullptr);
    }

    // Writes the bytes under name in the temporary folder and loads that same relative path, so
    // each call replaces the previous file of that name.
    bool Load(const std::string& name, const Bytes& file) {
        dir.Write(name, std::string(file.begin(), file.end()));
        return image.LoadFile(name.c_str());
    }

    // fileOrder is true while the pixels keep the file's blue-first channel order and false once
    // they are red-first, as the swap in BothTgaReadersGiveOneFileTheSamePicture relies on.
    void Expect(int width, int height, std::uint32_t channels, bool fileOrder, const Bytes& pixels) {
        EXPECT_EQ(image.GetWidth(), width);
        EXPECT_EQ(image.GetHeight(), height);
        EXPECT_EQ(image.GetChannels(), channels);
        EXPECT_EQ(image.IsFileOrder(), fileOrder);
        EXPECT_EQ(PixelsOf(image), pixels);
    }

    // A one-channel image of the given rows.
    void Grey(int width, const Bytes& values) {
        // Height is values.size() / width, so values must hold whole rows. For example, width 2
        // and six values give a 2 x 3 image.
        ASSERT_TRUE(image.Create(width, static_cast<int>(values.size()) / width, 1));
        std::copy(values.begin(), values.end(), image.GetPixels());
    }

    testsupport::TempDir dir;
    CImage image;
    std::vector<std::string> log;
};

// --- Create, Flip ---

TEST_F(ImageTest, CreateChecksItsArguments) {
    // Channels 0 to 4 are accepted and 5 or -1 refused, and any width or height below 1 is
    // refused. Even 0 channels must leave a non-null buffer.
    struct Case {
        int width, height, channels;
        bool ok;
    } cases[] = {{4, 3, 3, true}, {1, 1, 0, true}, {2, 2, 4, true}, {2, 2, 5, false}, {2, 2, -1, false},
                 {0, 2, 3, false}, {2, 0, 3, false}, {-2, 2, 3, false}};
    for (const Case& c : cases) {
        CImage fresh;
        EXPECT_EQ(fresh.Create(c.width, c.height, c.channels), c.ok) << c.width << "x" << c.height << "x" << c.channels;
        if (!c.ok) continue;
        EXPECT_EQ(fresh.GetWidth(), c.width);
        EXPECT_EQ(fresh.GetHeight(), c.height);
        EXPECT_EQ(fresh.GetChannels(), std::uint32_t(c.channels));
        EXPECT_FALSE(fresh.IsFileOrder());
        EXPECT_NE(fresh.GetPixels(), nullptr);
    }
}

// A 4-pixel 24-bit row needs no padding, so the load keeps file order. Create must drop that flag
// along with the old picture.
TEST_F(ImageTest, CreateReplacesALoadedPictureAndClearsTheFileOrder) {
    ASSERT_TRUE(Load("a.bmp", Bmp(TrueColourBmp(4, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}))));
    ASSERT_TRUE(image.IsFileOrder());
    ASSERT_TRUE(image.Create(2, 3, 1));
    EXPECT_FALSE(image.IsFileOrder());
    EXPECT_EQ(image.GetChannels(), 1u);
}

TEST_F(ImageTest, FlipReversesTheRows) {
    // Rows 1,2 / 3,4 / 5,6 come back as 5,6 / 3,4 / 1,2, and a single row is its own reverse.
    Grey(2, {1, 2, 3, 4, 5, 6});
    image.Flip();
    Expect(2, 3, 1, false, {5, 6, 3, 4, 1, 2});
    Grey(3, {7, 8, 9});
    image.Flip();
    Expect(3, 1, 1, false, {7, 8, 9});
}

// --- BMP ---

TEST_F(ImageTest, Bmp24BitFourWideKeepsTheFileOrder) {
    // 4 pixels x 3 bytes fill the row exactly: the rows stay as read, bottom row first.
    const Bytes bottom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes top = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    // TrueColourBmp lists the bottom row first, as BMP stores it, and the loaded image keeps that
    // row order with the BGR bytes untouched.
    ASSERT_TRUE(Load("four.bmp", Bmp(TrueColourBmp(4, {bottom, top}))));
    Bytes expected = bottom;
    Append(expected, top);
    Expect(4, 2, 3, true, expected);
}

// Five pixels take 15 bytes plus one padding byte per row. The loader therefore copies pixel by
// pixel, dropping the padding and turning b, g, r into r, g, b, and reports file order as false.
TEST_F(ImageTest, Bmp24BitFiveWideIsRepackedAsRedGreenBlue) {
    Bytes row;
    for (int i = 0; i < 15; ++i) row.push_back(static_cast<std::uint8_t>(10 + i));  // b, g, r per pixel
    ASSERT_TRUE(Load("five.bmp", Bmp(TrueColourBmp(5, {row, row}))));
    Bytes expected;
    for (int k = 0; k < 2; ++k)
        for (int x = 0; x < 5; ++x) Append(expected, {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    Expect(5, 2, 3, false, expected);
}

TEST_F(ImageTest, Bmp32BitKeepsBlueGreenRedAlpha) {
    const Bytes row = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Three 4-byte pixels fill a row exactly, so blue, green, red and alpha stay as stored.
    ASSERT_TRUE(Load("alpha.bmp", Bmp(TrueColourBmp(3, {row}, 32))));
    Expect(3, 1, 4, true, row);
}

TEST_F(ImageTest, BmpPaletteDepthsGiveRedGreenBlue) {
    // Palette entries are blue, green, red, reserved; index i is (10i, 20i, 30i) in red, green, blue.
    const auto palette = [](int count) {
        Bytes p;
        for (int i = 0; i < count; ++i)
            Append(p, {static_cast<std::uint8_t>(30 * i), static_cast<std::uint8_t>(20 * i),
                       static_cast<std::uint8_t>(10 * i), 0});
        return p;
    };
    const auto rgb = [](const std::vector<int>& indices) {
        Bytes out;
        for (int i : indices)
            Append(out, {static_cast<std::uint8_t>(10 * i), static_cast<std::uint8_t>(20 * i),
                         static_cast<std::uint8_t>(30 * i)});
        return out;
    };
    // In the 1-bit case the first stored bytes 0b10110000 and 0b10000000 give indices
    // 1,0,1,1,0,0,0,0 and then 1 from the second byte's top bit. The rest of each 4-byte row is
    // padding.
    struct Case {
        const char* name;
        unsigned bpp;
        int width;
        int colours;
        Bytes rows;  // two rows, padded
        std::vector<int> indices;
    } cases[] = {
        // 1 bit: the leftmost pixel is the highest bit; 9 pixels spill into a second byte.
        {"one.bmp", 1, 9, 2, {0b10110000, 0b10000000, 0, 0, 0b01000000, 0, 0, 0},
         {1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
        // 4 bits: the high nibble first; odd width.
        {"four.bmp", 4, 3, 16, {0x1F, 0x70, 0, 0, 0xA2, 0x30, 0, 0}, {1, 15, 7, 10, 2, 3}},
        {"eight.bmp", 8, 2, 8, {7, 3, 0, 0, 0, 5, 0, 0}, {7, 3, 0, 5}},
    };
    // Each case builds a two-row file at its depth. The expected output lists the stored rows in
    // order, bottom row first, with each pixel looked up in the palette and written red first.
    for (const Case& c : cases) {
        BmpSpec bmp;
        bmp.width = c.width;
        bmp.height = 2;
        bmp.bpp = c.bpp;
        bmp.palette = palette(c.colours);
        bmp.pixels = c.rows;
        ASSERT_TRUE(Load(c.name, Bmp(bmp))) << c.name;
        Expect(c.width, 2, 3, false, rgb(c.indices));
    }
}

TEST_F(ImageTest, Bmp4BitWithoutColourCountReadsSixteenEntries) {
    BmpSpec bmp;
    bmp.width = 2;
    bmp.height = 1;
    bmp.bpp = 4;
    for (int i = 0; i < 16; ++i)
        Append(bmp.palette, {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(200 + i), 0});
    bmp.pixels = {0xF0, 0, 0, 0};
    Bytes file = Bmp(bmp);
    // Offset 46 is the colour count, and zeroing it makes the loader take 1 << 4 = 16 entries.
    // Byte 0xF0 gives indices 15 and 0, so the row reads red 215, blue 15, then red 200.
    Patch32(file, 46, 0);
    ASSERT_TRUE(Load("zero.bmp", file));
    Expect(2, 1, 3, false, {215, 0, 15, 200, 0, 0});
}

TEST_F(ImageTest, BmpIndexPastTheColourCountIsBlack) {
    BmpSpec bmp;
    bmp.width = 2;
    bmp.height = 1;
    bmp.bpp = 8;
    bmp.palette = {10, 20, 30, 0};
    // Index 200 lies far past the single palette entry and must give 0, 0, 0. Index 0 maps blue
    // 10, green 20, red 30 to 30, 20, 10.
    bmp.pixels = {0, 200, 0, 0};
    ASSERT_TRUE(Load("short.bmp", Bmp(bmp)));
    Expect(2, 1, 3, false, {30, 20, 10, 0, 0, 0});
}

TEST_F(ImageTest, BmpLargerHeadersAndAGapBeforeThePixels) {
    // V4 and V5 headers: the palette follows the header's own size, the rows start where the file
    // header says, past a gap.
    for (std::uint32_t headerSize : {108u, 124u}) {
        BmpSpec bmp;
        bmp.infoSize = headerSize;
        bmp.width = 2;
        bmp.height = 1;
        bmp.bpp = 8;
        bmp.palette = {1, 2, 3, 0, 4, 5, 6, 0};
        bmp.gap = 10;
        bmp.pixels = {1, 0, 0, 0};
        // Index 1 is stored as 4, 5, 6 and index 0 as 1, 2, 3, so the row reads 6, 5, 4 then 3, 2,
        // 1.
        ASSERT_TRUE(Load("v.bmp", Bmp(bmp))) << headerSize;
        Expect(2, 1, 3, false, {6, 5, 4, 3, 2, 1});

        BmpSpec trueColour = TrueColourBmp(1, {{7, 8, 9}});
        trueColour.infoSize = headerSize;
        trueColour.gap = 6;
        ASSERT_TRUE(Load("w.bmp", Bmp(trueColour))) << headerSize;
        // A one-pixel 24-bit row has a padding byte, so this path repacks the pixel red first and
        // clears file order.
        Expect(1, 1, 3, false, {9, 8, 7});
    }
}

TEST_F(ImageTest, BmpTopDownRowsAreStoredBottomRowFirst) {
    const Bytes top = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes bottom = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    BmpSpec bmp = TrueColourBmp(4, {top, bottom});
    // A negative height marks rows stored top row first. The loader reverses them into the
    // bottom-first layout of other BMPs, so the expected bytes start with the bottom row.
    bmp.height = -2;
    ASSERT_TRUE(Load("down.bmp", Bmp(bmp)));
    Bytes expected = bottom;
    Append(expected, top);
    Expect(4, 2, 3, true, expected);
}

TEST_F(ImageTest, DamagedBmpIsRefusedAndTheImageStays) {
    const Bytes good = Bmp(TrueColourBmp(2, {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}));
    BmpSpec paletted;
    paletted.width = 2;
    paletted.height = 1;
    paletted.bpp = 8;
    paletted.palette = Bytes(8, 1);
    paletted.pixels = {0, 1, 0, 0};
    const Bytes goodPaletted = Bmp(paletted);

    const auto with32 = [](Bytes file, std::size_t offset, std::uint32_t value) {
        Patch32(file, offset, value);
        return file;
    };
    const auto cut = [](Bytes file, std::size_t size) {
        file.resize(size);
        return file;
    };
    // 0xFFFFFFFE is a width of -2. 0x80000000 is the lowest 32-bit height, whose negation for a
    // top-down file does not fit in an int. 257 exceeds an 8-bit palette's 256 entries, and 14 +
    // 40 + 6 keeps only 6 of the palette's 8 bytes.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"truncated header", cut(good, 30)},
        {"not BM", with32(good, 0, 0x4D42 ^ 0x0101)},
        {"compressed", with32(good, 30, 1)},
        {"16 bits", with32(good, 28, 16)},
        {"small header", with32(good, 14, 12)},
        {"header past the end", with32(good, 14, 4000)},
        {"zero width", with32(good, 18, 0)},
        {"negative width", with32(good, 18, 0xFFFFFFFE)},
        {"zero height", with32(good, 22, 0)},
        {"huge width", with32(good, 18, 20000)},
        {"huge top-down height", with32(good, 22, 0x80000000u)},
        {"truncated rows", cut(good, good.size() - 3)},
        {"pixel offset past the end", with32(good, 10, 0xFFFFFF00u)},
        {"pixel offset inside the header", with32(good, 10, 20)},
        {"too many colours", with32(goodPaletted, 46, 257)},
        {"truncated palette", cut(goodPaletted, 14 + 40 + 6)},
        {"pixel offset inside the palette", with32(goodPaletted, 10, 14 + 40 + 4)},
    };
    // Each case starts from a known 3 x 2 one-channel image holding a marker byte. A refusal must
    // log once and leave size, channels and that byte unchanged, so nothing of the bad file
    // reaches the image.
    for (const Case& c : cases) {
        ASSERT_TRUE(image.Create(3, 2, 1));
        image.GetPixels()[0] = 42;
        log.clear();
        EXPECT_FALSE(Load("bad.bmp", c.file)) << c.what;
        EXPECT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(image.GetWidth(), 3) << c.what;
        EXPECT_EQ(image.GetChannels(), 1u) << c.what;
        EXPECT_EQ(image.GetPixels()[0], 42) << c.what;
    }
}

// --- TGA ---

TEST_F(ImageTest, TgaTrueColourFlipsOnlyBottomLeftOrigins) {
    // Two rows as stored in the file: first A, then B.
    const Bytes a = {1, 2, 3, 4, 5, 6}, b = {11, 12, 13, 14, 15, 16};
    // Rows a then b are stored. A bottom-left origin (descriptor 0x00) puts b first, a top-left
    // one (0x20) keeps a first, and both keep blue-first bytes.
    Bytes stored = a;
    Append(stored, b);
    Bytes reversed = b;
    Append(reversed, a);
    ASSERT_TRUE(Load("bottom.tga", Tga(2, 2, 2, 24, 0x00, stored)));
    Expect(2, 2, 3, true, reversed);
    ASSERT_TRUE(Load("top.tga", Tga(2, 2, 2, 24, 0x20, stored)));
    Expect(2, 2, 3, true, stored);
    // Alpha bits in the descriptor do not change the origin.
    ASSERT_TRUE(Load("alpha.tga", Tga(2, 1, 2, 32, 0x08, {1, 2, 3, 4, 5, 6, 7, 8})));
    // Descriptor 0x08 sets only alpha bits, so the one-wide, two-high image is still flipped and
    // pixel 5, 6, 7, 8 comes first.
    Expect(1, 2, 4, true, {5, 6, 7, 8, 1, 2, 3, 4});
}

TEST_F(ImageTest, TgaSkipsTheIdFieldAndAColourMap) {
    // Tga's seventh argument is an id field, 5 bytes here, which the loader skips by the count in
    // header byte 0 before reaching the pixel.
    ASSERT_TRUE(Load("id.tga", Tga(2, 1, 1, 24, 0x20, {1, 2, 3}, {'h', 'e', 'l', 'l', 'o'})));
    Expect(1, 1, 3, true, {1, 2, 3});
    // A true-colour file may still carry a colour map (here two 24-bit entries) before its pixels.
    Bytes mapped = Tga(2, 1, 1, 24, 0x20, {9, 9, 9, 9, 9, 9, 1, 2, 3}, {'i', 'd'});
    // Header byte 1 marks a colour map, bytes 5 and 6 give its length of 2, and byte 7 gives
    // 24-bit entries. The 6 map bytes after the id are passed over to reach pixel 1, 2, 3.
    mapped[1] = 1;
    mapped[5] = 2;
    mapped[7] = 24;
    ASSERT_TRUE(Load("map.tga", mapped));
    Expect(1, 1, 3, true, {1, 2, 3});
}

TEST_F(ImageTest, TgaRunLengthGivesRedGreenBlue) {
    // 3 x 2 pixels in blue, green, red; a run crosses from the first row into the second.
    const Bytes p = {1, 2, 3}, q = {4, 5, 6}, r = {7, 8, 9};
    // A packet byte below 0x80 starts count + 1 raw pixels, and one with the top bit set starts a
    // run of (byte & 0x7F) + 1 copies. So 0x83 gives four q's, and the six pixels are p, q, q / q,
    // q, r.
    Bytes packets = {0x00};  // one raw pixel
    Append(packets, p);
    packets.push_back(0x83);  // a run of four
    Append(packets, q);
    packets.push_back(0x00);
    Append(packets, r);
    // Run-length output is red first and not in file order, so q stored as 4, 5, 6 becomes 6, 5,
    // 4. The bottom-left file swaps the two rows.
    const Bytes rowStored0 = {3, 2, 1, 6, 5, 4, 6, 5, 4}, rowStored1 = {6, 5, 4, 6, 5, 4, 9, 8, 7};
    Bytes topDown = rowStored0;
    Append(topDown, rowStored1);
    Bytes flipped = rowStored1;
    Append(flipped, rowStored0);
    ASSERT_TRUE(Load("rle-top.tga", Tga(10, 3, 2, 24, 0x20, packets)));
    Expect(3, 2, 3, false, topDown);
    ASSERT_TRUE(Load("rle-bottom.tga", Tga(10, 3, 2, 24, 0x00, packets)));
    Expect(3, 2, 3, false, flipped);
}

TEST_F(ImageTest, TgaRunLengthPacketsAreCutAtTheEndOfTheImage) {
    // A run of 128 for a 2 x 1 image, and nothing after it.
    ASSERT_TRUE(Load("cut.tga", Tga(10, 2, 1, 32, 0x28, {0xFF, 1, 2, 3, 4})));
    // 0xFF announces a run of 128 pixels, but only two are needed. Descriptor 0x28 keeps the
    // alpha, so 1, 2, 3, 4 becomes 3, 2, 1, 4 twice, with no further bytes required.
    Expect(2, 1, 4, false, {3, 2, 1, 4, 3, 2, 1, 4});
    // A raw packet of 4 pixels of which the image takes 2; the file holds only those.
    ASSERT_TRUE(Load("raw.tga", Tga(10, 2, 1, 24, 0x20, {0x03, 1, 2, 3, 4, 5, 6})));
    // Raw packet 0x03 announces four pixels, but decoding stops after two, so the missing two are
    // not needed.
    Expect(2, 1, 3, false, {3, 2, 1, 6, 5, 4});
}

TEST_F(ImageTest, Tga16BitExpandsToRedGreenBlue) {
    // x rrrrr ggggg bbbbb: red 0x1F, green 0x01, blue 0x10 -> 0xF8, 0x08, 0x80.
    const std::uint16_t v = (0x1F << 10) | (0x01 << 5) | 0x10;
    // v is 0x7C30, stored low byte first. Each 5-bit field is shifted left by 3, so 0x1F gives
    // 0xF8. The second pixel, 0x7FFF, gives 0xF8 in all three channels, and its top bit is
    // ignored.
    ASSERT_TRUE(Load("sixteen.tga", Tga(2, 2, 1, 16, 0x00, {static_cast<std::uint8_t>(v & 0xFF),
                                                               static_cast<std::uint8_t>(v >> 8), 0xFF, 0x7F})));
    Expect(2, 1, 3, false, {0xF8, 0x08, 0x80, 0xF8, 0xF8, 0xF8});
}

// The descriptor's low bits count the alpha bits: without them the fourth byte is padding, and the
// picture opaque. Bit 4 stores each row right to left. The texture decoder reads both the same way.
TEST_F(ImageTest, TgaDescriptorGivesAlphaAndTheDirectionOfRows) {
    const Bytes stored = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        unsigned type, descriptor;
        Bytes payload;
        bool fileOrder;
        Bytes pixels;
    } cases[] = {
        {"no alpha bits", 2, 0x20, stored, true, {1, 2, 3, 0xFF, 5, 6, 7, 0xFF}},
        {"eight alpha bits", 2, 0x28, stored, true, stored},
        {"right to left", 2, 0x38, stored, true, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"right to left, bottom up", 2, 0x18, stored, true, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"run length, no alpha bits", 10, 0x20, {0x01, 1, 2, 3, 4, 5, 6, 7, 8}, false, {3, 2, 1, 0xFF, 7, 6, 5, 0xFF}},
        {"run length, right to left", 10, 0x38, {0x01, 1, 2, 3, 4, 5, 6, 7, 8}, false, {7, 6, 5, 8, 3, 2, 1, 4}},
    };
    // Descriptor 0x20 with no alpha bits replaces each fourth byte with 0xFF, while 0x28 keeps it.
    // Bit 4 (0x10) reverses a row's pixels, and with one row the bottom-up origin changes nothing.
    // Raw files stay blue-first, and run-length ones become red-first.
    for (const Case& c : cases) {
        ASSERT_TRUE(Load("pic.tga", Tga(c.type, 2, 1, 32, c.descriptor, c.payload))) << c.what;
        Expect(2, 1, 4, c.fileOrder, c.pixels);
    }
    // Two rows of three 24-bit pixels, right to left: each row is mirrored, the row order kept.
    ASSERT_TRUE(Load("rows.tga", Tga(2, 3, 2, 24, 0x30, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6})));
    // Descriptor 0x30 is a top-left origin plus right to left, so 1, 2, 3 / 4, 5, 6 becomes 3, 2,
    // 1 / 6, 5, 4.
    Expect(3, 2, 3, true, {3, 3, 3, 2, 2, 2, 1, 1, 1, 6, 6, 6, 5, 5, 5, 4, 4, 4});
}

// The engine's image class and the texture decoder read one file to one picture, whatever its
// descriptor says of origin, direction and alpha.
TEST_F(ImageTest, BothTgaReadersGiveOneFileTheSamePicture) {
    Bytes stored;
    for (int i = 0; i < 3 * 2 * 4; ++i) stored.push_back(static_cast<std::uint8_t>(10 + i));
    // Descriptors 0x00 to 0x38 in steps of 8 cover both alpha settings, both row directions and
    // both origins, for raw and run-length files. TgaRle encodes the same 24 stored bytes at 4
    // bytes per pixel.
    for (unsigned type : {2u, 10u}) {
        for (unsigned descriptor = 0; descriptor < 0x40; descriptor += 8) {
            const Bytes file = Tga(type, 3, 2, 32, descriptor, type == 2 ? stored : TgaRle(stored, 4));
            ASSERT_TRUE(Load("pic.tga", file));
            vyxPlatform::gfx::CDecodedImage decoded;
            ASSERT_EQ(vyxPlatform::gfx::CImageDecoder::Decode(file.data(), static_cast<UINT>(file.size()), &decoded),
                      D3D_OK);
            // Red-first pixels from CImage are swapped back to blue-first, so both readers are
            // compared in the decoder's byte order.
            Bytes bgra = PixelsOf(image);
            if (!image.IsFileOrder())
                for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
            EXPECT_EQ(bgra, decoded.Image(0, 0)) << type << " " << descriptor;
        }
    }
}

// A header alone asks for up to 16384 x 16384 pixels: the file must hold them before they are allocated.
TEST_F(ImageTest, TgaTooShortForItsPictureAllocatesNothing) {
    for (unsigned type : {2u, 10u}) {
        testsupport::AllocationProbe probe;
        // 16384 x 16384 x 4 bytes is 1 GiB, while the file holds one byte after its header. The
        // largest allocation must stay under 1 MiB, and the image ends up without pixels.
        EXPECT_FALSE(Load("big.tga", Tga(type, 16384, 16384, 32, 0x28, {0x7F}))) << type;
        EXPECT_LT(probe.Largest(), 1u << 20) << type;
        EXPECT_EQ(image.GetPixels(), nullptr);
    }
}

TEST_F(ImageTest, DamagedTgaIsRefused) {
    const Bytes good = Tga(2, 2, 2, 24, 0x00, Bytes(12, 9));
    const auto cut = [](Bytes file, std::size_t size) {
        file.resize(size);
        return file;
    };
    // Before the pixels the image stays as it was; a failure in the pixels leaves it empty.
    struct Case {
        const char* what;
        Bytes file;
        bool emptied;
    } cases[] = {
        {"truncated header", cut(good, 17), false},
        {"8 bits", Tga(2, 2, 2, 8, 0, Bytes(4, 1)), false},
        {"16-bit run length", Tga(10, 2, 2, 16, 0, Bytes(20, 0)), false},
        {"zero width", Tga(2, 0, 2, 24, 0, {}), false},
        {"huge", Tga(2, 20000, 20000, 24, 0, {}), false},
        {"truncated rows", cut(good, good.size() - 1), true},
        {"id past the end", Tga(2, 1, 1, 24, 0, {}, Bytes(2, 0)), true},
        {"truncated run", Tga(10, 2, 2, 24, 0, {0x83, 1, 2}), true},
        {"missing packets", Tga(10, 2, 2, 24, 0, {0x81, 1, 2, 3}), true},
        {"truncated raw packet", Tga(10, 2, 2, 24, 0, {0x03, 1, 2, 3, 4, 5, 6}), true},
    };
    // Header-level refusals (depth 8, 16-bit run length, a zero or 20000 side, a short header)
    // leave the 3 x 2 image. Once pixel reading starts, a short file empties it: for example, run
    // 0x83 with two of its three colour bytes, or a 0x81 run covering two of four pixels.
    for (const Case& c : cases) {
        ASSERT_TRUE(image.Create(3, 2, 1));
        log.clear();
        EXPECT_FALSE(Load("bad.tga", c.file)) << c.what;
        EXPECT_EQ(log.size(), 1u) << c.what;
        EXPECT_EQ(image.GetWidth(), c.emptied ? 0 : 3) << c.what;
        EXPECT_EQ(image.GetPixels() == nullptr, c.emptied) << c.what;
    }
}

// --- LoadFile ---

TEST_F(ImageTest, LoadFileChoosesByExtension) {
    const Bytes tga = Tga(2, 1, 1, 24, 0x20, {1, 2, 3});
    // The file is written with an upper-case extension and loaded as ".\PIC.tga". The extension
    // check therefore ignores case, and the path still reaches the same file.
    dir.Write("pic.TGA", std::string(tga.begin(), tga.end()));
    // Paths are the engine's: backslashes and any case.
    ASSERT_TRUE(image.LoadFile(".\\PIC.tga"));
    Expect(1, 1, 3, true, {1, 2, 3});

    // JPEG files are not decoded: the image is emptied and the load succeeds.
    for (const char* name : {"photo.jpg", "photo.JPEG"}) {
        // A .jpg or .JPEG name succeeds without any file being present, and the image is emptied.
        ASSERT_TRUE(image.Create(2, 2, 3));
        EXPECT_TRUE(image.LoadFile(name)) << name;
        Expect(0, 0, 0, false, {});
    }
    ASSERT_TRUE(image.Create(2, 2, 3));
    // Unknown or absent extensions, an extension only on a folder name, and a missing file each
    // fail with one log line, and the 2 x 2 image survives all five.
    for (const char* name : {"pic.png", "pic", "pic.tgax", "dir.bmp/file", "missing.bmp"}) {
        log.clear();
        EXPECT_FALSE(image.LoadFile(name)) << name;
        EXPECT_EQ(log.size(), 1u) << name;
    }
    EXPECT_EQ(image.GetWidth(), 2);
}

// --- Resize ---

TEST_F(ImageTest, ResizeBlendsBilinearly) {
    // The expected values place target column x at x times source width / target width, blend the
    // two neighbours by the fraction and truncate. In 2x2 to 4x4, row 1 column 1 sits at (0.5,
    // 0.5): (0 + 90 + 180 + 255) / 4 = 131.25 gives 131, and column 3 at 1.5 has no right
    // neighbour, so it repeats 90.
    struct Case {
        const char* what;
        int width;
        Bytes source;
        int newWidth, newHeight;
        Bytes expected;
    } cases[] = {
        {"same size", 2, {10, 20, 30, 40}, 2, 2, {10, 20, 30, 40}},
        {"halved", 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 2, 2, {0, 2, 8, 10}},
        {"2x2 to 4x4", 2, {0, 90, 180, 255}, 4, 4,
         {0, 45, 90, 90, 90, 131, 172, 172, 180, 217, 255, 255, 180, 217, 255, 255}},
        // Upscaling reaches the source's last column before the target's: it is not blended further.
        {"row stretched", 2, {0, 100}, 4, 1, {0, 50, 100, 100}},
        {"column stretched", 1, {0, 100}, 1, 4, {0, 50, 100, 100}},
        {"one pixel", 1, {77}, 3, 2, {77, 77, 77, 77, 77, 77}},
        {"one pixel kept", 1, {77}, 1, 1, {77}},
        // The target's last column takes its source column unblended.
        {"last column", 5, {0, 10, 20, 30, 40}, 3, 1, {0, 16, 30}},
        {"to one pixel", 2, {10, 20, 30, 40}, 1, 1, {10}},
    };
    // In "last column", 5 to 3 gives a step of 5/3. Column 1 at 1.67 is 10 + 0.67 x 10 = 16.7,
    // kept as 16, and column 2 at 3.33 takes source column 3, which is 30, unblended.
    for (const Case& c : cases) {
        Grey(c.width, c.source);
        ASSERT_TRUE(image.Resize(c.newWidth, c.newHeight)) << c.what;
        Expect(c.newWidth, c.newHeight, 1, false, c.expected);
    }
}

TEST_F(ImageTest, ResizeBlendsEachChannel) {
    ASSERT_TRUE(image.Create(2, 1, 3));
    const Bytes source = {0, 100, 200, 100, 0, 250};
    std::copy(source.begin(), source.end(), image.GetPixels());
    ASSERT_TRUE(image.Resize(4, 1));
    // The second target pixel sits at 0.5 and averages (0, 100, 200) and (100, 0, 250) channel by
    // channel, giving 50, 50, 225.
    Expect(4, 1, 3, false, {0, 100, 200, 50, 50, 225, 100, 0, 250, 100, 0, 250});
}

TEST_F(ImageTest, ResizeRefusesBadSizesAndEmptyImages) {
    Grey(2, {1, 2, 3, 4});
    // Each refused size leaves the 2 x 2 picture as it was, and an image never created has nothing
    // to resize.
    for (auto [w, h] : {std::pair{0, 2}, {2, 0}, {-1, 3}}) EXPECT_FALSE(image.Resize(w, h));
    Expect(2, 2, 1, false, {1, 2, 3, 4});
    CImage empty;
    EXPECT_FALSE(empty.Resize(2, 2));
}

// --- JPEG ---

TEST_F(ImageTest, SaveJPEGWritesTheLastRowAtTheTop) {
    constexpr int kWidth = 16, kHeight = 8;
    ASSERT_TRUE(image.Create(kWidth, kHeight, 3));
    std::uint8_t* p = image.GetPixels();
    // Red grows by 25 per row and green by 12 per column, with blue fixed, so a reversed row order
    // or swapped channels would land far outside the tolerance.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x, p += 3) {
            p[0] = static_cast<std::uint8_t>(20 + 25 * y);
            p[1] = static_cast<std::uint8_t>(10 + 12 * x);
            p[2] = 128;
        }
    // Writing textures/keep makes the folder exist. The save's "Textures\Shot.jpg" must then
    // resolve to that folder despite the capital and the backslash.
    dir.Write("textures/keep", "");
    ASSERT_TRUE(image.SaveJPEG("Textures\\Shot.jpg", 95));

    const JpegPicture picture = DecodeJpeg(dir.Read("textures/Shot.jpg"));
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    ASSERT_EQ(picture.components, 3);
    int worst = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth * 3; ++x) {
            // Decoded row 0 is compared with the buffer's last row, so the saved picture's top is
            // the image's final row.
            const int stored = image.GetPixels()[(kHeight - 1 - row) * kWidth * 3 + x];
            worst = std::max(worst, std::abs(stored - picture.samples[row * kWidth * 3 + x]));
        }
    // Chroma is subsampled; rows differ by 25 in red, so a picture upside down would be far off.
    EXPECT_LE(worst, 16);
}

TEST_F(ImageTest, SaveJPEGReplacesAnOldPhotograph) {
    dir.Write("shot.jpg", "old");
    ASSERT_TRUE(image.Create(4, 4, 3));
    // 48 bytes fill the 4 x 4 x 3 buffer.
    std::fill(image.GetPixels(), image.GetPixels() + 48, 200);
    ASSERT_TRUE(image.SaveJPEG("shot.jpg", 50));
    EXPECT_EQ(DecodeJpeg(dir.Read("shot.jpg")).width, 4);
}

TEST_F(ImageTest, SaveJPEGRefusesWhatItCannotWrite) {
    dir.Write("shot.jpg", "old");
    CImage empty;
    // An empty image, one or four channels, and a missing folder are each refused without a
    // message box, and the old shot.jpg keeps its content throughout.
    EXPECT_FALSE(empty.SaveJPEG("shot.jpg", 90));
    for (int channels : {1, 4}) {
        ASSERT_TRUE(image.Create(2, 2, channels));
        log.clear();
        EXPECT_FALSE(image.SaveJPEG("shot.jpg", 90));
        EXPECT_EQ(log.size(), 1u);
    }
    ASSERT_TRUE(image.Create(2, 2, 3));
    EXPECT_FALSE(image.SaveJPEG("nofolder/shot.jpg", 90));
    EXPECT_EQ(dir.Read("shot.jpg"), "old");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ImageTest, JpegErrorShowsAMessageBoxAndKeepsTheOldFile) {
    dir.Write("shot.jpg", "old");
    // Wider than JPEG allows: libjpeg fails when the compression starts.
    ASSERT_TRUE(image.Create(70000, 1, 3));
    // 70000 columns pass Create, so the failure comes from inside the compressor. It must show one
    // box captioned JPEG Fatal Error and leave the old file as it was.
    std::fill(image.GetPixels(), image.GetPixels() + 70000 * 3, 0);
    EXPECT_FALSE(image.SaveJPEG("shot.jpg", 90));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("JPEG Fatal Error: ", 0), 0u) << g_boxes[0];
    EXPECT_EQ(dir.Read("shot.jpg"), "old");
    std::size_t files = 0;
    // Counting directory entries shows that no second file was left beside shot.jpg.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 1u);
}

// --- WriteTGA read back ---

TEST_F(ImageTest, WrittenTgaReadsBackTopRowFirst) {
    // The writer's rows are bottom row first, so the reader reverses them.
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // WriteTGA stores rows bottom row first with blue-first bytes. After the reader's flip, the
    // second input row comes first as 9, 8, 7, 12, 11, 10, and file order stays true.
    ASSERT_TRUE(vyxLib::WriteTGA("back.tga", 2, 2, rgb.data()));
    ASSERT_TRUE(image.LoadFile("back.tga"));
    Expect(2, 2, 3, true, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4});
}
