/*
 * Simulates ripples on a square grid of heights, each joined by springs to its eight neighbours.
 * Each Relax call turns height differences into accelerations, then integrates velocity and a
 * damped height. AddDrop and SetHeight only write heights; nothing moves until the next Relax.
 */
#include "environment/water/vyxRippleGrid.h"

#include <algorithm>

CRippleGrid::CRippleGrid(std::uint32_t size)
    : m_size(size),
      m_accel(static_cast<size_t>(size) * size, 0.0f),
      m_velocity(m_accel.size(), 0.0f),
      m_height(m_accel.size(), 0.0f) {}

void CRippleGrid::AddDrop(std::uint32_t column, std::uint32_t row) {
    // The drop's height scales with the grid, so a 64-cell grid gets 12.8.
    if (column < m_size && row < m_size) m_height[row * m_size + column] = static_cast<float>(m_size) * 0.2f;
}

void CRippleGrid::Relax() {
    std::fill(m_accel.begin(), m_accel.end(), 0.0f);
    if (m_size < 3) return;
    const int n = static_cast<int>(m_size);
    constexpr float kDiagonal = 0.70710677f;
    // left, up, right, down, down-right, up-left, down-left, up-right
    const int offsets[8] = {-1, -n, 1, n, n + 1, -n - 1, n - 1, -n + 1};
    const float weights[8] = {1.0f, 1.0f, 1.0f, 1.0f, kDiagonal, kDiagonal, kDiagonal, kDiagonal};
    // Springs are gathered from cells two in from the border, and each pair pushes both of its
    // ends. The ring one cell in still gets forces, while the outer ring is never moved.
    for (int row = 2; row <= n - 3; ++row) {
        for (int column = 2; column <= n - 3; ++column) {
            const int c = row * n + column;
            for (int k = 0; k < 8; ++k) {
                const float d = (m_height[c] - m_height[c + offsets[k]]) * weights[k];
                m_accel[c] -= d;
                m_accel[c + offsets[k]] += d;
            }
        }
    }
    for (int row = 1; row <= n - 2; ++row) {
        for (int column = 1; column <= n - 2; ++column) {
            const int c = row * n + column;
            m_velocity[c] += m_accel[c] * m_stiffness;
            m_height[c] = (m_height[c] + m_velocity[c]) * 0.99f;
        }
    }
}
