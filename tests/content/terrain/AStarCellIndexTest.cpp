#include <gtest/gtest.h>

#include <vector>

#include "content/terrain/vyxAStarCellIndex.h"
#include "content/terrain/vyxAStarNode.h"

namespace {

// Many cells in a small table, removed in an order that breaks probe runs (wrapping ones included):
// every cell left must still be found, and every removed one gone.
TEST(AStarCellIndexTest, RemovalsKeepTheOtherCellsFindable) {
    std::vector<CAStarNode> nodes(300);
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].x = static_cast<int>(i % 17) - 3;  // cells outside a grid too
        nodes[i].z = static_cast<int>(i / 17) * 7;
    }
    CAStarCellIndex index;
    index.Reset(static_cast<int>(nodes.size()));
    for (auto& node : nodes) index.Insert(&node);
    for (size_t i = 0; i < nodes.size(); i += 3) index.Remove(&nodes[i]);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(index.Find(nodes[i].x, nodes[i].z), i % 3 ? &nodes[i] : nullptr) << i;
    index.Clear();
    for (const auto& node : nodes) EXPECT_EQ(index.Find(node.x, node.z), nullptr);
}

TEST(AStarCellIndexTest, KeepsTheFirstNodeOfACellAndGrowsBeyondItsSize) {
    std::vector<CAStarNode> nodes(40);
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i].x = static_cast<int>(i);
    CAStarNode twin;
    twin.x = 5;
    CAStarCellIndex index;
    index.Reset(2);
    for (auto& node : nodes) index.Insert(&node);
    index.Insert(&twin);
    EXPECT_EQ(index.Find(5, 0), &nodes[5]);
    index.Remove(&twin);  // not the one held: nothing changes
    EXPECT_EQ(index.Find(5, 0), &nodes[5]);
    for (auto& node : nodes) EXPECT_EQ(index.Find(node.x, 0), &node);
    EXPECT_EQ(index.Find(0, 1), nullptr);
}

}  // namespace
