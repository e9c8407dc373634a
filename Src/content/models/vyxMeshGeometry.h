// Geometric tests that model picking and decals share.
#pragma once

#include "math/vyxMath.h"

namespace vyxLib {

// The ray from `origin` along `dir` against an axis-aligned box (Woo's method): true when it
// starts inside or meets the box ahead of the origin.
bool RayHitsBox(const Vector3D& origin, const Vector3D& dir, const Vector3D& boxMin, const Vector3D& boxMax);

// Triangle against an axis-aligned box given by centre and half sizes (separating axis test).
bool TriangleOverlapsBox(const Vector3D& centre, const Vector3D& half, const Vector3D& a, const Vector3D& b,
                         const Vector3D& c);

}  // namespace vyxLib
