// The box tree's pairing against the plain scan it stands for: one list of nodes, the front node
// paired with the nearest available node after it, new nodes appended unavailable until no
// available node is left. The fast build must make the very same tree, node for node.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "content/scenes/vyxSCNBoxTree.h"
#include "content/scenes/vyxSCNCentreSearch.h"

namespace {

struct SScanNode {
    int left = -1, right = -1;
    Vector3D boxMin, boxMax, centre;
    bool leaf = true;
    bool available = true;
};

// The pairing as a scan over the whole list at every step; the root's index in `root`.
std::vector<SScanNode> ScanPairing(const std::vector<CSCNBoxTree::SLeaf>& leaves, int& root) {
    std::vector<SScanNode> nodes;
    std::deque<int> list;
    for (const CSCNBoxTree::SLeaf& leaf : leaves) {
        SScanNode node;
        node.boxMin = leaf.boxMin, node.boxMax = leaf.boxMax, node.centre = leaf.centre;
        list.push_back(static_cast<int>(nodes.size()));
        nodes.push_back(node);
    }
    root = -1;
    while (!list.empty()) {
        const int a = list.front();
        list.pop_front();
        if (list.empty()) {
            root = a;
            break;
        }
        std::size_t best = list.size();
        float bestDistance = 0.0f;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const SScanNode& b = nodes[list[k]];
            if (!b.available) continue;
            const Vector3D d = b.centre - nodes[a].centre;
            float distance = d.x * d.x + d.y * d.y + d.z * d.z;
            if (!b.leaf) distance *= 1000.0f;
            if (best == list.size() || distance < bestDistance) best = k, bestDistance = distance;
        }
        if (best == list.size()) {
            for (int k : list) nodes[k].available = true;
            nodes[a].available = true;
            list.push_back(a);
            continue;
        }
        const int b = list[best];
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(best));
        SScanNode inner;
        inner.left = a, inner.right = b, inner.leaf = false, inner.available = false;
        const SScanNode &na = nodes[a], &nb = nodes[b];
        inner.boxMin = Vector3D(std::min(na.boxMin.x, nb.boxMin.x), std::min(na.boxMin.y, nb.boxMin.y),
                                std::min(na.boxMin.z, nb.boxMin.z));
        inner.boxMax = Vector3D(std::max(na.boxMax.x, nb.boxMax.x), std::max(na.boxMax.y, nb.boxMax.y),
                                std::max(na.boxMax.z, nb.boxMax.z));
        inner.centre = (inner.boxMin + inner.boxMax) * 0.5f;
        list.push_back(static_cast<int>(nodes.size()));
        nodes.push_back(inner);
    }
    return nodes;
}

CSCNBoxTree::SLeaf LeafAt(const Vector3D& centre, float half) {
    const Vector3D h(half, half, half);
    return {centre - h, centre + h, centre, half};
}

void ExpectSameTreeAsTheScan(const std::vector<CSCNBoxTree::SLeaf>& leaves) {
    int root = -1;
    const std::vector<SScanNode> scan = ScanPairing(leaves, root);
    CSCNBoxTree tree;
    tree.Build(leaves);
    ASSERT_EQ(tree.Nodes().size(), scan.size());
    EXPECT_EQ(tree.Root(), root);
    for (std::size_t i = 0; i < scan.size(); ++i) {
        const CSCNBoxTree::SNode& node = tree.Nodes()[i];
        ASSERT_EQ(node.left, scan[i].left) << "node " << i;
        ASSERT_EQ(node.right, scan[i].right) << "node " << i;
        EXPECT_EQ(node.subMesh, scan[i].leaf ? static_cast<int>(i) : -1) << "node " << i;
    }
}

struct SCloud {
    const char* name;
    int count;
    // A leaf's centre from the generator.
    Vector3D (*centre)(std::mt19937& random, int i);
};

void PrintTo(const SCloud& cloud, std::ostream* os) { *os << cloud.name; }

