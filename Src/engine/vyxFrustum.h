// The view frustum as six planes (a, b, c, d), in the order near, far, left, right, top, bottom.
// A point p lies on the inner side of a plane when a p.x + b p.y + c p.z + d >= 0.
#pragma once

#include "math/vyxMath.h"

class CFrustum {
public:
    enum { Near, Far, Left, Right, Top, Bottom, PlaneCount };
    // The answers of the sphere and box tests.
    enum { Inside = 0, Intersecting = 1, Outside = 2 };

    CFrustum() = default;   // the planes are zero until FromMatrix or SetPlane
    virtual ~CFrustum() = default;

    kivMath::Vector4D* GetPlane(int i) { return &m_planes[i]; }
    const kivMath::Vector4D* GetPlane(int i) const { return &m_planes[i]; }
    void SetPlane(int i, float a, float b, float c, float d) { m_planes[i] = kivMath::Vector4D(a, b, c, d); }

    // Rebuilds the planes from view x projection (row vectors, depth 0..1), each normalised so that
    // (a, b, c) has unit length.
    void FromMatrix(const Matrix4D& viewProjection);

    int SphereInFrustum(const Vector3D& centre, float radius) const;
    int SphereInFrustum(float x, float y, float z, float radius) const;
    int BoxInFrustum(const Vector3D& min, const Vector3D& max) const;

private:
    kivMath::Vector4D m_planes[PlaneCount];
};
