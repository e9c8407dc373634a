/*
 * Sun helpers: wrapping hours into a day, finding the sun's angles from latitude, longitude, time
 * zone meridian, day of year and hour, turning angles into a direction, measuring the angle
 * between two directions, and converting XYZ colour to RGB.
 */
#include "environment/sky/vyxDaylight.h"

#include <cmath>
#include <numbers>

namespace vyxLib {
float WrapHours(float hours) {
    if (!std::isfinite(hours)) return 0.0f;
    hours = std::fmod(hours, 24.0f);  // exact, and no loop for huge values
    // Example: -1 becomes 23.
    if (hours < 0.0f) hours += 24.0f;
    // Example: -1e-7 plus 24 rounds to exactly 24.0f, which this maps to 0.
    return hours >= 24.0f ? 0.0f : hours;
}

void ComputeSunPosition(float latitudeDegrees, float longitudeDegrees, int standardMeridian, int julianDay,
                        float hours, float& phi, float& theta) {
    const double j = julianDay;
    const double lat = latitudeDegrees * std::numbers::pi / 180.0;
    // The meridian comes in whole hours, and 15 degrees each.
    const double sm = standardMeridian * 15.0;
    const double solarTime = WrapHours(hours) + 0.17 * std::sin(4.0 * std::numbers::pi * (j - 80.0) / 373.0) -
                             0.129 * std::sin(2.0 * std::numbers::pi * (j - 8.0) / 355.0) + (sm - longitudeDegrees) / 15.0;
    const double declination = 0.4093 * std::sin(2.0 * std::numbers::pi * (j - 81.0) / 368.0);
    // The hour becomes an angle at pi/12 per hour; hour 12 gives pi.
    const double h = std::numbers::pi * solarTime / 12.0;
    const double sl = std::sin(lat), cl = std::cos(lat), sd = std::sin(declination), cd = std::cos(declination);
    // theta is pi/2 minus the asin term, so it is 0 when that term is 1.
    theta = static_cast<float>(std::numbers::pi / 2.0 - std::asin(sl * sd - cl * cd * std::cos(h)));
    phi = static_cast<float>(-std::atan2(-cd * std::sin(h), -(cl * sd + sl * cd * std::cos(h))));
}

kivMath::Vector3D SunDirectionFromAngles(float phi, float theta) {
    // theta is measured from +y, and phi turns in the x-z plane.
    kivMath::Vector3D v(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    v = v.GetNormalized();
    // Raising y to 0.1 after normalising makes the vector slightly longer than one.
    if (v.y < 0.1f) v.y = 0.1f;
    return v;
}

float AngleBetweenDirections(float theta1, float phi1, float theta2, float phi2) {
    const float c =
        std::cos(phi2 - phi1) * std::sin(theta1) * std::sin(theta2) + std::cos(theta1) * std::cos(theta2);
    // Rounding can push c past plus or minus 1, where acos would return NaN.
    if (c > 1.0f) return 0.0f;
    if (c < -1.0f) return static_cast<float>(std::numbers::pi);
    return std::acos(c);
}

void XYZToRGB(float x, float y, float z, float& r, float& g, float& b) {
    // A linear transform with no clamping; results may be negative or above 1.
    r = 3.240479f * x - 1.53715f * y - 0.498535f * z;
    g = -0.969256f * x + 1.875991f * y + 0.041556f * z;
    b = 0.055648f * x - 0.204043f * y + 1.057311f * z;
}

}  // namespace vyxLib
