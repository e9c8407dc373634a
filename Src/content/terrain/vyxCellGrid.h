// A width x height grid of cells, rows one after another; the terrain keeps its heights, errors,
// radii and packed normals in these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class CCellGrid {
public:
    CCellGrid(int width, int height, T fill = T())
        : m_width(width), m_height(height), m_cells(static_cast<std::size_t>(width) * height, fill) {}

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool Contains(int column, int row) const { return column >= 0 && column < m_width && row >= 0 && row < m_height; }
    T& At(int column, int row) { return m_cells[column + static_cast<std::size_t>(row) * m_width]; }
    T At(int column, int row) const { return m_cells[column + static_cast<std::size_t>(row) * m_width]; }
    void Fill(T value) { m_cells.assign(m_cells.size(), value); }
    const T* Data() const { return m_cells.data(); }

private:
    int m_width;
    int m_height;
    std::vector<T> m_cells;
};

class CShortGrid : public CCellGrid<std::uint16_t> {
public:
    using CCellGrid::CCellGrid;
};

class CDwordGrid : public CCellGrid<std::uint32_t> {
public:
    using CCellGrid::CCellGrid;
};
