/*
 * Checks BoundingBox's corner numbering, the corners each face takes, SetTransformed's bounds and
 * the lit, coloured vertices built for drawing, mostly against one box from (1, 2, 3) to (4, 5,
 * 6). The corner order fixed by the first test is what the face tests index into. The draw tests
 * then use GetFace to find where each vertex should sit, so a change to corner order shows up in
 * every test. Colours are checked against ExpectedColour, which restates the lighting sum
 * independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "MathTestUtil.h"

using mathtest::VecNear;

namespace {

// Every coordinate value is unique to one axis and one side (x 1 or 4, y 2 or 5, z 3 or 6), so any
// misplaced component in a corner shows up.
const BoundingBox kBox(Vector3D(1, 2, 3), Vector3D(4, 5, 6));

TEST(BoundingBox, CornersAreNumberedBottomThenTop) {
    Vector3D c[8];
    kBox.GetCorners(c);
    // Corners 0 to 3 lie on y = 2 in the order (min x, min z), (max x, min z), (max x, max z),
    // (min x, max z), and corners 4 to 7 repeat that order on y = 5.
    const Vector3D expected[8] = {{1, 2, 3}, {4, 2, 3}, {4, 2, 6}, {1, 2, 6},
                                  {1, 5, 3}, {4, 5, 3}, {4, 5, 6}, {1, 5, 6}};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(VecNear(c[i], expected[i], 0.0)) << "corner " << i;
}

TEST(BoundingBox, FacesTakeTheirCornersInOrder) {
    // Row f lists the corners of face f. Reading them off the corner list gives bottom (y 2), top
    // (y 5), z 3, x 4, z 6 and x 1, which is the order of kOutward below.
    const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    // Each marker corner names its own index.
    Vector3D markers[8];
    // With a third argument, GetFace is expected to take its corners from that array rather than
    // from the box. Each marker's x then reveals which index was picked.
    for (int i = 0; i < 8; ++i) markers[i] = Vector3D(float(i), -1, -1);
    Vector3D own[8];
    kBox.GetCorners(own);
    for (int f = 0; f < 6; ++f) {
        Vector3D fromArray[4], fromBox[4];
        kBox.GetFace(f, fromArray, markers);
        kBox.GetFace(f, fromBox);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(fromArray[k].x, float(faces[f][k])) << "face " << f << " corner " << k;
            EXPECT_TRUE(VecNear(fromBox[k], own[faces[f][k]], 0.0)) << "face " << f << " corner " << k;
        }
    }
    // The faces are the box's sides.
    Vector3D bottom[4], xMax[4];
    // Face 0 must lie entirely on y = 2 and face 3 on x = 4.
    kBox.GetFace(0, bottom);
    kBox.GetFace(3, xMax);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(bottom[k].y, 2.0f);
        EXPECT_EQ(xMax[k].x, 4.0f);
    }
}

TEST(BoundingBox, GetFaceOutsideZeroToFiveWritesNothing) {
    // Values just past either end and one far above must all leave the output untouched.
    for (int face : {6, -1, 1000}) {
        // Prefilled with 7s so that any write, even a partial one, is caught.
        Vector3D out[4] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
        kBox.GetFace(face, out);
        for (const Vector3D& v : out) EXPECT_TRUE(VecNear(v, Vector3D(7, 7, 7), 0.0)) << face;
    }
}

// SetTransformed must return the axis-aligned box around all eight transformed corners, not just
// the box spanned by the transformed min and max.
TEST(BoundingBox, SetTransformedBoundsTheTransformedCorners) {
    const float pi = float(mathtest::kPi);
    struct Case {
        Matrix4D m;
        Vector3D min, max;
        const char* what;
    };
    // Identity with w = 2 in the corner, so every transformed point is divided by 2: (-1, -2, -3)
    // to (1, 2, 3) becomes (-0.5, -1, -1.5) to (0.5, 1, 1.5).
    Matrix4D halve(1.0f);
    halve.m[3].w = 2;
    const float r2 = std::sqrt(2.0f);
    // Quarter turn: z in [-3, 3] becomes x, plus 10, giving [7, 13], and -x in [-1, 1] becomes z.
    // In the mirror case each corner's x changes sign, so the result is right only if min and max
    // are rebuilt from all the corners.
    const Case cases[] = {
        // (x, y, z) turns to (z, y, -x), then moves 10 along x.
        {Matrix4D::RotationY(pi / 2) * Matrix4D::Translation(10, 0, 0), {7, -2, -1}, {13, 2, 1}, "quarter turn"},
        {Matrix4D::Scaling(-1, 1, 1), {-1, -2, -3}, {1, 2, 3}, "mirror"},
        {halve, {-0.5f, -1, -1.5f}, {0.5f, 1, 1.5f}, "w = 2"},
    };
    for (const Case& c : cases) {
        BoundingBox box;
        box.SetTransformed(Vector3D(-1, -2, -3), Vector3D(1, 2, 3), c.m);
        EXPECT_TRUE(VecNear(box.min, c.min, 1e-5)) << c.what;
        EXPECT_TRUE(VecNear(box.max, c.max, 1e-5)) << c.what;
    }
    // An eighth of a turn widens the cube; the box's own fields may be the arguments.
    BoundingBox cube(Vector3D(-1, -1, -1), Vector3D(1, 1, 1));
    // An eighth turn carries corner (1, y, 1) to x = √2, and (1, y, -1) to z = -√2. This result
    // holds only if the arguments are fully read before min and max are written.
    cube.SetTransformed(cube.min, cube.max, Matrix4D::RotationY(pi / 4));
    EXPECT_TRUE(VecNear(cube.min, Vector3D(-r2, -1, -r2), 1e-5));
    EXPECT_TRUE(VecNear(cube.max, Vector3D(r2, 1, r2), 1e-5));
}

// Expected colours worked out from each face's outward normal: the fill normal points inwards,
// so a face is lit by -dot(light, outward).
std::uint32_t ExpectedColour(const Vector3D& outward, double r, double g, double b, double alpha) {
    // Length of the light vector (1, -0.7, 0.7), about 1.407.
    const double len = std::sqrt(1 + 0.49 + 0.49);
    double lit = -(outward.x * 1 - outward.y * 0.7 + outward.z * 0.7) / len;
    // Faces turned away from the light get 0, not a negative level.
    lit = lit < 0 ? 0 : (lit > 1 ? 1 : lit);
    // The level runs from 127.5 for an unlit face to 255 for a face looking straight at the light.
    double level = (0.5 + 0.5 * lit) * 255;
    // ARGB packing with alpha in the top byte. int() truncates, so 127.5 becomes 127, or 0x7F.
    return std::uint32_t(int(alpha * 255)) << 24 | std::uint32_t(int(level * r)) << 16 |
           std::uint32_t(int(level * g)) << 8 | std::uint32_t(int(level * b));
}

// Outward normal of each face, in the order of the face table above.
const Vector3D kOutward[6] = {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};

TEST(BoundingBox, DrawVerticesAreLitFacesInFanOrder) {
    struct Colour {
        float r, g, b, a;
    };
    // Fractional channels and an alpha of 0 test the truncation and the alpha byte.
    const Colour colours[] = {{1, 0.5f, 0.25f, 0.5f}, {0.2f, 0.9f, 0.6f, 1}, {1, 1, 1, 0}};
    for (const Colour& c : colours) {
        // Four vertices per face, in GetFace's corner order, at index f * 4 + k.
        BoundingBox::DrawVertex v[BoundingBox::kDrawVertices];
        kBox.BuildDrawVertices(c.r, c.g, c.b, c.a, v);
        for (int f = 0; f < 6; ++f) {
            Vector3D corners[4];
            kBox.GetFace(f, corners);
            for (int k = 0; k < 4; ++k) {
                EXPECT_TRUE(VecNear(v[f * 4 + k].position, corners[k], 0.0)) << "face " << f;
                EXPECT_EQ(v[f * 4 + k].diffuse, ExpectedColour(kOutward[f], c.r, c.g, c.b, c.a))
                    << std::hex << "face " << f << " colour " << c.r << " " << c.g << " " << c.b << " " << c.a;
            }
        }
    }
    // Spot values: the unlit bottom at half strength, the x-min side brightest.
    BoundingBox::DrawVertex v[BoundingBox::kDrawVertices];
    kBox.BuildDrawVertices(1, 1, 1, 1, v);
    // Bottom, outward (0, -1, 0): the dot sum is 0.7, so lit is 0 after clamping and the level is
    // 127 = 0x7F. The x-min side (v[20]), outward (-1, 0, 0): lit = 1 / 1.407 ≈ 0.711, level =
    // 0.855 × 255 ≈ 218 = 0xDA.
    EXPECT_EQ(v[0].diffuse, 0xFF7F7F7Fu);
    EXPECT_EQ(v[20].diffuse, 0xFFDADADAu);
}

TEST(BoundingBox, DrawColoursOutsideZeroToOneAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BoundingBox::DrawVertex clamped[BoundingBox::kDrawVertices], plain[BoundingBox::kDrawVertices];
    // 2 clamps to 1, -1 to 0, NaN counts as 0 and alpha 1.5 clamps to 1, so the result must equal
    // plain red at full alpha.
    kBox.BuildDrawVertices(2, -1, nan, 1.5f, clamped);
    kBox.BuildDrawVertices(1, 0, 0, 1, plain);
    for (int i = 0; i < BoundingBox::kDrawVertices; ++i) EXPECT_EQ(clamped[i].diffuse, plain[i].diffuse) << i;
    kBox.BuildDrawVertices(1, 1, 1, -0.5f, clamped);
    // A negative alpha clamps to 0, leaving the top byte empty.
    EXPECT_EQ(clamped[0].diffuse >> 24, 0u);
}

TEST(BoundingBox, FlatBoxDrawsItsDegenerateSidesUnlit) {
    // Zero height: the four sides have no area. The test expects them at the unlit half level,
    // 0xFF7F7F7F, while the top keeps its normal's lighting.
    BoundingBox flat(Vector3D(0, 1, 0), Vector3D(2, 1, 3));
    BoundingBox::DrawVertex v[BoundingBox::kDrawVertices];
    flat.BuildDrawVertices(1, 1, 1, 1, v);
    EXPECT_EQ(v[1 * 4].diffuse, ExpectedColour(kOutward[1], 1, 1, 1, 1)) << "top still has a normal";
    for (int f = 2; f < 6; ++f) EXPECT_EQ(v[f * 4].diffuse, 0xFF7F7F7Fu) << "face " << f;
}

}  // namespace
