// Four floats: homogeneous points, colours (components 0..1) and planes (a, b, c, d).
#pragma once

#include "math/vyxVector3D.h"

namespace kivMath {

struct Vector4D {
    float x, y, z, w;

    constexpr Vector4D() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4D(const Vector3D& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}
    constexpr Vector4D(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    // Component by index 0..3 (x, y, z, w); through member pointers, so no index arithmetic over fields.
    float& operator[](int i) { return this->*Component(i); }
    float operator[](int i) const { return this->*Component(i); }

    Vector3D XYZ() const { return Vector3D(x, y, z); }

private:
    static constexpr float Vector4D::*Component(int i) {
        constexpr float Vector4D::*components[4] = {&Vector4D::x, &Vector4D::y, &Vector4D::z, &Vector4D::w};
        return components[i & 3];
    }
};

inline Vector4D operator+(const Vector4D& a, const Vector4D& b) {
    return Vector4D(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline Vector4D operator-(const Vector4D& a, const Vector4D& b) {
    return Vector4D(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline Vector4D operator*(const Vector4D& v, float s) { return Vector4D(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vector4D operator*(float s, const Vector4D& v) { return v * s; }

}  // namespace kivMath
