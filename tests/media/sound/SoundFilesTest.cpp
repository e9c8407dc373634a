// Damaged and unplayable sound files: each is refused with a log line, or plays what it holds and
// ends; nothing reads out of bounds (this file also runs under AddressSanitizer) and nothing hangs.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "media/sound/SoundFixture.h"

using soundtest::COggWriter;
using soundtest::CWavWriter;
using soundtest::SoundTest;
using soundtest::Tone;

namespace {

using Bytes = std::vector<std::uint8_t>;

void PutU32(Bytes& bytes, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Repeatable junk over [from, to) of the bytes.
void Scramble(Bytes& bytes, size_t from, size_t to) {
    std::uint32_t state = 0x9E3779B9u;
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<std::uint8_t>(state);
    }
}

// Junk in the bodies of the Ogg pages that start in [from, to): the page headers stay, so the file
// still opens, but those pages fail their checksum and leave holes in the stream.
void ScrambleBodies(Bytes& bytes, size_t from, size_t to) {
    for (size_t at = from; at + 27 < bytes.size() && at < to; ++at) {
        if (bytes[at] != 'O' || bytes[at + 1] != 'g' || bytes[at + 2] != 'g' || bytes[at + 3] != 'S') continue;
        const size_t segments = bytes[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments && at + 27 + i < bytes.size(); ++i) body += bytes[at + 27 + i];
        const size_t start = at + 27 + segments;
        Scramble(bytes, start, start + body);
        at = start + body - 1;
    }
}

Bytes Wav() { return Tone(0.5).Build(); }

Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes Junk(size_t size) {
    Bytes bytes(size);
    Scramble(bytes, 0, size);
    return bytes;
}

// A WAV file whose "fmt " or "data" chunk claims `length` bytes.
Bytes WavClaiming(bool format, std::uint32_t length) {
    CWavWriter::Layout layout;
    Bytes bytes = Tone(0.5).Build(&layout);
    PutU32(bytes, (format ? layout.fmtChunk : layout.dataChunk) + 4, length);
    return bytes;
}

// A WAV file whose format tag says `tag`: a compressed kind the engine does not decode.
Bytes WavTagged(std::uint16_t tag) {
    CWavWriter::Layout layout;
    Bytes bytes = Tone(0.5).Build(&layout);
    bytes[layout.fmtChunk + 8] = static_cast<std::uint8_t>(tag);
    bytes[layout.fmtChunk + 9] = static_cast<std::uint8_t>(tag >> 8);
    return bytes;
}

// A WAV file claiming `rate` samples a second.
Bytes WavAtRate(std::uint32_t rate) {
    CWavWriter::Layout layout;
    Bytes bytes = Tone(0.5).Build(&layout);
    PutU32(bytes, layout.fmtChunk + 12, rate);
    return bytes;
}

Bytes Ogg(const CWavWriter& wav) { return COggWriter().Encode(wav); }

// A chained Ogg Vorbis file: mono at 8 kHz, then stereo at 48 kHz (or the first part's format again).
Bytes OggChain(bool sameFormat) {
    const CWavWriter first = Tone(0.5, 440.0, 1, 8000);
    const CWavWriter second = sameFormat ? Tone(0.5, 660.0, 1, 8000) : Tone(0.5, 660.0, 2, 48000);
    return COggWriter().EncodeChain({&first, &second});
}

// Three seconds of Ogg Vorbis with junk over its middle third: page headers included, or only the
// pages' bodies.
Bytes OggGarbled(bool bodiesOnly) {
    Bytes bytes = Ogg(Tone(3.0));
    if (bodiesOnly)
        ScrambleBodies(bytes, bytes.size() / 3, 2 * bytes.size() / 3);
    else
        Scramble(bytes, bytes.size() / 3, 2 * bytes.size() / 3);
    return bytes;
}

Bytes OggCutInHalf() {
    const Bytes bytes = Ogg(Tone(2.0));
    return Cut(bytes, bytes.size() / 2);
}

Bytes OggWithAJunkEnd() {
    Bytes bytes = Ogg(Tone(1.0));
    Scramble(bytes, bytes.size() - 200, bytes.size());
    return bytes;
}

struct DamagedCase {
    const char* name;
    const char* file;
    std::function<Bytes()> make;
    const char* flags;      // loop and stream words of the Open command
    const char* refusal;    // the start of the log line when the file is refused; null when it plays
};

constexpr const char* kBadWav = "Bad WAV sound 'a.wav'";
constexpr const char* kBadOgg = "Bad Ogg Vorbis sound: 'a.ogg'";
constexpr const char* kSixChannels = "Ogg Vorbis sound 'a.ogg' has 6";
constexpr const char* kNoLength = "Ogg Vorbis sound 'a.ogg' does not tell its length";
constexpr const char* kChained = "Ogg Vorbis sound 'a.ogg' is chained from parts of different formats (part 2";

const std::vector<DamagedCase>& Cases() {
    static const std::vector<DamagedCase> cases = {
        {"WavCutInItsHeader", "a.wav", [] { return Cut(Wav(), 30); }, "0 0", kBadWav},
        {"WavCutInItsSamples", "a.wav", [] { return Cut(Wav(), Wav().size() / 2 + 1); }, "0 0", kBadWav},
        {"WavClaimingHugeData", "a.wav", [] { return WavClaiming(false, 0xFFFFFFF0u); }, "0 0", kBadWav},
        {"WavClaimingAHugeFormatChunk", "a.wav", [] { return WavClaiming(true, 0x7FFFFFF0u); }, "0 0", kBadWav},
        {"WavOfNoBytes", "a.wav", [] { return Bytes(); }, "0 0", kBadWav},
        {"JunkNamedWav", "a.wav", [] { return Junk(2000); }, "0 0", kBadWav},
        {"WavOfImaAdpcm", "a.wav", [] { return WavTagged(0x0011); }, "0 0",
         "Bad WAV sound 'a.wav': compressed IMA ADPCM (0x0011) is not played"},
        {"WavOfMpegLayer3", "a.wav", [] { return WavTagged(0x0055); }, "0 0",
         "Bad WAV sound 'a.wav': compressed MPEG Layer 3 (0x0055) is not played"},
        {"WavOfAnUnknownKind", "a.wav", [] { return WavTagged(0x4242); }, "0 0",
         "Bad WAV sound 'a.wav': compressed format 0x4242 is not played"},
        {"WavAtTwoToThe31Hz", "a.wav", [] { return WavAtRate(0x80000000u); }, "0 0",
         "Bad WAV sound 'a.wav': sample rate out of range"},
        {"WavAtNoRate", "a.wav", [] { return WavAtRate(0); }, "0 0", "Bad WAV sound 'a.wav': sample rate out of range"},
        {"WavAtTheLargestRate", "a.wav", [] { return WavAtRate(0x7FFFFFFFu); }, "0 0", kBadWav},
        {"JunkNamedOgg", "a.ogg", [] { return Junk(5000); }, "0 1", kBadOgg},
        {"ChainedOggOfTwoFormats", "a.ogg", [] { return OggChain(false); }, "0 0", kChained},
        {"StreamedChainedOggOfTwoFormats", "a.ogg", [] { return OggChain(false); }, "0 1", kChained},
        {"ChainedOggOfOneFormat", "a.ogg", [] { return OggChain(true); }, "0 0", nullptr},
        {"StreamedChainedOggOfOneFormat", "a.ogg", [] { return OggChain(true); }, "0 1", nullptr},
        {"OggOfSixChannels", "a.ogg", [] { return Ogg(Tone(0.3, 440.0, 6)); }, "0 0", kSixChannels},
        {"StreamedOggOfSixChannels", "a.ogg", [] { return Ogg(Tone(0.3, 440.0, 6)); }, "0 1", kSixChannels},
        {"OggWithoutSamples", "a.ogg", [] { return Ogg(CWavWriter(1, 22050)); }, "0 0", kNoLength},
        {"StreamedOggWithoutSamples", "a.ogg", [] { return Ogg(CWavWriter(1, 22050)); }, "0 1", nullptr},
        {"OggCutInHalf", "a.ogg", OggCutInHalf, "0 0", kBadOgg},
        {"StreamedOggCutInHalf", "a.ogg", OggCutInHalf, "0 1", kBadOgg},
        {"OggGarbledInTheMiddle", "a.ogg", [] { return OggGarbled(false); }, "0 0", kBadOgg},
        {"StreamedOggGarbledInTheMiddle", "a.ogg", [] { return OggGarbled(false); }, "0 1", kBadOgg},
        {"OggWithHolesInTheMiddle", "a.ogg", [] { return OggGarbled(true); }, "0 0", kNoLength},
        {"StreamedOggWithHolesInTheMiddle", "a.ogg", [] { return OggGarbled(true); }, "0 1", nullptr},
        {"LoopingStreamGarbledAtItsEnd", "a.ogg", OggWithAJunkEnd, "1 1", nullptr},
    };
    return cases;
}

// Failure messages name the case, not its bytes.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedSoundTest : public SoundTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSoundTest, IsRefusedWithALogLineOrPlaysAndEnds) {
    const DamagedCase& c = GetParam();
    WriteBytes(c.file, c.make());
    log.clear();
    Cmd(std::string("Open ") + c.file + " " + c.flags + " s");
    if (c.refusal) {
        EXPECT_EQ(Sound("s"), nullptr);
        bool found = false;
        for (const std::string& line : log) found = found || line.rfind(c.refusal, 0) == 0;
        EXPECT_TRUE(found) << (log.empty() ? std::string("(no log)") : log.back());
        EXPECT_EQ(system->GetBufferCount(), 0u);
        return;
    }
    CSound* sound = Sound("s");
    ASSERT_NE(sound, nullptr) << (log.empty() ? std::string("(no log)") : log.back());
    if (!sound->IsStreamed()) {
        // Whatever was decoded fits in what the file held.
        ALint size = 0;
        alGetBufferi(sound->GetAttachedBuffer(), AL_SIZE, &size);
        EXPECT_GE(size, 0);
        EXPECT_LE(static_cast<size_t>(size), 2 * 22050 * 3u);
        return;
    }
    Cmd("Play s");
    // A looping stream plays on; any other one comes to its end in bounded time.
    for (int i = 0; i < 60 && SourceInt("s", AL_SOURCE_STATE) == AL_PLAYING; ++i) {
        Render(16384);
        Update(1.0f / 30.0f);
    }
    EXPECT_EQ(SourceInt("s", AL_SOURCE_STATE), sound->IsLooping() ? AL_PLAYING : AL_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSoundTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DamagedCase>& info) { return info.param.name; });

}  // namespace
