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
    // The choppiness scales the displacements; applying it here spares a pass over the output.
    const float scale = -m_choppiness / kLength;
    // i * s * value, written out: (0 + i s)(a + i b) = (-s b) + i (s a).
    const float sx = scale * kx, sz = scale * kz;
    m_dx[index] = SComplex{-sx * value.im, sx * value.re};
    m_dz[index] = SComplex{-sz * value.im, sz * value.re};
}

void COceanChoppy::Transform() {
    COcean::Transform();
    m_fft.Execute(m_dx.data());
    m_fft.Execute(m_dz.data());
}
