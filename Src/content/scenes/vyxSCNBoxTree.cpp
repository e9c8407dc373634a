#include "content/scenes/vyxSCNBoxTree.h"

#include <algorithm>
#include <numeric>

#include "content/scenes/vyxSCNCentreSearch.h"

namespace {

// Inner nodes count as a thousand times farther, so that leaves pair with leaves first.
constexpr float kInnerWeight = 1000.0f;

}  // namespace

void CSCNBoxTree::Build(const std::vector<SLeaf>& leaves) {
    Clear();
    if (leaves.empty()) return;
    m_nodes.reserve(leaves.size() * 2);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        SNode leaf;
        leaf.subMesh = static_cast<int>(i);
        leaf.boxMin = leaves[i].boxMin;
        leaf.boxMax = leaves[i].boxMax;
        leaf.centre = leaves[i].centre;
        leaf.radius = leaves[i].radius;
        m_nodes.push_back(leaf);
    }
    std::vector<int> round(leaves.size());
    std::iota(round.begin(), round.end(), 0);
    while (round.size() > 1) round = PairRound(round);
    m_root = round.front();
}

// The nodes of a round, in order, each take the nearest node after them that is still unpaired;
// the new nodes wait for the next round. The next round's order is that of the list the pairing
// keeps: the new nodes as made, the one left over last; with none left over, the first new node
// goes last.
std::vector<int> CSCNBoxTree::PairRound(const std::vector<int>& round) {
    std::vector<CSCNCentreSearch::SPoint> points;
    points.reserve(round.size());
    for (const int node : round)
        points.push_back({m_nodes[node].centre, m_nodes[node].subMesh < 0 ? kInnerWeight : 1.0f});
    CSCNCentreSearch search(points);
    std::vector<int> next;
    next.reserve(round.size() / 2 + 1);
    for (int a = search.First(); a >= 0; a = search.First()) {
        search.Remove(a);
        const int b = search.Nearest(points[a].centre);
        if (b < 0) {
            next.push_back(round[a]);
            return next;
        }
        search.Remove(b);
        next.push_back(Merge(round[a], round[b]));
    }
    std::rotate(next.begin(), next.begin() + 1, next.end());
    return next;
}

int CSCNBoxTree::Merge(int a, int b) {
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
    m_nodes.push_back(inner);
    return static_cast<int>(m_nodes.size() - 1);
}
