/*
 * Checks the daylight code against formulas written out in the test: the sun's position from
 * latitude, longitude, meridian, day and hour, the conversion of angles to a direction, the angle
 * between two directions, XYZ to RGB, the spectral tables and curves, and the sky colour model
 * built on them. The fixture SkyColorModelTest sets the turbidity and then the location and time
 * before each test. Tests then read from it the sun's spectrum, its colour table, the zenith
 * values and packed sky colours. Packed colours are split into channels with Unpack.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "environment/sky/vyxDaylight.h"
#include "environment/sky/vyxSkyColorModel.h"
#include "environment/sky/vyxSpectrumTables.h"
#include "environment/sky/vyxTabulatedSpectrumCurve.h"
#include "environment/sky/vyxUniformSpectrumCurve.h"
#include "support/PixelChannels.h"

using testsupport::Rgba;
using testsupport::Unpack;

namespace {

// Kept in double so the reference formulas below are not limited by float rounding.
constexpr double kPi = 3.14159265358979323846;
double Degrees(double r) { return r * 180.0 / kPi; }

// The published solar-position formula (day 175, latitude 30, longitude 45, meridian 0), written out
// here on its own: solar time, declination, hour angle, zenith angle.
double ReferenceZenithDegrees(double hours) {
    // j is the day of the year and lat is the latitude in radians.
    const double j = 175, lat = 30 * kPi / 180;
    // Solar time is the game hours, plus two seasonal sine corrections, plus (meridian -
    // longitude) / 15 hours, here -3. At day 175 the corrections come to about -0.0099 and
    // -0.0238, so a game hour of 15.03 gives ts close to 12.
    const double ts = hours + 0.17 * std::sin(4 * kPi * (j - 80) / 373) - 0.129 * std::sin(2 * kPi * (j - 8) / 355) +
                      (0 - 45) / 15.0;
    // Solar declination in radians, about 0.409 (23.4 degrees) at day 175.
    const double delta = 0.4093 * std::sin(2 * kPi * (j - 81) / 368);
    // Hour angle measured from midnight, so ts = 12 gives h = pi and cos(h) = -1.
    const double h = kPi * ts / 12;
    // At noon cos(h) = -1, and the arcsine term collapses to pi/2 - |lat - delta|. The zenith
    // angle is then 30 - 23.44 = 6.56 degrees, the value the first test expects at 15.03.
    return Degrees(kPi / 2 - std::asin(std::sin(lat) * std::sin(delta) - std::cos(lat) * std::cos(delta) * std::cos(h)));
}

// The engine's zenith angle theta is compared in degrees with the reference formula at noon, at
// 12.0 and across the day, within 1e-3 degrees.
TEST(ComputeSunPosition, MatchesThePublishedFormula) {
    float phi, theta;
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 15.03f, phi, theta);
    EXPECT_NEAR(Degrees(theta), 6.56, 0.01) << "local noon comes at game time 15.03";
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 12.0f, phi, theta);
    // Three game hours before local noon the zenith angle is about 40.9 degrees; the sky fixture
    // below uses this same hour.
    EXPECT_NEAR(Degrees(theta), 40.9, 0.02);
    for (double hours : {0.5, 6.0, 9.25, 18.0, 21.0, 23.9}) {
        vyxLib::ComputeSunPosition(30, 45, 0, 175, static_cast<float>(hours), phi, theta);
        EXPECT_NEAR(Degrees(theta), ReferenceZenithDegrees(hours), 1e-3) << hours;
    }
}

// Hours outside [0, 24) must give the same sun as their wrapped value: 24.5 as 0.5, and -1 as 23.
TEST(ComputeSunPosition, WrapsTheHoursAndPlacesTheSunAlongItsDirection) {
    float phi1, theta1, phi2, theta2;
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 24.5f, phi1, theta1);
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 0.5f, phi2, theta2);
    EXPECT_FLOAT_EQ(theta1, theta2);
    EXPECT_FLOAT_EQ(phi1, phi2);
    vyxLib::ComputeSunPosition(30, 45, 0, 175, -1.0f, phi1, theta1);
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 23.0f, phi2, theta2);
    // A tolerance rather than exact equality, because -1 and 23 reach the wrap by different float
    // arithmetic.
    EXPECT_NEAR(theta1, theta2, 1e-5);

    // The morning sun (before game noon) and the afternoon sun stand on opposite sides.
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 12.0f, phi1, theta1);
    vyxLib::ComputeSunPosition(30, 45, 0, 175, 18.0f, phi2, theta2);
    const kivMath::Vector3D morning = vyxLib::SunDirectionFromAngles(phi1, theta1);
    const kivMath::Vector3D evening = vyxLib::SunDirectionFromAngles(phi2, theta2);
    // theta is a zenith angle, so the up component of the direction is its cosine.
    EXPECT_NEAR(morning.y, std::cos(theta1), 1e-6);
    // A negative dot product of the horizontal parts puts the 12:00 and 18:00 suns on opposite
    // sides of the vertical.
    EXPECT_LT(morning.x * evening.x + morning.z * evening.z, 0.0f);
}

// A sun exactly on the horizon gets an up component of 0.1 rather than 0. x and z stay cos(phi)
// and sin(phi) unscaled, so the vector is slightly longer than 1, about 1.005.
TEST(SunDirectionFromAngles, KeepsTheSunAboveTheHorizon) {
    const kivMath::Vector3D v = vyxLib::SunDirectionFromAngles(0.3f, static_cast<float>(kPi / 2));
    EXPECT_FLOAT_EQ(v.y, 0.1f);
    EXPECT_GT(v.Length(), 1.0f);
    EXPECT_NEAR(v.x, std::cos(0.3f), 1e-6);
    EXPECT_NEAR(v.z, std::sin(0.3f), 1e-6);
}

// The arguments are zenith angle and azimuth of the first direction, then of the second.
TEST(AngleBetweenDirections, GivesTheAngleAndClampsTheCosine) {
    // A zenith direction and a horizon direction are pi/2 apart whatever their azimuths.
    EXPECT_NEAR(vyxLib::AngleBetweenDirections(0.0f, 1.0f, static_cast<float>(kPi / 2), 2.0f), kPi / 2, 1e-6);
    // Equal zenith angles of 1 and azimuths pi apart give cos = cos^2(1) - sin^2(1) = cos(2), so
    // the angle is 2.
    EXPECT_NEAR(vyxLib::AngleBetweenDirections(1.0f, 0.0f, 1.0f, static_cast<float>(kPi)), 2.0, 1e-5);
    // Identical directions must give exactly 0, not NaN, even where rounding puts the computed
    // cosine just above 1.
    EXPECT_EQ(vyxLib::AngleBetweenDirections(0.7f, 0.2f, 0.7f, 0.2f), 0.0f);
}

// The D65 white point in XYZ must come out as linear RGB white.
TEST(XYZToRGB, MapsD65WhiteToOne) {
    float r, g, b;
    vyxLib::XYZToRGB(0.95047f, 1.0f, 1.08883f, r, g, b);
    EXPECT_NEAR(r, 1.0, 1e-3);
    EXPECT_NEAR(g, 1.0, 1e-3);
    EXPECT_NEAR(b, 1.0, 1e-3);
}

// The colour matching tables, the solar spectrum and the absorption tables are spot-checked at
// known entries.
TEST(SpectrumTables, HoldThePublishedColourMatchingFunctions) {
    const CSpectrumTables& t = CSpectrumTables::Get();
    double sum = 0;
    // The y-bar samples at 5 nm steps from 360 to 830 nm sum to about 21.37; y-bar peaks at
    // exactly 1 at 555 nm.
    for (int w = 360; w <= 830; w += 5) sum += t.yBar.Evaluate(static_cast<float>(w));
    EXPECT_NEAR(sum, 21.37, 0.005);
    EXPECT_FLOAT_EQ(t.yBar.Evaluate(555.0f), 1.0f);
    EXPECT_NEAR(t.xBar.Evaluate(600.0f), 1.0622, 1e-6);
    EXPECT_NEAR(t.zBar.Evaluate(445.0f), 1.7826, 1e-6);
    // The sun outside the atmosphere and an absorption table at their ends.
    EXPECT_FLOAT_EQ(t.solar.Evaluate(380.0f), 165.5f);
    EXPECT_FLOAT_EQ(t.solar.Evaluate(750.0f), 182.6f);
    // The solar table starts at 380 nm and reads 0 below it.
    EXPECT_EQ(t.solar.Evaluate(379.0f), 0.0f);
    EXPECT_NEAR(t.ozone.Evaluate(400.0f), 0.0015, 1e-6) << "between 355 and 445 nm";
    EXPECT_NEAR(t.mixedGas.Evaluate(765.0f), 1.605, 1e-5);
}

// Uniform curve: 3 samples spread over 400..500 nm, 50 nm apart. 425 nm lies midway between 1 and
// 3, giving 2. Outside the range the curve reads 0.
TEST(SpectrumCurves, InterpolateAndSum) {
    const float samples[3] = {1.0f, 3.0f, 2.0f};
    const CUniformSpectrumCurve uniform(samples, 400.0f, 500.0f, 3);
    EXPECT_FLOAT_EQ(uniform.Evaluate(425.0f), 2.0f);
    EXPECT_FLOAT_EQ(uniform.Evaluate(500.0f), 2.0f) << "the last sample, not past it";
    EXPECT_EQ(uniform.Evaluate(500.5f), 0.0f);
    EXPECT_EQ(uniform.Evaluate(399.0f), 0.0f);
    EXPECT_FLOAT_EQ(uniform.GetMax(), 3.0f);

    const float amplitudes[3] = {4.0f, 8.0f, 2.0f};
    const float wavelengths[3] = {360.0f, 370.0f, 390.0f};
    // The tabulated curve holds its end values outside its range. At 385 nm it is 3/4 of the way
    // from 8 (at 370 nm) to 2 (at 390 nm): 8 - 0.75 * 6 = 3.5.
    const CTabulatedSpectrumCurve tabulated(amplitudes, wavelengths, 3);
    EXPECT_FLOAT_EQ(tabulated.Evaluate(300.0f), 4.0f);
    EXPECT_FLOAT_EQ(tabulated.Evaluate(365.0f), 6.0f);
    EXPECT_FLOAT_EQ(tabulated.Evaluate(385.0f), 3.5f);
    EXPECT_FLOAT_EQ(tabulated.Evaluate(900.0f), 2.0f);
    // 350..353 are four values of 4: mean 4 over 3.5 nm.
    EXPECT_FLOAT_EQ(tabulated.Integral(353.5f), 14.0f);
    // An integral up to 350 nm covers nothing and is 0.
    EXPECT_EQ(tabulated.Integral(350.0f), 0.0f);

    // ToSamples resamples the curve at CSpectrumSamples::Wavelength(i); entry 13 must match a
    // direct Evaluate there.
    const CSpectrumSamples s = uniform.ToSamples();
    EXPECT_EQ(s.values[0], 0.0f);
    EXPECT_FLOAT_EQ(s.values[13], uniform.Evaluate(CSpectrumSamples::Wavelength(13)));
}

class SkyColorModelTest : public ::testing::Test {
protected:
    // Turbidity is set before the location and time.
    void SetUp() override {
        model.SetTurbidity(2.25f);
        // Day 175, hour 12 puts the sun about 40.9 degrees from the zenith, as checked above.
        model.SetLocationTime(30, 45, 0, 175, 12.0f);
    }
    CSkyColorModel model;
};

// The sun's spectrum after the atmosphere at one 5 nm wavelength, by the published transmittances.
double ReferenceSunSample(double lambda, double theta, double turbidity) {
    const CSpectrumTables& t = CSpectrumTables::Get();
    // Aerosol coefficient, linear in the turbidity.
    const double beta = 0.04608365822050 * turbidity - 0.04586025928522;
    // Relative optical mass: cos(theta) plus a correction that takes the zenith angle in degrees
    // and grows near the horizon.
    const double m = 1.0 / (std::cos(theta) + 0.15 * std::pow(93.885 - Degrees(theta), -1.253));
    // Wavelength in micrometres, the unit the scattering powers below use.
    const double mu = lambda / 1000;
    const double ko = t.ozone.Evaluate(static_cast<float>(lambda)), kg = t.mixedGas.Evaluate(static_cast<float>(lambda)),
                 kwa = t.waterVapour.Evaluate(static_cast<float>(lambda));
    // The solar value, scaled, times five transmittances in turn: Rayleigh scattering, aerosol,
    // ozone, mixed gases and water vapour.
    return t.solar.Evaluate(static_cast<float>(lambda)) * 106 * std::exp(-0.008735 * m * std::pow(mu, -4.08)) *
           std::exp(-beta * m * std::pow(mu, -1.3)) * std::exp(-0.35 * ko * m) *
           std::exp(-1.41 * kg * m / std::pow(1 + 118.93 * kg * m, 0.45)) *
           std::exp(-0.477 * kwa * m / std::pow(1 + 40.14 * kwa * m, 0.45));
}

// The reference is only known on the 5 nm grid, so each sample wavelength is linearly interpolated
// between the grid points around it. For example, lambda = 402 gives below = 400 and f = 0.4. The
// tolerance is 1% plus 1e-3.
TEST_F(SkyColorModelTest, SunSpectrumFollowsThePublishedAttenuation) {
    for (double theta : {0.0, 0.6, 1.2}) {
        const CSpectrumSamples s = model.GetSunSpectrum(static_cast<float>(theta));
        for (int i : {10, 40, 75, 92}) {
            const double lambda = CSpectrumSamples::Wavelength(i);
            const double below = 350 + 5 * std::floor((lambda - 350) / 5);
            const double f = (lambda - below) / 5;
            const double expected = (1 - f) * ReferenceSunSample(below, theta, 2.25) + f * ReferenceSunSample(below + 5, theta, 2.25);
            // The engine's optical mass is the published one in radians (close to, not equal to, it).
            EXPECT_NEAR(s.values[i], expected, expected * 0.01 + 1e-3) << theta << " " << lambda;
        }
    }
}

// The 720 entries cover zenith angles 0..pi in steps of pi/720, so entry 360 is the horizon. w is
// normalised to a maximum of 1, which entry 0 holds.
TEST_F(SkyColorModelTest, SunColourTableIsFiniteNormalisedAndHasNoPoleBelowTheHorizon) {
    const auto& table = model.GetSunColorTable();
    ASSERT_EQ(table.size(), 720u);
    float largest = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(table[i][c])) << "entry " << i;
        largest = std::max(largest, table[i].w);
    }
    EXPECT_FLOAT_EQ(largest, 1.0f);
    EXPECT_FLOAT_EQ(table[0].w, 1.0f) << "the sun is brightest at the zenith";
    // Suns below the horizon (and past the old pole near 94.4 degrees) keep the horizon's colour.
    for (size_t i : {361u, 378u, 500u, 719u}) EXPECT_FLOAT_EQ(table[i].x, table[360].x) << i;
    // Low suns are redder than high ones.
    EXPECT_LT(table[340].z / table[340].x, table[0].z / table[0].x);

    // An angle exactly on an entry returns that entry unchanged.
    const kivMath::Vector4D zenith = model.GetSunColor(0.0f);
    EXPECT_EQ(zenith.x, table[0].x);
    const kivMath::Vector4D night = model.GetSunColor(2.0f);
    EXPECT_TRUE(std::isfinite(night.x) && std::isfinite(night.w));
    // Between entries the colour is interpolated; wrapping brings negative angles into [0, pi).
    const float step = static_cast<float>(kPi / 720);
    // 100.5 steps lands midway between entries 100 and 101.
    EXPECT_NEAR(model.GetSunColor(100.5f * step).y, (table[100].y + table[101].y) / 2, 1e-5);
    // Negative angles wrap by pi: -0.5 reads the same as pi - 0.5.
    EXPECT_NEAR(model.GetSunColor(-0.5f).w, model.GetSunColor(static_cast<float>(kPi) - 0.5f).w, 1e-5);
}

// A model that was never given a turbidity has no table and gives black.
TEST_F(SkyColorModelTest, TurbidityBelowOneBecomesOneAndAnEmptyTableGivesBlack) {
    CSkyColorModel fresh;
    const kivMath::Vector4D black = fresh.GetSunColor(0.3f);
    EXPECT_EQ(black.x, 0.0f);
    EXPECT_EQ(black.w, 0.0f);
    // A turbidity of 0.2 is raised to 1, and setting it builds the full 720-entry table.
    fresh.SetTurbidity(0.2f);
    EXPECT_EQ(fresh.GetTurbidity(), 1.0f);
    EXPECT_EQ(fresh.GetSunColorTable().size(), 720u);
}

TEST_F(SkyColorModelTest, ZenithColourIsTheZenithValues) {
    // Zenith luminance and chromaticity by the published fits, at the sun's zenith angle.
    const double t = 2.25, th = model.GetSunTheta();
    const double chi = (4.0 / 9 - t / 120) * (kPi - 2 * th);
    const double yz = 0.075 * ((4.0453 * t - 4.971) * std::tan(chi) - 0.2155 * t) + 0.18144;
    // Both chromaticities are cubics in th, weighted by t^2, by t and by 1.
    const double xz = t * t * (0.00165 * th * th * th - 0.00374 * th * th + 0.00208 * th) +
                      t * (-0.02902 * th * th * th + 0.06377 * th * th - 0.03202 * th + 0.00394) +
                      (0.11693 * th * th * th - 0.21196 * th * th + 0.06052 * th + 0.25885);
    const double cy = t * t * (0.00275 * th * th * th - 0.0061 * th * th + 0.00316 * th) +
                      t * (-0.04214 * th * th * th + 0.0897 * th * th - 0.04153 * th + 0.00515) +
                      (0.15346 * th * th * th - 0.26756 * th * th + 0.06669 * th + 0.26688);
    EXPECT_NEAR(model.GetZenithLuminance(), yz, 1e-5);
    EXPECT_NEAR(model.GetZenithX(), xz, 1e-5);
    EXPECT_NEAR(model.GetZenithChromaY(), cy, 1e-5);

    // The colour: XYZ, linear RGB, brightness, gamma (for i/255: 1.099 (i/255)^(1/1.2) - 0.099).
    const double X = xz / cy * yz, Z = (1 - xz - cy) / cy * yz;
    const double rgb[3] = {3.240479 * X - 1.53715 * yz - 0.498535 * Z, -0.969256 * X + 1.875991 * yz + 0.041556 * Z,
                           0.055648 * X - 0.204043 * yz + 1.057311 * Z};
    // Every channel must be positive, so that the expected gamma values below need no clamping at
    // zero.
    ASSERT_GT(std::min({rgb[0], rgb[1], rgb[2]}), 0.0) << "a colour inside the gamut for this check";
    auto gamma = [](double c) {
        // The channel is truncated to an integer level before the gamma curve is applied, as a
        // table lookup would be.
        const int i = static_cast<int>(255 * std::min(1.0, c));
        return static_cast<int>(255 * std::clamp(1.099 * std::pow(i / 255.0, 1 / 1.2) - 0.099, 0.0, 1.0));
    };
    // Brightness weights only blue and green.
    const double brightness = 0.0722 * rgb[2] + 0.9278 * rgb[1];

    float maxBrightness = 0;
    // A straight-up direction that is not normalised, at exposure 1. The maximum starts at 0, so
    // afterwards it must hold this brightness.
    const Rgba c = Unpack(model.GetSkyColor(kivMath::Vector3D(0, 3, 0), 1.0f, maxBrightness));
    EXPECT_NEAR(c.r, gamma(rgb[0]), 1);
    EXPECT_NEAR(c.g, gamma(rgb[1]), 1);
    EXPECT_NEAR(c.b, gamma(rgb[2]), 1);
    // Alpha is the brightness times kStarMaskGain, capped at 255.
    EXPECT_NEAR(c.a, static_cast<int>(255 * std::min(1.0, CSkyColorModel::kStarMaskGain * brightness)), 1);
    EXPECT_NEAR(maxBrightness, brightness, 1e-4);
}

TEST_F(SkyColorModelTest, BelowTheHorizonIsTheColourJustAboveIt) {
    float m1 = 0, m2 = 0;
    const kivMath::Vector3D above = kivMath::Vector3D(0.6f, 0.0f, -0.8f).GetNormalized();
    // A direction just above the horizon. One well below it, and one exactly on it, must pack to
    // the same colour.
    const std::uint32_t horizon = model.GetSkyColor(kivMath::Vector3D(0.6f, 0.001f, -0.8f), 1.0f, m1);
    EXPECT_EQ(model.GetSkyColor(kivMath::Vector3D(0.6f, -0.5f, -0.8f), 1.0f, m2), horizon);
    EXPECT_EQ(model.GetSkyColor(above, 1.0f, m2), horizon);
}

TEST_F(SkyColorModelTest, OnlyExposuresAboveOneDarkenAndTheMaximumRises) {
    const kivMath::Vector3D dir(0.3f, 0.5f, 0.2f);
    float m = 0;
    const Rgba plain = Unpack(model.GetSkyColor(dir, 1.0f, m));
    const float brightness = m;
    EXPECT_GT(brightness, 0.0f);
    float big = 100;
    // Exposure 0.5 packs the same as 1, and a maximum of 100 is not lowered by a dimmer colour.
    EXPECT_EQ(model.GetSkyColor(dir, 0.5f, big), model.GetSkyColor(dir, 1.0f, m));
    EXPECT_EQ(big, 100.0f) << "the maximum only rises";
    const Rgba darker = Unpack(model.GetSkyColor(dir, 4.0f, m));
    EXPECT_LT(darker.r + darker.g + darker.b, plain.r + plain.g + plain.b);
    EXPECT_EQ(darker.a, plain.a) << "alpha is the brightness before the exposure";
}

TEST_F(SkyColorModelTest, AColourWithoutChromaticityStaysInsideTheTables) {
    // x / y with y = 0 makes the components infinite or NaN: they pack without reading past the
    // gamma table, and the maximum brightness keeps its value.
    float m = 0.25f;
    // The arguments are x, y, luminance Y, exposure and the running maximum; here y is 0.
    const Rgba c = Unpack(model.ToPackedColor(0.3f, 0.0f, 1.0f, 1.0f, m));
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.r, 0);
    EXPECT_EQ(m, 0.25f);
}

TEST_F(SkyColorModelTest, AColourBrighterThanWhiteKeepsItsHue) {
    // A sunset orange three times as bright as white: scaled down whole it stays orange, where
    // channels clamped one by one would give yellow.
    float m = 0;
    // x = 0.5, y = 0.42, Y = 3. Red saturates at 255 while green and blue keep their smaller share
    // of it.
    const Rgba c = Unpack(model.ToPackedColor(0.5f, 0.42f, 3.0f, 1.0f, m));
    EXPECT_EQ(c.r, 255);
    EXPECT_LT(c.g, 200);
    EXPECT_LT(c.b, c.g);
    // A dim colour is left as it was.
    const Rgba dim = Unpack(model.ToPackedColor(0.5f, 0.42f, 0.1f, 1.0f, m));
    EXPECT_LT(dim.r, 255);
    EXPECT_GT(dim.r, dim.g);
}

TEST_F(SkyColorModelTest, TheSkyCanBeLitByAnySunAndDimmed) {
    // The hour's sun given by its angles is the hour's sky; a scale dims its luminance alone.
    CSkyColorModel bySun;
    bySun.SetTurbidity(2.25f);
    // Giving the sun by its angles must give the same sky as giving the location and time.
    bySun.SetSunAngles(model.GetSunPhi(), model.GetSunTheta());
    float m1 = 0, m2 = 0;
    const kivMath::Vector3D dir(0.3f, 0.5f, 0.2f);
    EXPECT_EQ(bySun.GetSkyColor(dir, 1.0f, m1), model.GetSkyColor(dir, 1.0f, m2));
    EXPECT_FLOAT_EQ(bySun.GetZenithLuminance(), model.GetZenithLuminance());
    // The third argument scales only the zenith luminance; the zenith chromaticities stay as they
    // were.
    bySun.SetSunAngles(model.GetSunPhi(), model.GetSunTheta(), 0.25f);
    EXPECT_FLOAT_EQ(bySun.GetZenithLuminance(), 0.25f * model.GetZenithLuminance());
    EXPECT_FLOAT_EQ(bySun.GetZenithX(), model.GetZenithX());
    EXPECT_FLOAT_EQ(bySun.GetZenithChromaY(), model.GetZenithChromaY());
}

TEST_F(SkyColorModelTest, GammaTableRunsFromZeroToFull) {
    EXPECT_EQ(model.GetGamma(0), 0);
    EXPECT_EQ(model.GetGamma(255), 255);
    // At i = 0 the curve gives -0.099, which must read as 0. At 128: (128/255)^(1/1.2) is about
    // 0.563, times 1.099 minus 0.099 is about 0.520, times 255 truncates to 132.
    EXPECT_EQ(model.GetGamma(128), static_cast<int>(255 * (1.099 * std::pow(128 / 255.0, 1 / 1.2) - 0.099)));
    // The table never decreases.
    for (int i = 1; i < 256; ++i) EXPECT_GE(model.GetGamma(i), model.GetGamma(i - 1));
}

}  // namespace
