/*
 * Out-of-line Matrix4D work: quaternion conversion, cofactor determinant and inverse, transpose,
 * and the rotation, reflection and scale builders. Determinant and Inverse both rest on GetMinor;
 * Inverse expands a copy because it overwrites its own rows.
 */
#include "math/vyxMatrix4D.h"

#include "math/vyxQuaternion.h"

namespace kivMath {

namespace {

// Below this the inverse would be dominated by rounding; such a matrix is left as it is.
constexpr float kMinInvertibleDeterminant = 0.0005f;

}  // namespace

Matrix4D::Matrix4D(const Quaternion& q) {
    float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(norm > 0.0f)) {
        // A zero (or NaN) quaternion has no rotation; 2 / 0 would fill the matrix with non-finite values.
        SetIdentity();
        return;
    }
    // Dividing by the squared norm lets a non-unit quaternion give a pure rotation: (0, 0, 0, 2)
    // has norm 4, k = 0.5, and yields the identity.
    float k = 2.0f / norm;
    m[0] = Vector4D(1.0f - k * (q.y * q.y + q.z * q.z), k * (q.x * q.y + q.w * q.z), k * (q.x * q.z - q.w * q.y), 0.0f);
    m[1] = Vector4D(k * (q.x * q.y - q.w * q.z), 1.0f - k * (q.x * q.x + q.z * q.z), k * (q.y * q.z + q.w * q.x), 0.0f);
    m[2] = Vector4D(k * (q.x * q.z + q.w * q.y), k * (q.y * q.z - q.w * q.x), 1.0f - k * (q.x * q.x + q.y * q.y), 0.0f);
    m[3] = Vector4D(0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix3D Matrix4D::GetMinor(int row, int column) const {
    Matrix3D minor;
    if (row < 0 || row > 3 || column < 0 || column > 3) return minor;
    for (int r = 0, mr = 0; r < 4; ++r) {
        if (r == row) continue;
        for (int c = 0, mc = 0; c < 4; ++c) {
            if (c == column) continue;
            // mr and mc count only kept rows and columns: GetMinor(1, 2) takes rows 0, 2, 3 and
            // columns 0, 1, 3.
            minor(mr, mc++) = m[r][c];
        }
        ++mr;
    }
    return minor;
}

float Matrix4D::Determinant() const {
    float d = 0.0f;
    for (int c = 0; c < 4; ++c) {
        float term = m[0][c] * GetMinor(0, c).Determinant();
        // Expansion along row 0 with cofactor signs +, -, +, -.
        d += (c & 1) ? -term : term;
    }
    return d;
}

bool Matrix4D::Inverse() {
    float d = Determinant();
    // A NaN determinant fails this test too, leaving the matrix unchanged.
    if (!(std::fabs(d) >= kMinInvertibleDeterminant)) return false;
    const Matrix4D old(*this);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float cofactor = old.GetMinor(i, j).Determinant();
            // Cofactor (i, j) lands at (j, i), the transposed adjugate; for Scaling(2, 2, 2), d =
            // 8 and cofactor (0, 0) = 4, giving 0.5.
            m[j][i] = (((i + j) & 1) ? -cofactor : cofactor) / d;
        }
    }
    return true;
}

void Matrix4D::Transpose() {
    for (int r = 0; r < 4; ++r) {
        // Starting at r + 1 swaps each pair once; a full sweep would swap it back.
        for (int c = r + 1; c < 4; ++c) {
            float t = m[r][c];
            m[r][c] = m[c][r];
            m[c][r] = t;
        }
    }
}

Matrix4D Matrix4D::RotationX(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    Matrix4D r(1.0f);
    // With row vectors, pi/2 takes (0, 1, 0) to (0, 0, 1).
    r.m[1].y = c;
    r.m[1].z = s;
    r.m[2].y = -s;
    r.m[2].z = c;
    return r;
}

Matrix4D Matrix4D::RotationY(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    Matrix4D r(1.0f);
    r.m[0].x = c;
    r.m[0].z = -s;
    r.m[2].x = s;
    r.m[2].z = c;
    return r;
}

Matrix4D Matrix4D::RotationZ(float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    Matrix4D r(1.0f);
    r.m[0].x = c;
    r.m[0].y = s;
    r.m[1].x = -s;
    r.m[1].y = c;
    return r;
}

Matrix4D Matrix4D::RotationAxis(const Vector3D& a, float angle) {
    float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
    return Matrix4D(Vector4D(a.x * a.x + c * (1.0f - a.x * a.x), t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y, 0.0f),
                    Vector4D(t * a.x * a.y - s * a.z, a.y * a.y + c * (1.0f - a.y * a.y), t * a.y * a.z + s * a.x, 0.0f),
                    Vector4D(t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, a.z * a.z + c * (1.0f - a.z * a.z), 0.0f),
                    Vector4D(0.0f, 0.0f, 0.0f, 1.0f));
}

Matrix4D Matrix4D::Reflection(const Vector3D& p, const Vector3D& n) {
    const float nv[3] = {n.x, n.y, n.z};
    Matrix4D r(1.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] -= 2.0f * nv[i] * nv[j];
    // The last row adds 2 (p . n) n, so p = n = (0, 1, 0) sends (0, 3, 0) to (0, -1, 0).
    float d = 2.0f * (p.x * n.x + p.y * n.y + p.z * n.z);
    r.m[3] = Vector4D(n * d, 1.0f);
    return r;
}

void Matrix4D::SetScale(const Vector3D& s) {
    const float scale[3] = {s.x, s.y, s.z};
    // Only the upper 3x3 changes: each column keeps its direction, takes its scale as length, and
    // the translation row stays.
    for (int c = 0; c < 3; ++c) SetColumn(c, GetColumn(c).GetNormalized() * scale[c]);
}

}  // namespace kivMath
