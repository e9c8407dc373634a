// The engine's 4x4 matrix. Row vectors: a point p is transformed as p * M, the translation sits in
// the fourth row, and a * b applies a first, then b. The 16 floats are contiguous in row order,
// the layout the graphics device takes.
#pragma once

#include <cstddef>
#include <type_traits>

#include "math/vyxMatrix3D.h"
#include "math/vyxVector4D.h"

namespace kivMath {

struct Matrix4D {
    Vector4D m[4];  // rows

    // The zero matrix.
    constexpr Matrix4D() = default;
    // All zero, m00 = m11 = m22 = v, m33 = 1 (v = 1 is the identity).
    constexpr explicit Matrix4D(float v) { SetIdentity(v); }
    // 16 floats in row order (null gives the zero matrix).
    explicit Matrix4D(const float* f) {
        if (!f) return;
        for (int r = 0; r < 4; ++r) m[r] = Vector4D(f[r * 4], f[r * 4 + 1], f[r * 4 + 2], f[r * 4 + 3]);
    }
    constexpr Matrix4D(const Vector4D& r0, const Vector4D& r1, const Vector4D& r2, const Vector4D& r3)
        : m{r0, r1, r2, r3} {}
    // The rotation of q, which need not be unit length (a zero quaternion gives the identity).
    explicit Matrix4D(const Quaternion& q);

    constexpr void SetIdentity(float v = 1.0f) {
        m[0] = Vector4D(v, 0.0f, 0.0f, 0.0f);
        m[1] = Vector4D(0.0f, v, 0.0f, 0.0f);
        m[2] = Vector4D(0.0f, 0.0f, v, 0.0f);
        m[3] = Vector4D(0.0f, 0.0f, 0.0f, 1.0f);
    }

    float& operator()(int r, int c) { return m[r & 3][c]; }
    float operator()(int r, int c) const { return m[r & 3][c]; }
    const float* Data() const { return &m[0].x; }
    float* Data() { return &m[0].x; }

    float Determinant() const;
    // The 3x3 left after removing one row and one column (0..3); other numbers give the zero matrix.
    Matrix3D GetMinor(int row, int column) const;
    // Inverts in place; a matrix whose |determinant| is below 0.0005 is left unchanged (returns false).
    bool Inverse();
    Matrix4D GetInverse() const {
        Matrix4D inv(*this);
        inv.Inverse();
        return inv;
    }
    void Transpose();
    Matrix4D GetTransposed() const {
        Matrix4D t(*this);
        t.Transpose();
        return t;
    }
    Matrix4D& operator*=(const Matrix4D& b);

    // Left-handed rotation matrices, angles in radians.
    static Matrix4D RotationX(float angle);
    static Matrix4D RotationY(float angle);
    static Matrix4D RotationZ(float angle);
    // The axis is taken as unit length, not normalized here.
    static Matrix4D RotationAxis(const Vector3D& axis, float angle);
    // Mirror in the plane through point with the unit normal.
    static Matrix4D Reflection(const Vector3D& point, const Vector3D& normal);
    static Matrix4D Translation(float x, float y, float z) {
        Matrix4D t(1.0f);
        t.m[3] = Vector4D(x, y, z, 1.0f);
        return t;
    }
    static Matrix4D Translation(const Vector3D& v) { return Translation(v.x, v.y, v.z); }
    static Matrix4D Scaling(float x, float y, float z) {
        Matrix4D s(1.0f);
        s.m[0].x = x;
        s.m[1].y = y;
        s.m[2].z = z;
        return s;
    }
    static Matrix4D Scaling(const Vector3D& v) { return Scaling(v.x, v.y, v.z); }

    Vector3D GetPosition() const { return m[3].XYZ(); }
    void SetPosition(const Vector3D& p) {
        m[3].x = p.x;
        m[3].y = p.y;
        m[3].z = p.z;
    }

    // The first three floats of row r (0..3).
    Vector3D GetRow(int r) const { return m[r].XYZ(); }

