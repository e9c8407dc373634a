/*
 * Computes daylight sky and sun colours. SetSunAngles derives the zenith luminance and
 * chromaticities, and five distribution coefficients per channel, from the current turbidity and
 * the sun's zenith angle. A turbidity change therefore reaches the sky only at the next
 * SetSunAngles. GetSkyColorAngles evaluates the distribution for a direction, converts xyY through
 * XYZ to RGB, maps it into gamut and exposes it. It then packs ARGB, with alpha from brightness
 * and channels through the gamma table. The sun-colour table samples the sun's spectrum over
 * zenith angles, using per-wavelength terms computed once.
 */
#include "environment/sky/vyxSkyColorModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "environment/sky/vyxDaylight.h"
#include "environment/sky/vyxSpectrumTables.h"

namespace {
// (800 - 350) / 5 + 1 = 91 samples.
constexpr int kSunSamples = 91;  // 350..800 nm in 5 nm steps

// What the sun spectrum needs of each wavelength, which never changes.
struct SWavelengthTerms {
    double solar, rayleigh, aerosol, ozone, gas, water;
};

const SWavelengthTerms* WavelengthTerms() {
    static SWavelengthTerms terms[kSunSamples];
    // Filled once, on the first call, through a static local's initialiser.
    static const bool built = [] {
        const CSpectrumTables& t = CSpectrumTables::Get();
        for (int i = 0; i < kSunSamples; ++i) {
            const float lambda = 350.0f + 5.0f * static_cast<float>(i);
            // The wavelength in micrometres, raised below to the powers of the scattering terms.
            const double mu = lambda / 1000.0;
            terms[i] = {t.solar.Evaluate(lambda), std::pow(mu, -4.08), std::pow(mu, -1.3),
                        t.ozone.Evaluate(lambda), t.mixedGas.Evaluate(lambda), t.waterVapour.Evaluate(lambda)};
        }
        return true;
    }();
    (void)built;
    return terms;
}
}  // namespace

CSkyColorModel::CSkyColorModel() { BuildGammaTable(1.0f / 1.2f); }

void CSkyColorModel::SetTurbidity(float turbidity) {
    // A turbidity below 1 is raised to 1.
    m_turbidity = turbidity < 1.0f ? 1.0f : turbidity;
    // The table depends on the turbidity alone; the sky sets the same one at every recolouring.
    if (m_tableTurbidity == m_turbidity && m_sunColorCount == 720) return;
    BuildSunColorTable(720);
    m_tableTurbidity = m_turbidity;
}

void CSkyColorModel::SetLocationTime(float latitudeDegrees, float longitudeDegrees, int standardMeridian,
                                     int julianDay, float hours) {
    m_latitude = latitudeDegrees;
    m_longitude = longitudeDegrees;
    // Stored in degrees, 15 to the hour; ComputeSunPosition is handed the unscaled value.
    m_standardMeridian = standardMeridian * 15;
    m_julianDay = julianDay;
    m_hours = vyxLib::WrapHours(hours);
    float phi, theta;
    vyxLib::ComputeSunPosition(latitudeDegrees, longitudeDegrees, standardMeridian, julianDay, m_hours, phi, theta);
    SetSunAngles(phi, theta);
}

