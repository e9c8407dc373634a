// Axis-aligned box. Corners are numbered 0..7: 0 (min, min, min), 1 (max, min, min), 2 (max, min, max),
// 3 (min, min, max), then 4..7 the same four at max y. Faces 0..5: bottom, top, z min, x max, z max, x min.
#pragma once

#include <cstdint>

#include "math/vyxVector3D.h"

namespace kivMath {

struct BoundingBox {
    static constexpr int kCorners = 8;
    static constexpr int kFaces = 6;
    static constexpr int kDrawVertices = kFaces * 4;

    // A vertex of the debug drawing: position and packed ARGB colour, the 16-byte position + diffuse layout.
    struct DrawVertex {
        Vector3D position;
        std::uint32_t diffuse;
    };

    Vector3D min, max;

    constexpr BoundingBox() = default;
    constexpr BoundingBox(const Vector3D& aMin, const Vector3D& aMax) : min(aMin), max(aMax) {}

    void GetCorners(Vector3D out[kCorners]) const;
    // The four corners of face 0..5, taken from corners (or from this box's own when null); another
    // face number writes nothing.
    void GetFace(int face, Vector3D out[4], const Vector3D* corners = nullptr) const;
    // The box around the eight corners of (aMin, aMax) transformed as points by m.
    void SetTransformed(const Vector3D& aMin, const Vector3D& aMax, const Matrix4D& m);

    // The vertices of the debug drawing, 4 per face (each face a fan of two triangles), lit by a
    // fixed light. Colour components are 0..1; values outside are clamped.
    void BuildDrawVertices(float r, float g, float b, float alpha, DrawVertex out[kDrawVertices]) const;
};

static_assert(sizeof(BoundingBox::DrawVertex) == 16);

}  // namespace kivMath
