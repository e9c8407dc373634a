// A width x height grid of byte cells, rows one after another (the terrain's heights and its
// walkability grid).
#pragma once

#include <cstdint>
#include <vector>

class CByteGrid {
public:
    CByteGrid(int width, int height, std::uint8_t fill = 0)
        : m_width(width), m_height(height), m_cells(static_cast<size_t>(width) * height, fill) {}

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool Contains(int column, int row) const { return column >= 0 && column < m_width && row >= 0 && row < m_height; }
    std::uint8_t& At(int column, int row) { return m_cells[column + static_cast<size_t>(row) * m_width]; }
    std::uint8_t At(int column, int row) const { return m_cells[column + static_cast<size_t>(row) * m_width]; }

private:
    int m_width;
    int m_height;
    std::vector<std::uint8_t> m_cells;
};
