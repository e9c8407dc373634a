/*
 * Tests CAviWriter. The file name gets ".avi" appended unless the name already contains "avi".
 * Frames are written raw or through a named codec and read back through a probe, which checks
 * size, frame rate, frame and key frame counts, the index, and quadrant colours. Further tests
 * cover frames written at later places, an open file finished by the destructor, a file with no
 * frames, each failed open's result code and message, and reopening. The usual order is Open, then
 * WriteFrame, then Close. A failed open makes later writes return AVIERR_BADHANDLE.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vyxAviWriter.h"
#include "support/AviProbe.h"
#include "support/TempDir.h"

using testsupport::MakeDibFrame;
using testsupport::ProbeAvi;
using testsupport::SAviInfo;
using testsupport::TempDir;

namespace {

// The frame format the engine captures with.
BITMAPINFOHEADER CaptureHeader(int width, int height) {
    // A 24-bit uncompressed bottom-up header. Fields not set here are left uninitialised.
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    // Rows are padded to four bytes. For width 33: (33 * 24 + 31) / 32 = 25 words, which is 100
    // bytes a row, so 17 rows give 1700 bytes.
    h.biSizeImage = static_cast<DWORD>(height * ((width * 24 + 31) / 32) * 4);
    h.biXPelsPerMeter = 1024;
    h.biYPelsPerMeter = 1024;
    return h;
}

// Red, green / blue, white quadrants: a frame turned over, mirrored or with swapped channels shows.
std::uint32_t Quadrants(int x, int y, int width, int height) {
    // Colours are 0xRRGGBB. The top half is red on the left and green on the right; the bottom
    // half is blue on the left and white on the right.
    const bool left = x < width / 2, top = y < height / 2;
    if (top) return left ? 0xFF0000 : 0x00FF00;
    return left ? 0x0000FF : 0xFFFFFF;
}

std::vector<std::uint8_t> QuadrantFrame(int width, int height) {
    return MakeDibFrame(width, height, [&](int x, int y) { return Quadrants(x, y, width, height); });
}

// The first frame's colour at the centre of each quadrant matches within tolerance.
void ExpectQuadrants(const SAviInfo& info, int tolerance) {
    const int w = info.width, h = info.height;
    // Sampling each quadrant's centre keeps the pixels away from the borders between quadrants.
    const int xs[2] = {w / 4, w * 3 / 4}, ys[2] = {h / 4, h * 3 / 4};
    for (int x : xs)
        for (int y : ys) {
            const std::uint32_t want = Quadrants(x, y, w, h);
            int r, g, b;
            info.Pixel(x, y, r, g, b);
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            // The expected value is split into its red, green and blue bytes.
            EXPECT_NEAR(r, static_cast<int>((want >> 16) & 0xFF), tolerance);
            EXPECT_NEAR(g, static_cast<int>((want >> 8) & 0xFF), tolerance);
            EXPECT_NEAR(b, static_cast<int>(want & 0xFF), tolerance);
        }
}

void WriteFrames(CAviWriter& writer, int width, int height, int count) {
    const std::vector<std::uint8_t> frame = QuadrantFrame(width, height);
    // ASSERT_EQ returns only from this helper, so the calling test goes on after a failed write.
    for (int i = 0; i < count; ++i) ASSERT_EQ(writer.WriteFrame(frame.data()), AVIERR_OK) << "frame " << i;
}

}  // namespace

// "avi" anywhere in the name, even inside a word or a folder name, stops the suffix being added.
// An empty name becomes ".avi". The static helper and the constructor must agree on the name.
TEST(AviWriterName, AviIsAppendedUnlessTheNameContainsIt) {
    const struct {
        const char* given;
        const char* used;
    } cases[] = {
        {"video01", "video01.avi"},
        {"video01.avi", "video01.avi"},
        {"capture.mp4", "capture.mp4.avi"},
        {"gravity", "gravity"},           // "avi" inside a word counts
        {"clips/aviary/take", "clips/aviary/take"},
        {"", ".avi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CAviWriter::MakeFileName(c.given), c.used) << c.given;
        EXPECT_EQ(CAviWriter(c.given, CaptureHeader(4, 4), 25).GetFileName(), c.used) << c.given;
    }
}

TEST(AviWriter, UncompressedFramesReadBackWithTheirColoursAndRows) {
    // 33 pixels make rows of 99 bytes, padded to 100.
    const int sizes[][2] = {{320, 200}, {33, 17}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TempDir dir;
        CAviWriter writer("video01.avi", CaptureHeader(w, h), 25);
        // A successful Open returns 0 and leaves "Ok" as the last error text.
        ASSERT_EQ(writer.Open(), 0);
        EXPECT_EQ(writer.GetLastError(), "Ok");
        WriteFrames(writer, w, h, 6);
        EXPECT_EQ(writer.GetFrameIndex(), 6);
        writer.Close();

        SAviInfo info;
        ASSERT_TRUE(ProbeAvi(dir.Path() + "/video01.avi", info));
        EXPECT_EQ(info.width, w);
        EXPECT_EQ(info.height, h);
        EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
        EXPECT_EQ(info.frameCount, 6);
        // In the uncompressed file, every frame is a key frame.
        EXPECT_EQ(info.keyFrameCount, 6);
        EXPECT_EQ(info.headerFrameCount, 6);
        EXPECT_TRUE(info.hasIndex);
        EXPECT_EQ(info.codecName, "rawvideo");
        EXPECT_EQ(info.codecTag, "");  // BI_RGB
        ExpectQuadrants(info, 0);
    }
}

// The lossy codecs (mjpeg and mpeg4) are allowed 40 levels of colour error. The lossless ffv1 and
// rawvideo must match exactly.
TEST(AviWriter, CodecsOfThisBuildWriteReadableFiles) {
    const struct {
        const char* codec;
        const char* decoder;
        int tolerance;
    } cases[] = {
        {"mjpeg", "mjpeg", 40},
        {"mpeg4", "mpeg4", 40},
        {"ffv1", "ffv1", 0},
        {"rawvideo", "rawvideo", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        TempDir dir;
        CAviWriter writer("take", CaptureHeader(64, 48), 25, c.codec);
        ASSERT_EQ(writer.Open(), 0) << writer.GetLastError();
        WriteFrames(writer, 64, 48, 5);
        writer.Close();

        SAviInfo info;
        ASSERT_TRUE(ProbeAvi(dir.Path() + "/take.avi", info));
        EXPECT_EQ(info.codecName, c.decoder);
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 48);
        EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
        EXPECT_EQ(info.frameCount, 5);
        EXPECT_EQ(info.keyFrameCount, 5);
        ExpectQuadrants(info, c.tolerance);
    }
}

// Frames written at places further on leave the places between showing the frame before them: the
// file lasts to its last place, with or without a codec. A place already passed is refused.
TEST(AviWriter, FramesAtLaterPlacesHoldTheFrameBefore) {
    // An empty codec name writes uncompressed frames.
    for (const char* codec : {"", "mjpeg", "mpeg4", "ffv1"}) {
        SCOPED_TRACE(codec);
        TempDir dir;
        CAviWriter writer("held", CaptureHeader(64, 48), 25, codec);
        ASSERT_EQ(writer.Open(), 0) << writer.GetLastError();
        const std::vector<std::uint8_t> frame = QuadrantFrame(64, 48);
        // After place 10, the frame index is 11, one past the last place written.
        for (int place : {0, 3, 4, 10}) ASSERT_EQ(writer.WriteFrame(frame.data(), place), AVIERR_OK) << place;
        EXPECT_EQ(writer.GetFrameIndex(), 11);
        EXPECT_EQ(writer.WriteFrame(frame.data(), 10), AVIERR_BADPARAM);
        // Five frames are stored (places 0, 3, 4, 10 and 11), but the header counts the 12 places
        // from 0 to 11.
        EXPECT_EQ(writer.WriteFrame(frame.data()), AVIERR_OK);   // the next place, 11
        writer.Close();

        SAviInfo info;
        ASSERT_TRUE(ProbeAvi(dir.Path() + "/held.avi", info));
        EXPECT_EQ(info.frameCount, 5);
        EXPECT_EQ(info.headerFrameCount, 12);
        ExpectQuadrants(info, 40);
    }
}

// The writer is never closed. Leaving the scope must still write the index and the counts.
TEST(AviWriter, DestructionFinishesAnOpenFile) {
    TempDir dir;
    {
        CAviWriter writer("video02", CaptureHeader(32, 32), 25);
        ASSERT_EQ(writer.Open(), 0);
        WriteFrames(writer, 32, 32, 3);
    }
    SAviInfo info;
    ASSERT_TRUE(ProbeAvi(dir.Path() + "/video02.avi", info));
    EXPECT_TRUE(info.hasIndex);
    EXPECT_EQ(info.headerFrameCount, 3);
    EXPECT_EQ(info.frameCount, 3);
}

TEST(AviWriter, FileWithoutFramesIsAnEmptyVideo) {
    TempDir dir;
    CAviWriter writer("empty.avi", CaptureHeader(16, 16), 25);
    ASSERT_EQ(writer.Open(), 0);
    writer.Close();
    SAviInfo info;
    ASSERT_TRUE(ProbeAvi(dir.Path() + "/empty.avi", info, false));
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.frameCount, 0);
}

// Each failed open must return its code and exactly this message text.
TEST(AviWriter, FailedOpensGiveTheirResultAndText) {
    const struct {
        const char* name;
        const char* codec;
        int result;
        std::string text;
    } cases[] = {
        {"nosuchdir/sub/clip.avi", "", AVIERR_FILEOPEN,
         "AVI Engine failed to initialize. Check filename nosuchdir/sub/clip.avi."
         "A disk error occurred while opening the file."},
        {"clip.avi", "nosuchcodec", AVIERR_NOCOMPRESSOR,
         "AVI Compressed Stream creation failed. A suitable compressor cannot be found."},
        {"clip.avi", "pcm_s16le", AVIERR_UNSUPPORTED,
         "AVI Compressed Stream creation failed.Compression is not supported for this type of data. This error "
         "might be returned if you try to compress data that is not audio or video."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.codec);
        TempDir dir;
        CAviWriter writer(c.name, CaptureHeader(16, 16), 25, c.codec);
        EXPECT_EQ(writer.Open(), c.result);
        EXPECT_EQ(writer.GetLastError(), c.text);
        // Writes after a failed open fail without touching anything; closing twice is harmless.
        const std::vector<std::uint8_t> frame = QuadrantFrame(16, 16);
        // Writes after a failed open return AVIERR_BADHANDLE and leave the frame index at 0.
        EXPECT_EQ(writer.WriteFrame(frame.data()), AVIERR_BADHANDLE);
        EXPECT_EQ(writer.GetFrameIndex(), 0);
        writer.Close();
        writer.Close();
        // An open that failed leaves no file behind.
        EXPECT_FALSE(dir.Exists(c.name));
    }
}

TEST(AviWriter, BadFrameFormatFailsFormatSetting) {
    TempDir dir;
    BITMAPINFOHEADER header = CaptureHeader(16, 16);
    // 32 bits per pixel makes Open fail with AVIERR_BADFORMAT and leaves no file.
    header.biBitCount = 32;
    CAviWriter writer("clip.avi", header, 25);
    EXPECT_EQ(writer.Open(), AVIERR_BADFORMAT);
    EXPECT_EQ(writer.GetLastError(), "AVI Compressed Stream format setting failed.");
    writer.Close();
    EXPECT_FALSE(dir.Exists("clip.avi"));
}

TEST(AviWriter, ZeroFrameRateFailsStreamCreation) {
    TempDir dir;
    // A frame rate of 0 makes stream creation fail with AVIERR_BADPARAM.
    CAviWriter writer("clip.avi", CaptureHeader(16, 16), 0);
    EXPECT_EQ(writer.Open(), AVIERR_BADPARAM);
    EXPECT_EQ(writer.GetLastError(), "AVI Stream creation failed. Check Bitmap info.");
}

TEST(AviWriter, CloseIsSafeTwiceAndReopeningStartsAgain) {
    TempDir dir;
    CAviWriter writer("again.avi", CaptureHeader(16, 16), 25);
    ASSERT_EQ(writer.Open(), 0);
    WriteFrames(writer, 16, 16, 4);
    // Opening again while the file is open starts over at index 0. The file ends up holding only
    // the two frames written after the reopen.
    ASSERT_EQ(writer.Open(), 0);
    EXPECT_EQ(writer.GetFrameIndex(), 0);
    WriteFrames(writer, 16, 16, 2);
    writer.Close();
    writer.Close();
    const std::vector<std::uint8_t> frame = QuadrantFrame(16, 16);
    EXPECT_EQ(writer.WriteFrame(frame.data()), AVIERR_BADHANDLE);

    SAviInfo info;
    ASSERT_TRUE(ProbeAvi(dir.Path() + "/again.avi", info));
    EXPECT_EQ(info.frameCount, 2);
}
