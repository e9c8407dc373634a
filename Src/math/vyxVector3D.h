// Positions and directions in scene units. Vectors are row vectors: a point is transformed as p * M.
#pragma once

#include <cfloat>
#include <cmath>

#include "math/vyxMathFwd.h"

namespace kivMath {

struct Vector3D {
    float x, y, z;

    constexpr Vector3D() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3D(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    Vector3D& operator+=(const Vector3D& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3D& operator-=(const Vector3D& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3D& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3D& operator/=(float s) { return *this *= 1.0f / s; }

    Vector3D operator-() const { return Vector3D(-x, -y, -z); }

    float Length() const { return std::sqrt(x * x + y * y + z * z); }

    // Vectors too short to give a direction become the world up axis, so callers always get a unit vector.
    void Normalize() {
        float len = Length();
        if (len < 1e-10f) {
            x = 0.0f;
            y = 1.0f;
            z = 0.0f;
            return;
        }
        *this *= 1.0f / len;
    }
    Vector3D GetNormalized() const {
        Vector3D v(*this);
        v.Normalize();
        return v;
    }

    // Starts from -FLT_MAX so that NaN components are passed over.
    float GetMaxComponent() const {
        float m = -FLT_MAX;
        if (x > m) m = x;
        if (y > m) m = y;
        if (z > m) m = z;
        return m;
    }

    // A unit vector perpendicular to this one.
    Vector3D GetPerpendicular() const;
};

inline Vector3D operator+(const Vector3D& a, const Vector3D& b) { return Vector3D(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3D operator-(const Vector3D& a, const Vector3D& b) { return Vector3D(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3D operator*(const Vector3D& v, float s) { return Vector3D(v.x * s, v.y * s, v.z * s); }
inline Vector3D operator*(float s, const Vector3D& v) { return v * s; }
inline Vector3D operator/(const Vector3D& v, float s) { return v * (1.0f / s); }

}  // namespace kivMath