void CSkyColorModel::SetSunAngles(float phi, float theta, float luminanceScale) {
    m_sunPhi = phi;
    m_sunTheta = theta;
    m_sunDirection = vyxLib::SunDirectionFromAngles(m_sunPhi, m_sunTheta);

    const double t = m_turbidity, th = m_sunTheta;
    const double th2 = th * th, th3 = th2 * th;
    // For turbidity 2 and a sun overhead, chi is about 1.34 rad, tan(chi) about 4.3, and the
    // zenith luminance about 1.16 before the scale.
    const double chi = (4.0 / 9.0 - t / 120.0) * (std::numbers::pi - 2.0 * th);
    // luminanceScale multiplies luminance only, so twilight darkens the sky without shifting its
    // chromaticity.
    m_zenithY = static_cast<float>(0.075 * ((4.0453 * t - 4.971) * std::tan(chi) - 0.2155 * t) + 0.18144) *
                luminanceScale;
    m_zenithX = static_cast<float>(t * t * (0.00165 * th3 - 0.00374 * th2 + 0.00208 * th) +
                                   t * (-0.02902 * th3 + 0.06377 * th2 - 0.03202 * th + 0.00394) +
                                   (0.11693 * th3 - 0.21196 * th2 + 0.06052 * th + 0.25885));
    m_zenithChromaY = static_cast<float>(t * t * (0.00275 * th3 - 0.0061 * th2 + 0.00316 * th) +
                                         t * (-0.04214 * th3 + 0.0897 * th2 - 0.04153 * th + 0.00515) +
                                         (0.15346 * th3 - 0.26756 * th2 + 0.06669 * th + 0.26688));
    const float tf = m_turbidity;
    // Coefficients a to e, each linear in turbidity.
    m_perezY = {0.17872f * tf - 1.46303f, -0.3554f * tf + 0.42749f, -0.02266f * tf + 5.32505f,
                0.12064f * tf - 2.57705f, -0.06696f * tf + 0.37027f};
    m_perezX = {-0.01925f * tf - 0.25922f, -0.06651f * tf + 0.00081f, -0.00041f * tf + 0.21247f,
                -0.06409f * tf - 0.89887f, -0.00325f * tf + 0.04517f};
    m_perezChromaY = {-0.01669f * tf - 0.26078f, -0.09495f * tf + 0.00921f, -0.00792f * tf + 0.21023f,
                      -0.04405f * tf - 1.65369f, -0.01092f * tf + 0.05291f};
}

float CSkyColorModel::Perez(const SPerez& p, float theta, float gamma, float zenithValue) const {
    const float cosGamma = std::cos(gamma), cosSun = std::cos(m_sunTheta);
    const float numerator =
        (1.0f + p.a * std::exp(p.b / std::cos(theta))) * (1.0f + p.c * std::exp(p.d * gamma) + p.e * cosGamma * cosGamma);
    const float denominator =
        (1.0f + p.c * std::exp(p.d * m_sunTheta) + p.e * cosSun * cosSun) * (1.0f + p.a * std::exp(p.b));
    // At theta 0 the angle to the sun equals m_sunTheta, so numerator and denominator agree and
    // the zenith returns zenithValue exactly.
    return zenithValue * numerator / denominator;
}

void CSkyColorModel::DirectionToAngles(const kivMath::Vector3D& direction, float& theta, float& phi) {
    kivMath::Vector3D v = direction.GetNormalized();
    // Directions at or below the horizon are lifted to y = 0.001, so they take the horizon's
    // colour and cos(theta) stays above 0.
    if (v.y < 0.001f) {
        v.y = 0.001f;
        v = v.GetNormalized();
    }
    // min keeps rounding above 1 out of acos's domain.
    theta = std::acos(std::min(v.y, 1.0f));
    phi = std::atan2(v.z, v.x);
    // Azimuth has no meaning at the zenith or on the vertical axis, so it is fixed at 0 there.
    if (std::fabs(theta) < 0.00001f || (std::fabs(v.z) < 0.00001f && std::fabs(v.x) < 0.00001f)) phi = 0.0f;
}

std::uint32_t CSkyColorModel::GetSkyColor(const kivMath::Vector3D& direction, float exposure,
                                          float& maxBrightness) const {
    float theta, phi;
    DirectionToAngles(direction, theta, phi);
    return GetSkyColorAngles(theta, phi, exposure, maxBrightness);
}

std::uint32_t CSkyColorModel::GetSkyColorAngles(float theta, float phi, float exposure, float& maxBrightness) const {
    const float gamma = vyxLib::AngleBetweenDirections(theta, phi, m_sunTheta, m_sunPhi);
    const float x = Perez(m_perezX, theta, gamma, m_zenithX);
    const float y = Perez(m_perezChromaY, theta, gamma, m_zenithChromaY);
    const float luminance = Perez(m_perezY, theta, gamma, m_zenithY);
    return ToPackedColor(x, y, luminance, exposure, maxBrightness);
}

