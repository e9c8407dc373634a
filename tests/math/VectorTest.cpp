/*
 * Tests Vector3D and Vector4D against hand-worked values. It covers componentwise operators,
 * length, the NaN-skipping maximum component, the short-vector fallback of Normalize, cross and
 * dot identities, the axis choice in GetPerpendicular, and Vector4D construction and indexing.
 * Every test builds its own values and shares no state.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "MathTestUtil.h"

using mathtest::VecNear;

namespace {

using mathtest::kNaN;

TEST(Vector3D, DefaultIsZeroAndOperatorsWorkComponentWise) {
    Vector3D zero;
    // A tolerance of 0.0 makes every VecNear here an exact comparison.
    EXPECT_TRUE(VecNear(zero, Vector3D(0, 0, 0), 0.0));

    // The components are chosen so that each sum, difference and division by 4 is exact in float.
    Vector3D a(1, 2, 4), b(0.5f, -3, 8);
    EXPECT_TRUE(VecNear(a + b, Vector3D(1.5f, -1, 12), 0.0));
    EXPECT_TRUE(VecNear(a - b, Vector3D(0.5f, 5, -4), 0.0));
    EXPECT_TRUE(VecNear(a * 2.0f, Vector3D(2, 4, 8), 0.0));
    EXPECT_TRUE(VecNear(2.0f * a, Vector3D(2, 4, 8), 0.0));
    EXPECT_TRUE(VecNear(a / 4.0f, Vector3D(0.25f, 0.5f, 1), 0.0));
    EXPECT_TRUE(VecNear(-a, Vector3D(-1, -2, -4), 0.0));

    Vector3D c = a;
    c += b;
    EXPECT_TRUE(VecNear(c, a + b, 0.0));
    c -= b;
    EXPECT_TRUE(VecNear(c, a, 0.0));
    c *= -3.0f;
    EXPECT_TRUE(VecNear(c, Vector3D(-3, -6, -12), 0.0));
    c /= -3.0f;
    EXPECT_TRUE(VecNear(c, a, 1e-6));
    // Self-assignment must leave the value as it was.
    c = c;
    EXPECT_TRUE(VecNear(c, a, 1e-6));
}

TEST(Vector3D, LengthAndMaxComponent) {
    // The length is √(4 + 9 + 36) = √49 = 7.
    EXPECT_FLOAT_EQ(Vector3D(2, -3, 6).Length(), 7.0f);
    struct Case {
        Vector3D v;
        float max;
    };
    // With all components negative, the maximum is the one closest to zero. Comparisons with NaN
    // are false, so NaN never wins, and an all-NaN vector returns the starting value -FLT_MAX.
    const Case cases[] = {
        {Vector3D(1, 2, 3), 3},
        {Vector3D(3, 2, 1), 3},
        {Vector3D(-3, -2, -1), -1},
        {Vector3D(-1, -7, -2), -1},
        {Vector3D(kNaN, -2, -5), -2},          // NaN components are passed over
        {Vector3D(kNaN, kNaN, kNaN), -FLT_MAX},  // nothing beats the start value
    };
    for (const Case& c : cases) EXPECT_EQ(c.v.GetMaxComponent(), c.max) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(Vector3D, NormalizeFallsBackToUpForVectorsShorterThan1e10) {
    struct Case {
        Vector3D in, out;
    };
    // The cutoff is a length of 1e-10. (-5e-11, 5e-11, 5e-11) has length √3·5e-11 ≈ 8.7e-11, which
    // is below it, so the result is (0, 1, 0). A length of 2e-10 is above it and normalizes to (0,
    // 0, -1).
    const Case cases[] = {
        {Vector3D(0, 0, 0), Vector3D(0, 1, 0)},
        {Vector3D(1e-11f, 0, 0), Vector3D(0, 1, 0)},
        {Vector3D(-5e-11f, 5e-11f, 5e-11f), Vector3D(0, 1, 0)},  // length 8.7e-11
        {Vector3D(0, 0, -2e-10f), Vector3D(0, 0, -1)},           // just long enough
        {Vector3D(3, 0, -4), Vector3D(0.6f, 0, -0.8f)},
        {Vector3D(0, -1e6f, 0), Vector3D(0, -1, 0)},
    };
    for (const Case& c : cases) {
        Vector3D v = c.in;
        v.Normalize();
        EXPECT_TRUE(VecNear(v, c.out, 1e-6)) << "Normalize of " << c.in.x << " " << c.in.y << " " << c.in.z;
        Vector3D copy = c.in;
        EXPECT_TRUE(VecNear(copy.GetNormalized(), c.out, 1e-6));
        // Exact equality shows that GetNormalized returns a new vector and leaves the one it is
        // called on unchanged.
        EXPECT_TRUE(VecNear(copy, c.in, 0.0)) << "GetNormalized must leave the vector alone";
    }
}

TEST(Vector3D, CrossDotAndModulate) {
    using kivMath::Cross;
    using kivMath::Dot;
    const Vector3D x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // These cases fix right-handed orientation: x × y = z, and the cyclic permutations follow.
    EXPECT_TRUE(VecNear(Cross(x, y), z, 0.0));
    EXPECT_TRUE(VecNear(Cross(y, z), x, 0.0));
    EXPECT_TRUE(VecNear(Cross(z, x), y, 0.0));
    EXPECT_TRUE(VecNear(Cross(y, x), -z, 0.0));

    // Independent identities: the cross product is orthogonal to both and |a x b|^2 = |a|^2 |b|^2 - (a.b)^2.
    const Vector3D a(1.5f, -2, 0.25f), b(-0.5f, 3, 4);
    Vector3D c = Cross(a, b);
    EXPECT_NEAR(Dot(c, a), 0.0, 1e-5);
    EXPECT_NEAR(Dot(c, b), 0.0, 1e-5);
    // |a|² = 6.3125, |b|² = 25.25 and a·b = -5.75, so both sides are about 126.33. The 1e-3
    // tolerance is small against that size.
    EXPECT_NEAR(Dot(c, c), Dot(a, a) * Dot(b, b) - Dot(a, b) * Dot(a, b), 1e-3);
    EXPECT_FLOAT_EQ(Dot(a, b), -0.75f - 6.0f + 1.0f);
    // Modulate multiplies component by component: (1.5·-0.5, -2·3, 0.25·4).
    EXPECT_TRUE(VecNear(kivMath::Modulate(a, b), Vector3D(-0.75f, -6, 1), 0.0));
}

TEST(Vector3D, GetPerpendicularPicksTheAxisBySignedComparison) {
    struct Case {
        Vector3D in, out;
        const char* why;
    };
    const Case cases[] = {
        {Vector3D(1, 1, 0), mathtest::Unit(1, -1, 0), "x >= y, y not < z: Z axis"},
        {Vector3D(-1, 2, 3), mathtest::Unit(0, 3, -2), "x smallest: X axis"},
        {Vector3D(3, 1, 2), mathtest::Unit(-2, 0, 3), "x >= y, y < z: Y axis"},
        {Vector3D(0, -5, 0), Vector3D(-1, 0, 0), "along -Y the Y axis is parallel: Z axis instead"},
        {Vector3D(0, 0, 0), Vector3D(0, 1, 0), "zero vector: the Normalize fallback"},
    };
    // Each case carries a reason string, which is printed when that case fails.
    for (const Case& c : cases) EXPECT_TRUE(VecNear(c.in.GetPerpendicular(), c.out)) << c.why;
}

TEST(Vector3D, GetPerpendicularIsAUnitVectorAtRightAngles) {
    const Vector3D inputs[] = {
        Vector3D(1, 0, 0),  Vector3D(-1, 0, 0), Vector3D(0, 1, 0),     Vector3D(0, -1, 0),
        Vector3D(0, 0, 1),  Vector3D(0, 0, -1), Vector3D(1e-12f, -1, 0), Vector3D(-3, -3, -3),
        Vector3D(2, -7, 1), Vector3D(0.1f, 0.2f, -30), Vector3D(5, 5, 5), Vector3D(-0.3f, 1e4f, 2),
    };
    for (const Vector3D& v : inputs) {
        Vector3D p = v.GetPerpendicular();
        EXPECT_NEAR(p.Length(), 1.0, 1e-5) << v.x << " " << v.y << " " << v.z;
        // Dividing by |v| measures the angle rather than the raw dot product. For an input such as
        // (-0.3, 1e4, 2), the raw dot would scale rounding error by about 1e4.
        EXPECT_NEAR(kivMath::Dot(p, v) / v.Length(), 0.0, 1e-5) << v.x << " " << v.y << " " << v.z;
    }
}

TEST(Vector4D, ConstructorsAndIndexing) {
    kivMath::Vector4D zero;
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    kivMath::Vector4D v(Vector3D(1, 2, 3), 4);
    // Index 0 to 3 maps to x, y, z and w.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], float(i + 1));
    // operator[] returns a writable reference, so assigning through it changes w.
    v[3] = 9;
    EXPECT_EQ(v.w, 9.0f);
}

}  // namespace
