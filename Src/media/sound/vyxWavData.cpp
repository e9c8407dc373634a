/*
 * Turns a WAV file image into samples OpenAL can play. Rebuild walks the RIFF chunks to the format
 * and data chunks. ReadFormat checks the format and reduces an extensible header to its plain tag.
 * Convert writes a fresh plain-PCM WAV, passing 8- and 16-bit mono or stereo through and turning
 * every other kind into 16-bit samples through Sample. Decode hands that rebuilt image to
 * freealut's loader, and the object holds the returned samples until Free; each failure leaves its
 * reason in m_error.
 */
#include "media/sound/vyxWavData.h"

#include <AL/alut.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "files/vyxByteCursor.h"

namespace {

// The size of a plain format chunk, also written into the rebuilt header.
constexpr std::size_t kPlainFormatBytes = 16;
// An extensible chunk is the 16 plain bytes, a 2-byte extension size, then 22 extension bytes,
// with the sub-format GUID at offset 24.
constexpr std::size_t kExtensibleFormatBytes = 40;

// Format tags of the "fmt " chunk (and of an extensible header's sub-format).
constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
constexpr std::uint16_t kExtensible = 0xFFFE;

// Every sub-format GUID of the extensible header ends so; its first two bytes are the format tag.
constexpr std::uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                             0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian, as RIFF stores numbers; the caller must guarantee the bytes exist.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Low byte first, matching U16.
void PutU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}

void PutU32(std::string& out, std::uint32_t v) {
    PutU16(out, v);
    PutU16(out, v >> 16);
}

// Names of the compressed kinds met in WAV files, for the line that refuses them.
std::string FormatName(std::uint16_t tag) {
    static const std::pair<std::uint16_t, const char*> kNames[] = {
        {0x0002, "Microsoft ADPCM"}, {0x0011, "IMA ADPCM"},   {0x0022, "TrueSpeech"},
        {0x0031, "GSM 6.10"},        {0x0040, "G.721 ADPCM"}, {0x0050, "MPEG"},
        {0x0055, "MPEG Layer 3"},    {0x0064, "G.726 ADPCM"}, {0x00FF, "AAC"},
        {0x0161, "Windows Media Audio"}, {0x1610, "MPEG-4 AAC"}, {0xF1AC, "FLAC"},
    };
    char tagText[16];
    // An unknown tag gives "format 0xNNNN", and a known one gives e.g. "MPEG Layer 3 (0x0055)".
    std::snprintf(tagText, sizeof tagText, "0x%04X", tag);
    for (const auto& [known, name] : kNames)
        if (known == tag) return std::string(name) + " (" + tagText + ")";
    return std::string("format ") + tagText;
}

