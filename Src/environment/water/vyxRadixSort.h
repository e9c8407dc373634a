// Four-pass byte radix sort that returns a rank list. A further call with the same count refines the
// previous order (the sort is stable), so keys are given from the least to the most significant.
#pragma once

#include <cstdint>
#include <vector>

class CRadixSort {
public:
    CRadixSort& Sort(const std::uint32_t* values, std::uint32_t count, bool isSigned);
    // Indices of the values in ascending order.
    const std::uint32_t* GetRanks() const { return m_ranks.data(); }

private:
    std::vector<std::uint32_t> m_ranks;
    std::vector<std::uint32_t> m_ranks2;
    std::uint32_t m_count = 0;
    std::uint32_t m_histogram[4][256];
    std::uint32_t m_offset[256];
};
