/*
 * Computes an axis-aligned box's corners and faces, the box around a transformed box, and the
 * vertices for drawing it. GetFace reads corners through kFaceCorners, and BuildDrawVertices walks
 * the six faces in that table's order. The face order and the vertex order within each face
 * therefore both follow the table.
 */
#include "math/vyxBoundingBox.h"

#include "math/vyxMathFunctions.h"
#include "math/vyxMatrix4D.h"

namespace kivMath {

namespace {

// Each row lists one face's four corner indices in the order they are emitted, which sets the
// winding of the two triangles drawn from them.
constexpr int kFaceCorners[BoundingBox::kFaces][4] = {
    {0, 1, 2, 3},  // bottom (y min)
    {7, 6, 5, 4},  // top (y max)
    {0, 4, 5, 1},  // z min
    {1, 5, 6, 2},  // x max
    {2, 6, 7, 3},  // z max
    {3, 7, 4, 0},  // x min
};

// 0..1; NaN counts as 0. Keeps the packed colour channels from spilling into each other.
float Unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

}  // namespace

void BoundingBox::GetCorners(Vector3D out[kCorners]) const {
    out[0] = Vector3D(min.x, min.y, min.z);
    out[1] = Vector3D(max.x, min.y, min.z);
    out[2] = Vector3D(max.x, min.y, max.z);
    out[3] = Vector3D(min.x, min.y, max.z);
    out[4] = Vector3D(min.x, max.y, min.z);
    out[5] = Vector3D(max.x, max.y, min.z);
    out[6] = Vector3D(max.x, max.y, max.z);
    out[7] = Vector3D(min.x, max.y, max.z);
}

void BoundingBox::GetFace(int face, Vector3D out[4], const Vector3D* corners) const {
    // Passing corners in lets BuildDrawVertices compute them once for all six faces.
    if (face < 0 || face >= kFaces) return;
    Vector3D own[kCorners];
    if (!corners) {
        GetCorners(own);
        corners = own;
    }
    for (int i = 0; i < 4; ++i) out[i] = corners[kFaceCorners[face][i]];
}

void BoundingBox::SetTransformed(const Vector3D& aMin, const Vector3D& aMax, const Matrix4D& m) {
    Vector3D corners[kCorners];
    BoundingBox(aMin, aMax).GetCorners(corners);
    // Starting at the opposite extremes lets the first corner set both bounds; fmin and fmax also
    // prefer the other value over a NaN coordinate.
    min = Vector3D(FLT_MAX, FLT_MAX, FLT_MAX);
    max = Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const Vector3D& corner : corners) {
        Vector3D p = corner * m;
        min = Vector3D(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
        max = Vector3D(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
    }
}

void BoundingBox::BuildDrawVertices(float r, float g, float b, float alpha, DrawVertex out[kDrawVertices]) const {
    r = Unit(r);
    g = Unit(g);
    b = Unit(b);
    // Example: alpha 0.5 gives 127, placed in the top byte as 0x7F000000.
    const std::uint32_t a = static_cast<std::uint32_t>(static_cast<int>(Unit(alpha) * 255.0f)) << 24;

    float light[3] = {1.0f, -0.7f, 0.7f};
    NormalizeVec3(light);
    const Vector3D toLight(light[0], light[1], light[2]);

    Vector3D corners[kCorners];
    GetCorners(corners);
    for (int face = 0; face < kFaces; ++face) {
        Vector3D c[4];
        GetFace(face, c, corners);
        Vector3D e = Cross(c[2] - c[0], c[1] - c[0]);
        float n[3] = {e.x, e.y, e.z};
        NormalizeVec3(n);
        float brightness = Unit(Dot(toLight, Vector3D(n[0], n[1], n[2])));
        // Brightness 0..1 maps to 127.5..255, so a face turned away from the light is drawn at
        // half level rather than black; with r = 1 that puts 127 in the red byte.
        float level = (0.5f + 0.5f * brightness) * 255.0f;
        std::uint32_t colour = a | static_cast<std::uint32_t>(static_cast<int>(level * r)) << 16 |
                               static_cast<std::uint32_t>(static_cast<int>(level * g)) << 8 |
                               static_cast<std::uint32_t>(static_cast<int>(level * b));
        for (int i = 0; i < 4; ++i) out[face * 4 + i] = DrawVertex{c[i], colour};
    }
}

}  // namespace kivMath