std::uint32_t CSkyColorModel::ToPackedColor(float x, float y, float luminance, float exposure,
                                            float& maxBrightness) const {
    float rgb[3];
    // xyY to XYZ: X = x / y * Y and Z = (1 - x - y) / y * Y.
    vyxLib::XYZToRGB(x / y * luminance, luminance, (1.0f - x - y) / y * luminance, rgb[0], rgb[1], rgb[2]);

    if (rgb[0] < 0.0f || rgb[1] < 0.0f || rgb[2] < 0.0f) {
        // Pull out-of-gamut colours toward white until the lowest component reaches 0.
        float k[3];
        // k = 1 / (1 - c). For (-0.5, 0.5, 0.8), k is 0.667, 2 and 5 and h = 0.667, giving (0,
        // 0.667, 0.867). Components above 1 give negative k and are passed over.
        for (int i = 0; i < 3; ++i) k[i] = std::fabs(1.0f - rgb[i]) > 0.001f ? 1.0f / (1.0f - rgb[i]) : 1.0f;
        float h = k[0] >= 0.0f ? k[0] : 1.0f;
        if (k[1] >= 0.0f && k[1] < h) h = k[1];
        if (k[2] >= 0.0f && k[2] < h) h = k[2];
        for (float& c : rgb) c = h * (c - 1.0f) + 1.0f;
    }

    const float brightness = Brightness(rgb[1], rgb[2]);
    // Recorded before exposure, so the caller gets the raw brightness to expose the next pass by.
    maxBrightness = std::max(maxBrightness, brightness);
    // Exposure darkens only when it is above 1; the 0.999 leaves the brightest colour just over 1
    // before the scaling below.
    if (exposure > 1.0f)
        for (float& c : rgb) c *= 1.0f / (0.999f * exposure);
    // Alpha uses the brightness before exposure.
    const float alpha = std::clamp(kStarMaskGain * brightness, 0.0f, 1.0f);
    // A colour brighter than white is scaled down whole: clamping each channel on its own would
    // turn the orange round a low sun yellow and its glow white.
    const float brightest = std::max({rgb[0], rgb[1], rgb[2]});
    if (brightest > 1.0f)
        for (float& c : rgb) c /= brightest;
    for (float& c : rgb) c = std::clamp(c, 0.0f, 1.0f);
    // Clamping leaves a NaN as it is (a chromaticity y of 0 gives one): it packs as 0, never
    // as an index outside the gamma table.
    auto channel = [this](float c) {
        // 255 * c is truncated, so c = 1 maps to entry 255.
        return static_cast<std::uint32_t>(m_gamma[c >= 0.0f && c <= 1.0f ? static_cast<int>(255.0f * c) : 0]);
    };
    const auto a = static_cast<std::uint32_t>(alpha >= 0.0f && alpha <= 1.0f ? static_cast<int>(alpha * 255.0f) : 0);
    // Packed as alpha, red, green, blue from the high byte down.
    return (a << 24) | (channel(rgb[0]) << 16) | (channel(rgb[1]) << 8) | channel(rgb[2]);
}

