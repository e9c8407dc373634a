/*
 * Compresses a grid of 16-bit radii into an ascending table of distinct values plus one byte index
 * per vertex: radii 7, 3, 7 give the table 3, 7 and the indices 1, 0, 1.
 */
#include "content/terrain/vyxTerrainRadiusTable.h"

#include <algorithm>

void CTerrainRadiusTable::Build(const CShortGrid& radii) {
    // Radii are 16-bit: a presence table finds the distinct ones in one pass.
    std::vector<std::uint8_t> seen(0x10000, 0);
    const std::size_t cells = static_cast<std::size_t>(radii.GetWidth()) * radii.GetHeight();
    const std::uint16_t* data = radii.Data();
    for (std::size_t i = 0; i < cells; ++i) seen[data[i]] = 1;
    std::vector<std::uint8_t> indexOf(0x10000, 0);
    m_count = 0;
    m_values.fill(0);
    for (int value = 0; value < 0x10000; ++value) {
        if (seen[value] && m_count < kValues) m_values[m_count++] = value;
        // Values that do not occur also get an index, but only radii present in the grid are
        // looked up below.
        indexOf[value] = static_cast<std::uint8_t>(std::max(m_count - 1, 0));
    }
    m_width = radii.GetWidth();
    m_index.resize(cells);
    for (std::size_t i = 0; i < cells; ++i) m_index[i] = indexOf[data[i]];
}