// G.711's expansions to 16-bit linear samples.
std::int16_t FromMuLaw(std::uint8_t code) {
    // Mu-law codes are stored inverted; bits 4-6 hold the segment, the low four bits the step and
    // bit 7 the sign. Code 0xFF: u = 0, magnitude 0x84, result 0.
    const int u = static_cast<std::uint8_t>(~code);
    const int exponent = (u >> 4) & 0x07;
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << exponent;
    return static_cast<std::int16_t>(u & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t FromALaw(std::uint8_t code) {
    // A-law codes have alternate bits flipped by the 0x55 mask; code 0xD5 gives a = 0x80: segment
    // 0, magnitude 8, sign bit set, so +8.
    const int a = code ^ 0x55;
    const int segment = (a & 0x70) >> 4;
    int magnitude = (a & 0x0F) << 4;
    magnitude += segment == 0 ? 8 : 0x108;
    if (segment > 1) magnitude <<= segment - 1;
    return static_cast<std::int16_t>(a & 0x80 ? magnitude : -magnitude);
}

std::int16_t FromFloat(double v) {
    // NaN is the only value that differs from itself.
    if (!(v == v)) return 0;   // NaN
    // Full scale 1.0 maps to 32768, one past the top, so it clamps to 32767; -1.0 gives -32768.
    return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
}

}  // namespace

CWavData::~CWavData() { Free(); }

// This leaves an empty object; calling it again frees a null pointer, which does nothing.
void CWavData::Free() {
    std::free(m_data);
    m_data = nullptr;
    m_size = 0;
}

bool CWavData::Decode(const void* image, size_t size) {
    // Earlier samples and message are dropped first, so a failed decode leaves none.
    Free();
    m_error.clear();
    // The INT_MAX limit keeps every size within ALsizei's int range later on.
    if (!image || size == 0 || size > INT_MAX) {
        m_error = size == 0 ? "empty file" : "file too large";
        return false;
    }
    std::string plain;
    // Rebuild sets m_error itself when it fails.
    if (!Rebuild(image, size, plain)) return false;
    // The loaders need freealut set up; once is enough, and a repeated call is refused harmlessly.
    alutInitWithoutContext(nullptr, nullptr);
    // Clears any error left by the init call, including its refusal of a repeat, so the read below
    // reports only the loader's own error.
    alutGetError();
    ALenum format = 0;
    ALsizei bytes = 0;
    ALfloat frequency = 0.0f;
    // The image read here is the rebuilt one: a 44-byte header and then PCM data.
    m_data = alutLoadMemoryFromFileImage(plain.data(), static_cast<ALsizei>(plain.size()), &format, &bytes, &frequency);
    if (!m_data) {
        m_error = alutGetErrorString(alutGetError());
        return false;
    }
    // 2^31 itself is no int: the float of INT_MAX is 2^31.
    if (bytes <= 0 || frequency < 1.0f || frequency >= static_cast<float>(INT_MAX)) {
        // The loader's memory is freed before the failure is reported, so no partial result
        // remains.
        Free();
        m_error = "no samples or no sample rate";
        return false;
    }
    m_size = bytes;
    m_format = format;
    // Truncates any fraction of the rate.
    m_frequency = static_cast<int>(frequency);
    return true;
}

bool CWavData::Rebuild(const void* image, size_t size, std::string& out) {
    CByteCursor in(image, size);
    // The 12-byte RIFF header: tag, size (not checked) and form type.
    const std::uint8_t* riff = in.Take(12);
    if (!riff || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        m_error = "not a RIFF WAVE file";
        return false;
    }
    const std::uint8_t* format = nullptr;
    std::uint32_t formatLength = 0;
    for (;;) {
        // Running out of chunks ends the file; the message depends on whether a format chunk was
        // seen.
        const std::uint8_t* header = in.Take(8);
        if (!header) {
            m_error = format ? "no data chunk" : "no format chunk";
            return false;
        }
        const std::uint32_t length = U32(header + 4);
        const std::uint8_t* body = in.Take(length);
        // A null body means the declared length exceeds what remains of the image.
        if (!body) {
            m_error = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < kPlainFormatBytes) {
                m_error = "format chunk too short";
                return false;
            }
            // A later format chunk replaces an earlier one; only the last one seen before the data
            // chunk counts.
            format = body;
            formatLength = length;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format) {
                m_error = "data before the format chunk";
                return false;
            }
            SFormat f;
            // The first data chunk ends the walk whether it converts or not; chunks after it are
            // never read.
            return ReadFormat(format, formatLength, f) && Convert(f, body, length, out);
        }
        // Chunks of odd length carry a pad byte.
        if (length % 2 != 0) in.Skip(1);
    }
}

bool CWavData::ReadFormat(const std::uint8_t* chunk, std::uint32_t length, SFormat& f) {
    // Offsets of the plain format chunk; the byte rate at offset 8 is not read.
    f.tag = U16(chunk);
    f.channels = U16(chunk + 2);
    f.rate = U32(chunk + 4);
    f.blockAlign = U16(chunk + 12);
    f.bits = U16(chunk + 14);
    if (f.tag == kExtensible) {
        // The extension size at offset 16 must cover the 22 extension bytes that hold the
        // sub-format.
        if (length < kExtensibleFormatBytes || U16(chunk + 16) < 22) {
            m_error = "extensible format chunk too short";
            return false;
        }
        // The GUID's first two bytes, at offset 24, become the tag only when bytes 26-27 are zero
        // and the rest match the known tail.
        if (std::memcmp(chunk + 28, kSubFormatTail, sizeof kSubFormatTail) != 0 || U16(chunk + 26) != 0) {
            m_error = "unknown extensible sub-format";
            return false;
        }
        f.tag = U16(chunk + 24);
    }
    if (f.tag != kPcm && f.tag != kFloat && f.tag != kALaw && f.tag != kMuLaw) {
        m_error = "compressed " + FormatName(f.tag) + " is not played (only PCM, float, A-law and mu-law)";
        return false;
    }
    // blockAlign must divide evenly among the channels: 6 bytes over 2 channels gives 3-byte
    // samples.
    if (f.channels == 0 || f.blockAlign == 0 || f.blockAlign % f.channels != 0) {
        m_error = "no channels, or a block size that does not fit them";
        return false;
    }
    // A rate of 2^31 or more would be no int.
    if (f.rate == 0 || f.rate > INT_MAX) {
        m_error = "sample rate out of range";
        return false;
    }
    // Samples are stored in whole bytes, their bits at the top of their bytes.
    f.sampleBytes = f.blockAlign / f.channels;
    // PCM takes 1 to 4 bytes, float takes 4 or 8, and A-law and mu-law take 1; 24-bit PCM stereo,
    // with blockAlign 6, passes.
    const bool fits = f.tag == kPcm     ? f.sampleBytes <= 4
                      : f.tag == kFloat ? f.sampleBytes == 4 || f.sampleBytes == 8
                                        : f.sampleBytes == 1;
    if (!fits) {
        m_error = std::to_string(f.sampleBytes * 8) + "-bit samples of this format are not played";
        return false;
    }
    return true;
}

