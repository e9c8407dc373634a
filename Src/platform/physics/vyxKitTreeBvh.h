// The bounding-volume tree of a triangle collision, held by its shape so that the collision stream
// can carry its nodes and a reader can take them instead of building the tree again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>

namespace vyxPlatform::physics {

class CKitTreeBvh : public btOptimizedBvh {
public:
    static constexpr std::size_t kNodeBytes = 16;     // six uint16 bounds, an int32 escape or triangle
    static constexpr std::size_t kHeaderBytes = 20;   // six uint16 bounds, the root, the size

    // The quantized tree over the mesh's triangles within (lo, hi), as the mesh shape builds it.
    void Build(btStridingMeshInterface* mesh, const btVector3& lo, const btVector3& hi);

    int NodeCount() const { return m_curNodeIndex; }
    int HeaderCount() const { return m_SubtreeHeaders.size(); }
    // Little-endian records, NodeCount() then HeaderCount() of them.
    void WriteNodes(std::vector<std::uint8_t>& out) const;
    void WriteHeaders(std::vector<std::uint8_t>& out) const;
    // Takes stored records for `triangles` triangles within (lo, hi). False when they cannot be a
    // tree Build made: a node count other than 2n - 1, a leaf outside the triangles, a jump past the
    // tree's end, a header outside it. The walks then never leave the nodes or the mesh.
    bool Read(int triangles, const btVector3& lo, const btVector3& hi, const std::uint8_t* nodes, int nodeCount,
              const std::uint8_t* headers, int headerCount);
};

}  // namespace vyxPlatform::physics
