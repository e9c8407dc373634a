// Writes 16-bit PCM WAV files: "RIFF" / "WAVE" with a "fmt " and a "data" chunk. The samples are made
// by code (tones, noise, any function of time); the Ogg Vorbis writer encodes the same samples. Used
// by the tests (damaged files through the layout of what was written), the demo build and
// pelagon-tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vyxWriters {

class CWavWriter {
public:
    explicit CWavWriter(int channels = 1, int rate = 22050) : m_channels(channels), m_rate(rate) {}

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
        std::size_t fmtChunk = 0;
        std::size_t dataChunk = 0;   // the "data" tag; its samples follow 8 bytes later
    };
    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const;

private:
    int m_channels;
    int m_rate;
    std::vector<std::int16_t> m_samples;
};

// The "wav" and "ogg" commands of pelagon-tool: <out> <channels> <rate> <part>..., the sound saved by
// `save`. Returns the exit code.
int SoundCommand(const char* command, const std::vector<std::string>& args,
                 bool (*save)(const std::string& path, const CWavWriter& wav));

}  // namespace vyxWriters