std::int16_t CWavData::Sample(const SFormat& f, const std::uint8_t* p) {
    switch (f.tag) {
        case kALaw: return FromALaw(*p);
        case kMuLaw: return FromMuLaw(*p);
        case kFloat: {
            if (f.sampleBytes == 4) {
                float v;
                // memcpy reads the float without needing aligned bytes.
                std::memcpy(&v, p, 4);
                return FromFloat(v);
            }
            double v;
            std::memcpy(&v, p, 8);
            return FromFloat(v);
        }
        default:
            // PCM: 8-bit samples are unsigned, wider ones signed; their top 16 bits are kept.
            if (f.sampleBytes == 1) return static_cast<std::int16_t>((p[0] - 128) << 8);
            // Keeps the top two bytes of the little-endian sample: bytes 1 and 2 of a 24-bit
            // sample, or the whole of a 16-bit one.
            return static_cast<std::int16_t>(U16(p + f.sampleBytes - 2));
    }
}

bool CWavData::Convert(const SFormat& f, const std::uint8_t* data, std::uint32_t length, std::string& out) {
    // OpenAL takes 8-bit unsigned and 16-bit signed mono and stereo: those pass as they are; every
    // other kind becomes 16-bit, and more than two channels are mixed into one.
    const std::uint32_t frames = length / f.blockAlign;
    // Passing through needs no reshaping, since blockAlign equals channels times sampleBytes.
    const bool asIs = f.tag == kPcm && f.channels <= 2 && (f.sampleBytes == 1 || f.sampleBytes == 2);
    const int channels = f.channels <= 2 ? f.channels : 1;
    const int bits = asIs ? f.sampleBytes * 8 : 16;
    const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * channels * (bits / 8);
    // The margin keeps the header plus the data within an int, which is the size type the loader
    // takes.
    if (bytes > INT_MAX - 64) {
        m_error = "too many samples";
        return false;
    }
    // Six-channel 24-bit input with 1000 frames becomes 16-bit mono of 2000 bytes, and the RIFF
    // size written below is 36 + 2000.
    out.reserve(44 + bytes);
    out.append("RIFF");
    PutU32(out, static_cast<std::uint32_t>(4 + 8 + kPlainFormatBytes + 8 + bytes));
    out.append("WAVEfmt ");
    PutU32(out, kPlainFormatBytes);
    PutU16(out, kPcm);
    PutU16(out, static_cast<std::uint32_t>(channels));
    PutU32(out, f.rate);
    // The byte rate is the sample rate times the block size, e.g. 44100 * 4 = 176400 for 16-bit
    // stereo.
    PutU32(out, f.rate * static_cast<std::uint32_t>(channels * bits / 8));
    PutU16(out, static_cast<std::uint32_t>(channels * bits / 8));
    PutU16(out, static_cast<std::uint32_t>(bits));
    out.append("data");
    PutU32(out, static_cast<std::uint32_t>(bytes));
    if (asIs) {
        // Only whole frames are copied, since bytes was taken from frames.
        out.append(reinterpret_cast<const char*>(data), bytes);
        return true;
    }
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const std::uint8_t* p = data + static_cast<size_t>(frame) * f.blockAlign;
        if (channels == f.channels) {
            // Mono or stereo of the other kinds keep their channels, and each sample is converted.
            for (int c = 0; c < channels; ++c) PutU16(out, static_cast<std::uint16_t>(Sample(f, p + c * f.sampleBytes)));
            continue;
        }
        std::int64_t sum = 0;
        for (int c = 0; c < f.channels; ++c) sum += Sample(f, p + c * f.sampleBytes);
        // The channels are averaged, truncating toward zero: 100, 200 and -1 give 299 / 3 = 99; an
        // average of int16 values always fits an int16.
        PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(sum / f.channels)));
    }
    return true;
}
