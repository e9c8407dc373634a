/*
 * Nodes live in arrays owned by m_blocks and never move; each one sits on either the free or the
 * used list, both doubly linked through poolPrev and poolNext. Allocate moves the free head to the
 * used list and clears it, Free moves a node back, and the two counters give the number in use.
 */
#include "content/terrain/vyxAStarNodePool.h"

#include <algorithm>

// Size 256 with limit 1000 grows in blocks of 256, 256, then 232; a size of 0 adds no block now or
// later, so Allocate always returns null.
CAStarNodePool::CAStarNodePool(int size, int limit) : m_block(size > 0 ? size : 0), m_limit(std::max(m_block, limit)) {
    AddBlock(m_block);
}

void CAStarNodePool::AddBlock(int count) {
    if (count <= 0) return;
    m_blocks.push_back(std::make_unique<CAStarNode[]>(static_cast<std::size_t>(count)));
    CAStarNode* nodes = m_blocks.back().get();
    // The free list takes them in array order.
    for (int i = count - 1; i >= 0; --i) PushFront(m_free, &nodes[i]);
    m_size += count;
}

void CAStarNodePool::Unlink(CAStarNode*& head, CAStarNode* node) {
    if (node->poolPrev)
        node->poolPrev->poolNext = node->poolNext;
    else
        head = node->poolNext;
    if (node->poolNext) node->poolNext->poolPrev = node->poolPrev;
    node->poolPrev = node->poolNext = nullptr;
}

void CAStarNodePool::PushFront(CAStarNode*& head, CAStarNode* node) {
    node->poolPrev = nullptr;
    node->poolNext = head;
    if (head) head->poolPrev = node;
    head = node;
}

CAStarNode* CAStarNodePool::Allocate() {
    if (!m_free && m_size < m_limit) AddBlock(std::min(m_block, m_limit - m_size));
    CAStarNode* node = m_free;
    if (!node) return nullptr;
    Unlink(m_free, node);
    PushFront(m_used, node);
    node->parent = node->child = nullptr;
    node->g = node->h = node->f = 0.0f;
    node->x = node->z = 0;
    ++m_allocations;
    return node;
}

void CAStarNodePool::Free(CAStarNode* node) {
    if (!node) return;
    Unlink(m_used, node);
    PushFront(m_free, node);
    ++m_frees;
}
