/*
 * Free vector and matrix helpers: normalising, headings in the XZ plane, inverting a rotation with
 * uniform scale, ray and triangle tests, tangents, sampling a triangle and building an orientation
 * from a normal. Each works on its arguments alone, with no shared state.
 */
#include "math/vyxMathFunctions.h"

#include <cmath>
#include <numbers>

namespace kivMath {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// Below this the ray runs along the triangle's plane.
constexpr float kParallelDeterminant = 1e-6f;

}  // namespace

float NormalizeVec3(float* v) {
    if (!v) return 0.0f;
    // The length before normalising is returned; a zero vector is left unchanged and gives 0.
    float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f) {
        float inv = 1.0f / len;
        v[0] *= inv;
        v[1] *= inv;
        v[2] *= inv;
    }
    return len;
}

float AngleXZ(const Vector3D& v) {
    // No heading for the zero vector: face +Z rather than hand a NaN on to whoever stores it.
    if (v.x == 0.0f && v.z == 0.0f) return kTwoPi;
    // Dividing by the larger component keeps the atan argument within -1..1. Examples: +Z gives
    // 2π, +X gives 3π/2, -Z gives π and -X gives 5π/2.
    if (std::fabs(v.x) < std::fabs(v.z)) {
        float a = std::atan(v.x / v.z);
        return v.z >= 0.0f ? kTwoPi - a : kTwoPi - (a + kPi);
    }
    float a = -std::atan(v.z / v.x) - kPi / 2.0f;
    if (v.x > 0.0f) a += kPi;
    return kTwoPi - a;
}

void InvertOrthoScale(float* m) {
    if (!m) return;
    // The squared length of the first row is taken as the squared uniform scale, and the inverse
    // is the transpose divided by it. Example: twice the identity with translation (4, 0, 0)
    // becomes half the identity with translation (-2, 0, 0).
    float q = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    if (q == 0.0f) return;
    float inv = 1.0f / q;
    const float t[3] = {m[3], m[7], m[11]};
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[j * 4 + i] * inv;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i * 4 + j] = r[i][j];
        m[i * 4 + 3] = -(r[i][0] * t[0] + r[i][1] * t[1] + r[i][2] * t[2]);
    }
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

int IntersectRayTriangle(const Vector3D& origin, const Vector3D& dir, const Vector3D& p0, const Vector3D& p1,
                         const Vector3D& p2, float& t, float& u, float& v) {
    Vector3D e1 = p1 - p0, e2 = p2 - p0;
    Vector3D p = Cross(dir, e2);
    float det = Dot(e1, p);
    if (det > -kParallelDeterminant && det < kParallelDeterminant) return 0;
    float inv = 1.0f / det;
    Vector3D s = origin - p0;
    u = Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return 0;
    Vector3D q = Cross(s, e1);
    v = Dot(dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return 0;
    // u and v are written as they are found, before a miss may return 0. t keeps its sign, which
    // is negative when the triangle lies behind the origin.
    t = Dot(e2, q) * inv;
    return 1;
}

}  // namespace kivMath

namespace vyxLib {

kivMath::Vector4D ClipMinF(const kivMath::Vector4D& v, float f) {
    auto clip = [f](float c) { return c > f ? c : f; };
    return kivMath::Vector4D(clip(v.x), clip(v.y), clip(v.z), clip(v.w));
}

bool ComputeTriangleTangent(const kivMath::Vector3D& p0, const kivMath::Vector3D& p1, const kivMath::Vector3D& p2,
                            float du1, float dv1, float du2, float dv2, kivMath::Vector3D& tangent) {
    // den is the determinant of the UV edges; zero means they are collinear. tangent keeps its old
    // value whenever false is returned.
    const float den = du1 * dv2 - dv1 * du2;
    if (den == 0.0f) return false;
    const kivMath::Vector3D e1 = p1 - p0, e2 = p2 - p0;
    const kivMath::Vector3D t = (e1 * dv2 - e2 * dv1) / den;
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.z)) return false;
    tangent = t;
    return true;
}

kivMath::Vector3D SampleTriangle(const kivMath::Vector3D& a, const kivMath::Vector3D& b, const kivMath::Vector3D& c,
                                 float s, float t, kivMath::Vector3D& normal) {
    const kivMath::Vector3D e1 = b - a, e2 = c - a;
    normal = kivMath::Cross(e1, e2).GetNormalized();
    kivMath::Vector3D p = a + e1 * s + e2 * t;
    const kivMath::Vector3D m = kivMath::Cross(normal, c - b).GetNormalized();
    // A point with s + t > 1 lies in the half of the parallelogram beyond edge b-c and is
    // reflected back; for example, s 0.8 and t 0.6 become 0.2 and 0.4.
    if (kivMath::Dot(m, b) > kivMath::Dot(m, p)) p = a + e1 * (1.0f - s) + e2 * (1.0f - t);
    return p;
}

kivMath::Matrix4D SurfaceOrientation(const kivMath::Vector3D& n) {
    const kivMath::Vector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    kivMath::Vector3D a = axes[2];
    for (const kivMath::Vector3D& axis : axes) {
        // For a unit n, at least one axis has |dot| below 0.99, so the z fallback is reached only
        // for other inputs.
        if (std::fabs(kivMath::Dot(axis, n)) < 0.99f) {
            a = axis;
            break;
        }
    }
    const kivMath::Vector3D zo = kivMath::Cross(n, a).GetNormalized();
    // xo equals n × zo, so for a unit n, xo, n and zo form a right-handed frame with n as the Y
    // axis.
    const kivMath::Vector3D xo = -kivMath::Cross(zo, n).GetNormalized();
    kivMath::Matrix4D o(1.0f);
    o.SetXAxis(xo);
    o.SetYAxis(n);
    o.SetZAxis(zo);
    return o;
}

}  // namespace vyxLib
