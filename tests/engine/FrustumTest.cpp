/*
 * Checks CFrustum, which holds six planes, built from a view-projection matrix or set by hand, and
 * classifies spheres and boxes as Inside, Intersecting or Outside. Each test fills the planes with
 * FromMatrix or SetPlane before classifying, since the classifiers read only the stored planes.
 * The expectations fix the plane layout (inward unit normal, w as the offset) and show that
 * touching a plane counts as intersecting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/vyxFrustum.h"

using kivMath::Vector4D;

namespace {

// A left-handed perspective projection with depth 0..1 for row vectors, 90 degrees wide and high.
Matrix4D Perspective(float zn, float zf) {
    // With zn 1 and zf 100, q is 100/99, and the third column maps z to q (z - zn); divided by w =
    // z this gives depth 0 at the near distance and 1 at the far one.
    const float q = zf / (zf - zn);
    return Matrix4D(Vector4D(1, 0, 0, 0), Vector4D(0, 1, 0, 0), Vector4D(0, 0, q, 1), Vector4D(0, 0, -zn * q, 0));
}

void ExpectPlane(const CFrustum& f, int i, Vector4D expected) {
    const Vector4D& p = *f.GetPlane(i);
    EXPECT_NEAR(p.x, expected.x, 1e-5f) << "plane " << i;
    EXPECT_NEAR(p.y, expected.y, 1e-5f) << "plane " << i;
    EXPECT_NEAR(p.z, expected.z, 1e-5f) << "plane " << i;
    // w gets a wider tolerance because the far plane's offset is 100, so the same float error is
    // larger there than on the unit normals.
    EXPECT_NEAR(p.w, expected.w, 1e-3f) << "plane " << i;
}

TEST(FrustumTest, PlanesComeFromTheViewProjectionColumns) {
    CFrustum f;
    f.FromMatrix(Perspective(1.0f, 100.0f));
    const float h = std::sqrt(0.5f);
    // The near plane is col3 + col2: z >= zn zf / (2 zf - zn).
    ExpectPlane(f, CFrustum::Near, Vector4D(0, 0, 1, -100.0f / 199.0f));
    // The far plane is col3 - col2 = (0, 0, -1/99, 100/99), which normalised is z <= 100.
    ExpectPlane(f, CFrustum::Far, Vector4D(0, 0, -1, 100));
    // Left is col3 + col0 = (1, 0, 1, 0), or x >= -z; dividing by its length sqrt 2 turns both
    // ones into h.
    ExpectPlane(f, CFrustum::Left, Vector4D(h, 0, h, 0));
    ExpectPlane(f, CFrustum::Right, Vector4D(-h, 0, h, 0));
    ExpectPlane(f, CFrustum::Top, Vector4D(0, -h, h, 0));
    ExpectPlane(f, CFrustum::Bottom, Vector4D(0, h, h, 0));
}

struct SphereCase {
    const char* name;
    Vector3D centre;
    float radius;
    int expected;
};

TEST(FrustumTest, SpheresAgainstAPerspectiveFrustum) {
    CFrustum f;
    f.FromMatrix(Perspective(1.0f, 100.0f));
    // A centre at this z lies exactly on the near plane, which sits at about 0.5025 rather than at
    // zn.
    const float nearZ = 100.0f / 199.0f;
    // Traced for the right plane -hx + hz: (60, 0, 50) gives -10h, exactly minus the radius, so it
    // counts as intersecting; (70, 0, 50) gives about -14.1, past the radius 10.
    const SphereCase cases[] = {
        {"well inside", {0, 0, 50}, 1, CFrustum::Inside},
        {"behind the camera", {0, 0, -10}, 1, CFrustum::Outside},
        {"beyond the far plane", {0, 0, 102}, 1, CFrustum::Outside},
        {"straddling the far plane", {0, 0, 100.5f}, 1, CFrustum::Intersecting},
        {"touching the right plane from outside", {60, 0, 50}, 10 * std::sqrt(0.5f), CFrustum::Intersecting},
        {"off to the right", {70, 0, 50}, 10, CFrustum::Outside},
        {"above", {0, 80, 50}, 10, CFrustum::Outside},
        {"larger than the view", {0, 0, 50}, 500, CFrustum::Intersecting},
        // Outside the left plane wins over straddling the near plane, though near comes first.
        {"left of the view on the near plane", {-5, 0, nearZ}, 1, CFrustum::Outside},
    };
    for (const SphereCase& c : cases) {
        EXPECT_EQ(f.SphereInFrustum(c.centre, c.radius), c.expected) << c.name;
        EXPECT_EQ(f.SphereInFrustum(c.centre.x, c.centre.y, c.centre.z, c.radius), c.expected) << c.name;
    }
}

struct BoxCase {
    const char* name;
    Vector3D min, max;
    int expected;
};

TEST(FrustumTest, BoxesAgainstAPerspectiveFrustum) {
    CFrustum f;
    f.FromMatrix(Perspective(1.0f, 100.0f));
    // For "left of the view" the left plane x + z >= 0 is best at corner (-20, y, 12), giving -8,
    // so the whole box is outside; "around the camera" holds the apex and meets every side plane.
    const BoxCase cases[] = {
        {"inside", {-1, -1, 10}, {1, 1, 12}, CFrustum::Inside},
        {"across the far plane", {-1, -1, 90}, {1, 1, 110}, CFrustum::Intersecting},
        {"beyond the far plane", {-1, -1, 101}, {1, 1, 120}, CFrustum::Outside},
        {"left of the view", {-50, -1, 10}, {-20, 1, 12}, CFrustum::Outside},
        {"around the camera", {-5, -5, -5}, {5, 5, 5}, CFrustum::Intersecting},
        // Its nearest corner (10, y, 10) lies exactly on the right plane.
        {"touching the right plane from inside", {0, -1, 10}, {10, 1, 20}, CFrustum::Intersecting},
        {"behind the camera", {-1, -1, -20}, {1, 1, -2}, CFrustum::Outside},
    };
    for (const BoxCase& c : cases) EXPECT_EQ(f.BoxInFrustum(c.min, c.max), c.expected) << c.name;
}

TEST(FrustumTest, ViewMatrixMovesTheFrustumWithTheCamera) {
    CFrustum f;
    // The camera stands at z = -50 looking along +z: the view moves the world by +50.
    f.FromMatrix(Matrix4D::Translation(0, 0, 50) * Perspective(1.0f, 100.0f));
    EXPECT_EQ(f.SphereInFrustum(0, 0, 0, 1), CFrustum::Inside);
    EXPECT_EQ(f.SphereInFrustum(0, 0, -60, 1), CFrustum::Outside);
    EXPECT_EQ(f.BoxInFrustum(Vector3D(-1, -1, 40), Vector3D(1, 1, 60)), CFrustum::Intersecting);
}

TEST(FrustumTest, PlanesSetByHandFormABox) {
    CFrustum f;
    // The cube -1..1 on every axis.
    f.SetPlane(CFrustum::Near, 0, 0, 1, 1);
    f.SetPlane(CFrustum::Far, 0, 0, -1, 1);
    f.SetPlane(CFrustum::Left, 1, 0, 0, 1);
    f.SetPlane(CFrustum::Right, -1, 0, 0, 1);
    f.SetPlane(CFrustum::Top, 0, -1, 0, 1);
    f.SetPlane(CFrustum::Bottom, 0, 1, 0, 1);
    EXPECT_EQ(f.GetPlane(CFrustum::Far)->w, 1.0f);
    EXPECT_EQ(f.SphereInFrustum(0, 0, 0, 0.5f), CFrustum::Inside);
    EXPECT_EQ(f.SphereInFrustum(0, 0, 0, 1.0f), CFrustum::Intersecting);   // touching counts as intersecting
    EXPECT_EQ(f.SphereInFrustum(2.5f, 0, 0, 1.0f), CFrustum::Outside);
    EXPECT_EQ(f.BoxInFrustum(Vector3D(-0.5f, -0.5f, -0.5f), Vector3D(0.5f, 0.5f, 0.5f)), CFrustum::Inside);
    EXPECT_EQ(f.BoxInFrustum(Vector3D(-1, -0.5f, -0.5f), Vector3D(0.5f, 0.5f, 0.5f)), CFrustum::Intersecting);
    EXPECT_EQ(f.BoxInFrustum(Vector3D(1, 0, 0), Vector3D(2, 1, 1)), CFrustum::Intersecting);   // face on face
    // Since faces on a plane count as intersecting, a gap, here 0.01, is needed for Outside.
    EXPECT_EQ(f.BoxInFrustum(Vector3D(1.01f, 0, 0), Vector3D(2, 1, 1)), CFrustum::Outside);
}

}  // namespace