float Uniform(std::mt19937& random, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

const SCloud kClouds[] = {
    {"Scattered", 700,
     [](std::mt19937& r, int) {
         return Vector3D(Uniform(r, -5e3f, 5e3f), Uniform(r, -50, 50), Uniform(r, -5e3f, 5e3f));
     }},
    // Whole numbers on a few lines: many equal distances, settled by the order of the list.
    {"GridTies", 513,
     [](std::mt19937& r, int) {
         return Vector3D(static_cast<float>(r() % 40), 0, static_cast<float>(r() % 3));
     }},
    {"FewPlaces", 300, [](std::mt19937& r, int) { return Vector3D(static_cast<float>(r() % 4) * 10, 0, 0); }},
    {"AllInOnePlace", 129, [](std::mt19937&, int) { return Vector3D(7, 7, 7); }},
    // Squared distances beyond the float range are all infinite: ties again.
    {"Huge", 200,
     [](std::mt19937& r, int) { return Vector3D(Uniform(r, -1e38f, 1e38f), Uniform(r, -1e30f, 1e30f), 0); }},
    // A damaged file's centres: not numbers and infinities among ordinary ones.
    {"NotFinite", 160,
     [](std::mt19937& r, int i) {
         const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
         switch (i % 7) {
             case 2: return Vector3D(nan, 0, 0);
             case 4: return Vector3D(inf, Uniform(r, -10, 10), 0);
             case 5: return Vector3D(-inf, 0, inf);
             default: return Vector3D(Uniform(r, -100, 100), 0, Uniform(r, -100, 100));
         }
     }},
};

class SCNBoxTreePairing : public ::testing::TestWithParam<SCloud> {};

TEST_P(SCNBoxTreePairing, MakesTheTreeOfTheScan) {
    const SCloud& cloud = GetParam();
    // Every count up to a few dozen (odd and even rounds), then the whole cloud.
    for (int count = 1; count <= cloud.count; count = count < 40 ? count + 1 : cloud.count) {
        SCOPED_TRACE(count);
        std::mt19937 random(static_cast<unsigned>(count) * 7919u);
        std::vector<CSCNBoxTree::SLeaf> leaves;
        for (int i = 0; i < count; ++i) leaves.push_back(LeafAt(cloud.centre(random, i), Uniform(random, 0.5f, 30)));
        ExpectSameTreeAsTheScan(leaves);
        if (HasFatalFailure()) return;
        if (count == cloud.count) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, SCNBoxTreePairing, ::testing::ValuesIn(kClouds),
                         [](const ::testing::TestParamInfo<SCloud>& info) { return std::string(info.param.name); });

TEST(SCNCentreSearch, RemovedPointsAreNotFoundAndTiesGoToTheEarliest) {
    CSCNCentreSearch search({{Vector3D(5, 0, 0), 1}, {Vector3D(1, 0, 0), 1}, {Vector3D(-1, 0, 0), 1},
                             {Vector3D(0.5f, 0, 0), 1000}, {Vector3D(1, 0, 0), 1}});
    EXPECT_EQ(search.First(), 0);
    EXPECT_EQ(search.Nearest(Vector3D(0, 0, 0)), 1);   // 1, 2 and 4 lie at 1: the earliest; 3 weighs 250
    search.Remove(1);
    EXPECT_EQ(search.Nearest(Vector3D(0, 0, 0)), 2);
    search.Remove(0);
    search.Remove(2);
    EXPECT_EQ(search.First(), 3);
    EXPECT_EQ(search.Nearest(Vector3D(0, 0, 0)), 4);
    search.Remove(4);
    search.Remove(4);   // twice is harmless
    EXPECT_EQ(search.Nearest(Vector3D(0, 0, 0)), 3);
    search.Remove(3);
    EXPECT_EQ(search.First(), -1);
    EXPECT_EQ(search.Nearest(Vector3D(0, 0, 0)), -1);
}

}  // namespace
