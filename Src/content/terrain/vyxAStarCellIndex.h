// The nodes of one search list found by their cell: an open-addressed table sized for the node pool,
// so that looking a cell up costs the same however long the list has grown.
#pragma once

#include <cstdint>

#include "content/terrain/vyxAStarNode.h"
#include "engine/vyxKeyTable.h"

class CAStarCellIndex {
public:
    // Room for up to `nodes` entries at once (the pool size bounds it).
    void Reset(int nodes) { m_table.Reset(nodes > 0 ? static_cast<std::size_t>(nodes) : 0); }
    CAStarNode* Find(int x, int z) const {
        CAStarNode* const* node = m_table.Find(Key(x, z));
        return node ? *node : nullptr;
    }
    // Keeps an entry already held for the cell.
    void Insert(CAStarNode* node) { m_table.Insert(node); }
    // Only the node the cell holds leaves it.
    void Remove(const CAStarNode* node) {
        if (Find(node->x, node->z) == node) m_table.Remove(Key(node->x, node->z));
    }
    void Clear() { m_table.Clear(); }

private:
    static std::uint64_t Key(int x, int z) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(z);
    }
    struct Traits {
        static std::uint64_t Key(CAStarNode* node) { return CAStarCellIndex::Key(node->x, node->z); }
        static bool Empty(CAStarNode* node) { return node == nullptr; }
        static CAStarNode* None() { return nullptr; }
    };

    CKeyTable<CAStarNode*, Traits> m_table;
};
