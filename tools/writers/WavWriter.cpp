/*
 * Turns generated 16-bit samples into WAV bytes and runs the parts of the sound commands. The
 * tone, noise, silence and word-parsing adders all append through Generate. Build later encodes
 * every stored sample with the current encoding, so SetEncoding may come before or after the
 * samples. SoundCommand parses arguments, lets a caller adjust the writer, adds parts and hands it
 * to a save function.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "WriterUtil.h"

namespace vyxWriters {

namespace {
constexpr double kPi = 3.14159265358979323846;

// True only when the whole text is a finite number: strtod must consume every character, so
// "1.5s", "" and "inf" fail, while leading whitespace is accepted.
bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}
}  // namespace

void CWavWriter::Generate(double seconds, const std::function<double(double t, int channel)>& signal) {
    // A non-positive channel count or rate, or seconds that are zero, negative or NaN, append
    // nothing.
    if (m_channels <= 0 || m_rate <= 0 || !(seconds > 0.0)) return;
    // Frames are rounded: 0.5 seconds at 22050 Hz gives 11025 frames, each holding one sample per
    // channel.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * m_rate));
    m_samples.reserve(m_samples.size() + frames * m_channels);
    for (std::size_t i = 0; i < frames; ++i) {
        // t restarts at zero for each call, so every tone part begins at phase zero.
        const double t = static_cast<double>(i) / m_rate;
        for (int c = 0; c < m_channels; ++c) {
            const double v = std::clamp(signal(t, c), -1.0, 1.0);
            // Scaling by 32767 maps 1.0 to 32767 and -1.0 to -32767.
            m_samples.push_back(static_cast<std::int16_t>(std::lrint(v * 32767.0)));
        }
    }
}

void CWavWriter::AddTone(double seconds, double hz, double amplitude) {
    Generate(seconds, [=](double t, int) { return amplitude * std::sin(2.0 * kPi * hz * t); });
}

void CWavWriter::AddNoise(double seconds, double amplitude, std::uint32_t seed) {
    // A zero seed becomes 1, since these xor-shifts would keep a zero state at zero forever.
    std::uint32_t state = seed ? seed : 1;
    // The lambda's copy of state advances once per sample, so the channels of one frame get
    // different values and each call restarts from the seed.
    Generate(seconds, [=](double, int) mutable {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return amplitude * (static_cast<double>(state) / 2147483648.0 - 1.0);
    });
}

bool CWavWriter::AddParts(const std::vector<std::string>& words, std::string& error) {
    for (const std::string& word : words) {
        std::vector<std::string> fields;
        std::stringstream in(word);
        // Splitting on ':' drops a trailing empty field, so "noise:1:" still reads as two fields.
        for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
        double a = 0.0, b = 0.0;
        if (fields.size() == 3 && fields[0] == "tone" && ParseNumber(fields[1], a) && ParseNumber(fields[2], b)) {
            // The word gives HZ before SECONDS, while AddTone takes seconds first.
            AddTone(b, a);
        } else if (fields.size() == 2 && fields[0] == "noise" && ParseNumber(fields[1], a)) {
            AddNoise(a);
        } else if (fields.size() == 2 && fields[0] == "silence" && ParseNumber(fields[1], a)) {
            AddSilence(a);
        } else {
            // Parts before the bad word have already been appended to the samples.
            error = "not a part: " + word + " (tone:HZ:SECONDS, noise:SECONDS or silence:SECONDS)";
            return false;
        }
    }
    return true;
}

bool CWavWriter::EncodingOf(const std::string& word, EEncoding& out) {
    static const std::pair<const char*, EEncoding> kWords[] = {
        {"pcm8", EEncoding::Pcm8},       {"pcm16", EEncoding::Pcm16},     {"pcm24", EEncoding::Pcm24},
        {"pcm32", EEncoding::Pcm32},     {"float32", EEncoding::Float32}, {"float64", EEncoding::Float64},
        {"alaw", EEncoding::ALaw},       {"mulaw", EEncoding::MuLaw},
    };
    for (const auto& [name, encoding] : kWords)
        if (word == name) {
            out = encoding;
            return true;
        }
    return false;
}

std::uint8_t CWavWriter::MuLawOf(std::int16_t sample) {
    constexpr int kBias = 0x84, kClip = 32635;
    int s = sample;
    const int sign = s < 0 ? 0x80 : 0;
    // The magnitude is clipped before the bias is added, so the sum stays within 15 bits.
    if (sign) s = -s;
    s = std::min(s, kClip) + kBias;
    // exponent is the highest set bit from bit 14 down to bit 7; sample 0 gives 132, so exponent
    // 0, mantissa 0 and byte 0xFF.
    int exponent = 7;
    while (exponent > 0 && !(s & (0x4000 >> (7 - exponent)))) --exponent;
    const int mantissa = (s >> (exponent + 3)) & 0x0F;
    return static_cast<std::uint8_t>(~(sign | exponent << 4 | mantissa));
}

std::uint8_t CWavWriter::ALawOf(std::int16_t sample) {
    int s = sample;
    // Non-negative samples carry the 0x80 sign bit; negative ones map to -s - 1, so -1 and 0 share
    // magnitude 0.
    const int sign = s >= 0 ? 0x80 : 0;
    if (!sign) s = -s - 1;
    s = std::min(s, 32767) >> 3;   // 13-bit magnitude
    int code;
    // Magnitudes below 32 are the linear segment; 32 takes exponent 1 and gives code 0x10.
    if (s < 32) {
        code = s >> 1;
    } else {
        int exponent = 1;
        while (exponent < 7 && s >= (64 << (exponent - 1))) ++exponent;
        code = exponent << 4 | ((s >> exponent) & 0x0F);
    }
    // Sample 0 gives (0x80 | 0) ^ 0x55 = 0xD5; sample -1 gives 0x55.
    return static_cast<std::uint8_t>((sign | code) ^ 0x55);
}

void CWavWriter::PutSample(CByteWriter& out, std::int16_t sample) const {
    switch (m_encoding) {
        // Offset binary: the top byte plus 128, so -32768 becomes 0 and 0 becomes 128.
        case EEncoding::Pcm8: out.PutU8(static_cast<std::uint8_t>((sample >> 8) + 128)); break;
        case EEncoding::Pcm16: out.PutU16(static_cast<std::uint16_t>(sample)); break;
        case EEncoding::Pcm24:
            out.PutU8(0);
            out.PutU16(static_cast<std::uint16_t>(sample));
            break;
        case EEncoding::Pcm32: out.PutU32(static_cast<std::uint32_t>(sample) << 16); break;
        case EEncoding::Float32: out.PutF32(static_cast<float>(sample) / 32768.0f); break;
        case EEncoding::Float64: {
            const double v = sample / 32768.0;
            out.PutBytes(&v, sizeof v);   // little-endian hosts only, as every writer here
            break;
        }
        case EEncoding::ALaw: out.PutU8(ALawOf(sample)); break;
        case EEncoding::MuLaw: out.PutU8(MuLawOf(sample)); break;
    }
}

std::vector<std::uint8_t> CWavWriter::Build(Layout* layout) const {
    struct SKind {
        std::uint16_t tag;
        std::uint16_t bits;
    };
    // Indexed by EEncoding's value, so this table must list the format tag and bits per sample in
    // the enum's order.
    static constexpr SKind kKinds[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}, {6, 8}, {7, 8}};
    const SKind kind = kKinds[static_cast<int>(m_encoding)];
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(m_channels) * kind.bits / 8;
    const auto dataBytes = static_cast<std::uint32_t>(GetFrames() * blockAlign);
    const bool pcm = kind.tag == 1;
    // The plain PCM header has 16 bytes; other kinds carry the extra-size field, the extensible
    // header 22 bytes more.
    const std::uint32_t formatBytes = m_extensible ? 40 : pcm ? 16 : 18;
    // Only non-PCM tags get a fact chunk, even with the extensible header.
    const std::uint32_t factBytes = pcm ? 0 : 12;
    // Chunks must end on an even offset: mono 8-bit with 3 frames has 3 data bytes and one pad
    // byte.
    const std::uint32_t padding = dataBytes % 2;

    CByteWriter out;
    out.PutString("RIFF");
    // The RIFF size counts everything after this field; mono 16-bit PCM with 10 frames gives
    // 4+8+16+0+8+20 = 56.
    out.PutU32(4 + 8 + formatBytes + factBytes + 8 + dataBytes + padding);
    out.PutString("WAVE");
    const std::size_t fmt = out.Size();
    out.PutString("fmt ");
    out.PutU32(formatBytes);
    out.PutU16(m_extensible ? 0xFFFE : kind.tag);
    out.PutU16(static_cast<std::uint16_t>(m_channels));
    out.PutU32(static_cast<std::uint32_t>(m_rate));
    out.PutU32(static_cast<std::uint32_t>(m_rate) * blockAlign);
    out.PutU16(static_cast<std::uint16_t>(blockAlign));
    out.PutU16(kind.bits);
    if (formatBytes > 16) out.PutU16(static_cast<std::uint16_t>(formatBytes - 18));
    if (m_extensible) {
        out.PutU16(kind.bits);                                                    // valid bits
        out.PutU32(m_channels == 1 ? 0x4u : m_channels == 2 ? 0x3u : 0u);         // speaker positions
        out.PutU32(kind.tag);                                                     // the sub-format's GUID
        static constexpr std::uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                       0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        out.PutBytes(kGuidTail, sizeof kGuidTail);
    }
    if (!pcm) {
        out.PutString("fact");
        out.PutU32(4);
        out.PutU32(static_cast<std::uint32_t>(GetFrames()));
    }
    const std::size_t data = out.Size();
    out.PutString("data");
    out.PutU32(dataBytes);
    for (std::int16_t s : m_samples) PutSample(out, s);
    if (padding) out.PutU8(0);
    // Offsets point at the chunk tags; fmt is always 12, after "RIFF", the size and "WAVE".
    if (layout) *layout = Layout{fmt, data};
    return out.Bytes();
}

bool CWavWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

int SoundCommand(const char* command, const std::vector<std::string>& args,
                 bool (*save)(const std::string& path, const CWavWriter& wav),
                 const std::function<void(CWavWriter& wav)>& prepare) {
    double channels = 0.0, rate = 0.0;
    // Channels and rate are parsed as numbers, so "2.5" passes and is truncated to 2; at least one
    // part is required.
    if (args.size() < 4 || !ParseNumber(args[1], channels) || !ParseNumber(args[2], rate) || channels < 1 ||
        channels > 255 || rate < 1000 || rate > 192000) {
        std::fprintf(stderr, "%s: expected <out> <channels 1..255> <rate 1000..192000> <part>...\n", command);
        return 2;
    }
    CWavWriter wav(static_cast<int>(channels), static_cast<int>(rate));
    if (prepare) prepare(wav);
    std::string error;
    if (!wav.AddParts(std::vector<std::string>(args.begin() + 3, args.end()), error)) {
        std::fprintf(stderr, "%s: %s\n", command, error.c_str());
        return 2;
    }
    if (!save(args[0], wav)) {
        std::fprintf(stderr, "%s: cannot write %s\n", command, args[0].c_str());
        return 1;
    }
    return 0;
}

}  // namespace vyxWriters
