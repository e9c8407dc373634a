// Comparisons and independent double-precision references for the math tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "math/vyxMath.h"

namespace mathtest {

// Kept in double so the references compute in double. Float users cast it.
constexpr double kPi = 3.14159265358979323846;
// inline const gives one shared definition across every test file that includes this header.
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Absolute tolerance per component. With a tolerance of 0, only exact equality passes. A NaN
// component always fails, because the comparison is false.
inline testing::AssertionResult VecNear(const Vector3D& actual, const Vector3D& expected, double tol = 1e-5) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol &&
        std::fabs(actual.z - expected.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got (" << actual.x << ", " << actual.y << ", " << actual.z
                                       << "), expected (" << expected.x << ", " << expected.y << ", "
                                       << expected.z << ")";
}

inline std::string Describe(const Matrix4D& m) {
    std::ostringstream s;
    // One row per line, so failure messages show the matrix as rows.
    for (int r = 0; r < 4; ++r) s << "\n  " << m(r, 0) << " " << m(r, 1) << " " << m(r, 2) << " " << m(r, 3);
    return s.str();
}

// Written as !(difference <= tol) so that a NaN element fails. Only the first differing element is
// reported: row 1, column 2 prints as "element 12".
inline testing::AssertionResult MatNear(const Matrix4D& actual, const Matrix4D& expected, double tol = 1e-5) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(actual(r, c) - expected(r, c)) <= tol))
                return testing::AssertionFailure() << "element " << r << c << " differs; got" << Describe(actual)
                                                   << "\nexpected" << Describe(expected);
    return testing::AssertionSuccess();
}

inline testing::AssertionResult MatEqual(const Matrix4D& actual, const Matrix4D& expected) {
    // Zero tolerance means exact equality, though +0 and -0 still count as equal.
    return MatNear(actual, expected, 0.0);
}

// A matrix from 16 values in row order, written out as rows in the tests.
inline Matrix4D Rows(std::initializer_list<float> v) {
    // Zero-filled, so a list shorter than 16 leaves the remaining elements 0.
    float f[16] = {};
    int i = 0;
    for (float x : v) f[i++] = x;
    return Matrix4D(f);
}

// Element (r, c) = 10 r + c + offset: every element tells where it came from.
inline Matrix4D Numbered(float offset = 0.0f) {
    float f[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) f[r * 4 + c] = 10.0f * r + c + offset;
    return Matrix4D(f);
}

// Leibniz formula over the 24 permutations, in double.
inline double ReferenceDeterminant(const Matrix4D& m) {
    // Starting from the sorted order, next_permutation visits all 24 permutations, then returns
    // false.
    int p[4] = {0, 1, 2, 3};
    double det = 0.0;
    do {
        int inversions = 0;
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) inversions += p[i] > p[j];
        double term = 1.0;
        // One element from each row, taken from the column the permutation assigns to that row.
        for (int r = 0; r < 4; ++r) term *= m(r, p[r]);
        det += (inversions & 1) ? -term : term;
    } while (std::next_permutation(p, p + 4));
    return det;
}

// Rotation of v about the unit axis k by angle (Rodrigues), in double.
inline Vector3D ReferenceRotate(const Vector3D& v, const Vector3D& k, double angle) {
    // v cos + (k × v) sin + k (k · v)(1 - cos). This holds only if k has unit length.
    double c = std::cos(angle), s = std::sin(angle);
    double kv = double(k.x) * v.x + double(k.y) * v.y + double(k.z) * v.z;
    double cx = double(k.y) * v.z - double(k.z) * v.y;
    double cy = double(k.z) * v.x - double(k.x) * v.z;
    double cz = double(k.x) * v.y - double(k.y) * v.x;
    return Vector3D(float(v.x * c + cx * s + k.x * kv * (1 - c)), float(v.y * c + cy * s + k.y * kv * (1 - c)),
                    float(v.z * c + cz * s + k.z * kv * (1 - c)));
}

inline Vector3D Unit(double x, double y, double z) {
    // Divides by the length, so callers pass a nonzero vector.
    double len = std::sqrt(x * x + y * y + z * z);
    return Vector3D(float(x / len), float(y / len), float(z / len));
}

}  // namespace mathtest
