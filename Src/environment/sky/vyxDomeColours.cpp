/*
 * Colours the sky dome from a CSkyColorModel and tells when recolouring is due. LightSky must
 * point the model at the sun first. Colour then exposes by the brightest colour outside the sun's
 * glow, as measured in the previous Colour call, so the exposure lags one call behind. Moved
 * compares every kProbeStride-th direction against the held colours at that same held exposure.
 */
#include "environment/sky/vyxDomeColours.h"

#include <algorithm>
#include <cstdlib>
#include <numbers>

#include "environment/sky/vyxDaylight.h"
#include "environment/sky/vyxSkyColorModel.h"

float CDomeColours::Twilight(float sunTheta) {
    // The depth is in degrees below the horizon: a sun at 100 degrees gives a depth of 10.
    const float depth = (sunTheta - std::numbers::pi_v<float> / 2.0f) / (std::numbers::pi_v<float> / 180.0f);
    // The negated test also sends a NaN depth to full brightness.
    if (!(depth > 0.0f)) return 1.0f;
    const float f = std::max(0.0f, 1.0f - depth / kNightDepthDegrees);
    // The fall is cubic: a depth of 9 gives f = 0.5 and a twilight of 0.125.
    return f * f * f;
}

void CDomeColours::LightSky(CSkyColorModel& model, float sunPhi, float sunTheta) {
    model.SetSunAngles(sunPhi, std::min(sunTheta, std::numbers::pi_v<float> / 2.0f), Twilight(sunTheta));
}

std::uint32_t CDomeColours::ColourOf(const CSkyColorModel& model, float theta, float phi, float exposure,
                                     float& glow, float& maxBrightness) const {
    const bool nearSun =
        vyxLib::AngleBetweenDirections(theta, phi, model.GetSunTheta(), model.GetSunPhi()) < kGlowRadians;
    // Glow directions report their brightness into a separate accumulator, so they never raise the
    // exposure.
    return model.GetSkyColorAngles(theta, phi, exposure, nearSun ? glow : maxBrightness);
}

void CDomeColours::Colour(const CSkyColorModel& model, const std::vector<std::pair<float, float>>& angles) {
    // The brightness gathered by the last call becomes this call's exposure, and gathering starts
    // over at 1.
    m_exposure = m_maxBrightness;
    m_maxBrightness = 1.0f;
    m_colours.resize(angles.size());
    float glow = 1.0f;
    for (size_t i = 0; i < angles.size(); ++i)
        m_colours[i] = ColourOf(model, angles[i].first, angles[i].second, m_exposure, glow, m_maxBrightness);
}

bool CDomeColours::Moved(const CSkyColorModel& model, const std::vector<std::pair<float, float>>& angles,
                         int tolerance) const {
    if (m_colours.size() != angles.size() || angles.empty()) return true;
    // Local accumulators keep Moved const and leave m_maxBrightness untouched.
    float glow = 1.0f, brightest = 1.0f;
    for (size_t i = 0; i < angles.size(); i += kProbeStride) {
        const std::uint32_t now = ColourOf(model, angles[i].first, angles[i].second, m_exposure, glow, brightest);
        const std::uint32_t held = m_colours[i];
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>((now >> shift) & 0xFF), b = static_cast<int>((held >> shift) & 0xFF);
            if (std::abs(a - b) > tolerance) return true;
        }
    }
    return false;
}
