// Arrays of search nodes handed out and taken back through a free and a used list, so that a search
// allocates nothing per node. It starts with one array; given a limit above that size it adds arrays
// of the same size while the free list is empty, up to the limit (nodes never move).
#pragma once

#include <memory>
#include <vector>

#include "content/terrain/vyxAStarNode.h"

class CAStarNodePool {
public:
    explicit CAStarNodePool(int size, int limit = 0);
    CAStarNodePool(const CAStarNodePool&) = delete;
    CAStarNodePool& operator=(const CAStarNodePool&) = delete;

    // A cleared node from the head of the free list; null when every node is in use and the pool is
    // at its limit.
    CAStarNode* Allocate();
    void Free(CAStarNode* node);

    // Nodes held now (grows toward the limit).
    int GetSize() const { return m_size; }
    int GetLimit() const { return m_limit; }
    int GetInUse() const { return m_allocations - m_frees; }
    int GetAllocations() const { return m_allocations; }
    int GetFrees() const { return m_frees; }

private:
    static void Unlink(CAStarNode*& head, CAStarNode* node);
    static void PushFront(CAStarNode*& head, CAStarNode* node);
    // Another array of up to `count` nodes onto the free list, in array order.
    void AddBlock(int count);

    int m_block;
    int m_limit;
    int m_size = 0;
    std::vector<std::unique_ptr<CAStarNode[]>> m_blocks;
    CAStarNode* m_free = nullptr;
    CAStarNode* m_used = nullptr;
    int m_allocations = 0;
    int m_frees = 0;
};
