// Entries found by a 64-bit key in one flat array: open addressing with linear probing, never more
// than half full, and removals that shift the probe run back instead of leaving tombstones. A look-up
// touches one or two neighbouring slots, where a node-based map follows pointers through memory.
// Traits name an entry's key and the empty entry:
//   static std::uint64_t Key(const Entry&);  static bool Empty(const Entry&);  static Entry None();
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <class Entry, class Traits>
class CKeyTable {
public:
    // Room for `entries` without growing; drops what the table held.
    void Reset(std::size_t entries) {
        std::size_t size = 16;
        while (size < entries * 2) size <<= 1;
        m_slots.assign(size, Traits::None());
        m_count = 0;
        m_mask = size - 1;
    }

    // The entry with the key, or null.
    const Entry* Find(std::uint64_t key) const {
        if (m_slots.empty()) return nullptr;
        const Entry& entry = m_slots[Slot(key)];
        return Traits::Empty(entry) ? nullptr : &entry;
    }

    // Keeps an entry already held for the key (and returns false then).
    bool Insert(const Entry& entry) {
        if ((m_count + 1) * 2 > m_slots.size()) Grow();
        Entry& slot = m_slots[Slot(Traits::Key(entry))];
        if (!Traits::Empty(slot)) return false;
        slot = entry;
        ++m_count;
        return true;
    }

    void Remove(std::uint64_t key) {
        if (m_slots.empty()) return;
        std::size_t hole = Slot(key);
        if (Traits::Empty(m_slots[hole])) return;
        m_slots[hole] = Traits::None();
        --m_count;
        for (std::size_t next = (hole + 1) & m_mask; !Traits::Empty(m_slots[next]); next = (next + 1) & m_mask) {
            const std::size_t home = Home(Traits::Key(m_slots[next]));
            // The entry may move into the hole when its home is not cyclically in (hole, next].
            const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (stays) continue;
            m_slots[hole] = m_slots[next];
            m_slots[next] = Traits::None();
            hole = next;
        }
    }

    void Clear() {
        for (Entry& slot : m_slots) slot = Traits::None();
        m_count = 0;
    }

    std::size_t Size() const { return m_count; }

private:
    std::size_t Home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & m_mask;
    }

    // The slot holding the key, or the empty slot where it would go.
    std::size_t Slot(std::uint64_t key) const {
        std::size_t slot = Home(key);
        while (!Traits::Empty(m_slots[slot]) && Traits::Key(m_slots[slot]) != key) slot = (slot + 1) & m_mask;
        return slot;
    }

    void Grow() {
        std::vector<Entry> old;
        old.swap(m_slots);
        Reset(old.empty() ? 8 : old.size());
        for (const Entry& entry : old)
            if (!Traits::Empty(entry)) Insert(entry);
    }

    std::vector<Entry> m_slots;
    std::size_t m_count = 0;
    std::size_t m_mask = 0;
};
