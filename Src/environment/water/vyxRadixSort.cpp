/*
 * Sorts 32-bit keys indirectly into a rank list and leaves the values in place. Each call builds
 * four byte histograms in one scan, then scatters the ranks in one counting pass per byte, least
 * significant byte first, swapping between m_ranks and m_ranks2. The ranks persist between calls
 * of the same count, so chained calls give a stable sort on several keys.
 */
#include "environment/water/vyxRadixSort.h"

#include <cstring>
#include <numeric>
#include <utility>

CRadixSort& CRadixSort::Sort(const std::uint32_t* values, std::uint32_t count, bool isSigned) {
    // Ranks of a sort of another size are no starting order for this one (they could even point past
    // the values), so only a same-sized call refines.
    if (count != m_count || m_ranks.size() < count) {
        if (m_ranks.size() < count) {
            m_ranks.resize(count);
            m_ranks2.resize(count);
        }
        std::iota(m_ranks.begin(), m_ranks.begin() + count, 0u);
        m_count = count;
    }
    if (count == 0) return *this;

    std::memset(m_histogram, 0, sizeof(m_histogram));
    bool sorted = true;
    std::uint32_t previous = values[m_ranks[0]];
    // The order check runs over the current ranks, so input that is already sorted under the
    // previous order ends the call before any pass.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t v = values[m_ranks[i]];
        if (sorted) {
            sorted = isSigned ? static_cast<std::int32_t>(previous) <= static_cast<std::int32_t>(v) : previous <= v;
            previous = v;
        }
        m_histogram[0][v & 0xFF]++;
        m_histogram[1][(v >> 8) & 0xFF]++;
        m_histogram[2][(v >> 16) & 0xFF]++;
        m_histogram[3][v >> 24]++;
    }
    if (sorted) return *this;

    std::uint32_t negatives = 0;
    if (isSigned)
        for (int b = 128; b < 256; ++b) negatives += m_histogram[3][b];

    for (int pass = 0; pass < 4; ++pass) {
        const std::uint32_t* counts = m_histogram[pass];
        const int shift = pass * 8;
        // A byte that is the same in every value changes nothing.
        if (counts[(values[m_ranks[0]] >> shift) & 0xFF] == count) continue;
        // In the signed top byte, bytes 128..255 are the negatives, so they start at offset 0 and
        // bytes 0..127 start after all of them. Example: 3 negatives give m_offset[0] = 3.
        if (isSigned && pass == 3) {
            m_offset[0] = negatives;
            for (int b = 1; b < 128; ++b) m_offset[b] = m_offset[b - 1] + counts[b - 1];
            m_offset[128] = 0;
            for (int b = 129; b < 256; ++b) m_offset[b] = m_offset[b - 1] + counts[b - 1];
        } else {
            m_offset[0] = 0;
            for (int b = 1; b < 256; ++b) m_offset[b] = m_offset[b - 1] + counts[b - 1];
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t r = m_ranks[i];
            m_ranks2[m_offset[(values[r] >> shift) & 0xFF]++] = r;
        }
        std::swap(m_ranks, m_ranks2);
    }
    return *this;
}
