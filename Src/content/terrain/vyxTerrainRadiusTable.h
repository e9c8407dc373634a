// The terrain's per-vertex bounding radii, compressed: the distinct radii in ascending order (at most
// 256) and one byte per grid vertex naming its radius.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "content/terrain/vyxCellGrid.h"

class CTerrainRadiusTable {
public:
    static constexpr int kValues = 256;

    // Radii beyond the 256 smallest distinct ones take the largest kept value.
    void Build(const CShortGrid& radii);

    std::int32_t At(int column, int row) const {
        return m_values[m_index[column + static_cast<std::size_t>(row) * m_width]];
    }
    std::uint8_t IndexAt(int column, int row) const { return m_index[column + static_cast<std::size_t>(row) * m_width]; }
    std::int32_t Value(int index) const { return m_values[index]; }
    int GetValueCount() const { return m_count; }

private:
    std::array<std::int32_t, kValues> m_values{};
    int m_count = 0;
    int m_width = 0;
    std::vector<std::uint8_t> m_index;
};
