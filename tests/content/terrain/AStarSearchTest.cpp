#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "content/terrain/vyxAStarSearch.h"
#include "content/terrain/vyxByteGrid.h"
#include "support/LogCapture.h"

namespace {

using testsupport::LogCapture;
using Cells = std::vector<std::pair<int, int>>;

// Rows of '.' (walkable, 0) and '#' (blocked, 200), row 0 first.
CByteGrid MakeGrid(const std::vector<std::string>& rows) {
    CByteGrid grid(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int z = 0; z < grid.GetHeight(); ++z)
        for (int x = 0; x < grid.GetWidth(); ++x) grid.At(x, z) = rows[z][x] == '#' ? 200 : 0;
    return grid;
}

class AStarSearchTest : public ::testing::Test {
protected:
    void TearDown() override { CAStarSearch::SetCurrentGrid(nullptr); }

    // Steps the search to its end, as the terrain's path command does.
    int Run(CAStarSearch& search, int sx, int sz, int gx, int gz, int pool = 5000) {
        search.Init(pool);
        search.SetStartAndGoal(sx, sz, gx, gz);
        int state;
        while ((state = search.Step()) == CAStarSearch::kSearching) {
        }
        return state;
    }

    static Cells Path(const CAStarSearch& search) {
        Cells cells;
        for (const CAStarNode* n = search.GetSolutionStart(); n; n = n->child) cells.emplace_back(n->x, n->z);
        return cells;
    }
};

TEST_F(AStarSearchTest, OpenGridRunsStraightAlongTheRow) {
    CByteGrid grid(512, 512);
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    ASSERT_EQ(Run(search, 0, 0, 10, 0), CAStarSearch::kSucceeded);
    Cells expected;
    for (int x = 0; x <= 10; ++x) expected.emplace_back(x, 0);
    EXPECT_EQ(Path(search), expected);
    search.FreeSolutionNodes();
    EXPECT_EQ(search.GetPool()->GetInUse(), 0);
}

// Worked by hand in the search's order: every walkable step costs 0, so cells leave the heap by their
// squared distance to the goal (2, 4). From (4, 2) the search is drawn west through (3, 2) into the
// upper rooms and around the west side, and returns 10 steps where 6 (east, then along the bottom
// row) would do. At each pop the smallest f is unique, so the order does not depend on the heap.
//   z0  . . # . # .
//   z1  . . . . . #
//   z2  . . # . S .
//   z3  . # . # # .
//   z4  . . G . . .
TEST_F(AStarSearchTest, ReturnsThePathItsOrderReachesNotTheShortest) {
    CByteGrid grid = MakeGrid({"..#.#.", ".....#", "..#...", ".#.##.", "......"});
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    ASSERT_EQ(Run(search, 4, 2, 2, 4), CAStarSearch::kSucceeded);
    EXPECT_EQ(Path(search),
              (Cells{{4, 2}, {3, 2}, {3, 1}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 3}, {0, 4}, {1, 4}, {2, 4}}));
    // Pops: the start, then (3,2) (3,1) (2,1) (1,1) (1,2) (0,2) (0,3) (0,4) (1,4) and the goal cell.
    EXPECT_EQ(search.GetStepCount(), 11);
    search.FreeSolutionNodes();
    EXPECT_EQ(search.GetPool()->GetInUse(), 0);
}

TEST_F(AStarSearchTest, StartEqualToGoalSucceedsAtTheFirstStepWithTheStartAlone) {
    CByteGrid grid(8, 8);
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    search.Init(5000);
    search.SetStartAndGoal(3, 3, 3, 3);
    EXPECT_EQ(search.Step(), CAStarSearch::kSucceeded);
    EXPECT_EQ(Path(search), (Cells{{3, 3}}));
    search.FreeSolutionNodes();
    EXPECT_EQ(search.GetPool()->GetInUse(), 0);
    EXPECT_EQ(search.Step(), CAStarSearch::kSucceeded);  // a finished search keeps its state
}

TEST_F(AStarSearchTest, BlockedGoalIsNeverReachedAndTheSearchFails) {
    CByteGrid grid = MakeGrid({".....", ".....", "..#..", ".....", "....."});
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    EXPECT_EQ(Run(search, 0, 0, 2, 2), CAStarSearch::kFailed);
    EXPECT_EQ(search.GetStepCount(), 24);        // every walkable cell once
    search.FreeSolutionNodes();                  // nothing to free after a failure
    EXPECT_LE(search.GetPool()->GetInUse(), 1);  // at most the goal node, which no list holds
}

TEST_F(AStarSearchTest, ValueTenIsWalkableAndElevenIsBlocked) {
    CByteGrid grid(3, 1);
    grid.At(1, 0) = 10;
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    EXPECT_EQ(Run(search, 0, 0, 2, 0), CAStarSearch::kSucceeded);
    grid.At(1, 0) = 11;
    CAStarSearch again;
    EXPECT_EQ(Run(again, 0, 0, 2, 0), CAStarSearch::kFailed);
}

