/*
 * Step pops the smallest-f node from the open heap, stops when its cell matches the goal, and
 * otherwise expands its four neighbours into the open heap before closing it. Each open and closed
 * node is also held in the matching cell index, so a neighbour's cell is checked in constant time,
 * and a list and its index must always change together. On success the path nodes are linked by
 * child and kept, and every other node goes back to the pool.
 */
#include "content/terrain/vyxAStarSearch.h"

#include <algorithm>
#include <cstdint>

#include "content/terrain/vyxByteGrid.h"
#include "engine/vyxLog.h"

const CByteGrid* CAStarSearch::s_grid = nullptr;

namespace {

bool HeapAfter(const CAStarNode* a, const CAStarNode* b) { return a->f > b->f; }

bool SameCell(const CAStarNode* a, const CAStarNode* b) { return a->x == b->x && a->z == b->z; }

}  // namespace

// No grid, a cell off the grid, or a value above 10 counts as blocked.
bool CAStarSearch::IsWalkable(int x, int z) { return s_grid && s_grid->Contains(x, z) && s_grid->At(x, z) <= 10; }

void CAStarSearch::Init(int poolSize, int poolLimit) {
    m_open.clear();
    m_closed.clear();
    m_successors.clear();
    m_start = m_goal = nullptr;
    m_state = kNotStarted;
    m_steps = 0;
    m_outOfNodes = false;
    // Replacing the pool releases its arrays, so nodes still held from an earlier search, such as
    // a solution not yet freed, go with it.
    m_pool = std::make_unique<CAStarNodePool>(poolSize, poolLimit);
    m_openCells.Reset(poolSize);
    m_closedCells.Reset(poolSize);
}

float CAStarSearch::Heuristic(const CAStarNode* node) const {
    // Squared distance in unsigned 32-bit arithmetic, as cells outside the grid have always counted.
    const std::uint32_t dz = static_cast<std::uint32_t>(node->z) - static_cast<std::uint32_t>(m_goal->z);
    const std::uint32_t dx = static_cast<std::uint32_t>(node->x) - static_cast<std::uint32_t>(m_goal->x);
    // Each difference wraps modulo 2^32 and so does its square, which still gives the true square
    // for small gaps: x 3 against goal 5 yields 2^32 - 2, whose square is 4.
    return static_cast<float>(dz * dz + dx * dx);
}

void CAStarSearch::SetStartAndGoal(int startX, int startZ, int goalX, int goalZ) {
    // Init(0) makes a pool that can hand out no node, so a search that was never initialised fails
    // here at once.
    if (!m_pool) Init(0);
    m_start = m_pool->Allocate();
    m_goal = m_pool->Allocate();
    m_steps = 0;
    if (!m_start || !m_goal) {
        // Free ignores null, so whichever of the two got a node returns it.
        m_pool->Free(m_start);
        m_pool->Free(m_goal);
        m_start = m_goal = nullptr;
        m_state = kFailed;
        return;
    }
    m_start->x = startX;
    m_start->z = startZ;
    m_goal->x = goalX;
    m_goal->z = goalZ;
    m_state = kSearching;
    m_start->g = 0.0f;
    m_start->h = Heuristic(m_start);
    m_start->f = m_start->g + m_start->h;
    m_open.push_back(m_start);
    m_openCells.Insert(m_start);
    std::push_heap(m_open.begin(), m_open.end(), HeapAfter);
}

void CAStarSearch::FreeOpenAndClosed(bool keepPathNodes) {
    for (auto* list : {&m_open, &m_closed}) {
        for (CAStarNode* node : *list)
            if (!keepPathNodes || !node->child) m_pool->Free(node);
        list->clear();
    }
    m_openCells.Clear();
    m_closedCells.Clear();
}

int CAStarSearch::Step() {
    if (m_state != kSearching) return m_state;
    if (m_open.empty()) {
        FreeOpenAndClosed(false);
        m_state = kFailed;
        return m_state;
    }
    ++m_steps;
    std::pop_heap(m_open.begin(), m_open.end(), HeapAfter);
    CAStarNode* n = m_open.back();
    m_open.pop_back();
    m_openCells.Remove(n);

    if (SameCell(n, m_goal)) {
        // The goal node takes the matched node's place in the path; when the start itself matched,
        // its parent is null and no child links are made.
        m_goal->parent = n->parent;
        if (n != m_start) {
            m_pool->Free(n);
            for (CAStarNode* node = m_goal; node != m_start; node = node->parent) node->parent->child = node;
        }
        FreeOpenAndClosed(true);
        m_state = kSucceeded;
        return m_state;
    }

    Expand(n);
    m_closed.push_back(n);
    m_closedCells.Insert(n);
    return m_state;
}

void CAStarSearch::Expand(CAStarNode* n) {
    static constexpr int kSteps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    m_successors.clear();
    for (const auto& step : kSteps) {
        const int x = n->x + step[0], z = n->z + step[1];
        if (!IsWalkable(x, z)) continue;
        // Skipping the parent's cell keeps a node from stepping straight back.
        if (n->parent && n->parent->x == x && n->parent->z == z) continue;
        CAStarNode* s = m_pool->Allocate();
        if (!s) {
            // The pool is spent: this successor is dropped, and the search may fail for it.
            if (!m_outOfNodes)
                vyxLib::LogPrint("CAStarSearch: the search ran out of its %d nodes, cells are dropped",
                                 m_pool->GetSize());
            m_outOfNodes = true;
            continue;
        }
        s->x = x;
        s->z = z;
        m_successors.push_back(s);
    }

    // Leaving a blocked cell (a start outside the grid or on blocked ground) costs 1.
    const float newg = n->g + (IsWalkable(n->x, n->z) ? 0.0f : 1.0f);
    for (CAStarNode* s : m_successors) {
        CAStarNode* open = m_openCells.Find(s->x, s->z);
        // An equal g keeps the node already listed.
        if (open && open->g <= newg) {
            m_pool->Free(s);
            continue;
        }
        CAStarNode* closed = m_closedCells.Find(s->x, s->z);
        if (closed && closed->g <= newg) {
            m_pool->Free(s);
            continue;
        }
        s->parent = n;
        s->g = newg;
        s->h = Heuristic(s);
        s->f = s->g + s->h;
        if (closed) {
            // A cheaper route reopens a closed cell; its old node leaves both the list and the
            // index before going back to the pool.
            m_closed.erase(std::find(m_closed.begin(), m_closed.end(), closed));
            m_closedCells.Remove(closed);
            m_pool->Free(closed);
        }
        if (open) {
            m_open.erase(std::find(m_open.begin(), m_open.end(), open));
            m_openCells.Remove(open);
            m_pool->Free(open);
            // Erasing from the middle of the heap breaks its order, so it is rebuilt before the
            // push.
            std::make_heap(m_open.begin(), m_open.end(), HeapAfter);
        }
        m_open.push_back(s);
        m_openCells.Insert(s);
        std::push_heap(m_open.begin(), m_open.end(), HeapAfter);
    }
    m_successors.clear();
}

void CAStarSearch::FreeSolutionNodes() {
    if (m_state != kSucceeded) return;
    for (CAStarNode* node = m_start; node;) {
        CAStarNode* next = node->child;
        m_pool->Free(node);
        node = next;
    }
    // A start that was also the goal leaves the separate goal node behind.
    if (m_goal && m_goal != m_start && !m_goal->parent) m_pool->Free(m_goal);
    m_start = m_goal = nullptr;
}
