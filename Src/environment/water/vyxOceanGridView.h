// A non-owning look at an ocean's working grid, for the code that samples or saves it.
#pragma once

#include <cstdint>
#include <vector>

#include "environment/water/vyxComplex.h"

class COceanGridView {
public:
    COceanGridView(const SComplex* grid, std::uint32_t columns, std::uint32_t rows)
        : m_grid(grid), m_columns(columns), m_rows(rows) {}

    // The grey bump picture: per cell trunc((height - minimum) x scale) held to 0..255 in all three
    // channels, row 0 first; columns x rows RGB triples, ready for the TGA writer.
    std::vector<std::uint8_t> MakeBumpPixels(float scale, float minimum) const;
    // The bump picture as a 24-bit TGA file; false when it cannot be written (the writer logs why).
    bool SaveBumpFrame(const char* path, float scale, float minimum) const;

    const SComplex* GetData() const { return m_grid; }
    std::uint32_t GetColumns() const { return m_columns; }
    std::uint32_t GetRows() const { return m_rows; }

private:
    const SComplex* m_grid;
    std::uint32_t m_columns, m_rows;
};