TEST_F(AStarSearchTest, StartOutsideTheGridStillSearchesAndItsStepsCostOne) {
    CByteGrid grid(6, 3);
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    ASSERT_EQ(Run(search, -1, 0, 3, 0), CAStarSearch::kSucceeded);
    EXPECT_EQ(Path(search), (Cells{{-1, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    const CAStarNode* start = search.GetSolutionStart();
    EXPECT_EQ(start->g, 0.0f);
    // The goal node stands in for the last cell and only takes its parent.
    for (const CAStarNode* n = start->child; n->child; n = n->child) EXPECT_EQ(n->g, 1.0f);
}

TEST_F(AStarSearchTest, ExhaustedPoolDropsSuccessorsAndFailsCleanly) {
    CByteGrid grid(512, 512);
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    LogCapture log;
    EXPECT_EQ(Run(search, 0, 0, 300, 300, 40), CAStarSearch::kFailed);
    EXPECT_EQ(log.Count("CAStarSearch: the search ran out of its 40 nodes, cells are dropped"), 1);
    const CAStarNodePool* pool = search.GetPool();
    EXPECT_EQ(pool->GetAllocations() - pool->GetFrees(), pool->GetInUse());
    EXPECT_LE(pool->GetInUse(), 1);
    EXPECT_GE(pool->GetAllocations(), 40);
}

TEST_F(AStarSearchTest, APoolWithALimitGrowsToItAndTheSearchSucceeds) {
    CByteGrid grid(64, 64);
    CAStarSearch::SetCurrentGrid(&grid);
    CAStarSearch search;
    LogCapture log;
    search.Init(40, 64 * 64 + 8);
    search.SetStartAndGoal(0, 0, 40, 40);
    int state;
    while ((state = search.Step()) == CAStarSearch::kSearching) {
    }
    EXPECT_EQ(state, CAStarSearch::kSucceeded);
    EXPECT_GT(search.GetPool()->GetSize(), 40);
    EXPECT_EQ(search.GetPool()->GetSize() % 40, 0);
    EXPECT_FALSE(log.Has("ran out"));
    EXPECT_EQ(Path(search).size(), 81u);
}

TEST_F(AStarSearchTest, PoolWithoutRoomForStartAndGoalFailsAtOnce) {
    CByteGrid grid(4, 4);
    CAStarSearch::SetCurrentGrid(&grid);
    for (int size : {0, 1}) {
        CAStarSearch search;
        search.Init(size);
        search.SetStartAndGoal(0, 0, 3, 3);
        EXPECT_EQ(search.GetState(), CAStarSearch::kFailed) << size;
        EXPECT_EQ(search.Step(), CAStarSearch::kFailed) << size;
        EXPECT_EQ(search.GetPool()->GetInUse(), 0) << size;
    }
}

TEST_F(AStarSearchTest, WithoutACurrentGridNothingIsWalkable) {
    CAStarSearch search;
    EXPECT_EQ(Run(search, 0, 0, 1, 0), CAStarSearch::kFailed);
    CAStarSearch same;
    EXPECT_EQ(Run(same, 2, 2, 2, 2), CAStarSearch::kSucceeded);
}

TEST(AStarNodePoolTest, HandsOutInArrayOrderAndTakesBackToTheFront) {
    CAStarNodePool pool(3);
    CAStarNode* a = pool.Allocate();
    CAStarNode* b = pool.Allocate();
    CAStarNode* c = pool.Allocate();
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(pool.Allocate(), nullptr);
    b->g = 5.0f;
    b->x = 7;
    pool.Free(b);
    CAStarNode* again = pool.Allocate();
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->g, 0.0f);
    EXPECT_EQ(again->x, 0);
    EXPECT_EQ(pool.GetAllocations(), 4);
    EXPECT_EQ(pool.GetFrees(), 1);
}

TEST(AStarNodePoolTest, GrowsByItsSizeUpToItsLimitWithoutMovingNodes) {
    CAStarNodePool pool(3, 7);
    std::vector<CAStarNode*> nodes;
    for (int i = 0; i < 7; ++i) {
        nodes.push_back(pool.Allocate());
        ASSERT_NE(nodes.back(), nullptr) << i;
        nodes.back()->x = i;
    }
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetSize(), 7);
    EXPECT_EQ(nodes[4], nodes[3] + 1);   // each new array hands out in array order
    for (int i = 0; i < 7; ++i) EXPECT_EQ(nodes[i]->x, i);
    pool.Free(nodes[5]);
    EXPECT_EQ(pool.Allocate(), nodes[5]);
}

}  // namespace