CSpectrumSamples CSkyColorModel::GetSunSpectrum(float theta) const {
    // The optical mass has a pole just below the horizon (about 94.4 degrees): suns beneath the
    // horizon get the horizon's spectrum.
    const double th = std::min(static_cast<double>(theta), std::numbers::pi / 2.0);
    // Turbidity 2 gives beta of about 0.046.
    const double beta = 0.0460836589 * m_turbidity - 0.0458602607;
    // The optical mass is about 1 at th = 0. At the horizon the max term is 0.068, the power about
    // 29, and m about 36.5; the max keeps pow's base positive.
    const double m = 1.0 / (std::cos(th) + 0.00094 * std::pow(std::max(1.6386 - th, 0.03), -1.253));
    const SWavelengthTerms* terms = WavelengthTerms();
    float samples[kSunSamples];
    for (int i = 0; i < kSunSamples; ++i) {
        const SWavelengthTerms& w = terms[i];
        // Rayleigh, aerosol and ozone attenuations multiply the solar value.
        double v = w.solar * std::exp(-0.008735 * m * w.rayleigh) * std::exp(-beta * m * w.aerosol) *
                   std::exp(-0.35 * w.ozone * m);
        // exp(0) is 1: the gas and vapour terms only matter where those gases absorb.
        if (w.gas != 0.0) v *= std::exp(-1.41 * w.gas * m / std::pow(1.0 + 118.93 * w.gas * m, 0.45));
        if (w.water != 0.0) v *= std::exp(-0.477 * w.water * m / std::pow(1.0 + 40.14 * w.water * m, 0.45));
        samples[i] = static_cast<float>(v * 106.0);
    }
    // The 91 values are treated as evenly spaced over 350..800 nm and resampled.
    return CUniformSpectrumCurve(samples, 350.0f, 800.0f, kSunSamples).ToSamples();
}

void CSkyColorModel::BuildSunColorTable(int size) {
    // A negative size gives an empty table.
    m_sunColors.assign(size > 0 ? size : 0, kivMath::Vector4D());
    m_sunColorCount = static_cast<int>(m_sunColors.size());
    float maxBrightness = 0.0f;
    for (int i = 0; i < m_sunColorCount; ++i) {
        // Entry i is at theta i x pi / size: 720 entries step by 0.25 degrees, and every entry
        // past pi/2 gets the horizon spectrum.
        const float theta = static_cast<float>(i * std::numbers::pi / size);
        float x, y, z, r, g, b;
        GetSunSpectrum(theta).ToXYZ(x, y, z);
        vyxLib::XYZToRGB(x, y, z, r, g, b);
        const float brightness = Brightness(g, b);
        m_sunColors[i] = kivMath::Vector4D(r, g, b, brightness);
        // Non-finite entries are kept but left out of the maximum.
        if (std::isfinite(brightness)) maxBrightness = std::max(maxBrightness, brightness);
    }
    if (maxBrightness > 0.0f)
        for (kivMath::Vector4D& c : m_sunColors) c = c * (1.0f / maxBrightness);
    m_tableTurbidity = 0.0f;  // built directly: SetTurbidity must not take it for its own
}

void CSkyColorModel::BuildGammaTable(float power) {
    for (int i = 0; i < 256; ++i) {
        // 1.099 x^power - 0.099, clamped: inputs below about 14 map to 0 and 255 maps to 255.
        const float v = 1.099f * std::pow(static_cast<float>(i) / 255.0f, power) - 0.099f;
        m_gamma[i] = static_cast<int>(255.0f * std::clamp(v, 0.0f, 1.0f));
    }
}

kivMath::Vector4D CSkyColorModel::GetSunColor(float theta) const {
    const int n = m_sunColorCount;
    if (n == 0) return kivMath::Vector4D();
    // A NaN or infinite angle reads the entry for theta 0.
    if (!std::isfinite(theta)) theta = 0.0f;
    // Negative angles are moved up by whole multiples of pi: -0.5 becomes about 2.64.
    if (theta < 0.0f) theta += (1.0f - std::trunc(theta / std::numbers::pi_v<float>)) * std::numbers::pi_v<float>;
    if (theta >= std::numbers::pi_v<float>) theta -= std::trunc(theta / std::numbers::pi_v<float>) * std::numbers::pi_v<float>;
    const float scale = static_cast<float>(n) / std::numbers::pi_v<float>;
    int i = static_cast<int>(theta * scale);
    // i is the table cell, theta x n / pi; the clamp keeps rounding inside the table.
    i = std::clamp(i, 0, n - 1);
    const float f = std::clamp((theta - static_cast<float>(i) / scale) * scale, 0.0f, 1.0f);
    // The last entry blends toward entry 0.
    const int j = (i + 1) % n;
    // Linear blend between neighbouring entries by the fraction f.
    return m_sunColors[i] + (m_sunColors[j] - m_sunColors[i]) * f;
}
