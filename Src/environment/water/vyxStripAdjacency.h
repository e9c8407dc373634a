// Face adjacency of an indexed triangle list: per face its three vertices and, per edge, the face
// across it. Edge 0 is {P, Q}, edge 1 {P, R}, edge 2 {Q, R}.
#pragma once

#include <cstdint>
#include <vector>

struct SStripFace {
    std::uint32_t vertex[3];  // P, Q, R
    // Neighbour face OR (its edge number << 30), or kNoLink.
    std::uint32_t link[3];
};

class CStripAdjacency {
public:
    static constexpr std::uint32_t kNoLink = 0xFFFFFFFFu;
    static constexpr std::uint32_t kFaceMask = 0x3FFFFFFFu;

    // Either index array may be given (the 32-bit one wins). False when an edge joins three or more
    // faces; the adjacency is then empty.
    bool Build(std::uint32_t faceCount, const std::uint32_t* indices32, const std::uint16_t* indices16);

    std::uint32_t GetFaceCount() const { return static_cast<std::uint32_t>(m_faces.size()); }
    const SStripFace& GetFace(std::uint32_t face) const { return m_faces[face]; }
    // Edge number (0..2) of the vertex pair in the face, or -1.
    static int FindEdge(const SStripFace& face, std::uint32_t a, std::uint32_t b);
    // The face's vertex that is neither a nor b.
    static std::uint32_t OppositeVertex(const SStripFace& face, std::uint32_t a, std::uint32_t b);
    // Faces that have a neighbour across an edge (0..3).
    static std::uint32_t CountNeighbours(const SStripFace& face);

private:
    std::vector<SStripFace> m_faces;
};
