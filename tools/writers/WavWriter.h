// Writes WAV files: "RIFF" / "WAVE" with a "fmt " and a "data" chunk, 16-bit PCM unless another
// encoding is chosen (8-, 24- or 32-bit PCM, 32- or 64-bit float, A-law, mu-law; the non-PCM kinds
// with a "fact" chunk), in the plain or the extensible header. The samples are made by code (tones,
// noise, any function of time) as 16-bit values; the Ogg Vorbis writer encodes the same samples. Used
// by the tests (damaged files through the layout of what was written), the demo build and
// pelagon-tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyxWriters {

class CByteWriter;

class CWavWriter {
public:
    enum class EEncoding { Pcm8, Pcm16, Pcm24, Pcm32, Float32, Float64, ALaw, MuLaw };

    explicit CWavWriter(int channels = 1, int rate = 22050) : m_channels(channels), m_rate(rate) {}

    // How Build stores the samples; `extensible` writes the 40-byte header (WAVE_FORMAT_EXTENSIBLE
    // with the kind in its sub-format).
    void SetEncoding(EEncoding encoding, bool extensible = false) {
        m_encoding = encoding;
        m_extensible = extensible;
    }
    // The encoding of a word ("pcm8", "pcm16", "pcm24", "pcm32", "float32", "float64", "alaw",
    // "mulaw"); false for any other.
    static bool EncodingOf(const std::string& word, EEncoding& out);
    // G.711's companding of one 16-bit sample.
    static std::uint8_t ALawOf(std::int16_t sample);
    static std::uint8_t MuLawOf(std::int16_t sample);

    int GetChannels() const { return m_channels; }
    int GetRate() const { return m_rate; }
    // Interleaved, a value per channel per frame.
    const std::vector<std::int16_t>& GetSamples() const { return m_samples; }
    std::size_t GetFrames() const { return m_channels > 0 ? m_samples.size() / m_channels : 0; }

    // Appends `seconds` of `signal(t, channel)`, t in seconds from the start of this part, values in
    // -1..1 (clipped).
    void Generate(double seconds, const std::function<double(double t, int channel)>& signal);
    void AddTone(double seconds, double hz, double amplitude = 0.5);
    // White noise from a fixed seed: the same call gives the same samples.
    void AddNoise(double seconds, double amplitude = 0.5, std::uint32_t seed = 1);
    void AddSilence(double seconds) { Generate(seconds, [](double, int) { return 0.0; }); }
    // Parts given as words, for the command line: "tone:HZ:SECONDS", "noise:SECONDS",
    // "silence:SECONDS". False with the wrong word in `error`.
    bool AddParts(const std::vector<std::string>& words, std::string& error);

    // Where the chunks of the last build lie, for tests that damage a file.
    struct Layout {
        std::size_t fmtChunk = 0;    // the "fmt " tag; the format tag follows 8 bytes later
        std::size_t dataChunk = 0;   // the "data" tag; its samples follow 8 bytes later
    };
    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const;

private:
    void PutSample(CByteWriter& out, std::int16_t sample) const;

    int m_channels;
    int m_rate;
    EEncoding m_encoding = EEncoding::Pcm16;
    bool m_extensible = false;
    std::vector<std::int16_t> m_samples;
};

// The "wav" and "ogg" commands of pelagon-tool: <out> <channels> <rate> <part>..., the sound saved by
// `save`, after `prepare` (when given) has set up the writer. Returns the exit code.
int SoundCommand(const char* command, const std::vector<std::string>& args,
                 bool (*save)(const std::string& path, const CWavWriter& wav),
                 const std::function<void(CWavWriter& wav)>& prepare = {});

}  // namespace vyxWriters
