/*
 * Tests the AVI writing layer directly on files in a scratch folder. OpenFile opens a file with
 * one video stream at 25 frames a second. A test then sets a 24-bit bottom-up DIB format and
 * writes key frames. The checks cover which formats and writes are refused, how gaps and the order
 * of releases shape the finished file as ProbeAvi reads it, and how codec names map to tags.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/vyxVfw.h"
#include "support/AviProbe.h"
#include "support/TempDir.h"

using testsupport::MakeDibFrame;
using testsupport::ProbeAvi;
using testsupport::SAviInfo;
using testsupport::TempDir;

namespace {

// A row is the bit count rounded up to 32-bit words: width 15 gives 360 bits, which is 12 words or
// 48 bytes, so 8 rows make 384 bytes.
BITMAPINFOHEADER DibHeader(int width, int height) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biSizeImage = static_cast<DWORD>(height * ((width * 24 + 31) / 32) * 4);
    return h;
}

AVISTREAMINFO VideoInfo(DWORD rate) {
    AVISTREAMINFO info;
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    info.dwRate = rate;
    return info;
}

// A file with one video stream, released in the order the test picks.
struct OpenFile {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;

    // Failures are expectations because a constructor cannot stop the test; if the open fails,
    // stream stays null.
    explicit OpenFile(const std::string& path) {
        EXPECT_EQ(AVIFileOpen(&file, path.c_str(), OF_WRITE | OF_CREATE), AVIERR_OK);
        const AVISTREAMINFO info = VideoInfo(25);
        if (file) {
            EXPECT_EQ(AVIFileCreateStream(file, &stream, &info), AVIERR_OK);
        }
    }
    ~OpenFile() { Release(); }
    // The stream is released before the file, and both are nulled so that a later Release or the
    // destructor does nothing more.
    void Release() {
        if (stream) AVIStreamRelease(stream);
        if (file) AVIFileRelease(file);
        stream = nullptr, file = nullptr;
    }
};

HRESULT SetFormat(PAVISTREAM stream, const BITMAPINFOHEADER& header) {
    return AVIStreamSetFormat(stream, 0, &header, sizeof(header));
}

HRESULT Write(PAVISTREAM stream, LONG start, const std::vector<std::uint8_t>& bits) {
    return AVIStreamWrite(stream, start, 1, bits.data(), static_cast<LONG>(bits.size()), AVIIF_KEYFRAME, nullptr,
                          nullptr);
}

// Every pixel is 0x808080.
std::vector<std::uint8_t> GreyFrame(int width, int height) {
    return MakeDibFrame(width, height, [](int, int) { return 0x808080u; });
}

}  // namespace

// Each case changes one field of a valid 16×16 header and expects the format to be refused; each
// case gets its own folder and file.
TEST(Vfw, FormatsOtherThan24BitBottomUpRgbAreRefused) {
    const struct {
        const char* what;
        void (*change)(BITMAPINFOHEADER&);
    } cases[] = {
        {"32 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }},
        {"run-length", [](BITMAPINFOHEADER& h) { h.biCompression = 1; }},
        {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -h.biHeight; }},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"huge", [](BITMAPINFOHEADER& h) { h.biWidth = 1 << 20; }},
        {"short header", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        OpenFile avi("clip.avi");
        BITMAPINFOHEADER header = DibHeader(16, 16);
        c.change(header);
        EXPECT_EQ(SetFormat(avi.stream, header), AVIERR_BADFORMAT);
    }
    TempDir dir;
    OpenFile avi("clip.avi");
    const BITMAPINFOHEADER header = DibHeader(16, 16);
    // 39 bytes is one short of the 40-byte header, so the size alone gets it refused.
    EXPECT_EQ(AVIStreamSetFormat(avi.stream, 0, &header, 39), AVIERR_BADFORMAT);
    EXPECT_EQ(SetFormat(avi.stream, header), AVIERR_OK);
    // A stream takes its format only once; setting it a second time is unsupported.
    EXPECT_EQ(SetFormat(avi.stream, header), AVIERR_UNSUPPORTED);
}

TEST(Vfw, WritesThatDoNotFitAreRefused) {
    TempDir dir;
    OpenFile avi("clip.avi");
    const std::vector<std::uint8_t> frame = GreyFrame(15, 8);  // rows of 45 bytes padded to 48
    EXPECT_EQ(Write(avi.stream, 0, frame), AVIERR_BADFORMAT);  // no format yet
    ASSERT_EQ(SetFormat(avi.stream, DibHeader(15, 8)), AVIERR_OK);

    // Rows of 45 bytes with no padding make 360 bytes, short of the 384 the format needs.
    const std::vector<std::uint8_t> unpadded(15 * 3 * 8, 0);
    EXPECT_EQ(Write(avi.stream, 0, unpadded), AVIERR_BADSIZE);
    // A null buffer is a bad parameter rather than a size mismatch.
    EXPECT_EQ(AVIStreamWrite(avi.stream, 0, 1, nullptr, 0, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADPARAM);
    // Asking for two frames with one frame's bytes is refused.
    EXPECT_EQ(AVIStreamWrite(avi.stream, 0, 2, frame.data(), static_cast<LONG>(frame.size()), 0, nullptr, nullptr),
              AVIERR_BADPARAM);
    // Starting both counts at -1 shows that the call filled them in.
    LONG samples = -1, bytes = -1;
    EXPECT_EQ(AVIStreamWrite(avi.stream, 0, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME,
                             &samples, &bytes),
              AVIERR_OK);
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, 48 * 8);
    EXPECT_EQ(Write(avi.stream, 0, frame), AVIERR_BADPARAM);  // frame 0 again
    // A null stream is a bad handle whatever the other arguments are.
    EXPECT_EQ(AVIStreamWrite(nullptr, 1, 1, frame.data(), 1, 0, nullptr, nullptr), AVIERR_BADHANDLE);
}

TEST(Vfw, GapsAreKeptAsEmptyFrames) {
    TempDir dir;
    {
        // The inner scope closes the file, so it is finished before ProbeAvi reads it.
        OpenFile avi("gaps.avi");
        ASSERT_EQ(SetFormat(avi.stream, DibHeader(8, 8)), AVIERR_OK);
        const std::vector<std::uint8_t> frame = GreyFrame(8, 8);
        EXPECT_EQ(Write(avi.stream, 0, frame), AVIERR_OK);
        EXPECT_EQ(Write(avi.stream, 1, frame), AVIERR_OK);
        EXPECT_EQ(Write(avi.stream, 4, frame), AVIERR_OK);
    }
    SAviInfo info;
    ASSERT_TRUE(ProbeAvi("gaps.avi", info));
    EXPECT_EQ(info.headerFrameCount, 5);  // frames 2 and 3 are there, empty
    EXPECT_EQ(info.frameCount, 3);        // and the reader passes over them
}

// The file handle goes first, then the raw stream, which the compressed stream still holds; the
// file is only written out when the compressed stream, the last handle, goes.
TEST(Vfw, FileIsFinishedWhenItsLastHandleGoesWhateverTheOrder) {
    TempDir dir;
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr, compressed = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, "order.avi", OF_WRITE | OF_CREATE), AVIERR_OK);
    const AVISTREAMINFO info = VideoInfo(25);
    ASSERT_EQ(AVIFileCreateStream(file, &raw, &info), AVIERR_OK);
    AVICOMPRESSOPTIONS options;
    AVICOMPRESSOPTIONS* list[1] = {&options};
    // The codec is picked by name; the options are freed only after the compressed stream has been
    // made from them.
    ASSERT_TRUE(AVISaveOptions(nullptr, 0, 1, &raw, list, "mjpeg"));
    ASSERT_EQ(AVIMakeCompressedStream(&compressed, raw, &options), AVIERR_OK);
    EXPECT_EQ(AVISaveOptionsFree(1, list), AVIERR_OK);
    ASSERT_EQ(SetFormat(compressed, DibHeader(16, 16)), AVIERR_OK);
    const std::vector<std::uint8_t> frame = GreyFrame(16, 16);
    for (LONG i = 0; i < 3; ++i) EXPECT_EQ(Write(compressed, i, frame), AVIERR_OK);

    AVIFileRelease(file);
    EXPECT_EQ(AVIStreamRelease(raw), 1u);  // the compressed stream still holds it
    SAviInfo before;
    // The probe's result is not checked here, only whether an index is present yet.
    ProbeAvi("order.avi", before, false);
    EXPECT_FALSE(before.hasIndex);
    EXPECT_EQ(AVIStreamRelease(compressed), 0u);

    SAviInfo after;
    ASSERT_TRUE(ProbeAvi("order.avi", after));
    EXPECT_TRUE(after.hasIndex);
    EXPECT_EQ(after.headerFrameCount, 3);
    EXPECT_EQ(after.codecTag, "MJPG");
}

// An empty name and rawvideo map to the uncompressed DIB handler, an unknown name maps to 0, and
// the name stays in lpParms until it is freed.
TEST(Vfw, SaveOptionsNameTheCodecAndItsTag) {
    TempDir dir;
    OpenFile avi("clip.avi");
    const struct {
        const char* codec;
        DWORD handler;
    } cases[] = {
        {"", comptypeDIB},
        {"rawvideo", comptypeDIB},
        {"mjpeg", mmioFOURCC('M', 'J', 'P', 'G')},
        {"nosuchcodec", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        AVICOMPRESSOPTIONS options;
        AVICOMPRESSOPTIONS* list[1] = {&options};
        ASSERT_TRUE(AVISaveOptions(nullptr, 0, 1, &avi.stream, list, c.codec));
        EXPECT_EQ(options.fccType, streamtypeVIDEO);
        EXPECT_EQ(options.fccHandler, c.handler);
        ASSERT_NE(options.lpParms, nullptr);
        EXPECT_STREQ(static_cast<const char*>(options.lpParms), c.codec);
        // Freeing also nulls lpParms.
        EXPECT_EQ(AVISaveOptionsFree(1, list), AVIERR_OK);
        EXPECT_EQ(options.lpParms, nullptr);
    }
}

TEST(Vfw, NamesAreFileNamesOnly) {
    TempDir dir;
    // Without care a colon would pick an FFmpeg protocol instead of a file.
    {
        OpenFile avi("pipe:1.avi");
        ASSERT_EQ(SetFormat(avi.stream, DibHeader(8, 8)), AVIERR_OK);
        EXPECT_EQ(Write(avi.stream, 0, GreyFrame(8, 8)), AVIERR_OK);
    }
    // The name with a colon was created as a plain file.
    EXPECT_TRUE(dir.Exists("pipe:1.avi"));
    PAVIFILE file = nullptr;
    // An empty name cannot be opened.
    EXPECT_EQ(AVIFileOpen(&file, "", OF_WRITE | OF_CREATE), AVIERR_FILEOPEN);
    // Only writing is supported: a read open fails and leaves file null.
    EXPECT_EQ(AVIFileOpen(&file, "read.avi", OF_READ), AVIERR_UNSUPPORTED);
    EXPECT_EQ(file, nullptr);
}
