// The dome's colours over a whole day, read from the daylight model: blue by day, orange only round
// a sun near the horizon, darkening through the twilight to a black night where the stars show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "environment/sky/vyxDaylight.h"
#include "environment/sky/vyxDomeBuilder.h"
#include "environment/sky/vyxDomeColours.h"
#include "environment/sky/vyxSkyColorModel.h"
#include "support/PixelChannels.h"

using testsupport::Rgba;
using testsupport::Unpack;

namespace {

// Orange or brown: red well above green, blue far below.
bool Warm(const Rgba& c) { return c.r > 60 && c.g < 0.85f * c.r && c.b < 0.6f * c.r; }

// The sky dome's directions, as the sky builds them, and its colours at an hour coloured as the sky
// colours them: twice, the first pass setting the second's exposure.
class DomeDay : public ::testing::Test {
protected:
    void SetUp() override {
        CDomeBuilder builder;
        builder.SetRadius(500.0f);
        builder.SetTessellation(64, 64, 0, 33);
        for (const kivMath::Vector3D& d : builder.BuildDirections()) {
            float theta, phi;
            CSkyColorModel::DirectionToAngles(d, theta, phi);
            angles.emplace_back(theta, phi);
        }
        model.SetTurbidity(2.25f);
    }
    // The sun's elevation at `hours`, degrees.
    float Colour(float hours) {
        float phi = 0.0f, theta = 0.0f;
        for (int pass = 0; pass < 2; ++pass) {
            vyxLib::ComputeSunPosition(30.0f, 45.0f, 0, 175, hours, phi, theta);
            model.SetLocationTime(30.0f, 45.0f, 0, 175, hours);
            CDomeColours::LightSky(model, phi, theta);
            colours.Colour(model, angles);
        }
        sunPhi = phi;
        return 90.0f - theta * 180.0f / std::numbers::pi_v<float>;
    }
    Rgba At(size_t i) const { return Unpack(colours.GetColours()[i]); }
    // The angle between vertex i and the sun's azimuth at zenith angle `sunTheta` (on the horizon
    // unless told).
    float FromSun(size_t i, float sunTheta = std::numbers::pi_v<float> / 2) const {
        return vyxLib::AngleBetweenDirections(angles[i].first, angles[i].second, sunTheta, sunPhi);
    }

