#include "environment/vyxOceanChoppy.h"

COceanChoppy::COceanChoppy(float choppiness, unsigned log2Columns, unsigned log2Rows, float amplitude, float windX,
                           float windZ, float patchWidth, float patchDepth)
    : COcean(log2Columns, log2Rows, amplitude, windX, windZ, patchWidth, patchDepth),
      m_dx(m_grid.size(), SComplex{0.0f, 0.0f}),
      m_dz(m_grid.size(), SComplex{0.0f, 0.0f}),
      m_choppiness(choppiness) {}

void COceanChoppy::SetSpectrumValue(std::uint32_t index, float kx, float kz, float kLength, SComplex value) {
    m_grid[index] = value;
    if (kLength == 0.0f) {
        m_dx[index] = m_dz[index] = SComplex{0.0f, 0.0f};
        return;
    }
    m_dx[index] = SComplex{0.0f, -kx / kLength} * value;
    m_dz[index] = SComplex{0.0f, -kz / kLength} * value;
}

void COceanChoppy::Transform() {
    COcean::Transform();
    m_fft.Execute(m_dx.data());
    m_fft.Execute(m_dz.data());
    ShiftSigns(m_dx.data(), m_choppiness);
    ShiftSigns(m_dz.data(), m_choppiness);
}
