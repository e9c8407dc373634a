// A 3x3 matrix: rotations and the upper part of a Matrix4D, nine floats row by row.
#pragma once

#include "math/vyxVector3D.h"

namespace kivMath {

// The step shared by the in-place rotations of Matrix3D and Matrix4D:
// a := c a - s b; b := s a + c b, both from the rows as they were.
template <class Row>
inline void RotateRowPair(Row& a, Row& b, float s, float c) {
    Row oldA = a;
    a = oldA * c - b * s;
    b = oldA * s + b * c;
}

struct Matrix3D {
    float m00, m01, m02;
    float m10, m11, m12;
    float m20, m21, m22;

    // All zero with v on the diagonal.
    constexpr explicit Matrix3D(float v = 0.0f)
        : m00(v), m01(0.0f), m02(0.0f), m10(0.0f), m11(v), m12(0.0f), m20(0.0f), m21(0.0f), m22(v) {}
    constexpr Matrix3D(float a00, float a01, float a02, float a10, float a11, float a12, float a20, float a21,
                       float a22)
        : m00(a00), m01(a01), m02(a02), m10(a10), m11(a11), m12(a12), m20(a20), m21(a21), m22(a22) {}
    // The upper 3x3 of m.
    explicit Matrix3D(const Matrix4D& m);

    // Element by row and column 0..2.
    float& operator()(int r, int c) { return this->*Element(r, c); }
    float operator()(int r, int c) const { return this->*Element(r, c); }

    // Expanded along the first row.
    float Determinant() const {
        return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    }

    Vector3D GetRow(int r) const { return Vector3D((*this)(r, 0), (*this)(r, 1), (*this)(r, 2)); }
    void SetRow(int r, const Vector3D& v) {
        (*this)(r, 0) = v.x;
        (*this)(r, 1) = v.y;
        (*this)(r, 2) = v.z;
    }

    // In-place row rotations; they turn the other way from Matrix4D::RotationX/Y/Z (rotating by an
    // angle pre-multiplies by the builder's matrix for the negated angle).
    void RotateXSinCos(float s, float c) { RotateRows(1, 2, s, c); }
    void RotateYSinCos(float s, float c) { RotateRows(2, 0, s, c); }
    void RotateZSinCos(float s, float c) { RotateRows(0, 1, s, c); }
    void RotateX(float angle) { RotateXSinCos(std::sin(angle), std::cos(angle)); }
    void RotateY(float angle) { RotateYSinCos(std::sin(angle), std::cos(angle)); }
    void RotateZ(float angle) { RotateZSinCos(std::sin(angle), std::cos(angle)); }

private:
    void RotateRows(int ra, int rb, float s, float c) {
        Vector3D a = GetRow(ra), b = GetRow(rb);
        RotateRowPair(a, b, s, c);
        SetRow(ra, a);
        SetRow(rb, b);
    }

    static constexpr float Matrix3D::*Element(int r, int c) {
        constexpr float Matrix3D::*elements[9] = {&Matrix3D::m00, &Matrix3D::m01, &Matrix3D::m02,
                                                  &Matrix3D::m10, &Matrix3D::m11, &Matrix3D::m12,
                                                  &Matrix3D::m20, &Matrix3D::m21, &Matrix3D::m22};
        unsigned i = static_cast<unsigned>(r) * 3u + static_cast<unsigned>(c);
        return elements[i < 9u ? i : 0u];
    }
};

// Row vector times the matrix.
inline Vector3D operator*(const Vector3D& v, const Matrix3D& m) {
    return Vector3D(v.x * m.m00 + v.y * m.m10 + v.z * m.m20, v.x * m.m01 + v.y * m.m11 + v.z * m.m21,
                    v.x * m.m02 + v.y * m.m12 + v.z * m.m22);
}
inline Vector3D& operator*=(Vector3D& v, const Matrix3D& m) { return v = v * m; }

}  // namespace kivMath