    std::vector<std::pair<float, float>> angles;
    CSkyColorModel model;
    CDomeColours colours;
    float sunPhi = 0.0f;
};

TEST_F(DomeDay, BlueByDayOrangeOnlyRoundALowSunAndBlackAtNight) {
    int sunsets = 0;
    for (int step = 0; step < 24 * 8; ++step) {
        const float hours = static_cast<float>(step) / 8.0f;
        const float elevation = Colour(hours);
        SCOPED_TRACE(testing::Message() << "at " << hours << " h, the sun " << elevation << " degrees up");
        const Rgba zenith = At(0);
        if (elevation > 0.0f) {
            EXPECT_GT(zenith.b, zenith.r + 20) << std::hex << colours.GetColours()[0];
            EXPECT_EQ(zenith.a, 255) << "no stars by day";
        }
        if (elevation > 20.0f) {
            for (size_t i = 0; i < angles.size(); ++i)
                if (FromSun(i, model.GetSunTheta()) > CDomeColours::kGlowRadians)
                    ASSERT_FALSE(Warm(At(i))) << i << " " << std::hex << colours.GetColours()[i];
        }
        if (elevation < -CDomeColours::kNightDepthDegrees) {
            for (size_t i = 0; i < angles.size(); ++i) ASSERT_EQ(colours.GetColours()[i], 0u) << i;
        } else if (elevation < -8.0f) {
            EXPECT_LT(zenith.a, 128) << "the stars come out in the twilight";
        }
        if (std::fabs(elevation) < 3.0f) {
            // Round the sun on the horizon the sky is orange, not the yellow of clamped channels.
            ++sunsets;
            bool orange = false;
            for (size_t i = 0; i < angles.size(); ++i) {
                const Rgba c = At(i);
                if (FromSun(i) < 0.3f && c.r > 150 && c.g < c.r * 0.85f && c.b < c.g) orange = true;
            }
            EXPECT_TRUE(orange);
        }
    }
    EXPECT_GE(sunsets, 2) << "a sunrise and a sunset were looked at";
}

// The dome against the daylight model's own sky, at every half hour: outside the sun's glow each
// vertex keeps the model's hue, and its luminance is the model's times one factor for the whole dome
// (the exposure, and the twilight's dimming). A sun below the horizon is shown as the sky of a sun
// on it.
TEST_F(DomeDay, TheDomeShowsTheModelsOwnHueAndLuminance) {
    // Linear channels back through the gamma table.
    const auto linear = [this](std::uint32_t c) {
        std::array<float, 3> out{};
        for (int k = 0; k < 3; ++k) {
            const int v = static_cast<int>((c >> (16 - 8 * k)) & 0xFF);
            int i = 0;
            while (i < 255 && model.GetGamma(i) < v) ++i;
            out[k] = static_cast<float>(i) / 255.0f;
        }
        return out;
    };
    CSkyColorModel own;
    own.SetTurbidity(2.25f);
    int compared = 0;
    for (float hours = 0.0f; hours < 24.0f; hours += 0.5f) {
        const float elevation = Colour(hours);
        if (elevation < 4.0f - CDomeColours::kNightDepthDegrees) continue;   // the night is black
        SCOPED_TRACE(testing::Message() << "at " << hours << " h, the sun " << elevation << " degrees up");
        own.SetLocationTime(30.0f, 45.0f, 0, 175, hours);
        own.SetSunAngles(own.GetSunPhi(), std::min(own.GetSunTheta(), std::numbers::pi_v<float> / 2));
        float lowest = 1e9f, highest = 0.0f, ignored = 0.0f;
        for (size_t i = 0; i < angles.size(); i += 5) {
            if (FromSun(i, model.GetSunTheta()) < CDomeColours::kGlowRadians) continue;
            const auto dome = linear(colours.GetColours()[i]);
            const auto sky = linear(own.GetSkyColorAngles(angles[i].first, angles[i].second, 1.0f, ignored));
            // Clipped or too dark for 8 bits to tell a hue.
            if (*std::max_element(sky.begin(), sky.end()) > 0.97f || dome[1] < 0.15f) continue;
            EXPECT_NEAR(dome[0] / dome[1], sky[0] / sky[1], 0.08f) << i;
            EXPECT_NEAR(dome[2] / dome[1], sky[2] / sky[1], 0.08f) << i;
            lowest = std::min(lowest, dome[1] / sky[1]);
            highest = std::max(highest, dome[1] / sky[1]);
            ++compared;
        }
        if (highest > 0.0f) EXPECT_LT(highest / lowest, 1.12f) << "one luminance factor for the whole dome";
    }
    EXPECT_GT(compared, 1000);
}

TEST_F(DomeDay, TheEveningOnlyEverDarkens) {
    // From a sun ten degrees up until the night the whole dome grows darker at every step.
    long previous = -1;
    for (float hours = 21.0f; hours < 24.0f; hours += 0.05f) {
        Colour(hours);
        long sum = 0;
        for (size_t i = 0; i < angles.size(); ++i) sum += At(i).Sum();
        if (previous >= 0) EXPECT_LE(sum, previous + previous / 50) << "at " << hours << " h";
        previous = sum;
    }
    EXPECT_EQ(previous, 0);
}

TEST_F(DomeDay, TheSunsGlowDoesNotDarkenTheRestOfTheSky) {
    // An hour after sunrise the glow is many times brighter than the sky away from it; the sky
    // opposite the sun still shows a clear blue overhead.
    Colour(9.3f);
    EXPECT_LT(colours.GetMaxBrightness(), 2.0f);
    const Rgba zenith = At(0);
    EXPECT_GT(zenith.Sum(), 100) << std::hex << colours.GetColours()[0];
}

TEST(DomeTwilight, FallsFromFullAtTheHorizonToNothingAtNight) {
    EXPECT_EQ(CDomeColours::Twilight(0.3f), 1.0f);
    EXPECT_EQ(CDomeColours::Twilight(std::numbers::pi_v<float> / 2), 1.0f);
    const float depth = CDomeColours::kNightDepthDegrees * std::numbers::pi_v<float> / 180.0f;
    EXPECT_GT(CDomeColours::Twilight(std::numbers::pi_v<float> / 2 + depth / 3), 0.2f);
    EXPECT_LT(CDomeColours::Twilight(std::numbers::pi_v<float> / 2 + 2 * depth / 3), 0.1f);
    EXPECT_EQ(CDomeColours::Twilight(std::numbers::pi_v<float> / 2 + depth), 0.0f);
    EXPECT_EQ(CDomeColours::Twilight(std::numbers::pi_v<float>), 0.0f);
}

}  // namespace
