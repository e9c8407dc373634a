#include "math/vyxQuaternion.h"

#include <cmath>

namespace kivMath {

namespace {

// The trace term is 4 w^2. Below this, rounding in a float rotation matrix outweighs it and the
// trace route would return a near-zero quaternion for a turn close to a half turn.
constexpr float kMinTraceTerm = 1e-4f;

}  // namespace

Quaternion::Quaternion(const Matrix3D& m) {
    float trace = m.m00 + m.m11 + m.m22 + 1.0f;
    if (trace > kMinTraceTerm) {
        float s = 0.5f / std::sqrt(trace);
        x = s * (m.m12 - m.m21);
        y = s * (m.m20 - m.m02);
        z = s * (m.m01 - m.m10);
        w = 0.25f / s;
    } else if (m.m00 >= m.m11 && m.m00 >= m.m22) {
        // Near half turns the trace term vanishes: work from the largest diagonal element instead.
        float s = 2.0f * std::sqrt(1.0f + m.m00 - m.m11 - m.m22);
        x = 0.25f * s;
        y = (m.m01 + m.m10) / s;
        z = (m.m02 + m.m20) / s;
        w = (m.m12 - m.m21) / s;
    } else if (m.m11 >= m.m00 && m.m11 >= m.m22) {
        float s = 2.0f * std::sqrt(1.0f + m.m11 - m.m00 - m.m22);
        x = (m.m01 + m.m10) / s;
        y = 0.25f * s;
        z = (m.m12 + m.m21) / s;
        w = (m.m20 - m.m02) / s;
    } else {
        float s = 2.0f * std::sqrt(1.0f + m.m22 - m.m00 - m.m11);
        x = (m.m02 + m.m20) / s;
        y = (m.m12 + m.m21) / s;
        z = 0.25f * s;
        w = (m.m01 - m.m10) / s;
    }
    // Where the trace route would still apply it gives w > 0; keep that sign (q and -q are the same
    // turn, but callers that blend quaternions see the difference).
    if (trace > 0.0f && w < 0.0f) {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
}

}  // namespace kivMath