    // The axes are the COLUMNS of the upper 3x3.
    Vector3D GetColumn(int c) const { return Vector3D(m[0][c], m[1][c], m[2][c]); }
    void SetColumn(int c, const Vector3D& v) {
        m[0][c] = v.x;
        m[1][c] = v.y;
        m[2][c] = v.z;
    }
    Vector3D GetXAxis() const { return GetColumn(0); }
    Vector3D GetYAxis() const { return GetColumn(1); }
    Vector3D GetZAxis() const { return GetColumn(2); }
    void SetXAxis(const Vector3D& v) { SetColumn(0, v); }
    void SetYAxis(const Vector3D& v) { SetColumn(1, v); }
    void SetZAxis(const Vector3D& v) { SetColumn(2, v); }

    // Lengths of the three columns of the upper 3x3.
    Vector3D GetScale() const { return Vector3D(GetXAxis().Length(), GetYAxis().Length(), GetZAxis().Length()); }
    // Normalizes the three columns (Vector3D::Normalize rule), then scales them by s.x, s.y, s.z.
    void SetScale(const Vector3D& s);

    // In-place row rotations (all four columns); they turn the other way from RotationX/Y/Z:
    // rotating by an angle pre-multiplies by the builder's matrix for the negated angle.
    void RotateXSinCos(float s, float c) { RotateRowPair(m[1], m[2], s, c); }
    void RotateYSinCos(float s, float c) { RotateRowPair(m[2], m[0], s, c); }
    void RotateZSinCos(float s, float c) { RotateRowPair(m[0], m[1], s, c); }
    void RotateX(float angle) { RotateXSinCos(std::sin(angle), std::cos(angle)); }
    void RotateY(float angle) { RotateYSinCos(std::sin(angle), std::cos(angle)); }
    void RotateZ(float angle) { RotateZSinCos(std::sin(angle), std::cos(angle)); }

    // Scale row 0, 1 or 2 (all four floats).
    void ScaleX(float s) { m[0] = m[0] * s; }
    void ScaleY(float s) { m[1] = m[1] * s; }
    void ScaleZ(float s) { m[2] = m[2] * s; }
};

static_assert(sizeof(Matrix4D) == 16 * sizeof(float) && std::is_standard_layout_v<Matrix4D> &&
                  std::is_trivially_copyable_v<Matrix4D>,
              "the graphics device reads a Matrix4D as 16 floats in row order");
static_assert(sizeof(Vector4D) == 4 * sizeof(float) && offsetof(Vector4D, w) == 3 * sizeof(float));

inline Matrix4D operator*(const Matrix4D& a, const Matrix4D& b) {
    Matrix4D p;
    for (int r = 0; r < 4; ++r)
        p.m[r] = b.m[0] * a.m[r].x + b.m[1] * a.m[r].y + b.m[2] * a.m[r].z + b.m[3] * a.m[r].w;
    return p;
}
inline Matrix4D& Matrix4D::operator*=(const Matrix4D& b) { return *this = *this * b; }

// The point (x, y, z, 1) times the matrix; divided by w unless w is exactly 1.
inline Vector3D operator*(const Vector3D& v, const Matrix4D& t) {
    const Vector4D* m = t.m;
    Vector3D p(v.x * m[0].x + v.y * m[1].x + v.z * m[2].x + m[3].x, v.x * m[0].y + v.y * m[1].y + v.z * m[2].y + m[3].y,
               v.x * m[0].z + v.y * m[1].z + v.z * m[2].z + m[3].z);
    float w = v.x * m[0].w + v.y * m[1].w + v.z * m[2].w + m[3].w;
    if (w != 1.0f) p *= 1.0f / w;
    return p;
}
// The same point transform, whatever the argument order.
inline Vector3D operator*(const Matrix4D& t, const Vector3D& v) { return v * t; }
inline Vector3D& operator*=(Vector3D& v, const Matrix4D& t) { return v = v * t; }

}  // namespace kivMath
