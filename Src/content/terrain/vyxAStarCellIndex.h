// The nodes of one search list found by their cell: an open-addressed table sized for the node pool,
// so that looking a cell up costs the same however long the list has grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CAStarNode;

class CAStarCellIndex {
public:
    // Room for up to `nodes` entries at once (the pool size bounds it).
    void Reset(int nodes);
    CAStarNode* Find(int x, int z) const;
    // Keeps an entry already held for the cell.
    void Insert(CAStarNode* node);
    void Remove(const CAStarNode* node);
    void Clear();

private:
    static std::uint64_t Key(int x, int z) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(z);
    }
    size_t Home(std::uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }
    size_t Slot(std::uint64_t key) const;

    std::vector<CAStarNode*> m_slots;
    size_t m_count = 0;
    size_t m_mask = 0;
};
