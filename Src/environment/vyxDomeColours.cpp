/*
 * Turns the sun's angle into a twilight fade for the sky model, then fills one colour per (theta,
 * phi) direction. Colour reads the sun position that LightSky last set in the model.
 */
#include "environment/vyxDomeColours.h"

#include <algorithm>

#include "environment/vyxDaylight.h"
#include "environment/vyxSkyColorModel.h"

namespace {
constexpr float kHalfPi = 1.57079633f;
constexpr float kRadiansPerDegree = 0.0174532925f;
}  // namespace

float CDomeColours::Twilight(float sunTheta) {
    const float depth = (sunTheta - kHalfPi) / kRadiansPerDegree;
    // At or above the horizon, and for NaN, the fade is full. Below it, the fade falls as a cube:
    // halfway to kNightDepthDegrees gives 0.125, and it is 0 from there down.
    if (!(depth > 0.0f)) return 1.0f;
    const float f = std::max(0.0f, 1.0f - depth / kNightDepthDegrees);
    return f * f * f;
}

void CDomeColours::LightSky(CSkyColorModel& model, float sunPhi, float sunTheta) {
    // The model gets the sun held at the horizon, so only the fade carries how far below it is.
    model.SetSunAngles(sunPhi, std::min(sunTheta, kHalfPi), Twilight(sunTheta));
}

void CDomeColours::Colour(const CSkyColorModel& model, const std::vector<std::pair<float, float>>& angles) {
    // The brightness left from the previous call is this call's exposure, and it restarts at 1.
    const float exposure = m_maxBrightness;
    m_maxBrightness = 1.0f;
    m_colours.resize(angles.size());
    float glow = 1.0f;
    for (size_t i = 0; i < angles.size(); ++i) {
        const auto [theta, phi] = angles[i];
        const bool nearSun =
            vyxLib::AngleBetweenDirections(theta, phi, model.GetSunTheta(), model.GetSunPhi()) < kGlowRadians;
        m_colours[i] = model.GetSkyColorAngles(theta, phi, exposure, nearSun ? glow : m_maxBrightness);
    }
}
