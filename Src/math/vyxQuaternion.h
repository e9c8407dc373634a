// A rotation as a quaternion (x, y, z, w); Matrix4D(const Quaternion&) turns it back into a matrix.
#pragma once

#include "math/vyxMatrix3D.h"

namespace kivMath {

struct Quaternion {
    float x, y, z, w;

    // The identity rotation.
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // The rotation of a rotation matrix.
    explicit Quaternion(const Matrix3D& m);
};

}  // namespace kivMath
