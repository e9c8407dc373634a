#include "content/terrain/vyxAStarCellIndex.h"

#include <algorithm>

#include "content/terrain/vyxAStarNode.h"

void CAStarCellIndex::Reset(int nodes) {
    size_t size = 16;
    while (size < static_cast<size_t>(nodes > 0 ? nodes : 0) * 2) size <<= 1;
    m_slots.assign(size, nullptr);
    m_count = 0;
    m_mask = size - 1;
}

// The slot holding the key, or the empty slot where it would go (linear probing; the table is never
// more than half full).
size_t CAStarCellIndex::Slot(std::uint64_t key) const {
    size_t slot = Home(key);
    while (m_slots[slot] && Key(m_slots[slot]->x, m_slots[slot]->z) != key) slot = (slot + 1) & m_mask;
    return slot;
}

CAStarNode* CAStarCellIndex::Find(int x, int z) const {
    return m_slots.empty() ? nullptr : m_slots[Slot(Key(x, z))];
}

void CAStarCellIndex::Insert(CAStarNode* node) {
    if ((m_count + 1) * 2 > m_slots.size()) {
        // More entries than the pool promised (a second start): grow and re-insert.
        std::vector<CAStarNode*> old;
        for (CAStarNode* entry : m_slots)
            if (entry) old.push_back(entry);
        Reset(static_cast<int>(m_slots.size()));
        for (CAStarNode* entry : old) Insert(entry);
    }
    const size_t slot = Slot(Key(node->x, node->z));
    if (m_slots[slot]) return;
    m_slots[slot] = node;
    ++m_count;
}

void CAStarCellIndex::Remove(const CAStarNode* node) {
    if (m_slots.empty()) return;
    size_t hole = Slot(Key(node->x, node->z));
    if (m_slots[hole] != node) return;
    m_slots[hole] = nullptr;
    --m_count;
    // Shift back the entries of the probe run behind the hole, so that no tombstones are needed.
    for (size_t next = (hole + 1) & m_mask; m_slots[next]; next = (next + 1) & m_mask) {
        const size_t home = Home(Key(m_slots[next]->x, m_slots[next]->z));
        // The entry may move into the hole when its home is not cyclically in (hole, next].
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays) continue;
        m_slots[hole] = m_slots[next];
        m_slots[next] = nullptr;
        hole = next;
    }
}

void CAStarCellIndex::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), nullptr);
    m_count = 0;
}
