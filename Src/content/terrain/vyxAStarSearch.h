// Best-first path search (A* form) between two cells of the terrain's walkability grid: an open heap
// ordered by f = g + h, a closed list (both indexed by cell) and parent links, stepped until it succeeds or fails, with every
// node taken from a fixed pool.
//
// A step out of a walkable cell costs nothing, so along walkable ground the nodes leave the heap in
// order of their squared distance to the goal and the first path that order reaches is returned,
// which need not be the shortest.
#pragma once

#include <memory>
#include <vector>

#include "content/terrain/vyxAStarCellIndex.h"
#include "content/terrain/vyxAStarNodePool.h"

class CByteGrid;

class CAStarSearch {
public:
    enum State { kNotStarted = 0, kSearching = 1, kSucceeded = 2, kFailed = 3 };

    // The walkability grid of the terrain that last ran a path command (values above 10 are blocked).
    // Process-wide; the terrain sets it before a search and clears it when it goes away.
    static void SetCurrentGrid(const CByteGrid* grid) { s_grid = grid; }
    static const CByteGrid* GetCurrentGrid() { return s_grid; }
    static bool IsWalkable(int x, int z);

    CAStarSearch() = default;
    ~CAStarSearch() = default;
    CAStarSearch(const CAStarSearch&) = delete;
    CAStarSearch& operator=(const CAStarSearch&) = delete;

    // Empty lists, state 0, a pool of poolSize nodes that may grow to poolLimit (when above it).
    void Init(int poolSize, int poolLimit = 0);
    // Fails at once (state 3) when the pool cannot hold the start and goal nodes.
    void SetStartAndGoal(int startX, int startZ, int goalX, int goalZ);
    int Step();
    // After success: the start node; the path runs through the child links to the goal.
    CAStarNode* GetSolutionStart() const { return m_start; }
    void FreeSolutionNodes();

    int GetState() const { return m_state; }
    int GetStepCount() const { return m_steps; }
    const CAStarNodePool* GetPool() const { return m_pool.get(); }

private:
    static const CByteGrid* s_grid;

    float Heuristic(const CAStarNode* node) const;
    void FreeOpenAndClosed(bool keepPathNodes);
    void Expand(CAStarNode* node);

    std::vector<CAStarNode*> m_open;  // binary heap, smallest f on top
    std::vector<CAStarNode*> m_closed;
    // Each cell is held by at most one node of the open and closed lists; these find it.
    CAStarCellIndex m_openCells;
    CAStarCellIndex m_closedCells;
    std::vector<CAStarNode*> m_successors;
    CAStarNode* m_start = nullptr;
    CAStarNode* m_goal = nullptr;
    int m_state = kNotStarted;
    int m_steps = 0;
    bool m_outOfNodes = false;   // logged once per search
    std::unique_ptr<CAStarNodePool> m_pool;
};
