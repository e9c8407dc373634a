/*
 * Prepares one sub-mesh of a loaded scene from its file records, working on its vertex and face
 * vectors in place. BlendBorders appends translucent copies of faces where two materials meet at a
 * vertex, which can push the face count past CSCNMeshRecord::kMaxCount. SplitOverflow then moves
 * the faces beyond that limit into new sub-meshes. ComputeTangentFrames fills one frame per vertex
 * from the faces. ComputeBounds takes the box from the header rather than from the vertices and
 * sets the alpha flag from the vertex colours.
 */
#include "content/scenes/vyxSCNSubMesh.h"

#include "content/scenes/vyxSCNMeshRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CSCNSubMesh::CSCNSubMesh(const vyxSCN::SSubMeshHeader& h, std::vector<vyxSCN::SVertex> v, std::vector<vyxSCN::SFace> f)
    : header(h), name(h.name, strnlen(h.name, sizeof h.name)), vertices(std::move(v)), faces(std::move(f)) {}

void CSCNSubMesh::BlendBorders() {
    const std::size_t n = vertices.size();
    const std::size_t faceCount = faces.size();
    // The faces of each vertex in face order, as one list cut by `start`.
    std::vector<std::uint32_t> start(n + 1, 0);
    // Counting each vertex at start[v + 1] and then summing makes start[v]..start[v + 1] the slice
    // of list for v; a face naming a vertex twice appears twice in its slice.
    for (const vyxSCN::SFace& face : faces)
        for (std::uint32_t v : face.vertex) ++start[v + 1];
    for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    std::vector<std::uint32_t> list(start[n]);
    // cursor starts at each slice's beginning and advances as faces are written, so each slice
    // lists its faces in ascending order.
    std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
    for (std::uint32_t f = 0; f < faceCount; ++f)
        for (std::uint32_t v : faces[f].vertex) list[cursor[v]++] = f;

    struct SBlend {
        bool active = false;
        std::uint32_t material = 0;
        std::uint8_t alpha[3] = {0, 0, 0};
    };
    std::vector<SBlend> blends(faceCount);
    std::size_t blended = 0;
    for (std::uint32_t v = 0; v < n; ++v) {
        // A vertex touched by fewer than two faces cannot sit on a seam.
        if (start[v + 1] - start[v] < 2) continue;
        const std::uint32_t g = faces[list[start[v]]].material;
        std::uint32_t h = g;
        // Only the first face's material and the first different one after it are compared; a
        // third material at the same vertex is not considered.
        for (std::uint32_t k = start[v] + 1; k < start[v + 1] && h == g; ++k) h = faces[list[k]].material;
        // There is no seam when all faces agree, or when the differing material is 0xFFFFFFFF.
        if (h == g || h == 0xFFFFFFFFu) continue;
        const std::uint32_t low = std::min(g, h), high = std::max(g, h);
        for (std::uint32_t k = start[v]; k < start[v + 1]; ++k) {
            const std::uint32_t f = list[k];
            if (faces[f].material != low) continue;
            SBlend& blend = blends[f];
            // A face keeps the higher material of the first seam vertex that marks it; later seam
            // vertices only raise alpha at their own corners.
            if (!blend.active) {
                blend = SBlend{true, high, {0, 0, 0}};
                ++blended;
            }
            for (int c = 0; c < 3; ++c)
                if (faces[f].vertex[c] == v) blend.alpha[c] = 255;
        }
    }
    if (!blended) return;

    // Each blended face adds three vertices and one face.
    vertices.reserve(n + blended * 3);
    faces.reserve(faceCount + blended);
    // Looping only to the original faceCount keeps the appended copies from being visited.
    for (std::uint32_t f = 0; f < faceCount; ++f) {
        if (!blends[f].active) continue;
        vyxSCN::SFace copy = faces[f];
        copy.material = blends[f].material;
        for (int c = 0; c < 3; ++c) {
            vyxSCN::SVertex corner = vertices[faces[f].vertex[c]];
            // Each copy corner is a new vertex with the original's RGB and alpha 255 at seam
            // corners, 0 elsewhere: a face a, b, c whose only seam vertex is a gets alphas 255, 0,
            // 0, so the higher material fades out away from a.
            corner.colour = (corner.colour & 0x00FFFFFFu) | static_cast<std::uint32_t>(blends[f].alpha[c]) << 24;
            copy.vertex[c] = static_cast<std::uint32_t>(vertices.size());
            vertices.push_back(corner);
        }
        faces.push_back(copy);
    }
}

