// A fixed array of search nodes handed out and taken back through a free and a used list, so that a
// search allocates nothing per node.
#pragma once

#include <memory>

#include "content/vyxAStarNode.h"

class CAStarNodePool {
public:
    explicit CAStarNodePool(int size);
    CAStarNodePool(const CAStarNodePool&) = delete;
    CAStarNodePool& operator=(const CAStarNodePool&) = delete;

    // A cleared node from the head of the free list; null when every node is in use.
    CAStarNode* Allocate();
    void Free(CAStarNode* node);

    int GetSize() const { return m_size; }
    int GetInUse() const { return m_allocations - m_frees; }
    int GetAllocations() const { return m_allocations; }
    int GetFrees() const { return m_frees; }

private:
    static void Unlink(CAStarNode*& head, CAStarNode* node);
    static void PushFront(CAStarNode*& head, CAStarNode* node);

    int m_size;
    std::unique_ptr<CAStarNode[]> m_nodes;
    CAStarNode* m_free = nullptr;
    CAStarNode* m_used = nullptr;
    int m_allocations = 0;
    int m_frees = 0;
};
