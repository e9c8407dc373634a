// A closed triangle mesh in body space that stands for a convex part of a shape: buoyancy clips it
// at the fluid plane, and it gives the body's faces to debug drawing.
#pragma once

#include <vector>

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace vyxPlatform::physics {

class CKitPolyhedron {
public:
    // What a plane test needs without visiting the vertices, kept by Seal() once they are final.
    struct SBound {
        btVector3 centre{0, 0, 0};
        btScalar radius = -1;   // of a sphere about centre holding every vertex; below 0 until sealed
        btScalar volume = 0;
        btVector3 centroid{0, 0, 0};
    };

    std::vector<btVector3> vertices;
    std::vector<int> triangles;   // three indices each, wound outward (counter-clockwise from outside)
    SBound bound;

    int TriangleCount() const { return static_cast<int>(triangles.size() / 3); }
    // Signed volume: positive for an outward-wound closed mesh.
    btScalar Volume() const;
    // Winds every triangle the other way when the mesh came out inside-out.
    void Orient();
    // Moves the vertices; the mesh is unsealed.
    void Transform(const btTransform& t);
    void Seal();

    static CKitPolyhedron Box(const btVector3& half);
    // A mesh turned about the X axis from a profile of (x, radius) points, first and last of radius 0;
    // y and z radii scaled by `scaleY` and `scaleZ`.
    static CKitPolyhedron Lathe(const std::vector<std::pair<btScalar, btScalar>>& profile, int slices,
                                btScalar scaleY = 1, btScalar scaleZ = 1);
    static CKitPolyhedron Ellipsoid(btScalar rx, btScalar ry, btScalar rz);
    // Along X, `length` including the caps.
    static CKitPolyhedron Capsule(btScalar radius, btScalar length);
    static CKitPolyhedron Cylinder(btScalar radius, btScalar length);
};

// The part of a closed mesh under a plane: its volume, its first moment (volume x centroid) and
// twice the area of its cut with the plane, as a vector along the plane's normal.
struct SSubmerged {
    btScalar volume = 0;
    btVector3 moment{0, 0, 0};
    btVector3 cut{0, 0, 0};
};
// A point of the cut in plain floats.
struct SKitPoint {
    btScalar x, y, z;
};

// The mesh's vertices placed by `place`, cut by the plane n . x + d < 0 (n of unit length); adds
// what lies under it to `out`. `points` and `distances` keep their room between calls. A sealed
// mesh wholly on one side of the plane is not clipped.
void AddBelowPlane(const CKitPolyhedron& mesh, const btTransform& place, const btVector3& normal, btScalar d,
                   std::vector<SKitPoint>& points, std::vector<btScalar>& distances, SSubmerged& out);

}  // namespace vyxPlatform::physics
