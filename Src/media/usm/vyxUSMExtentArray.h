// Where a folder's records lie: runs of records of one type each. Adjacent items of the same type are
// one contiguous run and are merged as they are added.
#pragma once

#include <cstdint>
#include <vector>

class CUSMExtentArray {
public:
    struct Item {
        std::int32_t offset = 0;
        std::int64_t count = 0;
        std::int32_t typeId = 0;
    };

    void Add(std::int32_t offset, std::int64_t count, std::int32_t typeId);
    void Clear() { m_items.clear(); }
    const std::vector<Item>& GetItems() const { return m_items; }

private:
    std::vector<Item> m_items;
};
