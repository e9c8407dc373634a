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

bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}
}  // namespace

void CWavWriter::Generate(double seconds, const std::function<double(double t, int channel)>& signal) {
    if (m_channels <= 0 || m_rate <= 0 || !(seconds > 0.0)) return;
    const auto frames = static_cast<std::size_t>(std::llround(seconds * m_rate));
    m_samples.reserve(m_samples.size() + frames * m_channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / m_rate;
        for (int c = 0; c < m_channels; ++c) {
            const double v = std::clamp(signal(t, c), -1.0, 1.0);
            m_samples.push_back(static_cast<std::int16_t>(std::lrint(v * 32767.0)));
        }
    }
}

void CWavWriter::AddTone(double seconds, double hz, double amplitude) {
    Generate(seconds, [=](double t, int) { return amplitude * std::sin(2.0 * kPi * hz * t); });
}

void CWavWriter::AddNoise(double seconds, double amplitude, std::uint32_t seed) {
    std::uint32_t state = seed ? seed : 1;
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
        for (std::string field; std::getline(in, field, ':');) fields.push_back(field);
        double a = 0.0, b = 0.0;
        if (fields.size() == 3 && fields[0] == "tone" && ParseNumber(fields[1], a) && ParseNumber(fields[2], b)) {
            AddTone(b, a);
        } else if (fields.size() == 2 && fields[0] == "noise" && ParseNumber(fields[1], a)) {
            AddNoise(a);
        } else if (fields.size() == 2 && fields[0] == "silence" && ParseNumber(fields[1], a)) {
            AddSilence(a);
        } else {
            error = "not a part: " + word + " (tone:HZ:SECONDS, noise:SECONDS or silence:SECONDS)";
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> CWavWriter::Build(Layout* layout) const {
    const auto dataBytes = static_cast<std::uint32_t>(m_samples.size() * 2);
    CByteWriter out;
    out.PutString("RIFF");
    out.PutU32(4 + 8 + 16 + 8 + dataBytes);
    out.PutString("WAVE");
    const std::size_t fmt = out.Size();
    out.PutString("fmt ");
    out.PutU32(16);
    out.PutU16(1);   // PCM
    out.PutU16(static_cast<std::uint16_t>(m_channels));
    out.PutU32(static_cast<std::uint32_t>(m_rate));
    out.PutU32(static_cast<std::uint32_t>(m_rate * m_channels * 2));
    out.PutU16(static_cast<std::uint16_t>(m_channels * 2));
    out.PutU16(16);
    const std::size_t data = out.Size();
    out.PutString("data");
    out.PutU32(dataBytes);
    for (std::int16_t s : m_samples) out.PutU16(static_cast<std::uint16_t>(s));
    if (layout) *layout = Layout{fmt, data};
    return out.Bytes();
}

bool CWavWriter::Save(const std::string& path) const { return SaveBytes(path, Build()); }

int SoundCommand(const char* command, const std::vector<std::string>& args,
                 bool (*save)(const std::string& path, const CWavWriter& wav)) {
    double channels = 0.0, rate = 0.0;
    if (args.size() < 4 || !ParseNumber(args[1], channels) || !ParseNumber(args[2], rate) || channels < 1 ||
        channels > 255 || rate < 1000 || rate > 192000) {
        std::fprintf(stderr, "%s: expected <out> <channels 1..255> <rate 1000..192000> <part>...\n", command);
        return 2;
    }
    CWavWriter wav(static_cast<int>(channels), static_cast<int>(rate));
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
