/*
 * The Matrix3D constructor taking the upper-left 3x3 of a Matrix4D.
 */
#include "math/vyxMatrix3D.h"

#include "math/vyxMatrix4D.h"

namespace kivMath {

Matrix3D::Matrix3D(const Matrix4D& m)
    : Matrix3D(m.m[0].x, m.m[0].y, m.m[0].z, m.m[1].x, m.m[1].y, m.m[1].z, m.m[2].x, m.m[2].y, m.m[2].z) {}

}  // namespace kivMath
