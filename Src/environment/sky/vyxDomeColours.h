// The sky dome's colours for an hour, read from the daylight model so that every hour gives a sound
// picture. The model's sky formulas hold for a sun above the horizon: for a lower sun the dome shows
// the sky of a sun on the horizon, darkening with the sun's depth until night. A low sun's own glow
// is many times brighter than the rest of its sky: it is left out of the exposure, which would
// otherwise turn the whole sky dark around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CSkyColorModel;

class CDomeColours {
public:
    // How deep below the horizon the sun stands when the sky has gone dark, degrees.
    static constexpr float kNightDepthDegrees = 18.0f;
    // Dome directions nearer than this to the sun (radians) are its glow.
    static constexpr float kGlowRadians = 0.7f;

    // The sky's brightness for a sun at zenith angle `sunTheta`: 1 above the horizon, falling to 0
    // at kNightDepthDegrees below it.
    static float Twilight(float sunTheta);
    // Points the model's sky at the sun (phi, theta) as the dome shows it.
    static void LightSky(CSkyColorModel& model, float sunPhi, float sunTheta);

    // Every kProbeStride-th direction is a probe of the whole dome: a lattice across its rings and
    // segments (the stride shares no factor with the segment count).
    static constexpr size_t kProbeStride = 17;

    // One colour per direction (zenith angle, azimuth) from the model's sky, exposed by the
    // brightest colour outside the sun's glow found by the previous call.
    void Colour(const CSkyColorModel& model, const std::vector<std::pair<float, float>>& angles);
    // Whether the model's sky, at the probe directions and the exposure of the last Colour call,
    // differs from the colours held by more than `tolerance` levels in a channel (alpha included).
    // True when no colours are held for these directions.
    bool Moved(const CSkyColorModel& model, const std::vector<std::pair<float, float>>& angles, int tolerance) const;
    // The next Moved answers true.
    void Forget() { m_colours.clear(); }
    const std::vector<std::uint32_t>& GetColours() const { return m_colours; }
    float GetMaxBrightness() const { return m_maxBrightness; }

private:
    std::uint32_t ColourOf(const CSkyColorModel& model, float theta, float phi, float exposure, float& glow,
                           float& maxBrightness) const;

    std::vector<std::uint32_t> m_colours;
    float m_maxBrightness = 1.0f;
    float m_exposure = 1.0f;   // the exposure m_colours were made with
};
