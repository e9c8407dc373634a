/*
 * Checks the D3DX math helpers against hand-worked numbers and against kivMath::Matrix4D and
 * Vector3D. Points are row vectors multiplied on the left, so Multiply(a, b) applies a first and
 * entries are read as m[row][col]. Local helpers build a matrix from 16 values in reading order,
 * compare matrices entry by entry within a tolerance, and wrap a D3DXMATRIX as an engine matrix so
 * both libraries can be checked on the same input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "math/vyxMatrix4D.h"
#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3DX8.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Value i goes to m[i / 4][i % 4], so a 16-value list reads as the matrix is written; only as many
// entries as are given get written.
D3DXMATRIX Rows(std::initializer_list<float> values) {
    D3DXMATRIX m;
    int i = 0;
    for (float v : values) m.m[i / 4][i % 4] = v, ++i;
    return m;
}

void ExpectNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
    // The failure message names the entry, for example m31 for row 3, column 1.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "m" << r << c;
}

void ExpectNear(const D3DXMATRIX& actual, const kivMath::Matrix4D& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected(r, c), tolerance) << "m" << r << c;
}

void ExpectNear(const D3DXVECTOR3& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

D3DXVECTOR3 Transform(float x, float y, float z, const D3DXMATRIX& m) {
    const D3DXVECTOR3 v(x, y, z);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

// Passes the 16 floats from m[0][0] on. The comparisons that use it expect each entry at the same
// (row, column) in both types.
kivMath::Matrix4D Engine(const D3DXMATRIX& m) { return kivMath::Matrix4D(&m.m[0][0]); }

// A matrix with every entry in play, well away from singular.
D3DXMATRIX General() {
    return Rows({2, 1, 0, 0.5f, -1, 3, 1, 0, 0.5f, 0, 4, 1, 3, -2, 1, 2});
}

}  // namespace

TEST(D3DXMath, IdentityMultiplyAndTransposeFollowRowVectors) {
    D3DXMATRIX id;
    EXPECT_EQ(D3DXMatrixIdentity(&id), &id);
    ExpectNear(id, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // Translate, then scale: (1, 0, 0) -> (2, 2, 3) -> (4, 4, 6).
    D3DXMATRIX t, s, ts;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    D3DXMatrixMultiply(&ts, &t, &s);
    ExpectNear(Transform(1, 0, 0, ts), 4, 4, 6);

    const D3DXMATRIX a = General();
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &a, &a);
    // Row 0 of a dotted with column 0: 4 − 1 + 0 + 1.5 = 4.5.
    EXPECT_FLOAT_EQ(product.m[0][0], 2 * 2 + 1 * -1 + 0 * 0.5f + 0.5f * 3);
    // Row 3 (3, −2, 1, 2) dotted with column 1 (1, 3, 0, −2): 3 − 6 + 0 − 4 = −7.
    EXPECT_FLOAT_EQ(product.m[3][1], 3 * 1 + -2 * 3 + 1 * 0 + 2 * -2);
    D3DXMATRIX aliased = a;
    // The output aliases the first input. This passes only if the product is built before any of
    // the output is written.
    EXPECT_EQ(D3DXMatrixMultiply(&aliased, &aliased, &a), &aliased);
    ExpectNear(aliased, product);

    D3DXMATRIX transposed = a;
    // Transposing in place must also work; each entry is then checked against its mirror in a.
    D3DXMatrixTranspose(&transposed, &transposed);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(transposed.m[r][c], a.m[c][r]);
}

TEST(D3DXMath, InverseUndoesTheMatrixAndRefusesSingularOnes) {
    const D3DXMATRIX a = General();
    D3DXMATRIX inverse, product;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &a), &inverse);
    // The determinant written through the second argument must match the engine's own Determinant.
    EXPECT_NEAR(det, Engine(a).Determinant(), 1e-3f);
    D3DXMatrixMultiply(&product, &a, &inverse);
    D3DXMATRIX id;
    ExpectNear(product, *D3DXMatrixIdentity(&id));

    D3DXMATRIX singular = a;
    // Row 2 becomes twice row 1, so the rows are dependent and the determinant is zero.
    for (int c = 0; c < 4; ++c) singular.m[2][c] = 2 * singular.m[1][c];
    D3DXMATRIX untouched = Rows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    // det is preset to 1, so the zero checked below shows the call wrote it.
    det = 1;
    // On a singular input the call returns null and leaves the output matrix as it was: the 7s
    // survive.
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(untouched.m[1][2], 7.0f);
}

TEST(D3DXMath, RotationsAreLeftHanded) {
    D3DXMATRIX r;
    // Left-handed quarter turns: about x, +y goes to +z; about y, +z goes to +x; about z, +x goes
    // to +y.
    ExpectNear(Transform(0, 1, 0, *D3DXMatrixRotationX(&r, kPi / 2)), 0, 0, 1);
    ExpectNear(Transform(0, 0, 1, *D3DXMatrixRotationY(&r, kPi / 2)), 1, 0, 0);
    ExpectNear(Transform(1, 0, 0, *D3DXMatrixRotationZ(&r, kPi / 2)), 0, 1, 0);

    // About a tilted axis, whatever its length: a third of a turn about (1,1,1) cycles x -> y -> z.
    const D3DXVECTOR3 diagonal(2, 2, 2);
    // The axis has length 2√3, not 1, so the result depends on the call normalising it.
    D3DXMatrixRotationAxis(&r, &diagonal, 2 * kPi / 3);
    ExpectNear(Transform(1, 0, 0, r), 0, 1, 0);
    ExpectNear(Transform(0, 1, 0, r), 0, 0, 1);

    D3DXMATRIX x;
    const D3DXVECTOR3 axisX(3, 0, 0);
    // An axis of length 3 along x must reproduce RotationX for the same angle.
    ExpectNear(*D3DXMatrixRotationAxis(&r, &axisX, 0.7f), *D3DXMatrixRotationX(&x, 0.7f));
}

TEST(D3DXMath, LookAtLHMovesTheEyeToTheOriginLookingDownZ) {
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, -5), origin(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &origin, &up);
    D3DXMATRIX expected;
    // From (0, 0, −5) looking at the origin, the view is a shift of +5 in z that puts the eye at
    // the origin.
    ExpectNear(view, *D3DXMatrixTranslation(&expected, 0, 0, 5));

    // Looking along +x from (1, 2, 3): +x is ahead (+z), -z lies to the right (+x), +y stays up.
    const D3DXVECTOR3 eye2(1, 2, 3), at2(11, 2, 3);
    D3DXMatrixLookAtLH(&view, &eye2, &at2, &up);
    // (5, 2, 3) lies 4 ahead of the eye along +x, so it lands at depth 4; (1, 2, 1) lies 2 along
    // −z, which comes out as x = 2.
    ExpectNear(Transform(5, 2, 3, view), 0, 0, 4);
    ExpectNear(Transform(1, 2, 1, view), 2, 0, 0);
    ExpectNear(Transform(1, 5, 3, view), 0, 3, 0);
}

TEST(D3DXMath, ProjectionsMapNearAndFarToDepthZeroAndOne) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, kPi / 2, 2.0f, 1.0f, 101.0f);
    // With fov π/2, yScale = cot(π/4) = 1 and xScale = yScale / aspect = 0.5. zf/(zf − zn) =
    // 101/100 = 1.01 and −zn·zf/(zf − zn) = −1.01. m[2][3] = 1 copies z into w.
    ExpectNear(p, Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}));
    ExpectNear(Transform(0, 0, 1, p), 0, 0, 0);
    ExpectNear(Transform(0, 0, 101, p), 0, 0, 1);
    // At z = 10 the frustum's half-height is 10 and its half-width 20 (aspect 2). Dividing by w =
    // 10 puts (20, 10, 10) at x = y = 1.
    ExpectNear(Transform(20, 10, 10, p), 1, 1, Transform(0, 0, 10, p).z);  // the corner of the frustum

    D3DXMatrixOrthoLH(&p, 4, 2, 1, 3);
    // Ortho 4 wide and 2 high: 2/4 = 0.5 and 2/2 = 1; with zn 1 and zf 3, 1/(zf − zn) = 0.5 and
    // −zn/(zf − zn) = −0.5.
    ExpectNear(p, Rows({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, -0.5f, 1}));
    // (2, −1, 3) gives x = 2·0.5 = 1, y = −1 and z = 3·0.5 − 0.5 = 1.
    ExpectNear(Transform(2, -1, 3, p), 1, -1, 1);
}

TEST(D3DXMath, PlaneAndVectorHelpers) {
    D3DXPLANE plane{0, 3, 4, 10};
    // All four coefficients are divided by |(a, b, c)| = |(0, 3, 4)| = 5, so d = 10/5 = 2.
    D3DXPlaneNormalize(&plane, &plane);
    EXPECT_FLOAT_EQ(plane.b, 0.6f);
    EXPECT_FLOAT_EQ(plane.c, 0.8f);
    EXPECT_FLOAT_EQ(plane.d, 2.0f);
    const D3DXPLANE flat{};
    // An all-zero plane has no normal length to divide by; only the resulting d = 0 is checked.
    D3DXPlaneNormalize(&plane, &flat);
    EXPECT_EQ(plane.d, 0.0f);

    D3DXVECTOR3 v(3, 0, 4);
    ExpectNear(*D3DXVec3Normalize(&v, &v), 0.6f, 0, 0.8f);
    const D3DXVECTOR3 zero;
    // A zero vector normalises to zero rather than to a division by zero.
    ExpectNear(*D3DXVec3Normalize(&v, &zero), 0, 0, 0);

    D3DXMATRIX m, t;
    // m is both the output and the first input, so this leans on in-place multiply. Scale then
    // translate: TransformNormal skips row 3, giving (2, 3, 4), while TransformCoord adds (10, 20,
    // 30).
    D3DXMatrixMultiply(&m, D3DXMatrixScaling(&m, 2, 3, 4), D3DXMatrixTranslation(&t, 10, 20, 30));
    const D3DXVECTOR3 one(1, 1, 1);
    ExpectNear(*D3DXVec3TransformNormal(&v, &one, &m), 2, 3, 4);
    ExpectNear(*D3DXVec3TransformCoord(&v, &one, &m), 12, 23, 34);
    m.m[3][3] = 2;  // w = 2 divides
    // w = 0 + 0 + 0 + 2 = 2, so (12, 23, 34) / 2 = (6, 11.5, 17).
    ExpectNear(*D3DXVec3TransformCoord(&v, &one, &m), 6, 11.5f, 17);
}

TEST(D3DXMath, ProjectLandsInTheViewportAndUnprojectReturns) {
    D3DVIEWPORT8 viewport{10, 20, 200, 100, 0.0f, 1.0f};
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    D3DXVECTOR3 out;
    const D3DXVECTOR3 centre(0, 0, 0.5f), topLeft(-1, 1, 0);
    // With identity matrices the point is already in clip space. x = X + (1 + x)·Width/2 = 10 +
    // 100 = 110, y = Y + (1 − y)·Height/2 = 20 + 50 = 70, and z = MinZ + z·(MaxZ − MinZ).
    ExpectNear(*D3DXVec3Project(&out, &centre, &viewport, &id, &id, &id), 110, 70, 0.5f);
    ExpectNear(*D3DXVec3Project(&out, &topLeft, &viewport, &id, &id, &id), 10, 20, 0);
    viewport.MinZ = 0.5f;
    // 0.5 + 0.5·(1 − 0.5) = 0.75.
    ExpectNear(*D3DXVec3Project(&out, &centre, &viewport, &id, &id, &id), 110, 70, 0.75f);

    D3DXMATRIX projection, view, world;
    const D3DXVECTOR3 eye(3, 4, -20), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 2.0f, 1.0f, 500.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixRotationY(&world, 0.3f);
    const D3DXVECTOR3 point(1, -2, 5);
    D3DXVECTOR3 screen, back;
    D3DXVec3Project(&screen, &point, &viewport, &projection, &view, &world);
    ASSERT_EQ(D3DXVec3Unproject(&back, &screen, &viewport, &projection, &view, &world), &back);
    // Unproject through the same three matrices must return the original point within 1e-3.
    ExpectNear(back, 1, -2, 5, 1e-3f);

    D3DXMATRIX flat;
    D3DXMatrixScaling(&flat, 1, 1, 0);
    // A projection that scales z to zero has no inverse, so Unproject returns null.
    EXPECT_EQ(D3DXVec3Unproject(&back, &screen, &viewport, &flat, &id, &id), nullptr);
}

// The engine's own builders (row vectors, translation in row 3) must give the same matrices.
TEST(D3DXMath, TheEnginesMatrixBuildersAgree) {
    using kivMath::Matrix4D;
    D3DXMATRIX d;
    // Angles cover both signs, zero, a quarter turn and one near π.
    for (float angle : {-2.5f, -0.3f, 0.0f, 0.7f, kPi / 2, 3.0f}) {
        ExpectNear(*D3DXMatrixRotationX(&d, angle), Matrix4D::RotationX(angle));
        ExpectNear(*D3DXMatrixRotationY(&d, angle), Matrix4D::RotationY(angle));
        ExpectNear(*D3DXMatrixRotationZ(&d, angle), Matrix4D::RotationZ(angle));
        const D3DXVECTOR3 axis(0.48f, -0.6f, 0.64f);  // unit length: the engine does not normalise
        ExpectNear(*D3DXMatrixRotationAxis(&d, &axis, angle),
                   Matrix4D::RotationAxis(kivMath::Vector3D(axis.x, axis.y, axis.z), angle));
    }
    ExpectNear(*D3DXMatrixTranslation(&d, 1, -2, 3), Matrix4D::Translation(1, -2, 3));
    ExpectNear(*D3DXMatrixScaling(&d, 2, 3, -4), Matrix4D::Scaling(2, 3, -4));

    const D3DXMATRIX a = General();
    D3DXMATRIX b;
    const D3DXVECTOR3 tilted(1, 2, 3);
    D3DXMatrixRotationAxis(&b, &tilted, 0.4f);
    // A translation in row 3 of b keeps the product from being a pure rotation.
    b.m[3][0] = 5;
    ExpectNear(*D3DXMatrixMultiply(&d, &a, &b), Engine(a) * Engine(b), 1e-4f);
    ExpectNear(*D3DXMatrixInverse(&d, nullptr, &a), Engine(a).GetInverse(), 1e-5f);
    Matrix4D transposed = Engine(a);
    transposed.Transpose();
    ExpectNear(*D3DXMatrixTranspose(&d, &a), transposed);

    kivMath::Vector3D p(1, 2, 3);
    // The engine's point transform must agree with TransformCoord even though General's last
    // column is not (0, 0, 0, 1).
    p *= Engine(a);
    ExpectNear(Transform(1, 2, 3, a), p.x, p.y, p.z, 1e-4f);
}
