// The clipping of a shape's closed mesh at a fluid plane, which buoyancy lifts by: the volume under
// the plane, its centroid and the area of the cut, against values worked out by hand, and over and
// under the plane together making up the whole mesh at any pose.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/physics/vyxKitPolyhedron.h"

namespace kit = vyxPlatform::physics;

namespace {

struct SClipped {
    btScalar volume;
    btVector3 centroid;
    btScalar area;
    btVector3 cut;
    btVector3 moment;
};

// What lies under n . x + d < 0 of the mesh placed by `place`.
SClipped Below(const kit::CKitPolyhedron& mesh, const btTransform& place, const btVector3& n, btScalar d) {
    std::vector<kit::SKitPoint> points;
    std::vector<btScalar> distances;
    kit::SSubmerged out;
    kit::AddBelowPlane(mesh, place, n, d, points, distances, out);
    const btVector3 centroid = out.volume > 0 ? out.moment / out.volume : btVector3(0, 0, 0);
    return {out.volume, centroid, out.cut.length() / 2, out.cut, out.moment};
}

kit::CKitPolyhedron Sealed(kit::CKitPolyhedron mesh) {
    mesh.Seal();
    return mesh;
}

const btVector3 kUp(0, 1, 0);

// A metre cube at the water line and turned on its edge: what is under the surface, by hand.
TEST(PolyhedronClip, ACubeUnderAFlatSurface) {
    const kit::CKitPolyhedron cube = Sealed(kit::CKitPolyhedron::Box(btVector3(0.5f, 0.5f, 0.5f)));
    const btScalar half = std::sqrt(btScalar(0.5));   // half the cube's diagonal across a face
    struct SCase {
        const char* name;
        btTransform place;
        btScalar surface;   // height of the water
        btScalar volume, centroidY, area;
    };
    const btTransform level(btQuaternion::getIdentity(), btVector3(3, 0, -2));
    const btTransform onEdge(btQuaternion(btVector3(0, 0, 1), SIMD_PI / 4), btVector3(3, 0, -2));
    const btScalar deep = btScalar(-0.2) + half;   // depth of the lowest edge under a surface at -0.2
    const SCase cases[] = {
        {"level, 0.7 under", level, 0.2f, 0.7f, -0.15f, 1.0f},
        {"level, 0.3 under", level, -0.2f, 0.3f, -0.35f, 1.0f},
        {"on its edge, a prism under", onEdge, -0.2f, deep * deep, -half + deep * 2 / 3, 2 * deep},
        {"on its edge, more than half under", onEdge, 0.3f, 1 - (half - 0.3f) * (half - 0.3f),
         // the whole cube's moment less the prism above the surface
         (0 - (half - 0.3f) * (half - 0.3f) * (half - (half - 0.3f) * 2 / 3)) / (1 - (half - 0.3f) * (half - 0.3f)),
         2 * (half - 0.3f)},
        {"wholly under", level, 5.0f, 1.0f, 0.0f, 0.0f},
        {"wholly above", level, -5.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        const SClipped under = Below(cube, c.place, kUp, -c.surface);
        EXPECT_NEAR(under.volume, c.volume, 1e-5f) << c.name;
        EXPECT_NEAR(under.area, c.area, 1e-5f) << c.name;
        if (c.volume == 0) continue;
        EXPECT_NEAR(under.centroid.x(), 3, 1e-5f) << c.name;
        EXPECT_NEAR(under.centroid.y(), c.centroidY, 1e-5f) << c.name;
        EXPECT_NEAR(under.centroid.z(), -2, 1e-5f) << c.name;
        // The cut lies in the surface: its vector is along the surface's normal.
        EXPECT_NEAR(under.cut.cross(kUp).length(), 0, 1e-5f) << c.name;
    }
    // A kilometre from the world's origin the clipping is as precise as at home: a cube turned about
    // its centre in the surface is half under.
    for (const btScalar far : {30.0f, 1000.0f}) {
        const btTransform place(btQuaternion(btVector3(0, 0, 1), 0.3f), btVector3(far, 0, -far));
        EXPECT_NEAR(Below(cube, place, kUp, 0).volume, 0.5f, 1e-5f) << far;
    }
}

// Over any plane and under it, a mesh is whole again: volumes and moments add up to the mesh's, and
// the two cuts are one face seen from its two sides. Sealed meshes skip the clipping when wholly on
// one side, and agree with the clipping where they do.
TEST(PolyhedronClip, OverAndUnderMakeTheWholeAtAnyPose) {
    const btTransform offset(btQuaternion(btVector3(1, 2, 3).normalized(), 0.7f), btVector3(0.3f, -0.2f, 0.5f));
    kit::CKitPolyhedron placedCapsule = kit::CKitPolyhedron::Capsule(0.25f, 1.5f);
    placedCapsule.Transform(offset);
    kit::CKitPolyhedron ellipsoid = kit::CKitPolyhedron::Ellipsoid(0.8f, 0.3f, 0.5f);
    const kit::CKitPolyhedron meshes[] = {kit::CKitPolyhedron::Box(btVector3(0.5f, 0.2f, 1.5f)), placedCapsule, ellipsoid,
                                          kit::CKitPolyhedron::Cylinder(0.4f, 0.1f)};
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<btScalar>((seed >> 8) & 0xFFFF) / 65535.0f * 2 - 1;
    };
    for (const kit::CKitPolyhedron& unsealed : meshes) {
        const kit::CKitPolyhedron sealed = Sealed(unsealed);
        const btScalar volume = unsealed.Volume();
        ASSERT_GT(volume, 0);
        for (int i = 0; i < 200; ++i) {
            const btVector3 axis(next(), next(), next());
            const btTransform place(btQuaternion(axis.length2() > 1e-4f ? axis.normalized() : kUp, next() * SIMD_PI),
                                    btVector3(next() * 20, next() * 2, next() * 20));
            btVector3 n(next(), next(), next());
            if (n.length2() < 1e-4f) n = kUp;
            n.normalize();
            // Planes through the mesh and beside it, some far enough for the sealed mesh to skip them.
            const btScalar d = -n.dot(place.getOrigin()) + next() * 2;
            const SClipped under = Below(sealed, place, n, d), over = Below(sealed, place, -n, -d);
            const SClipped clipped = Below(unsealed, place, n, d);
            const btScalar scale = place.getOrigin().length() + 1;
            EXPECT_NEAR(under.volume + over.volume, volume, volume * 1e-4f) << i;
            const btVector3 moment = under.moment + over.moment, whole = place(sealed.bound.centroid) * volume;
            EXPECT_NEAR((moment - whole).length(), 0, volume * scale * 1e-4f) << i;
            EXPECT_NEAR((under.cut + over.cut).length(), 0, 1e-4f) << i;
            EXPECT_NEAR(under.volume, clipped.volume, volume * 1e-4f) << i;
            EXPECT_NEAR((under.moment - clipped.moment).length(), 0, volume * scale * 1e-4f) << i;
            EXPECT_GE(under.volume, -1e-6f) << i;
            EXPECT_GE(over.volume, -1e-6f) << i;
        }
    }
}

}  // namespace
