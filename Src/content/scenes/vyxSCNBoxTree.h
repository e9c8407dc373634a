// The box tree an SCN scene culls its sub-meshes with: one leaf per sub-mesh, nearest boxes
// merged first (inner nodes count as a thousand times farther), in rounds that each take
// O(n log n), and a frustum walk that stops testing below a node that lies wholly inside.
#pragma once

#include <vector>

#include "engine/vyxFrustum.h"
#include "math/vyxMath.h"

class CSCNBoxTree {
public:
    struct SNode {
        int left = -1, right = -1;
        int subMesh = -1;   // a leaf's sub-mesh; -1 for inner nodes
        Vector3D boxMin, boxMax, centre;
        float radius = 0.0f;
    };
    struct SLeaf {
        Vector3D boxMin, boxMax, centre;
        float radius;
    };

    // One leaf per entry, in order; no leaves gives an empty tree.
    void Build(const std::vector<SLeaf>& leaves);
    void Clear() { m_nodes.clear(), m_root = -1; }
    bool Empty() const { return m_root < 0; }
    int Root() const { return m_root; }
    const std::vector<SNode>& Nodes() const { return m_nodes; }

    // Hands the sub-meshes of the nodes that are not culled to `visit`, left child, right child,
    // then the node's own. `skip`(node) may drop a node before its frustum test; nodes below one
    // wholly inside the frustum are neither skipped nor tested.
    template <typename Skip, typename Visit>
    void Cull(const CFrustum& frustum, Skip&& skip, Visit&& visit) const {
        if (m_root >= 0) Walk(m_root, true, frustum, skip, visit);
    }

private:
    // One round of pairing over the nodes given in order; the nodes of the next round.
    std::vector<int> PairRound(const std::vector<int>& round);
    // A new inner node over a and b.
    int Merge(int a, int b);

    template <typename Skip, typename Visit>
    void Walk(int index, bool testing, const CFrustum& frustum, Skip& skip, Visit& visit) const {
        const SNode& node = m_nodes[index];
        if (testing) {
            if (skip(node)) return;
            const int where = frustum.BoxInFrustum(node.boxMin, node.boxMax);
            if (where == CFrustum::Outside) return;
            if (where == CFrustum::Inside) testing = false;
        }
        if (node.left >= 0) Walk(node.left, testing, frustum, skip, visit);
        if (node.right >= 0) Walk(node.right, testing, frustum, skip, visit);
        if (node.subMesh >= 0) visit(node.subMesh);
    }

    std::vector<SNode> m_nodes;
    int m_root = -1;
};
