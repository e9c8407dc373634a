/*
 * Checks the engine's file helpers on disk and on strings: WriteTGA's header, byte order,
 * overwriting and refusals, SwapRedBlue's in-place exchange, and how paths with either separator
 * lose their extension or folders. The fixture sends log lines into a vector so a refusal can be
 * checked to log exactly once. WriteTGA's output is read back through the temporary folder, so
 * relative paths land in it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "engine/vyxLog.h"
#include "support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The output starts as "stale" so every case, the empty path included, shows that the function
// overwrites the string rather than appending to it or leaving it.
std::string Strip(const std::string& path) {
    std::string out = "stale";
    vyxLib::StripExtension(path, out);
    return out;
}

// Seeded the same way as Strip, for the same reason.
std::string Title(const std::string& path) {
    std::string out = "stale";
    vyxLib::GetFileTitle(path, out);
    return out;
}

}  // namespace

class ImageFilesTest : public ::testing::Test {
protected:
    // TearDown removes the sink before the fixture's vector is destroyed.
    void SetUp() override { vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); }); }
    void TearDown() override { vyxLib::SetLogSink(nullptr); }

    testsupport::TempDir dir;
    std::vector<std::string> log;
};

TEST_F(ImageFilesTest, WriteTGAWritesHeaderAndBlueGreenRed) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    Bytes caller = rgb;
    ASSERT_TRUE(vyxLib::WriteTGA("Out.tga", 3, 2, caller.data()));
    // The 18-byte header holds image type 2 at byte 2, width 3 and height 2 as 16-bit
    // little-endian values at bytes 12 and 14, then 24 bits and descriptor 0. Each pixel follows
    // with its bytes reversed, so 1, 2, 3 becomes 3, 2, 1.
    const std::string expected = std::string{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0} +
                                 std::string{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16};
    EXPECT_EQ(dir.Read("Out.tga"), expected);
    // The reversal is made without touching the caller's buffer.
    EXPECT_EQ(caller, rgb);
}

TEST_F(ImageFilesTest, WriteTGASidesAreLittleEndian) {
    const Bytes rgb(300 * 258 * 3, 7);
    ASSERT_TRUE(vyxLib::WriteTGA("wide.tga", 300, 258, rgb.data()));
    const std::string file = dir.Read("wide.tga");
    ASSERT_EQ(file.size(), 18u + rgb.size());
    // 300 is 0x012C and 258 is 0x0102, stored low byte first. The size check shows that nothing
    // follows the pixels.
    EXPECT_EQ(file.substr(12, 4), (std::string{0x2C, 0x01, 0x02, 0x01}));
}

TEST_F(ImageFilesTest, WriteTGAReplacesAnOldFileAndGoesThroughThePathResolver) {
    dir.Write("bumpmap/bumpmap00.tga", std::string(100, 'x'));
    const Bytes rgb = {1, 2, 3};
    // Backslashes and capitals still reach the lower-case file, and the 100-byte file shrinks to
    // 18 header bytes plus one 3-byte pixel.
    ASSERT_TRUE(vyxLib::WriteTGA(".\\BumpMap\\bumpmap00.tga", 1, 1, rgb.data()));
    EXPECT_EQ(dir.Read("bumpmap/bumpmap00.tga").size(), 21u);
}

TEST_F(ImageFilesTest, WriteTGARefusesWhatItCannotWrite) {
    const Bytes rgb(3, 0);
    // A missing folder fails with exactly one log line.
    EXPECT_FALSE(vyxLib::WriteTGA("nofolder/x.tga", 1, 1, rgb.data()));
    EXPECT_EQ(log.size(), 1u);
    // The header holds 16-bit sides.
    EXPECT_FALSE(vyxLib::WriteTGA("big.tga", 70000, 1, rgb.data()));
    EXPECT_FALSE(vyxLib::WriteTGA("neg.tga", -1, 1, rgb.data()));
    EXPECT_FALSE(dir.Exists("big.tga"));
    EXPECT_FALSE(dir.Exists("neg.tga"));
}

TEST(ImageFiles, SwapRedBlueExchangesFirstAndThirdBytes) {
    Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99};
    // Only 2 x 2 pixels of 3 bytes are touched, so the thirteenth byte stays 99.
    vyxLib::SwapRedBlue(pixels.data(), 2, 2);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 99}));
}

TEST(ImageFiles, StripExtension) {
    const std::string longPath = std::string(300, 'd') + "\\model.pm";
    const struct {
        std::string path, expected;
    } cases[] = {
        {"boat.pm", "boat"},
        {"models\\boat.pm", "models\\boat"},
        {"archive.tar.gz", "archive.tar"},
        {"boat", "boat"},
        {"a", "a"},
        {".", "."},
        {"name.", "name."},
        {"", ""},
        // A '.' in a folder's name is not an extension.
        {"models.old\\boat", "models.old\\boat"},
        {"models.old/boat", "models.old/boat"},
        {"models.old/boat.pm", "models.old/boat"},
        {longPath, std::string(300, 'd') + "\\model"},
    };
    // Only a '.' after the last separator of either kind starts an extension. A trailing '.' and a
    // lone '.' are kept, and the 300-character path shows there is no length limit.
    for (const auto& c : cases) EXPECT_EQ(Strip(c.path), c.expected) << c.path;
}

TEST(ImageFiles, GetFileTitle) {
    const std::string longPath = std::string(200, 'd') + "/" + std::string(150, 'n') + ".pm";
    const struct {
        std::string path, expected;
    } cases[] = {
        {"models\\boat.pm", "boat"},
        {"data/models/boat.pm", "boat"},
        {"a/b\\c.pm", "c"},
        {"x.pm", "x"},
        {"boat", "boat"},
        {"name.", "name."},
        {"models\\name.", "name."},
        {"models.old\\boat", "boat"},
        // A separator in the last place of the stripped path stays and is not a split point.
        {"dir\\a\\", "a\\"},
        {"x\\.pm", "x\\"},
        {"\\", "\\"},
        {"", ""},
        {longPath, std::string(150, 'n')},
    };
    // The title is the stripped path after its last separator. For example "x\.pm" strips to "x\",
    // whose only separator is in the last place, so the whole of it is kept.
    for (const auto& c : cases) EXPECT_EQ(Title(c.path), c.expected) << c.path;
}
