/*
 * Tests the free math helpers: normalizing, per-component floors, colour bytes, the XZ heading
 * angle, inverting rotation-times-uniform-scale arrays, ray–triangle intersection and the single
 * and batched SinCos. Each is checked against values worked out by hand or against
 * double-precision references computed in the test. Edge inputs (zero vectors, null pointers, NaN,
 * infinities, parallel rays, a zero first row) are checked for the exact result, or for output
 * left untouched. The SinCos tests sit in a second anonymous namespace with their float-step
 * distance helper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "MathTestUtil.h"
#include "math/vyxSinCos.h"

using mathtest::kPi;
using mathtest::VecNear;

namespace {

using mathtest::kNaN;

TEST(NormalizeVec3, NormalizesAndReturnsTheOldLength) {
    float v[3] = {3, 0, -4};
    // (3, 0, -4) has length 5 and becomes (0.6, 0, -0.8). The length before normalizing is what is
    // returned.
    EXPECT_FLOAT_EQ(kivMath::NormalizeVec3(v), 5.0f);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.0f);
    EXPECT_FLOAT_EQ(v[2], -0.8f);

    float zero[3] = {0, 0, 0};
    // A zero vector returns 0 and is left all zero. A null pointer also returns 0.
    EXPECT_EQ(kivMath::NormalizeVec3(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f) << "no up-axis fallback here";
    EXPECT_EQ(zero[2], 0.0f);

    EXPECT_EQ(kivMath::NormalizeVec3(nullptr), 0.0f);
}

// A component survives only if it is greater than the floor. Otherwise it becomes the floor. NaN
// never compares greater, so it also becomes the floor, as in the third and fourth cases.
TEST(ClipMinF, KeepsOnlyComponentsGreaterThanTheFloor) {
    struct Case {
        kivMath::Vector4D in;
        float floor;
        kivMath::Vector4D out;
    };
    const Case cases[] = {
        {{0.5f, -1, 2, -3}, 0, {0.5f, 0, 2, 0}},
        {{1, 1, 1, 1}, 1, {1, 1, 1, 1}},
        {{kNaN, kNaN, 3, kNaN}, 0.25f, {0.25f, 0.25f, 3, 0.25f}},
        {{-2, -0.5f, kNaN, 3}, -1, {-1, -0.5f, -1, 3}},
    };
    for (const Case& c : cases) {
        kivMath::Vector4D r = vyxLib::ClipMinF(c.in, c.floor);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], c.out[i]) << "component " << i;
    }
}

TEST(ColourByte, ClampsScalesAndTruncatesWithNaNAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        std::uint32_t byte;
    } cases[] = {{0.5f, 127}, {1, 255}, {0, 0}, {-0.5f, 0}, {7, 255}, {inf, 255}, {-inf, 0}, {kNaN, 0}, {-kNaN, 0}};
    for (const auto& c : cases) EXPECT_EQ(kivMath::ColourByte(c.value), c.byte) << c.value;
}

TEST(AngleXZ, AxesAndTheQuadrantTurnedOnceMore) {
    struct Case {
        Vector3D v;
        double angle;
    };
    const Case cases[] = {
        {Vector3D(0, 0, 1), 2 * kPi},
        {Vector3D(1, 0, 0), 1.5 * kPi},
        {Vector3D(0, 0, -1), kPi},
        {Vector3D(-1, 0, 0), 2.5 * kPi},
        {Vector3D(3, 9, 0), 1.5 * kPi},  // not normalized; y plays no part
        {Vector3D(1, 0, 1), 1.75 * kPi},
        {Vector3D(-0.5f, 0, -1), kPi - std::atan(0.5)},  // 2pi - atan2(x, z) - 2pi
        {Vector3D(0, 0, 0), 2 * kPi},                       // no heading: +Z, not NaN
    };
    for (const Case& c : cases)
        EXPECT_NEAR(kivMath::AngleXZ(c.v), c.angle, 1e-5) << c.v.x << " " << c.v.y << " " << c.v.z;
}

// Sweeps one full turn in steps of π/360. y is held at 0.3 to show it plays no part.
TEST(AngleXZ, Is2PiMinusAtan2ExceptInOneOctantPair) {
    for (int step = 0; step < 720; ++step) {
        double heading = step * kPi / 360.0;
        float x = float(std::sin(heading)), z = float(std::cos(heading));
        double expected = 2 * kPi - std::atan2(double(x), double(z));
        // When x < 0, z < 0 and |x| < |z|, atan2 lies in (-π, -0.75π), so 2π - atan2 would exceed
        // 2.75π. The expected value drops by 2π there, which keeps every result in (0.75π, 2.75π].
        if (z < 0 && x < 0 && std::fabs(x) < std::fabs(z)) expected -= 2 * kPi;
        float got = kivMath::AngleXZ(Vector3D(x, 0.3f, z));
        EXPECT_NEAR(got, expected, 1e-5) << "heading " << heading;
        EXPECT_GT(got, 0.75 * kPi - 1e-6);
        EXPECT_LE(got, 2.75 * kPi + 1e-6);
    }
}

// Rotation times uniform scale with the translation in the fourth column (column-vector layout).
void ColumnProduct(const float* a, const float* b, float* out) {
    // A plain row-times-column product of two row-major 4×4 arrays. It sums in double so the
    // reference's own rounding stays far below the 1e-5 tolerance.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a[r * 4 + k]) * b[k * 4 + c];
            out[r * 4 + c] = float(sum);
        }
}

TEST(InvertOrthoScale, InvertsRotationTimesUniformScale) {
    // Scale 2 with translation (2, 4, 6) in the fourth column. The inverse scales by 0.5 and
    // translates by -(2, 4, 6) / 2 = (-1, -2, -3). The 9s in the bottom row are not read: the
    // inverse's bottom row is expected to be 0 0 0 1.
    float hand[16] = {2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 9, 9, 9, 9};
    kivMath::InvertOrthoScale(hand);
    const float handInverse[16] = {0.5f, 0, 0, -1, 0, 0.5f, 0, -2, 0, 0, 0.5f, -3, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(hand[i], handInverse[i]) << i;

    for (float scale : {1.0f, 0.25f, 3.0f}) {
        Matrix4D rotation = Matrix4D::RotationAxis(mathtest::Unit(1, -2, 0.7), 1.4f);
        float m[16];
        // Upper 3×3 is the rotation times the scale, the translation sits at indices 3, 7 and 11,
        // and the bottom row is 0 0 0 1.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r * 4 + c] = rotation(r, c) * scale;
        m[3] = 5;
        m[7] = -2;
        m[11] = 0.5f;
        m[12] = m[13] = m[14] = 0;
        m[15] = 1;
        float inv[16];
        std::memcpy(inv, m, sizeof m);
        kivMath::InvertOrthoScale(inv);
        float product[16];
        ColumnProduct(m, inv, product);
        // Indices 0, 5, 10 and 15 (i % 5 == 0) are the diagonal of a 4×4 array, so the product
        // must be the identity.
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5) << scale << " " << i;
    }
}

TEST(InvertOrthoScale, ZeroFirstRowLeavesTheArrayAlone) {
    // The first row's three entries are zero, and the test expects the whole array to come back
    // byte for byte unchanged.
    float m[16] = {0, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 4, 4, 4, 4};
    float before[16];
    std::memcpy(before, m, sizeof m);
    kivMath::InvertOrthoScale(m);
    EXPECT_EQ(std::memcmp(m, before, sizeof m), 0);
    kivMath::InvertOrthoScale(nullptr);
}

TEST(IntersectRayTriangle, HitsMissesAndParallelRays) {
    // The triangle lies in z = 0 with its legs along +x and +y, so a hit's u and v are simply its
    // x and y.
    const Vector3D p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    struct Case {
        Vector3D origin, dir;
        int hit;
        float t, u, v;
        const char* what;
    };
    // t is counted in lengths of dir. Hits from either side count, a negative t behind the origin
    // is still reported, and edges and corners are inclusive. The final case's tiny z component is
    // expected to be treated as parallel.
    const Case cases[] = {
        {{0.25f, 0.25f, -2}, {0, 0, 1}, 1, 2, 0.25f, 0.25f, "inside"},
        {{0.25f, 0.5f, -2}, {0, 0, 2}, 1, 1, 0.25f, 0.5f, "t in units of the direction"},
        {{0.2f, 0.3f, 2}, {0, 0, -1}, 1, 2, 0.2f, 0.3f, "from the other side: no culling"},
        {{0.25f, 0.25f, 3}, {0, 0, 1}, 1, -3, 0.25f, 0.25f, "behind the origin"},
        {{0, 0, -1}, {0, 0, 1}, 1, 1, 0, 0, "on a corner"},
        {{0.5f, 0.5f, -1}, {0, 0, 1}, 1, 1, 0.5f, 0.5f, "on the long edge"},
        {{1.5f, 0.2f, -1}, {0, 0, 1}, 0, 0, 0, 0, "u > 1"},
        {{-0.1f, 0.5f, -1}, {0, 0, 1}, 0, 0, 0, 0, "u < 0"},
        {{0.2f, -0.1f, -1}, {0, 0, 1}, 0, 0, 0, 0, "v < 0"},
        {{0.6f, 0.6f, -1}, {0, 0, 1}, 0, 0, 0, 0, "u + v > 1"},
        {{0.2f, 0.2f, 1}, {1, 0, 0}, 0, 0, 0, 0, "parallel above"},
        {{-1, 0.2f, 0}, {1, 0, 0}, 0, 0, 0, 0, "parallel in the plane"},
        {{0.2f, 0.2f, -1}, {1, 1, 1e-7f}, 0, 0, 0, 0, "nearly parallel"},
    };
    for (const Case& c : cases) {
        // Sentinels. On a miss the outputs are not examined, so only hits are compared.
        float t = -99, u = -99, v = -99;
        int hit = kivMath::IntersectRayTriangle(c.origin, c.dir, p0, p1, p2, t, u, v);
        EXPECT_EQ(hit, c.hit) << c.what;
        if (hit && c.hit) {
            EXPECT_NEAR(t, c.t, 1e-6) << c.what;
            EXPECT_NEAR(u, c.u, 1e-6) << c.what;
            EXPECT_NEAR(v, c.v, 1e-6) << c.what;
        }
    }
}

TEST(IntersectRayTriangle, HitPointLiesOnTheTriangle) {
    const Vector3D p0(1, 2, 3), p1(4, -1, 2), p2(0, 5, -2);
    const Vector3D origin(-3, 1, 7);
    // The target is the point with barycentric weights (a, b). Because dir covers half the
    // distance to it, t must come out as 2.
    for (const auto& [a, b] : {std::pair{0.2f, 0.3f}, std::pair{0.7f, 0.1f}, std::pair{0.05f, 0.9f}}) {
        Vector3D target = p0 * (1 - a - b) + p1 * a + p2 * b;
        Vector3D dir = (target - origin) * 0.5f;
        float t, u, v;
        ASSERT_EQ(kivMath::IntersectRayTriangle(origin, dir, p0, p1, p2, t, u, v), 1);
        EXPECT_NEAR(t, 2.0, 1e-5);
        EXPECT_NEAR(u, a, 1e-5);
        EXPECT_NEAR(v, b, 1e-5);
        // Rebuilding the point from t and from u, v must give the same place.
        EXPECT_TRUE(VecNear(origin + dir * t, p0 * (1 - u - v) + p1 * u + p2 * v, 1e-4));
    }
}

}  // namespace

namespace {

// Distance in float steps between two floats of the same sign (0 when equal).
int FloatSteps(float a, float b) {
    // Catches +0 against -0 as well as identical values.
    if (a == b) return 0;
    // Floats of opposite sign are simply reported as very far apart.
    if ((a < 0) != (b < 0)) return 1 << 30;
    std::int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // For same-signed floats the bit patterns order like the values, so their difference counts
    // the representable floats between them.
    return std::abs(ia - ib);
}

TEST(SinCos, StaysWithinAFloatStepOfTheLibraryOverTurnsAndFarAngles) {
    // Dense over the spin range (two turns either way), then sparse out to the library's hand-over.
    int worst = 0;
    // Records the worst step count. ASSERT_LE inside the lambda only leaves the lambda, so the
    // EXPECT after the loops is what keeps a failure from being lost.
    const auto check = [&worst](float a) {
        float s, c;
        kivMath::SinCos(a, s, c);
        const float ls = std::sin(a), lc = std::cos(a);
        // Near a zero the value is tiny: one step of the angle's own size is the honest bound there.
        const int ds = std::fabs(ls) < 1e-4f ? (std::fabs(s - ls) <= 1e-11f ? 0 : 99) : FloatSteps(s, ls);
        const int dc = std::fabs(lc) < 1e-4f ? (std::fabs(c - lc) <= 1e-11f ? 0 : 99) : FloatSteps(c, lc);
        worst = std::max({worst, ds, dc});
        ASSERT_LE(std::max(ds, dc), 1) << "angle " << a << ": " << s << ", " << c << " against " << ls << ", " << lc;
    };
    // 4,000,001 angles evenly spread over [-4π, 4π].
    for (int i = -2000000; i <= 2000000; ++i) check(static_cast<float>(i) * (4.0f * kPi / 2000000.0f));
    // Past the dense range, each angle is 1.0001 times the last, taken with both signs, up to 2e5.
    for (float a = 13.0f; a < 2e5f; a *= 1.0001f) {
        check(a);
        check(-a);
    }
    for (float a : {0.0f, -0.0f, float(kPi), float(-kPi), float(kPi / 2), 1e5f, -1e5f, 1e9f, -3e7f}) check(a);
    EXPECT_LE(worst, 1);
}

// Each result of the batched call must be bit-identical to the single-angle call. The list mixes
// quadrants, signed zero, large angles and NaN.
TEST(SinCos, TheRunOfAnglesGivesTheSingleAnglesBits) {
    // Every quadrant either way, the hand-over to the library inside a pair, an odd count's tail.
    std::vector<float> angles;
    for (int i = -40; i <= 40; ++i) angles.push_back(static_cast<float>(i) * 0.41f);
    for (float a : {2e5f, 0.5f, -0.0f, 1e5f, -7.0f, kNaN, 3.0f}) angles.push_back(a);
    std::vector<float> sines(angles.size()), cosines(angles.size());
    kivMath::SinCos(angles.data(), angles.size(), sines.data(), cosines.data());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        float s, c;
        kivMath::SinCos(angles[i], s, c);
        // NaN never equals itself, so NaN results are checked with isnan instead of EXPECT_EQ.
        if (std::isnan(s)) {
            EXPECT_TRUE(std::isnan(sines[i]) && std::isnan(cosines[i])) << i;
            continue;
        }
        EXPECT_EQ(sines[i], s) << "angle " << angles[i];
        EXPECT_EQ(cosines[i], c) << "angle " << angles[i];
    }
}

TEST(SinCos, NotFiniteAnglesGiveWhatTheLibraryGives) {
    // NaN and both infinities must give NaN for sine and for cosine.
    for (float a : {kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        float s = 0, c = 0;
        kivMath::SinCos(a, s, c);
        EXPECT_TRUE(std::isnan(s));
        EXPECT_TRUE(std::isnan(c));
    }
}

}  // namespace
