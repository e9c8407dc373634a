// Sun position and colour-space helpers of the daylight model. Angles in radians unless named
// degrees; the zenith angle theta is measured from straight up.
#pragma once

#include "math/vyxVector3D.h"

namespace vyxLib {

// Hours brought into [0, 24), as adding or subtracting 24 until they fit.
float WrapHours(float hours);
// The sun's azimuth and zenith angle for a place, a day of the year and the local time in hours.
void ComputeSunPosition(float latitudeDegrees, float longitudeDegrees, int standardMeridian, int julianDay,
                        float hours, float& phi, float& theta);
// Unit vector toward (phi, theta), its y raised to at least 0.1 (not renormalised).
kivMath::Vector3D SunDirectionFromAngles(float phi, float theta);
// The angle between two directions given by zenith angle and azimuth.
float AngleBetweenDirections(float theta1, float phi1, float theta2, float phi2);
// CIE XYZ to linear RGB.
void XYZToRGB(float x, float y, float z, float& r, float& g, float& b);

}  // namespace vyxLib
