// Free vector routines that other subsystems call by name.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "math/vyxMatrix4D.h"
#include "math/vyxVector4D.h"

namespace kivMath {

// A number truncated toward zero and limited to the int range; NaN is 0.
inline int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t <= -2147483648.0) return INT32_MIN;
    if (t >= 2147483647.0) return INT32_MAX;
    return static_cast<int>(t);
}

// A colour component of 0..1 as a byte of a packed colour: clamped, times 255, truncated; NaN is 0.
inline std::uint32_t ColourByte(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<std::uint32_t>(std::min(value, 1.0f) * 255.0f);
}

inline float Dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3D Cross(const Vector3D& a, const Vector3D& b) {
    return Vector3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// A direction through the 3x3 part of a row-vector matrix: no translation, no division by w.
inline Vector3D TransformDirection(const Vector3D& v, const Matrix4D& m) {
    return Vector3D(v.x * m(0, 0) + v.y * m(1, 0) + v.z * m(2, 0), v.x * m(0, 1) + v.y * m(1, 1) + v.z * m(2, 1),
                    v.x * m(0, 2) + v.y * m(1, 2) + v.z * m(2, 2));
}
// Component-wise product.
inline Vector3D Modulate(const Vector3D& a, const Vector3D& b) { return Vector3D(a.x * b.x, a.y * b.y, a.z * b.z); }

// Normalizes v[0..2] in place and returns the length it had; a zero vector is left as it is.
float NormalizeVec3(float* v);

// Heading of (x, z) in radians, in (3pi/4, 11pi/4]: 2pi for +Z, 3pi/2 for +X, pi for -Z, 5pi/2 for -X.
float AngleXZ(const Vector3D& v);

// Inverts in place a 4x4 row-order array holding rotation times uniform scale, with the translation
// in the fourth COLUMN and (0, 0, 0, 1) as the last row. A zero first row leaves it unchanged.
void InvertOrthoScale(float* m);

// Ray against triangle (p0, p1, p2), both faces. Returns 1 on a hit with the distance t along dir
// (negative behind the origin) and the barycentric u (towards p1), v (towards p2); 0 on a miss.
int IntersectRayTriangle(const Vector3D& origin, const Vector3D& dir, const Vector3D& p0, const Vector3D& p1,
                         const Vector3D& p2, float& t, float& u, float& v);

}  // namespace kivMath

namespace vyxLib {

// Each component replaced by max(component, f); an equal or NaN component becomes f.
kivMath::Vector4D ClipMinF(const kivMath::Vector4D& v, float f);

// The tangent of a textured triangle as the scene loaders sum it: for each component c,
// -((dv1 (p2.c - p0.c) - dv2 (p1.c - p0.c)) / (du1 dv2 - dv1 du2)) with (du, dv) the texture
// deltas of corners 1 and 2 from corner 0. False (nothing written) when that determinant is 0 or the
// result is not finite.
bool ComputeTriangleTangent(const kivMath::Vector3D& p0, const kivMath::Vector3D& p1, const kivMath::Vector3D& p2,
                            float du1, float dv1, float du2, float dv2, kivMath::Vector3D& tangent);

// A point of triangle (a, b, c) from two numbers s, t in 0..1: a + s (b - a) + t (c - a), mirrored
// back over the edge bc when it lies beyond it. `normal` gets normalise((b - a) x (c - a)).
kivMath::Vector3D SampleTriangle(const kivMath::Vector3D& a, const kivMath::Vector3D& b, const kivMath::Vector3D& c,
                                 float s, float t, kivMath::Vector3D& normal);

// The frame that stands a model on a surface: the identity with its first three columns set to
// Xo = -normalise(Zo x n), n and Zo = normalise(n x a), where a is the first world axis whose dot
// product with n is below 0.99 in magnitude.
kivMath::Matrix4D SurfaceOrientation(const kivMath::Vector3D& n);

}  // namespace vyxLib
