#include "environment/water/vyxOceanChoppy.h"

#include <cstddef>

namespace {

// Below this many cells a transform takes less than waking a thread does on a busy machine.
constexpr std::size_t kParallelCells = 256 * 256;

}  // namespace

COceanChoppy::COceanChoppy(float choppiness, unsigned log2Columns, unsigned log2Rows, float amplitude, float windX,
                           float windZ, float patchWidth, float patchDepth)
    : COcean(log2Columns, log2Rows, amplitude, windX, windZ, patchWidth, patchDepth),
      m_dx(m_grid.size(), SComplex{0.0f, 0.0f}),
      m_dz(m_grid.size(), SComplex{0.0f, 0.0f}),
      m_choppiness(choppiness) {
    m_fftDx.Create(log2Columns, log2Rows, 1);
    m_fftDz.Create(log2Columns, log2Rows, 1);
    const std::uint32_t n = GetColumns();
    m_xFactor.assign(GetEvaluatedCells(), 0.0f);
    m_zFactor.assign(GetEvaluatedCells(), 0.0f);
    for (std::uint32_t c = 0; c < GetEvaluatedCells(); ++c) {
        if (GetKLength(c) == 0.0f) continue;
        // As SetSpectrumValue works them out, so that both give the same bits.
        const float scale = -m_choppiness / GetKLength(c);
        m_xFactor[c] = scale * GetKx(c % n);
        m_zFactor[c] = scale * GetKz(c / n);
    }
}

void COceanChoppy::EvaluateSpectrum(float t) {
    const SDisplacementOutput output{m_dx.data(), m_dz.data(), m_xFactor.data(), m_zFactor.data()};
    Evolve(t, &output);
}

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
    if (m_grid.size() < kParallelCells) {
        COcean::Transform();
        m_fftDx.Execute(m_dx.data());
        m_fftDz.Execute(m_dz.data());
        return;
    }
    m_workerDx.Start(m_fftDx, m_dx.data());
    m_workerDz.Start(m_fftDz, m_dz.data());
    COcean::Transform();
    m_workerDx.Wait();
    m_workerDz.Wait();
}
