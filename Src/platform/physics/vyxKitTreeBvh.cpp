/*
 * Turns the quantized nodes and subtree headers of a Bullet optimized tree into little-endian byte
 * records and back, so a stored tree can take the place of a build. Build and Read share a box:
 * Read must get the same triangle count and the same lo and hi the writer had, because the
 * quantized bounds only make sense against that box. Read checks each count, leaf and jump before
 * returning true.
 */
#include "platform/physics/vyxKitTreeBvh.h"

namespace vyxPlatform::physics {

namespace {

// Bullet keeps a leaf's triangle in the low 21 bits, the mesh part above them.
constexpr int kMaxLeafTriangle = (1 << 21) - 1;

// Low byte first, so the stream is little-endian on any host.
void PutU16(std::vector<std::uint8_t>& out, unsigned short v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void AppendI32(std::vector<std::uint8_t>& out, int v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Bytes 0x34 then 0x12 give 0x1234.
unsigned short GetU16(const std::uint8_t* at) { return static_cast<unsigned short>(at[0] | at[1] << 8); }

// Joined as uint32 so a top byte above 0x7F shifts without signed overflow; the cast back restores
// negative escapes, e.g. FF FF FF FF gives -1.
int GetI32(const std::uint8_t* at) {
    return static_cast<int>(static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                            static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

// Bounds take bytes 0 to 11 (minimum x, y, z, then maximum), so the int32 after them sits at
// offset 12 in both record kinds.
void PutBounds(std::vector<std::uint8_t>& out, const unsigned short* lo, const unsigned short* hi) {
    for (int k = 0; k < 3; ++k) PutU16(out, lo[k]);
    for (int k = 0; k < 3; ++k) PutU16(out, hi[k]);
}

void GetBounds(const std::uint8_t* at, unsigned short* lo, unsigned short* hi) {
    for (int k = 0; k < 3; ++k) lo[k] = GetU16(at + 2 * k);
    for (int k = 0; k < 3; ++k) hi[k] = GetU16(at + 6 + 2 * k);
}

}  // namespace

// true asks for quantized nodes, the array WriteNodes reads.
void CKitTreeBvh::Build(btStridingMeshInterface* mesh, const btVector3& lo, const btVector3& hi) {
    build(mesh, true, lo, hi);
}

void CKitTreeBvh::WriteNodes(std::vector<std::uint8_t>& out) const {
    out.reserve(out.size() + static_cast<std::size_t>(NodeCount()) * kNodeBytes);
    for (int i = 0; i < NodeCount(); ++i) {
        const btQuantizedBvhNode& node = m_quantizedContiguousNodes[i];
        PutBounds(out, node.m_quantizedAabbMin, node.m_quantizedAabbMax);
        AppendI32(out, node.m_escapeIndexOrTriangleIndex);
    }
}

void CKitTreeBvh::WriteHeaders(std::vector<std::uint8_t>& out) const {
    for (int i = 0; i < HeaderCount(); ++i) {
        const btBvhSubtreeInfo& header = m_SubtreeHeaders[i];
        PutBounds(out, header.m_quantizedAabbMin, header.m_quantizedAabbMax);
        AppendI32(out, header.m_rootNodeIndex);
        AppendI32(out, header.m_subtreeSize);
    }
}

bool CKitTreeBvh::Read(int triangles, const btVector3& lo, const btVector3& hi, const std::uint8_t* nodes,
                       int nodeCount, const std::uint8_t* headers, int headerCount) {
    // A binary tree over n leaves has 2n - 1 nodes: 3 triangles need exactly 5 nodes.
    if (triangles <= 0 || triangles > kMaxLeafTriangle + 1 || nodeCount != 2 * triangles - 1 || headerCount < 0 ||
        headerCount > nodeCount)
        return false;
    // As the build sets them: the same bounds give the same quantization.
    setQuantizationValues(lo, hi);
    // Stackless traversal walks the contiguous nodes in order and skips by escape indices, which
    // the checks below hold in range.
    m_useQuantization = true;
    m_traversalMode = TRAVERSAL_STACKLESS;
    m_quantizedLeafNodes.clear();
    m_quantizedContiguousNodes.resize(nodeCount);
    for (int i = 0; i < nodeCount; ++i) {
        btQuantizedBvhNode& node = m_quantizedContiguousNodes[i];
        const std::uint8_t* at = nodes + static_cast<std::size_t>(i) * kNodeBytes;
        GetBounds(at, node.m_quantizedAabbMin, node.m_quantizedAabbMax);
        // A negative value is a jump of -value nodes: with 5 nodes, node 2 holding -3 lands at 5,
        // the end; -4 would land past it.
        const int value = GetI32(at + 12);
        node.m_escapeIndexOrTriangleIndex = value;
        // A leaf names one of the triangles; an inner node's jump lands inside the tree or at its end,
        // and the root's covers the whole tree.
        if (value >= 0 ? value >= triangles : (value < -(nodeCount - i) || (i == 0 && value != -nodeCount)))
            return false;
    }
    // A leaf root would end the walk after one node.
    if (nodeCount > 1 && m_quantizedContiguousNodes[0].m_escapeIndexOrTriangleIndex >= 0) return false;
    // NodeCount() returns this, so a tree that was read writes back the same count.
    m_curNodeIndex = nodeCount;
    m_SubtreeHeaders.resize(headerCount);
    for (int i = 0; i < headerCount; ++i) {
        btBvhSubtreeInfo& header = m_SubtreeHeaders[i];
        const std::uint8_t* at = headers + static_cast<std::size_t>(i) * kHeaderBytes;
        GetBounds(at, header.m_quantizedAabbMin, header.m_quantizedAabbMax);
        header.m_rootNodeIndex = GetI32(at + 12);
        header.m_subtreeSize = GetI32(at + 16);
        // Each subtree, from its root for its size, must lie within the nodes.
        if (header.m_rootNodeIndex < 0 || header.m_rootNodeIndex >= nodeCount || header.m_subtreeSize < 1 ||
            header.m_subtreeSize > nodeCount - header.m_rootNodeIndex)
            return false;
    }
    m_subtreeHeaderCount = headerCount;
    return true;
}

}  // namespace vyxPlatform::physics
