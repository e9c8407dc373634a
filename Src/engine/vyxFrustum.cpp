/*
 * Extracts six clip planes from a combined matrix and classifies spheres and axis-aligned boxes
 * against them as Outside, Intersecting or Inside. Each plane is normalized so its distance
 * formula gives true distances, which the sphere test compares with the radius.
 */
#include "engine/vyxFrustum.h"

#include <cmath>

using kivMath::Vector4D;

namespace {

Vector4D Normalized(const Vector4D& p) {
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // A degenerate plane becomes all zeros, which measures every point at distance 0, so it never
    // rejects anything.
    if (length == 0.0f) return Vector4D();
    const float s = 1.0f / length;
    return Vector4D(p.x * s, p.y * s, p.z * s, p.w * s);
}

float Distance(const Vector4D& plane, float x, float y, float z) {
    return plane.x * x + plane.y * y + plane.z * z + plane.w;
}

}  // namespace

void CFrustum::FromMatrix(const Matrix4D& m) {
    // Points are row vectors, so the matrix columns give the clip coordinates. Each plane is w
    // plus or minus one coordinate; for example, Left keeps x ≥ -w.
    auto column = [&m](int c) { return Vector4D(m(0, c), m(1, c), m(2, c), m(3, c)); };
    const Vector4D c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    m_planes[Near] = Normalized(c3 + c2);
    m_planes[Far] = Normalized(c3 - c2);
    m_planes[Left] = Normalized(c3 + c0);
    m_planes[Right] = Normalized(c3 - c0);
    m_planes[Top] = Normalized(c3 - c1);
    m_planes[Bottom] = Normalized(c3 + c1);
}

int CFrustum::SphereInFrustum(const Vector3D& centre, float radius) const {
    return SphereInFrustum(centre.x, centre.y, centre.z, radius);
}

int CFrustum::SphereInFrustum(float x, float y, float z, float radius) const {
    // Every plane is examined: a sphere outside one plane is outside, even when it straddles another.
    bool intersecting = false;
    for (const Vector4D& plane : m_planes) {
        const float distance = Distance(plane, x, y, z);
        // For example, with radius 3, distance -5 is Outside, while distance -2 marks Intersecting
        // unless another plane rejects the sphere.
        if (-distance > radius) return Outside;
        if (std::fabs(distance) <= radius) intersecting = true;
    }
    return intersecting ? Intersecting : Inside;
}

int CFrustum::BoxInFrustum(const Vector3D& min, const Vector3D& max) const {
    bool intersecting = false;
    for (const Vector4D& plane : m_planes) {
        // P is the corner farthest along the plane's normal, Q the nearest.
        const float px = plane.x >= 0.0f ? max.x : min.x, qx = plane.x >= 0.0f ? min.x : max.x;
        const float py = plane.y >= 0.0f ? max.y : min.y, qy = plane.y >= 0.0f ? min.y : max.y;
        const float pz = plane.z >= 0.0f ? max.z : min.z, qz = plane.z >= 0.0f ? min.z : max.z;
        // If even the farthest corner is behind the plane, the whole box is.
        if (Distance(plane, px, py, pz) < 0.0f) return Outside;
        if (Distance(plane, qx, qy, qz) <= 0.0f) intersecting = true;
    }
    return intersecting ? Intersecting : Inside;
}
