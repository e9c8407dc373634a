// Vertex and face records of one mesh on their way into a scene: what the generator builds and
// splits to the file's 16-bit counts, and what a loaded sub-mesh hands on when it outgrows its ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/scenes/vyxSCNFormat.h"
#include "math/vyxMath.h"

class CSCNMeshRecord {
public:
    // Faces and vertices per sub-mesh: the file's counts are 16-bit, and so is the face part of an id.
    static constexpr std::size_t kMaxCount = 0xFFFF;

    std::vector<vyxSCN::SVertex> vertices;
    std::vector<vyxSCN::SFace> faces;
    Vector3D boxMin, boxMax;

    // The box of the vertex positions (from +-3.4028235e38, so an empty record keeps an inside-out box).
    void ComputeBox();

    // The faces listed (indices into `faces`) as a new record: vertices renumbered in order of first
    // use, its own box.
    static CSCNMeshRecord Gather(const std::vector<vyxSCN::SVertex>& vertices, const std::vector<vyxSCN::SFace>& faces,
                                 const std::vector<std::uint32_t>& which);
    // The record as it is when it fits kMaxCount faces and vertices, else cut into runs of
    // consecutive faces that do, each gathered as above; appended to `out`.
    static void AppendCountSplit(CSCNMeshRecord record, std::vector<CSCNMeshRecord>& out);
};
