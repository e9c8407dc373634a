// Engine matrices and the device's matrices share one layout (row vectors, rows in order): the
// conversions are plain copies.
#pragma once

#include <cstring>

#include "math/vyxMatrix4D.h"
#include "platform/gfx/vyxD3DX8.h"

namespace vyxLib {

inline D3DXMATRIX ToD3D(const Matrix4D& matrix) {
    D3DXMATRIX out;
    std::memcpy(&out.m[0][0], matrix.Data(), sizeof(float) * 16);
    return out;
}

inline Matrix4D FromD3D(const D3DMATRIX& matrix) { return Matrix4D(&matrix.m[0][0]); }

}  // namespace vyxLib