std::vector<CSCNSubMesh> CSCNSubMesh::SplitOverflow() {
    std::vector<CSCNSubMesh> out;
    const std::size_t limit = CSCNMeshRecord::kMaxCount;
    // Faces from index limit onward leave in blocks of limit: if the limit were 100, 250 faces
    // give pieces holding faces 100..199 and 200..249, and this sub-mesh keeps 0..99.
    for (std::size_t first = limit; first < faces.size(); first += limit) {
        std::vector<std::uint32_t> which;
        for (std::size_t f = first; f < std::min(faces.size(), first + limit); ++f)
            which.push_back(static_cast<std::uint32_t>(f));
        CSCNMeshRecord piece = CSCNMeshRecord::Gather(vertices, faces, which);
        vyxSCN::SSubMeshHeader h = header;
        // Both counts are narrowed to 16 bits, and the vertex count is held to limit.
        h.vertexCount = static_cast<std::uint16_t>(std::min(piece.vertices.size(), limit));
        h.faceCount = static_cast<std::uint16_t>(piece.faces.size());
        out.emplace_back(h, std::move(piece.vertices), std::move(piece.faces));
    }
    // The vertex list is not trimmed, so it may still hold vertices that only the moved faces
    // used.
    if (faces.size() > limit) faces.resize(limit);
    return out;
}

void CSCNSubMesh::ComputeTangentFrames() {
    // Every frame is reset first; tangents collects per-vertex sums until they are normalized
    // below.
    frames.assign(vertices.size(), STangentFrame{});
    std::vector<Vector3D> tangents(vertices.size());
    const auto unit2 = [](float& x, float& y) {
        const float length = std::sqrt(x * x + y * y);
        // Written as !(length >= ...) so that a NaN length is rejected too.
        if (!(length >= 1e-10f)) return false;
        x /= length;
        y /= length;
        return true;
    };
    for (const vyxSCN::SFace& face : faces) {
        const Vector3D p0 = Corner(face, 0), p1 = Corner(face, 1), p2 = Corner(face, 2);
        Vector3D e1 = p1 - p0, e2 = p2 - p0;
        // Faces with an edge of 0.1 or less from the first corner are skipped.
        if (e1.Length() <= 0.1f || e2.Length() <= 0.1f) continue;
        e1.Normalize();
        e2.Normalize();
        // Texture coordinates as drawn: (u, -stored v).
        const float du1 = face.u[1] - face.u[0], dv1 = -(face.v[1] - face.v[0]);
        const float du2 = face.u[2] - face.u[0], dv2 = -(face.v[2] - face.v[0]);
        float nu1 = du1, nv1 = dv1, nu2 = du2, nv2 = dv2;
        // A face without texture extent in some direction has no tangent: it adds nothing.
        if (!unit2(nu1, nv1) || !unit2(nu2, nv2)) continue;
        // Faces whose edges, or whose texture directions, are nearly parallel (absolute cosine at
        // least 0.999) are skipped.
        if (std::fabs(kivMath::Dot(e1, e2)) >= 0.999f || std::fabs(nu1 * nu2 + nv1 * nv2) >= 0.999f) continue;
        Vector3D tangent;
        if (!vyxLib::ComputeTriangleTangent(p0, p1, p2, du1, dv1, du2, dv2, tangent)) continue;
        // The cross product of unit edges has the length of the sine of the first corner's angle,
        // so each face's normal is weighted by that angle at all three of its vertices; the normal
        // is negated, as the tangent is where it is added.
        const Vector3D normal = -kivMath::Cross(e1, e2);
        for (std::uint32_t v : face.vertex) {
            frames[v].normal += normal;
            tangents[v] -= tangent;
        }
    }
    for (std::size_t v = 0; v < frames.size(); ++v) {
        STangentFrame& frame = frames[v];
        frame.normal.Normalize();
        frame.tangent = tangents[v].GetNormalized();
        // The binormal is rebuilt from the summed normal and tangent rather than being summed
        // itself.
        frame.binormal = kivMath::Cross(frame.normal, frame.tangent).GetNormalized();
    }
}

void CSCNSubMesh::ComputeBounds() {
    boxMin = Vector3D(header.boxMin[0], header.boxMin[1], header.boxMin[2]);
    boxMax = Vector3D(header.boxMax[0], header.boxMax[1], header.boxMax[2]);
    centre = (boxMin + boxMax) * 0.5f;
    // For a box from (0,0,0) to (2,2,1), the centre is (1,1,0.5), the diagonal is 3 and the radius
    // is 1.5.
    radius = (boxMax - boxMin).Length() * 0.5f;
    // Any vertex alpha below 255 marks the sub-mesh as translucent.
    hasAlpha = std::any_of(vertices.begin(), vertices.end(),
                           [](const vyxSCN::SVertex& v) { return (v.colour >> 24) != 0xFF; });
    visible = true;
}
