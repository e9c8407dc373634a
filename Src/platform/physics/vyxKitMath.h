// Conversions between the kit's float arrays (engine row order: row vectors, translation in the
// fourth row) and Bullet's column-vector transforms.
#pragma once

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace vyxPlatform::physics {

inline btVector3 ToBt(const float* v) { return btVector3(v[0], v[1], v[2]); }

inline void FromBt(const btVector3& v, float* out) {
    out[0] = v.x();
    out[1] = v.y();
    out[2] = v.z();
}

// Row r of the upper 3x3 is the image of axis r, so Bullet's basis is its transpose.
inline btTransform MatrixToBt(const float* m) {
    if (!m) return btTransform::getIdentity();
    const btMatrix3x3 basis(m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]);
    return btTransform(basis, btVector3(m[12], m[13], m[14]));
}

inline void MatrixFromBt(const btTransform& t, float* m) {
    const btMatrix3x3& b = t.getBasis();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r * 4 + c] = b[c][r];
        m[r * 4 + 3] = 0.0f;
    }
    FromBt(t.getOrigin(), m + 12);
    m[15] = 1.0f;
}

// A right-handed frame at `origin` whose X axis is `axis` (any length but zero).
inline btTransform FrameAlong(const btVector3& origin, const btVector3& axis) {
    btVector3 x = axis.length2() > 1e-12f ? axis.normalized() : btVector3(1, 0, 0);
    btVector3 y, z;
    btPlaneSpace1(x, y, z);
    const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
    return btTransform(basis, origin);
}

}  // namespace vyxPlatform::physics
