// The harbour's sounds, synthesised: the sea and the wind (a stereo loop encoded as Ogg Vorbis, which
// the demo streams), the boat's engine and the bubbles (mono WAV loops that play at their objects).
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "OggWriter.h"
#include "WavWriter.h"
#include "demo/DemoAssets.h"

namespace vyxDemo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;

using vyxWriters::COggWriter;
using vyxWriters::CWavWriter;

// White noise in -1..1 from a seed.
class CWhite {
public:
    explicit CWhite(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    double Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<double>(m_state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t m_state;
};

// A one-pole low-pass filter at `hz`.
class CLowPass {
public:
    explicit CLowPass(double hz) : m_a(1.0 - std::exp(-2.0 * kPi * hz / kRate)) {}
    double operator()(double x) { return m_y += m_a * (x - m_y); }

private:
    double m_a;
    double m_y = 0.0;
};

// Surf that swells and breaks twice in eight seconds, and wind gusting over it; each ear hears its
// own noise, the waves a little apart. Every envelope turns over in the eight seconds, so it loops.
CWavWriter SeaAndWind() {
    constexpr double seconds = 8.0, wave = 4.0;
    struct SEar {
        CWhite white;
        CLowPass rumble{500.0}, hissLow{900.0}, hissHigh{4000.0}, windLow{350.0}, windHigh{1100.0};
    };
    SEar ears[2] = {SEar{CWhite(11)}, SEar{CWhite(29)}};
    CWavWriter sea(2, kRate);
    sea.Generate(seconds, [&](double t, int channel) {
        SEar& ear = ears[channel];
        const double n = ear.white.Next();
        const double phase = std::fmod(t / wave + 0.12 * channel, 1.0);
        const double swell = std::pow(0.5 - 0.5 * std::cos(2.0 * kPi * phase), 3.0);
        const double breaking = phase > 0.45 ? std::exp(-(phase - 0.45) * 9.0) : 0.0;
        const double surf = ear.rumble(n) * (0.5 + 1.6 * swell) + (ear.hissHigh(n) - ear.hissLow(n)) * 1.4 * breaking;
        const double gust = 0.55 + 0.45 * std::sin(2.0 * kPi * t / seconds + channel);
        const double wind = (ear.windHigh(n) - ear.windLow(n)) * 0.9 * gust;
        return 0.4 * (surf + wind);
    });
    return sea;
}

// A two-stroke putt-putt: twenty low thumps a second, each a few decaying harmonics and a puff of noise.
CWavWriter Engine() {
    constexpr double firing = 1.0 / 20.0;
    CWhite white(7);
    CWavWriter engine(1, kRate);
    engine.Generate(1.0, [&](double t, int) {
        const double tau = std::fmod(t, firing);
        const double thump = std::exp(-tau * 45.0) * (std::sin(2.0 * kPi * 55.0 * tau) + 0.5 * std::sin(2.0 * kPi * 110.0 * tau) +
                                                      0.3 * std::sin(2.0 * kPi * 220.0 * tau));
        return 0.55 * thump + 0.15 * white.Next() * std::exp(-tau * 90.0);
    });
    return engine;
}

// Bubbles rising: short chirps that climb in pitch, fourteen of them at scattered times in two seconds.
CWavWriter Bubbles() {
    constexpr double seconds = 2.0;
    constexpr int count = 14;
    struct SBubble {
        double start, hz, length;
    };
    SBubble bubbles[count];
    for (int k = 0; k < count; ++k)
        bubbles[k] = {(k + 0.8 * Noise(k, 1)) * seconds / count, 350.0 + 650.0 * Noise(k, 2), 0.05 + 0.07 * Noise(k, 3)};
    CWavWriter out(1, kRate);
    out.Generate(seconds, [&](double t, int) {
        double v = 0.0;
        for (const SBubble& b : bubbles) {
            const double tau = t - b.start;
            if (tau < 0.0 || tau > b.length) continue;
            const double phase = 2.0 * kPi * b.hz * (tau + 1.5 * tau * tau / b.length);
            v += std::sin(kPi * tau / b.length) * std::exp(-tau * 18.0) * std::sin(phase);
        }
        return 0.7 * v;
    });
    return out;
}

bool WriteSounds(const std::filesystem::path& root) {
    const std::filesystem::path folder = root / "sounds";
    bool ok = SaveFile(folder / "sea.ogg", COggWriter(0.3f).Encode(SeaAndWind()));
    ok = SaveFile(folder / "engine.wav", Engine().Build()) && ok;
    ok = SaveFile(folder / "bubbles.wav", Bubbles().Build()) && ok;
    return ok;
}

}  // namespace
}  // namespace vyxDemo

PELAGON_DEMO_ASSETS(sound, "sound", vyxDemo::WriteSounds);
