/*
 * Hands out nodes from one array through two doubly linked lists, free and used, moving a node
 * between heads in constant time and counting allocations and frees.
 */
#include "content/vyxAStarNodePool.h"

CAStarNodePool::CAStarNodePool(int size)
    : m_size(size > 0 ? size : 0), m_nodes(new CAStarNode[m_size > 0 ? m_size : 1]) {
    // The free list starts in array order.
    for (int i = m_size - 1; i >= 0; --i) PushFront(m_free, &m_nodes[i]);
}

// A node with no previous is the head, so the head moves to its next.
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

// Allocation clears the node's search fields so nothing from its last use leaks into a new search.
CAStarNode* CAStarNodePool::Allocate() {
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

// The node must be on the used list, since Unlink treats m_used as its head.
void CAStarNodePool::Free(CAStarNode* node) {
    if (!node) return;
    Unlink(m_used, node);
    PushFront(m_free, node);
    ++m_frees;
}
