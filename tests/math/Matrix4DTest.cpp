/*
 * Pins down Matrix4D's conventions: row-order storage, row vectors multiplied on the left of the
 * matrix, left-handed rotation builders and products that apply the left operand first. It also
 * covers point transforms that divide by w, plus determinant, minor, inverse, transpose, axis and
 * scale accessors and reflection. Expected values come from matrices written out with Rows() or
 * from the double-precision references in MathTestUtil.h, so the expectations do not depend on the
 * code under test. Matrix3D is checked where it mirrors the upper 3×3 of Matrix4D.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "MathTestUtil.h"

using mathtest::MatEqual;
using mathtest::MatNear;
using mathtest::Rows;
using mathtest::VecNear;

namespace {

const float kPi = float(mathtest::kPi);

TEST(Matrix4D, ConstructionAndRowOrderLayout) {
    // The default constructor zeroes everything. The float constructor puts its value on the first
    // three diagonal entries and 1 in the corner.
    EXPECT_TRUE(MatEqual(Matrix4D(), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(MatEqual(Matrix4D(2.5f), Rows({2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 2.5f, 0, 0, 0, 0, 1})));

    Matrix4D dirty = mathtest::Numbered(1);
    // SetIdentity must overwrite every numbered element, not just the diagonal.
    dirty.SetIdentity(3);
    EXPECT_TRUE(MatEqual(dirty, Rows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1})));

    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = float(i) * 1.5f;
    Matrix4D m(f);
    // Rows are reachable as m.m[r], with their fourth float as .w, so m[2].w is f[11].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], f[r * 4 + c]);
    EXPECT_EQ(m.m[2].w, f[11]);
    EXPECT_EQ(std::memcmp(m.Data(), f, sizeof f), 0) << "Data() must be the 16 floats in row order";

    Matrix4D copy(m);
    EXPECT_TRUE(MatEqual(copy, m));
    // Self-assignment must leave the matrix intact.
    copy = copy;
    EXPECT_TRUE(MatEqual(copy, m));
}

// The left-handed rotation matrices, written out row by row.
TEST(Matrix4D, RotationBuildersAreTheLeftHandedMatrices) {
    for (float a : {0.0f, 0.3f, -1.2f, kPi / 2, 2.9f}) {
        float s = std::sin(a), c = std::cos(a);
        // In row-vector form: RotationX has sin at (1, 2) and -sin at (2, 1), and RotationY and
        // RotationZ follow the same pattern.
        EXPECT_TRUE(MatNear(Matrix4D::RotationX(a), Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}))) << a;
        EXPECT_TRUE(MatNear(Matrix4D::RotationY(a), Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}))) << a;
        EXPECT_TRUE(MatNear(Matrix4D::RotationZ(a), Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}))) << a;
    }
    // A quarter turn, seen on the row vectors.
    EXPECT_TRUE(VecNear(Vector3D(0, 1, 0) * Matrix4D::RotationX(kPi / 2), Vector3D(0, 0, 1)));
    EXPECT_TRUE(VecNear(Vector3D(0, 0, 1) * Matrix4D::RotationY(kPi / 2), Vector3D(1, 0, 0)));
    EXPECT_TRUE(VecNear(Vector3D(1, 0, 0) * Matrix4D::RotationZ(kPi / 2), Vector3D(0, 1, 0)));
}

TEST(Matrix4D, RotationAxisAgreesWithTheAxisBuildersAndWithRodrigues) {
    for (float a : {0.4f, -2.0f, kPi}) {
        EXPECT_TRUE(MatNear(Matrix4D::RotationAxis(Vector3D(1, 0, 0), a), Matrix4D::RotationX(a)));
        EXPECT_TRUE(MatNear(Matrix4D::RotationAxis(Vector3D(0, 1, 0), a), Matrix4D::RotationY(a)));
        EXPECT_TRUE(MatNear(Matrix4D::RotationAxis(Vector3D(0, 0, 1), a), Matrix4D::RotationZ(a)));
    }
    const Vector3D axes[] = {mathtest::Unit(1, 2, 3), mathtest::Unit(-0.3, 0.9, -0.1), mathtest::Unit(1, 1, 1)};
    const Vector3D points[] = {Vector3D(1, 0, 0), Vector3D(0.5f, -2, 3), Vector3D(-4, 1, 0.25f)};
    for (const Vector3D& k : axes) {
        for (float a : {0.7f, -1.9f, 3.0f}) {
            Matrix4D r = Matrix4D::RotationAxis(k, a);
            // Compared with Rodrigues at the same angle, so RotationAxis turns the same way as the
            // reference.
            for (const Vector3D& p : points) EXPECT_TRUE(VecNear(p * r, mathtest::ReferenceRotate(p, k, a), 1e-5));
            // No translation: the last column is 0 0 0 1.
            EXPECT_EQ(r.m[3].w, 1.0f);
            EXPECT_EQ(r.m[0].w, 0.0f);
            EXPECT_EQ(r.m[3].x, 0.0f);
        }
    }
    // The axis is taken as given: a non-unit axis is not rescaled.
    Matrix4D stretched = Matrix4D::RotationAxis(Vector3D(0, 0, 2), kPi / 2);
    // With axis k = (0, 0, 2) at a quarter turn (cos 0, sin 1): element (2, 2) is k_z²(1 - c) + c
    // = 4, and element (0, 1) is k_z × s = 2. Both grow with the unscaled axis.
    EXPECT_NEAR(stretched.m[2].z, 4.0f, 1e-5);
    EXPECT_NEAR(stretched.m[0].y, 2.0f, 1e-5);
}

// Rotating in place by an angle equals pre-multiplying by the builder's matrix for the negated angle.
TEST(Matrix4D, InPlaceRotationsTurnTheOtherWay) {
    using Builder = Matrix4D (*)(float);
    using InPlace = void (Matrix4D::*)(float);
    struct Axis {
        Builder build;
        InPlace rotate;
        const char* name;
    };
    // Pointers to the builders and in-place members, so one loop covers all three axes.
    const Axis axes[] = {{&Matrix4D::RotationX, &Matrix4D::RotateX, "X"},
                         {&Matrix4D::RotationY, &Matrix4D::RotateY, "Y"},
                         {&Matrix4D::RotationZ, &Matrix4D::RotateZ, "Z"}};
    const Matrix4D start = Rows({1, 2, 0, 0.5f, -1, 3, 2, 0, 0, 1, 1, 0.25f, 5, 6, 7, 1});
    for (const Axis& axis : axes) {
        for (float a : {kPi / 2, 0.3f, -2.2f}) {
            Matrix4D m = start;
            (m.*axis.rotate)(a);
            // RotateX(a) and the others pre-multiply by the builder's matrix for -a.
            EXPECT_TRUE(MatNear(m, axis.build(-a) * start)) << axis.name << " " << a;

            Matrix4D viaSinCos = start;
            // Handed the sine and cosine of the same angle, the SinCos forms must match the angle
            // forms bit for bit.
            if (axis.rotate == &Matrix4D::RotateX) viaSinCos.RotateXSinCos(std::sin(a), std::cos(a));
            if (axis.rotate == &Matrix4D::RotateY) viaSinCos.RotateYSinCos(std::sin(a), std::cos(a));
            if (axis.rotate == &Matrix4D::RotateZ) viaSinCos.RotateZSinCos(std::sin(a), std::cos(a));
            EXPECT_TRUE(MatEqual(viaSinCos, m));
        }
    }
    Matrix4D identity(1.0f);
    identity.RotateX(kPi / 2);
    // On the identity, this leaves exactly RotationX(-π/2).
    EXPECT_TRUE(MatNear(identity, Matrix4D::RotationX(-kPi / 2)));
}

TEST(Matrix3D, InPlaceRotationsMatchTheUpperPartOfMatrix4D) {
    const Matrix4D start = Rows({1, 2, 0.5f, 0, -1, 3, 2, 0, 0, 1, 1, 0, 0, 0, 0, 1});
    for (float a : {0.3f, -2.2f}) {
        Matrix4D m4 = start;
        // Matrix3D built from a Matrix4D takes its upper 3×3.
        Matrix3D m3(start);
        m4.RotateX(a);
        m3.RotateX(a);
        m4.RotateY(a * 0.5f);
        m3.RotateY(a * 0.5f);
        m4.RotateZ(-a);
        m3.RotateZ(-a);
        // Each in-place step pre-multiplies with the negated angle, so the last step, RotateZ(-a),
        // becomes the leftmost factor, RotationZ(a).
        Matrix3D expected(Matrix4D::RotationZ(a) * Matrix4D::RotationY(-a * 0.5f) * Matrix4D::RotationX(-a) * start);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(m3(r, c), expected(r, c), 1e-5) << r << c;
                EXPECT_NEAR(m3(r, c), m4(r, c), 1e-6) << r << c;
            }
    }
    Matrix3D diag(2.0f);
    EXPECT_EQ(diag.m00, 2.0f);
    EXPECT_EQ(diag.m01, 0.0f);
    EXPECT_EQ(diag.m22, 2.0f);
    // A quarter Z turn carries x to y and y to -x: (1, 2, 3) becomes (-2, 1, 3).
    EXPECT_TRUE(VecNear(Vector3D(1, 2, 3) * Matrix3D(Matrix4D::RotationZ(kPi / 2)), Vector3D(-2, 1, 3)));
    Vector3D v(1, 2, 3);
    // Multiplying by a diagonal 3×3 scales each component: (1·2, 2·3, 3·4).
    v *= Matrix3D(Matrix4D::Scaling(2, 3, 4));
    EXPECT_TRUE(VecNear(v, Vector3D(2, 6, 12), 0.0));
}

TEST(Matrix4D, ProductAppliesTheLeftOperandFirst) {
    Matrix4D moveThenTurn = Matrix4D::Translation(1, 0, 0) * Matrix4D::RotationZ(kPi / 2);
    Matrix4D turnThenMove = Matrix4D::RotationZ(kPi / 2) * Matrix4D::Translation(1, 0, 0);
    // The origin moved to (1, 0, 0) and then turned a quarter about Z lands on (0, 1, 0). Turned
    // first, it stays put and then moves to (1, 0, 0).
    EXPECT_TRUE(VecNear(Vector3D() * moveThenTurn, Vector3D(0, 1, 0)));
    EXPECT_TRUE(VecNear(Vector3D() * turnThenMove, Vector3D(1, 0, 0)));

    // Worked out by hand.
    Matrix4D a = Rows({1, 2, 0, 0, 0, 1, 0, 3, 2, 0, 1, 0, 0, 0, 0, 1});
    Matrix4D b = Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 4, 5, 6, 1});
    // Row 1 of a is (0, 1, 0, 3): b's row 1 plus 3 times b's row 3 gives (1, 0, 0, 0) + (12, 15,
    // 18, 3) = (13, 15, 18, 3).
    EXPECT_TRUE(MatEqual(a * b, Rows({2, 1, 0, 0, 13, 15, 18, 3, 0, 2, 2, 0, 4, 5, 6, 1})));
    Matrix4D c = a;
    c *= b;
    EXPECT_TRUE(MatEqual(c, a * b));

    Vector3D p(0.5f, -1, 2);
    Matrix4D r = Matrix4D::RotationAxis(mathtest::Unit(1, 2, 2), 0.8f);
    Matrix4D t = Matrix4D::Translation(Vector3D(3, -1, 2));
    // Transforming by the product must equal transforming by each matrix in turn.
    EXPECT_TRUE(VecNear(p * (r * t), (p * r) * t));
}

TEST(Matrix4D, PointTransformDividesByWUnlessItIsExactlyOne) {
    Matrix4D affine = Matrix4D::RotationZ(kPi / 2) * Matrix4D::Translation(1, 1, 1);
    // The quarter turn gives (-2, 1, 3), and adding (1, 1, 1) gives (-1, 2, 4).
    EXPECT_TRUE(VecNear(Vector3D(1, 2, 3) * affine, Vector3D(-1, 2, 4)));

    Matrix4D wTwo(1.0f);
    wTwo.m[3].w = 2;
    // w = 2 halves each component exactly, so the tolerance is 0.
    EXPECT_TRUE(VecNear(Vector3D(1, 2, 3) * wTwo, Vector3D(0.5f, 1, 1.5f), 0.0));

    // w taken from z (a projection).
    Matrix4D project = Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
    // Row 2's fourth column is 1 and row 3 is zero, so w equals z = 2, and (2, 4, 2) becomes (1,
    // 2, 1).
    EXPECT_TRUE(VecNear(Vector3D(2, 4, 2) * project, Vector3D(1, 2, 1), 0.0));

    Matrix4D wZero(1.0f);
    wZero.m[3].w = 0;
    Vector3D atInfinity = Vector3D(1, 2, 3) * wZero;
    // The test expects a w of 0 to go through the division, leaving every component non-finite.
    EXPECT_FALSE(std::isfinite(atInfinity.x));
    EXPECT_FALSE(std::isfinite(atInfinity.y));
    EXPECT_FALSE(std::isfinite(atInfinity.z));

    // The same transform whichever way it is written.
    Matrix4D m = Rows({1, 2, 0, 0.1f, -1, 3, 2, 0, 0, 1, 1, 0.2f, 5, 6, 7, 1});
    Vector3D p(0.5f, 1.5f, -2);
    Vector3D viaAssign = p;
    viaAssign *= m;
    // m * p must be the same row-vector transform as p * m.
    EXPECT_TRUE(VecNear(m * p, p * m, 0.0));
    EXPECT_TRUE(VecNear(viaAssign, p * m, 0.0));
    // w = x·m03 + z·m23 + m33 = 0.05 - 0.4 + 1 = 0.65. The x numerator, for example, is 0.5·1 +
    // 1.5·(-1) + 5 = 4.
    float w = 0.5f * 0.1f + -2 * 0.2f + 1;
    EXPECT_TRUE(VecNear(p * m, Vector3D((0.5f - 1.5f + 5) / w, (1 + 4.5f - 2 + 6) / w, (3 - 2 + 7) / w)));
}

TEST(Matrix4D, DeterminantMatchesTheLeibnizFormula) {
    const Matrix4D cases[] = {
        Matrix4D(1.0f),
        Matrix4D::Scaling(2, 3, 4),
        Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),  // two axes swapped: -1
        Rows({1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}),  // equal rows: singular
        Rows({1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2}),
        Rows({0.5f, -1.25f, 2, 0.1f, 3, 0.75f, -0.5f, 1, -2, 1, 1.5f, 0.3f, 4, -3, 2, 1}),
        Matrix4D::RotationAxis(mathtest::Unit(1, -2, 0.5), 1.1f) * Matrix4D::Translation(3, 4, 5),
    };
    for (const Matrix4D& m : cases) {
        double expected = mathtest::ReferenceDeterminant(m);
        // The tolerance scales with the determinant's size: 1e-5 × (1 + |det|).
        EXPECT_NEAR(m.Determinant(), expected, 1e-5 * (1 + std::fabs(expected))) << mathtest::Describe(m);
    }
    // The scaling matrix's determinant is 2 × 3 × 4 = 24, and swapping two axes gives -1.
    EXPECT_FLOAT_EQ(cases[1].Determinant(), 24.0f);
    EXPECT_FLOAT_EQ(cases[2].Determinant(), -1.0f);
}

TEST(Matrix4D, GetMinorRemovesOneRowAndOneColumn) {
    // Dropping row 1 and column 2 leaves rows 0, 2 and 3 and columns 0, 1 and 3.
    Matrix3D minor = mathtest::Numbered().GetMinor(1, 2);
    const float expected[3][3] = {{0, 1, 3}, {20, 21, 23}, {30, 31, 33}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(minor(r, c), expected[r][c]);
    // Dropping the last row and the last column leaves the upper 3×3: 0 at the top left, 22 at the
    // bottom right.
    Matrix3D corner = mathtest::Numbered().GetMinor(3, 3);
    EXPECT_EQ(corner.m00, 0.0f);
    EXPECT_EQ(corner.m22, 22.0f);
    // With offset 1, every source element is nonzero, so zeros show that nothing was copied for a
    // row out of range.
    Matrix3D outside = mathtest::Numbered(1).GetMinor(4, 0);
    EXPECT_EQ(outside.m00, 0.0f);
    EXPECT_EQ(outside.m11, 0.0f);
}

TEST(Matrix4D, InverseUndoesTheMatrix) {
    struct Case {
        Matrix4D m;
        bool hasHandInverse;
        Matrix4D inverse;
    };
    // First case: scales (2, 4, 0.5) with translation (1, 2, 3). The inverse scales by (0.5, 0.25,
    // 2) and translates by -(1 × 0.5, 2 × 0.25, 3 × 2) = (-0.5, -0.5, -6).
    const Case cases[] = {
        {Rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1}), true,
         Rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -0.5f, -0.5f, -6, 1})},
        // Not affine: the fourth column is used.
        {Rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 3, 0, 0, 0, 1}), true,
         Rows({1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, -3, 0, 0, 0, 1})},
        {Matrix4D::RotationAxis(mathtest::Unit(2, -1, 0.5), 2.1f) * Matrix4D::Translation(-3, 8, 0.5f), false, {}},
        {Rows({1, 2, 3, 4, 5, 6, 7, 8, 2, 6, 4, 8, 3, 1, 1, 2}), false, {}},
        {Rows({0.5f, -1.25f, 2, 0.1f, 3, 0.75f, -0.5f, 1, -2, 1, 1.5f, 0.3f, 4, -3, 2, 1}), false, {}},
    };
    for (const Case& c : cases) {
        Matrix4D inv = c.m;
        EXPECT_TRUE(inv.Inverse()) << mathtest::Describe(c.m);
        // The inverse must undo the matrix from both sides, and GetInverse must match the in-place
        // Inverse exactly.
        EXPECT_TRUE(MatNear(c.m * inv, Matrix4D(1.0f), 1e-4));
        EXPECT_TRUE(MatNear(inv * c.m, Matrix4D(1.0f), 1e-4));
        EXPECT_TRUE(MatNear(c.m.GetInverse(), inv, 0.0));
        if (c.hasHandInverse) {
            EXPECT_TRUE(MatNear(inv, c.inverse, 1e-6));
        }
    }
}

TEST(Matrix4D, InverseLeavesNearlySingularMatricesUnchanged) {
    struct Case {
        Matrix4D m;
        bool inverts;
    };
    // Scales with |determinant| 0.0004, whether on one axis, negated, or as 0.02² over two axes,
    // are refused. Scales of 0.0005 in either sign invert. The equal-row matrix is refused too.
    const Case cases[] = {
        {Matrix4D::Scaling(0.0004f, 1, 1), false},
        {Matrix4D::Scaling(-0.0004f, 1, 1), false},
        {Matrix4D::Scaling(0.02f, 0.02f, 1), false},  // 0.0004 spread over two axes
        {Matrix4D::Scaling(0.0005f, 1, 1), true},
        {Matrix4D::Scaling(-0.0005f, 1, 1), true},
        {Rows({1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3}), false},
    };
    for (const Case& c : cases) {
        Matrix4D m = c.m;
        // Inverse reports whether it inverted. When it refuses, the matrix is left exactly as it
        // was, and GetInverse returns the matrix itself.
        EXPECT_EQ(m.Inverse(), c.inverts) << mathtest::Describe(c.m);
        if (c.inverts) {
            // 1 / 0.0005 = 2000, which is checked to within 0.01.
            EXPECT_NEAR(m.m[0].x, 1.0f / c.m.m[0].x, 1e-2);
            EXPECT_TRUE(MatNear(m.GetInverse(), c.m, 1e-6));
        } else {
            EXPECT_TRUE(MatEqual(m, c.m));
            EXPECT_TRUE(MatEqual(c.m.GetInverse(), c.m));
        }
    }
}

TEST(Matrix4D, TransposeSwapsRowsAndColumns) {
    Matrix4D m = mathtest::Numbered();
    m.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m(r, c), 10.0f * c + r);
    m.Transpose();
    EXPECT_TRUE(MatEqual(m, mathtest::Numbered()));
}

TEST(Matrix4D, AxesAndScaleAreColumnsPositionIsTheFourthRow) {
    Matrix4D m = mathtest::Numbered();
    // The axes are the first three entries of columns 0, 1 and 2, and the position is row 3.
    EXPECT_TRUE(VecNear(m.GetXAxis(), Vector3D(0, 10, 20), 0.0));
    EXPECT_TRUE(VecNear(m.GetYAxis(), Vector3D(1, 11, 21), 0.0));
    EXPECT_TRUE(VecNear(m.GetZAxis(), Vector3D(2, 12, 22), 0.0));
    EXPECT_TRUE(VecNear(m.GetPosition(), Vector3D(30, 31, 32), 0.0));

    m.SetXAxis(Vector3D(-1, -2, -3));
    m.SetYAxis(Vector3D(-4, -5, -6));
    m.SetZAxis(Vector3D(-7, -8, -9));
    m.SetPosition(Vector3D(-10, -11, -12));
    // Each setter writes three entries. Column 3 keeps its numbered values 3, 13, 23 and 33.
    EXPECT_TRUE(MatEqual(m, Rows({-1, -4, -7, 3, -2, -5, -8, 13, -3, -6, -9, 23, -10, -11, -12, 33})));

    // Rows of lengths (sqrt 2, 0, 1), columns of length 1: the scale is read from the columns.
    Matrix4D skew = Rows({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(VecNear(skew.GetScale(), Vector3D(1, 1, 1), 1e-6));
    Matrix4D scaled = Matrix4D::RotationAxis(mathtest::Unit(1, 3, -2), 0.9f) * Matrix4D::Scaling(2, 3, 4);
    // In row-vector form, R × S scales column j of R by s_j. R's columns have length 1, so the
    // column lengths are (2, 3, 4).
    EXPECT_TRUE(VecNear(scaled.GetScale(), Vector3D(2, 3, 4), 1e-5));
}

TEST(Matrix4D, SetScaleRescalesTheColumns) {
    Matrix4D r = Matrix4D::RotationAxis(mathtest::Unit(1, 3, -2), 0.9f);
    Matrix4D m = r * Matrix4D::Scaling(2, 3, 4) * Matrix4D::Translation(7, 8, 9);
    // SetScale keeps each column's direction and the translation and sets the column's length.
    m.SetScale(Vector3D(5, 6, 0.5f));
    EXPECT_TRUE(MatNear(m, r * Matrix4D::Scaling(5, 6, 0.5f) * Matrix4D::Translation(7, 8, 9), 1e-5));

    // A zero column has no direction and becomes the up axis.
    Matrix4D flat = Matrix4D::Scaling(1, 0, 1);
    flat.SetScale(Vector3D(2, 3, 4));
    // The zero Y column becomes +Y, scaled to 3.
    EXPECT_TRUE(VecNear(flat.GetYAxis(), Vector3D(0, 3, 0), 0.0));
    EXPECT_TRUE(VecNear(flat.GetXAxis(), Vector3D(2, 0, 0), 0.0));
}

TEST(Matrix4D, ScaleRowsScalesAllFourFloatsOfTheRow) {
    Matrix4D m = mathtest::Numbered(1);
    m.ScaleX(2);
    m.ScaleY(-1);
    m.ScaleZ(0.5f);
    // Whole rows scale, w included: row 0 of Numbered(1), (1, 2, 3, 4), doubles to (2, 4, 6, 8).
    // Row 3 is left untouched.
    EXPECT_TRUE(MatEqual(m, Rows({2, 4, 6, 8, -11, -12, -13, -14, 10.5f, 11, 11.5f, 12, 31, 32, 33, 34})));
}

TEST(Matrix4D, TranslationAndScalingBuilders) {
    // The offset goes in row 3, as row vectors need.
    EXPECT_TRUE(MatEqual(Matrix4D::Translation(Vector3D(1, 2, 3)), Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1})));
    EXPECT_TRUE(MatEqual(Matrix4D::Translation(1, 2, 3), Matrix4D::Translation(Vector3D(1, 2, 3))));
    EXPECT_TRUE(MatEqual(Matrix4D::Scaling(Vector3D(2, 3, 4)), Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1})));
    EXPECT_TRUE(MatEqual(Matrix4D::Scaling(2, 3, 4), Matrix4D::Scaling(Vector3D(2, 3, 4))));
}

TEST(Matrix4D, ReflectionMirrorsInThePlane) {
    Matrix4D floor = Matrix4D::Reflection(Vector3D(0, 5, 0), Vector3D(0, 1, 0));
    // Plane y = 5 facing up: y = 7, which is 2 above the plane, maps to 3.
    EXPECT_TRUE(VecNear(Vector3D(1, 7, 2) * floor, Vector3D(1, 3, 2)));

    const Vector3D p(1, 2, 3), n = mathtest::Unit(1, 1, 1);
    Matrix4D mirror = Matrix4D::Reflection(p, n);
    for (const Vector3D& q : {Vector3D(0, 0, 0), Vector3D(4, -1, 2), Vector3D(1, 2, 3)}) {
        // d is the signed distance from the plane through p, so the image is q - 2dn. The point p
        // on the plane maps to itself.
        double d = double(q.x - p.x) * n.x + double(q.y - p.y) * n.y + double(q.z - p.z) * n.z;
        Vector3D expected(float(q.x - 2 * d * n.x), float(q.y - 2 * d * n.y), float(q.z - 2 * d * n.z));
        EXPECT_TRUE(VecNear(q * mirror, expected, 1e-5));
    }
    // Reflecting twice gives back the identity.
    EXPECT_TRUE(MatNear(mirror * mirror, Matrix4D(1.0f), 1e-5));
    EXPECT_EQ(mirror.m[0].w, 0.0f);
    EXPECT_EQ(mirror.m[3].w, 1.0f);
}

}  // namespace
