// The WAV and Ogg Vorbis writers, read back by the engine's own readers.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cstring>
#include <string>
#include <vector>

#include "SoundFixture.h"
#include "media/vyxOggStream.h"
#include "media/vyxWavData.h"

using soundtest::COggWriter;
using soundtest::CWavWriter;
using soundtest::SoundTest;

namespace {

TEST_F(SoundTest, AWrittenWavDecodesToItsSamples) {
    CWavWriter wav(2, 11025);
    wav.AddTone(0.1, 440.0);
    wav.AddSilence(0.05);
    const std::vector<std::uint8_t> bytes = wav.Build();
    CWavData data;
    ASSERT_TRUE(data.Decode(bytes.data(), bytes.size())) << data.GetError();
    EXPECT_EQ(data.GetFormat(), AL_FORMAT_STEREO16);
    EXPECT_EQ(data.GetFrequency(), 11025);
    // Two channels at 11025 Hz give 16-bit samples, so the size in bytes is twice the sample
    // count.
    ASSERT_EQ(data.GetSize(), static_cast<int>(wav.GetSamples().size() * 2));
    // The decoded samples must match the written ones byte for byte.
    EXPECT_EQ(std::memcmp(data.GetData(), wav.GetSamples().data(), wav.GetSamples().size() * 2), 0);
}

TEST_F(SoundTest, AWrittenOggHoldsEveryFrame) {
    CWavWriter wav(2, 22050);
    wav.AddNoise(0.3);
    // 0.3 s at 22050 Hz is 6615 frames.
    ASSERT_EQ(wav.GetFrames(), 6615u);
    WriteBytes("n.ogg", COggWriter().Encode(wav));
    COggStream stream;
    ASSERT_TRUE(stream.Open(CVirtualFile::Open("n.ogg", "rb"), "n.ogg"));
    EXPECT_EQ(stream.GetChannels(), 2);
    EXPECT_EQ(stream.GetRate(), 22050);
    EXPECT_EQ(stream.GetTotalFrames(), 6615);
    std::vector<std::uint8_t> block(100000);
    bool ended = false;
    // 6615 frames × 4 bytes (two 16-bit channels) is 26460 bytes. That fits in the 100000-byte
    // block, so one call decodes everything and reports the end.
    EXPECT_EQ(stream.Decode(block.data(), block.size(), ended), 6615u * 4);
    EXPECT_TRUE(ended);
    ASSERT_TRUE(stream.Rewind());
    // After Rewind, a 1000-byte request is filled completely and the end is not reached.
    EXPECT_EQ(stream.Decode(block.data(), 1000, ended), 1000u);
    EXPECT_FALSE(ended);
}

TEST(SoundWriterParts, AreReadFromWords) {
    CWavWriter wav(1, 8000);
    std::string error;
    EXPECT_TRUE(wav.AddParts({"tone:440:0.5", "silence:0.25", "noise:0.25"}, error)) << error;
    // 0.5 + 0.25 + 0.25 s at 8000 Hz is 8000 frames.
    EXPECT_EQ(wav.GetFrames(), 8000u);
    for (const char* bad : {"tone:440", "buzz:1", "noise:x", "silence:1:2"}) {
        EXPECT_FALSE(wav.AddParts({bad}, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    // A part that fails adds no frames, so the count is still 8000.
    EXPECT_EQ(wav.GetFrames(), 8000u);
}

}  // namespace
