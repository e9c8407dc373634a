// A small damped spring height field into which scripts drop disturbances.
#pragma once

#include <cstdint>
#include <vector>

class CRippleGrid {
public:
    explicit CRippleGrid(std::uint32_t size);

    // The caller keeps the cell inside 1 .. size - 2.
    void AddDrop(std::uint32_t column, std::uint32_t row);
    // One step of the springs; the border ring is never integrated.
    void Relax();

    std::uint32_t GetSize() const { return m_size; }
    float GetHeight(std::uint32_t column, std::uint32_t row) const { return m_height[row * m_size + column]; }
    const float* GetHeights() const { return m_height.data(); }
    void SetHeight(std::uint32_t column, std::uint32_t row, float height) {
        if (column < m_size && row < m_size) m_height[row * m_size + column] = height;
    }

private:
    std::uint32_t m_size;
    float m_stiffness = 0.01f;
    std::vector<float> m_accel;
    std::vector<float> m_velocity;
    std::vector<float> m_height;
};
