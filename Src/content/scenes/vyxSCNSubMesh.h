// One sub-mesh of a loaded SCN scene: its records as read (after the material seams are blended),
// the tangent frames of its vertices, the buffer indices of its faces and its box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/scenes/vyxSCNFormat.h"
#include "math/vyxMath.h"

class CSCNSubMesh {
public:
    struct STangentFrame {
        Vector3D normal, tangent, binormal;
    };
    // The vertex-buffer indices of a face's corners and its attribute.
    struct SFaceIndex {
        std::uint32_t index[3] = {0, 0, 0};
        std::uint32_t attribute = 0;
    };
    // The faces of one attribute as a run of the sub-mesh's grouped indices (made at each reset),
    // so that the frame's index refill copies runs.
    struct SRun {
        std::uint32_t attribute, first, count, lowest, highest;
    };

    CSCNSubMesh() = default;
    CSCNSubMesh(const vyxSCN::SSubMeshHeader& header, std::vector<vyxSCN::SVertex> vertices,
                std::vector<vyxSCN::SFace> faces);

    // Where two materials meet at a vertex, each face of the lower material there gets a copy in
    // the higher material on three new vertices, opaque only at the shared corners.
    void BlendBorders();
    // Faces past CSCNMeshRecord::kMaxCount (border blending adds them) cannot have ids of their own:
    // they leave, in runs of at most that many, as new sub-meshes of the same header (their counts
    // set) holding the vertices they use. Returns the new sub-meshes; none when everything fits.
    std::vector<CSCNSubMesh> SplitOverflow();
    // Per-vertex normal, tangent and binormal from the faces' edges and texture coordinates.
    void ComputeTangentFrames();
    // Box, centre, radius from the header; has-alpha from the vertices.
    void ComputeBounds();

    static Vector3D Position(const vyxSCN::SVertex& v) { return Vector3D(v.position[0], v.position[1], v.position[2]); }
    Vector3D Corner(const vyxSCN::SFace& face, int corner) const { return Position(vertices[face.vertex[corner]]); }

    vyxSCN::SSubMeshHeader header{};   // as read: its counts are the file's
    std::string name;
    std::vector<vyxSCN::SVertex> vertices;
    std::vector<STangentFrame> frames;   // empty without tangent frames
    std::vector<vyxSCN::SFace> faces;
    std::vector<SFaceIndex> faceIndex;
    std::vector<std::uint32_t> groupedIndices;
    std::vector<SRun> runs;
    Vector3D boxMin, boxMax, centre;
    float radius = 0.0f;
    bool hasAlpha = false;
    bool visible = true;
};
