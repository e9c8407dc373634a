/*
 * Checks conversions between quaternions and rotation matrices in both directions. A quaternion
 * built from an axis and half angle must give the same matrix as Matrix4D::RotationAxis, and a
 * quaternion read from a rotation matrix must give back that rotation up to sign. kRotations holds
 * the axis-angle cases shared by both directions. SameRotation compares quaternions while treating
 * q and -q as equal. The last two tests sweep axes near half turns and check exact half turns bit
 * for bit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestUtil.h"

using mathtest::MatEqual;
using mathtest::MatNear;
using mathtest::Rows;

namespace {

// Computes (axis·sin(θ/2), cos(θ/2)) in double and rounds each component to float. The result is a
// unit quaternion only when the axis is unit length. For the x axis at π it gives (1, 0, 0, w),
// where w is cos(π/2) in double, a tiny nonzero value.
Quaternion FromAxisAngle(const Vector3D& axis, double angle) {
    double s = std::sin(angle / 2);
    return Quaternion(float(axis.x * s), float(axis.y * s), float(axis.z * s), float(std::cos(angle / 2)));
}

// q and -q are the same rotation.
testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, double tol) {
    // The sign of the 4D dot product decides whether a is compared with b or with -b, so a
    // quaternion and its negation both pass. A dot of exactly 0 compares with b unchanged.
    double sign = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w) < 0 ? -1 : 1;
    if (std::fabs(a.x - sign * b.x) <= tol && std::fabs(a.y - sign * b.y) <= tol &&
        std::fabs(a.z - sign * b.z) <= tol && std::fabs(a.w - sign * b.w) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << a.x << ", " << a.y << ", " << a.z << ", " << a.w
                                       << "), expected (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The angle is in radians and kept in double, so FromAxisAngle takes its sine and cosine before
// rounding to float.
struct AxisAngle {
    Vector3D axis;
    double angle;
};

// Small angles take the trace path; near and at half turns each largest-diagonal path is taken.
const AxisAngle kRotations[] = {
    {Vector3D(1, 0, 0), 0.5},
    {mathtest::Unit(1, 2, 3), 1.3},
    {mathtest::Unit(-2, 0.5, 1), -2.4},
    {mathtest::Unit(0.2, -0.3, 0.9), 3.0},
    {Vector3D(1, 0, 0), mathtest::kPi},
    {Vector3D(0, 1, 0), mathtest::kPi},
    {Vector3D(0, 0, 1), mathtest::kPi},
    {mathtest::Unit(1, 1, 0), mathtest::kPi},
    {mathtest::Unit(0, 1, 1), mathtest::kPi},
    {mathtest::Unit(0.3, -0.2, 1), mathtest::kPi},
    {mathtest::Unit(5, 1, -1), 3.1},
};

TEST(Quaternion, MatrixOfAQuaternionIsTheAxisRotation) {
    for (const AxisAngle& r : kRotations) {
        Quaternion q = FromAxisAngle(r.axis, r.angle);
        Matrix4D expected = Matrix4D::RotationAxis(r.axis, float(r.angle));
        EXPECT_TRUE(MatNear(Matrix4D(q), expected, 1e-5)) << r.angle;
        // Length does not matter.
        Quaternion longer(q.x * 3, q.y * 3, q.z * 3, q.w * 3);
        // The matrix conversion must divide out the squared norm: scaling by 3 multiplies every
        // product term by 9, and the expected matrix stays the same.
        EXPECT_TRUE(MatNear(Matrix4D(longer), expected, 1e-5)) << r.angle;
    }
    // The default quaternion must give the identity exactly, so MatEqual is used rather than a
    // tolerance.
    EXPECT_TRUE(MatEqual(Matrix4D(Quaternion()), Matrix4D(1.0f)));
}

TEST(Quaternion, ZeroQuaternionGivesTheIdentityNotNaN) {
    // The norm is zero here, so any division by it would give NaN; the test requires the identity
    // instead.
    EXPECT_TRUE(MatEqual(Matrix4D(Quaternion(0, 0, 0, 0)), Matrix4D(1.0f)));
}

TEST(Quaternion, FromMatrixRoundTrips) {
    for (const AxisAngle& r : kRotations) {
        Matrix4D m = Matrix4D::RotationAxis(r.axis, float(r.angle));
        // Matrix3D(m) takes the rotation part. The quaternion's sign is free, which is why
        // SameRotation is used rather than comparing components directly.
        Quaternion q{Matrix3D(m)};
        EXPECT_TRUE(SameRotation(q, FromAxisAngle(r.axis, r.angle), 1e-4))
            << r.axis.x << " " << r.axis.y << " " << r.axis.z << " by " << r.angle;
        EXPECT_TRUE(MatNear(Matrix4D(q), m, 1e-4));
    }
}

// Close to a half turn the trace term drowns in the matrix's rounding; the round trip must still hold,
// and the quaternion keeps w >= 0 wherever the trace term is positive.
TEST(Quaternion, RoundTripsNearHalfTurnsAboutAnyAxis) {
    // There are 24 azimuth steps of 15 degrees around the circle and 11 polar steps that skip both
    // poles. With three angles each, this makes 792 matrices.
    for (int i = 0; i < 24; ++i) {
        for (int j = 1; j < 12; ++j) {
            double azimuth = i * mathtest::kPi / 12, polar = j * mathtest::kPi / 12;
            Vector3D axis = mathtest::Unit(std::sin(polar) * std::cos(azimuth), std::cos(polar),
                                           std::sin(polar) * std::sin(azimuth));
            // The angles are exactly π as a float, and 0.004 and 0.02 radians short of it.
            for (float angle : {float(mathtest::kPi), float(mathtest::kPi - 0.004), float(mathtest::kPi - 0.02)}) {
                Matrix4D m = Matrix4D::RotationAxis(axis, angle);
                Quaternion q{Matrix3D(m)};
                EXPECT_TRUE(MatNear(Matrix4D(q), m, 2e-4)) << "axis " << i << "," << j << " angle " << angle;
                EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-3);
                // For a unit quaternion, trace + 1 = (1 + 2cosθ) + 1 = 4cos²(θ/2) = 4w². Where
                // that sum is positive, w must be non-negative.
                if (m.m[0].x + m.m[1].y + m.m[2].z + 1 > 0) {
                    EXPECT_GE(q.w, 0.0f);
                }
            }
        }
    }
}

TEST(Quaternion, ExactHalfTurnsAboutTheAxes) {
    struct Case {
        Matrix4D m;
        Quaternion q;
    };
    // Each diagonal matrix with two -1 entries is a half turn about the remaining axis. The
    // identity is included as the zero-turn case.
    const Case cases[] = {
        {Matrix4D::Scaling(1, -1, -1), Quaternion(1, 0, 0, 0)},
        {Matrix4D::Scaling(-1, 1, -1), Quaternion(0, 1, 0, 0)},
        {Matrix4D::Scaling(-1, -1, 1), Quaternion(0, 0, 1, 0)},
        {Matrix4D(1.0f), Quaternion(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        Quaternion q{Matrix3D(c.m)};
        EXPECT_EQ(q.x, c.q.x);
        EXPECT_EQ(q.y, c.q.y);
        EXPECT_EQ(q.z, c.q.z);
        // Only the magnitude of w is checked, so a w of -0 or +0 both pass.
        EXPECT_EQ(std::fabs(q.w), c.q.w);
        // A tolerance of 0.0 requires these matrices to be rebuilt exactly.
        EXPECT_TRUE(MatNear(Matrix4D(q), c.m, 0.0)) << mathtest::Describe(c.m);
    }
}

}  // namespace
