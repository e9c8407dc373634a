// The WAV and Ogg Vorbis writers, read back by the engine's own readers.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "media/sound/SoundFixture.h"
#include "media/sound/vyxOggStream.h"
#include "media/sound/vyxWavData.h"

using soundtest::COggWriter;
using soundtest::CWavWriter;
using soundtest::SoundTest;

namespace {

// Two channels at 11025 Hz, a tone then silence; the decoded bytes must equal the written 16-bit
// samples, two bytes each.
TEST_F(SoundTest, AWrittenWavDecodesToItsSamples) {
    CWavWriter wav(2, 11025);
    wav.AddTone(0.1, 440.0);
    wav.AddSilence(0.05);
    const std::vector<std::uint8_t> bytes = wav.Build();
    CWavData data;
    ASSERT_TRUE(data.Decode(bytes.data(), bytes.size())) << data.GetError();
    EXPECT_EQ(data.GetFormat(), AL_FORMAT_STEREO16);
    EXPECT_EQ(data.GetFrequency(), 11025);
    ASSERT_EQ(data.GetSize(), static_cast<int>(wav.GetSamples().size() * 2));
    EXPECT_EQ(std::memcmp(data.GetData(), wav.GetSamples().data(), wav.GetSamples().size() * 2), 0);
}

// One WAV encoding case, with the layout and channels written and what the decoder must hand on.
struct EncodingCase {
    const char* name;
    CWavWriter::EEncoding encoding;
    bool extensible;
    int channels;
    ALenum format;       // what OpenAL gets
    int tolerance;       // the largest difference to the 16-bit samples written
};

// Makes gtest print a case by its name alone.
void PrintTo(const EncodingCase& c, std::ostream* out) { *out << c.name; }

// Joins the SoundTest fixture to the parameters, so each case can also be opened and played by the
// sound system.
class WavEncodingTest : public SoundTest, public ::testing::WithParamInterface<EncodingCase> {};

// Every PCM and float kind, in either header, decodes to the samples written (16-bit, or 8-bit as
// it came); more than two channels are mixed into one. The sound system plays each.
TEST_P(WavEncodingTest, DecodesToTheSamplesWritten) {
    const EncodingCase& c = GetParam();
    CWavWriter wav(c.channels, 11025);
    // Each channel is phase-shifted by 0.2 radians, so channels differ and a swapped or averaged
    // channel no longer matches.
    wav.Generate(0.1, [](double t, int channel) { return 0.6 * std::sin(2000.0 * t + 0.2 * channel); });
    wav.SetEncoding(c.encoding, c.extensible);
    const std::vector<std::uint8_t> bytes = wav.Build();
    CWavData data;
    ASSERT_TRUE(data.Decode(bytes.data(), bytes.size())) << data.GetError();
    EXPECT_EQ(data.GetFormat(), c.format);
    EXPECT_EQ(data.GetFrequency(), 11025);
    const int outChannels = c.channels <= 2 ? c.channels : 1;
    const bool eightBit = c.format == AL_FORMAT_MONO8 || c.format == AL_FORMAT_STEREO8;
    const size_t frames = wav.GetFrames();
    // Expected size is frames × output channels × bytes per sample; a 4-channel file arrives as
    // mono.
    ASSERT_EQ(static_cast<size_t>(data.GetSize()), frames * outChannels * (eightBit ? 1 : 2));
    const auto* decoded8 = static_cast<const std::uint8_t*>(data.GetData());
    const auto* decoded16 = static_cast<const std::int16_t*>(data.GetData());
    int worst = 0;
    for (size_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < outChannels; ++ch) {
            int expected = 0;
            if (outChannels == c.channels) {
                expected = wav.GetSamples()[f * c.channels + ch];
            } else {
                // The downmix expected is the integer average of the channels, cut toward zero:
                // channels summing to 7 over 4 give 1; the tolerance of 1 covers the decoder's
                // rounding.
                for (int k = 0; k < c.channels; ++k) expected += wav.GetSamples()[f * c.channels + k];
                expected /= c.channels;
            }
            const size_t i = f * outChannels + ch;
            // 8-bit data is unsigned around 128, moved to the 16-bit scale: 200 becomes 72 << 8 =
            // 18432; dropping the low byte is why those cases allow 255.
            const int got = eightBit ? (decoded8[i] - 128) << 8 : decoded16[i];
            worst = std::max(worst, std::abs(got - expected));
        }
    EXPECT_LE(worst, c.tolerance);

    // Plays the same bytes through the sound system, so every encoding must be heard, not just
    // decoded.
    WriteBytes("k.wav", bytes);
    Cmd("Open k.wav 0 0 k");
    ASSERT_NE(Sound("k"), nullptr) << (log.empty() ? std::string("(no log)") : log.back());
    Cmd("Play k");
    EXPECT_GT(Settled().Both(), 1000.0);
}

using E = CWavWriter::EEncoding;
// Lossless cases allow 0, the 8-bit ones 255, the companded ones 1024 and the downmixed ones 1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WavEncodingTest,
    ::testing::Values(EncodingCase{"Pcm8", E::Pcm8, false, 1, AL_FORMAT_MONO8, 255},
                      EncodingCase{"Pcm16Extensible", E::Pcm16, true, 1, AL_FORMAT_MONO16, 0},
                      EncodingCase{"Pcm8StereoExtensible", E::Pcm8, true, 2, AL_FORMAT_STEREO8, 255},
                      EncodingCase{"Pcm24", E::Pcm24, false, 2, AL_FORMAT_STEREO16, 0},
                      EncodingCase{"Pcm24Extensible", E::Pcm24, true, 1, AL_FORMAT_MONO16, 0},
                      EncodingCase{"Pcm32", E::Pcm32, false, 1, AL_FORMAT_MONO16, 0},
                      EncodingCase{"Float32", E::Float32, false, 2, AL_FORMAT_STEREO16, 0},
                      EncodingCase{"Float32Extensible", E::Float32, true, 1, AL_FORMAT_MONO16, 0},
                      EncodingCase{"Float64", E::Float64, false, 1, AL_FORMAT_MONO16, 0},
                      EncodingCase{"ALaw", E::ALaw, false, 1, AL_FORMAT_MONO16, 1024},
                      EncodingCase{"MuLaw", E::MuLaw, false, 2, AL_FORMAT_STEREO16, 1024},
                      EncodingCase{"ALawExtensible", E::ALaw, true, 2, AL_FORMAT_STEREO16, 1024},
                      EncodingCase{"FourChannelsPcm16", E::Pcm16, false, 4, AL_FORMAT_MONO16, 1},
                      EncodingCase{"SixChannelsFloat32Extensible", E::Float32, true, 6, AL_FORMAT_MONO16, 1}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// G.711 as the writer companding it: every code expands to a value that compands to the same code.
TEST_F(SoundTest, EveryCompandedCodeRoundTrips) {
    // For each of the 256 codes and both laws: write a one-frame file (1/8000 s at 8000 Hz),
    // overwrite its sample byte 8 bytes into the data chunk, past its id and size, then decode and
    // compand the result.
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        std::vector<std::uint8_t> bytes;
        for (const bool alaw : {true, false}) {
            CWavWriter one(1, 8000);
            one.SetEncoding(alaw ? CWavWriter::EEncoding::ALaw : CWavWriter::EEncoding::MuLaw);
            CWavWriter::Layout layout;
            one.Generate(1.0 / 8000, [](double, int) { return 0.0; });
            bytes = one.Build(&layout);
            bytes[layout.dataChunk + 8] = c;
            CWavData data;
            ASSERT_TRUE(data.Decode(bytes.data(), bytes.size())) << data.GetError();
            const std::int16_t linear = *static_cast<const std::int16_t*>(data.GetData());
            const std::uint8_t again = alaw ? CWavWriter::ALawOf(linear) : CWavWriter::MuLawOf(linear);
            // mu-law has two codes for zero; they expand alike.
            if (!alaw && (code == 0x7F || code == 0xFF)) continue;
            EXPECT_EQ(again, c) << (alaw ? "A-law " : "mu-law ") << code << " -> " << linear;
        }
    }
}

// 0.3 s at 22050 Hz is 6615 frames, so decoding all of it yields 6615 × 2 channels × 2 bytes and
// reports the end.
TEST_F(SoundTest, AWrittenOggHoldsEveryFrame) {
    CWavWriter wav(2, 22050);
    wav.AddNoise(0.3);
    ASSERT_EQ(wav.GetFrames(), 6615u);
    WriteBytes("n.ogg", COggWriter().Encode(wav));
    COggStream stream;
    ASSERT_TRUE(stream.Open(CVirtualFile::Open("n.ogg", "rb"), "n.ogg"));
    EXPECT_EQ(stream.GetChannels(), 2);
    EXPECT_EQ(stream.GetRate(), 22050);
    EXPECT_EQ(stream.GetTotalFrames(), 6615);
    std::vector<std::uint8_t> block(100000);
    bool ended = false;
    EXPECT_EQ(stream.Decode(block.data(), block.size(), ended), 6615u * 4);
    EXPECT_TRUE(ended);
    // After a rewind a 1000-byte request is filled exactly and does not reach the end.
    ASSERT_TRUE(stream.Rewind());
    EXPECT_EQ(stream.Decode(block.data(), 1000, ended), 1000u);
    EXPECT_FALSE(ended);
}

// Parts are kind:values words: 0.5 + 0.25 + 0.25 s at 8000 Hz is 8000 frames.
TEST(SoundWriterParts, AreReadFromWords) {
    CWavWriter wav(1, 8000);
    std::string error;
    EXPECT_TRUE(wav.AddParts({"tone:440:0.5", "silence:0.25", "noise:0.25"}, error)) << error;
    EXPECT_EQ(wav.GetFrames(), 8000u);
    // Each bad word fails with an error that quotes it, and the unchanged frame count shows a
    // failed part adds nothing.
    for (const char* bad : {"tone:440", "buzz:1", "noise:x", "silence:1:2"}) {
        EXPECT_FALSE(wav.AddParts({bad}, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    EXPECT_EQ(wav.GetFrames(), 8000u);
}

}  // namespace
