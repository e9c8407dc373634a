/*
 * Implements the ray-against-box and triangle-against-box tests. RayHitsBox sorts the origin into
 * left, right or inside each axis slab, takes the farthest entry plane among the slabs it starts
 * outside, then checks that the hit point lies inside the other two slabs. TriangleOverlapsBox
 * moves the triangle into the box's frame and runs a separating-axis test through Separated,
 * stopping at the first axis that separates.
 */
#include "content/models/vyxMeshGeometry.h"

#include <algorithm>
#include <cmath>

#include "math/vyxMathFunctions.h"

namespace vyxLib {

bool RayHitsBox(const Vector3D& origin, const Vector3D& dir, const Vector3D& boxMin, const Vector3D& boxMax) {
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
    const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    bool inside = true;
    float candidate[3];
    int quadrant[3];   // 0 left, 1 right, 2 middle
    for (int i = 0; i < 3; ++i) {
        if (o[i] < lo[i]) {
            quadrant[i] = 0;
            candidate[i] = lo[i];
            inside = false;
        } else if (o[i] > hi[i]) {
            quadrant[i] = 1;
            candidate[i] = hi[i];
            inside = false;
        } else {
            quadrant[i] = 2;
            candidate[i] = 0.0f;
        }
    }
    // An origin inside all three slabs is a hit whatever the direction, even a zero one.
    if (inside) return true;
    float maxT[3];
    for (int i = 0; i < 3; ++i)
        maxT[i] = (quadrant[i] != 2 && d[i] != 0.0f) ? (candidate[i] - o[i]) / d[i] : -1.0f;
    // The largest distance is where the ray has entered every slab it started outside. Origin
    // (-5,0,0), dir (1,0,0) and a box from -1 to 1 give x a distance of 4 and y, z -1; x wins, and
    // the hit point (-1,0,0) passes the other two slabs.
    int plane = 0;
    for (int i = 1; i < 3; ++i)
        if (maxT[plane] < maxT[i]) plane = i;
    if (maxT[plane] < 0.0f) return false;
    for (int i = 0; i < 3; ++i) {
        if (i == plane) continue;
        const float c = o[i] + maxT[plane] * d[i];
        if (c < lo[i] || c > hi[i]) return false;
    }
    return true;
}

namespace {

// Projections of the three corners on an axis against the box's projected radius.
bool Separated(const Vector3D& axis, const Vector3D& v0, const Vector3D& v1, const Vector3D& v2,
               const Vector3D& half) {
    const float p0 = kivMath::Dot(axis, v0), p1 = kivMath::Dot(axis, v1), p2 = kivMath::Dot(axis, v2);
    const float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

}  // namespace

bool TriangleOverlapsBox(const Vector3D& centre, const Vector3D& half, const Vector3D& a, const Vector3D& b,
                         const Vector3D& c) {
    const Vector3D v0 = a - centre, v1 = b - centre, v2 = c - centre;
    const Vector3D edges[3] = {v1 - v0, v2 - v1, v0 - v2};
    const Vector3D axes[3] = {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)};
    // The nine edge cross products, the box's faces, then the triangle's plane.
    for (const Vector3D& e : edges)
        for (const Vector3D& u : axes) {
            const Vector3D axis = kivMath::Cross(u, e);
            // A near-zero cross product, from an edge parallel to a box axis, gives no direction,
            // so it is skipped rather than tested.
            if (kivMath::Dot(axis, axis) > 1e-12f && Separated(axis, v0, v1, v2, half)) return false;
        }
    for (const Vector3D& u : axes)
        if (Separated(u, v0, v1, v2, half)) return false;
    const Vector3D normal = kivMath::Cross(edges[0], edges[1]);
    if (kivMath::Dot(normal, normal) > 1e-12f) {
        const float d = kivMath::Dot(normal, v0);
        const float r = half.x * std::fabs(normal.x) + half.y * std::fabs(normal.y) + half.z * std::fabs(normal.z);
        if (std::fabs(d) > r) return false;
    }
    return true;
}

}  // namespace vyxLib
