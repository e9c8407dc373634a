#include "content/scenes/vyxSCNBoxTree.h"

#include <algorithm>
#include <deque>

void CSCNBoxTree::Build(const std::vector<SLeaf>& leaves) {
    Clear();
    if (leaves.empty()) return;
    m_nodes.reserve(leaves.size() * 2);
    std::deque<int> list;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        SNode leaf;
        leaf.subMesh = static_cast<int>(i);
        leaf.boxMin = leaves[i].boxMin;
        leaf.boxMax = leaves[i].boxMax;
        leaf.centre = leaves[i].centre;
        leaf.radius = leaves[i].radius;
        m_nodes.push_back(leaf);
        list.push_back(static_cast<int>(i));
    }
    for (;;) {
        // The front node, whatever its flag: after the first merge the front may be an inner node.
        const int a = list.front();
        list.pop_front();
        if (list.empty()) {
            m_root = a;
            return;
        }
        std::size_t best = list.size();
        float bestDistance = 0.0f;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const SNode& b = m_nodes[list[k]];
            if (!b.available) continue;
            const Vector3D d = b.centre - m_nodes[a].centre;
            float distance = kivMath::Dot(d, d);
            if (b.subMesh < 0) distance *= 1000.0f;
            if (best == list.size() || distance < bestDistance) {
                best = k;
                bestDistance = distance;
            }
        }
        if (best == list.size()) {
            // Nothing to pair with: every node may pair again, this one included.
            for (int k : list) m_nodes[k].available = true;
            m_nodes[a].available = true;
            list.push_back(a);
            continue;
        }
        const int b = list[best];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(best));
        SNode inner;
        inner.left = a;
        inner.right = b;
        const SNode& na = m_nodes[a];
        const SNode& nb = m_nodes[b];
        inner.boxMin = Vector3D(std::min(na.boxMin.x, nb.boxMin.x), std::min(na.boxMin.y, nb.boxMin.y),
                                std::min(na.boxMin.z, nb.boxMin.z));
        inner.boxMax = Vector3D(std::max(na.boxMax.x, nb.boxMax.x), std::max(na.boxMax.y, nb.boxMax.y),
                                std::max(na.boxMax.z, nb.boxMax.z));
        inner.centre = (inner.boxMin + inner.boxMax) * 0.5f;
        inner.radius = (inner.boxMax - inner.boxMin).Length();
        inner.available = false;
        m_nodes.push_back(inner);
        list.push_back(static_cast<int>(m_nodes.size() - 1));
    }
}
