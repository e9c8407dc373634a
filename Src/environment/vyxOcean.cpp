#include "environment/vyxOcean.h"

#include <cmath>

#include "environment/vyxOceanSpectrum.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr float kGravity = 9.81f;

// (cos x, sin x), inlined: the library's calls cost the update as much as a small transform does.
// Quadrant reduction in double, then Taylor series on |y| <= pi/4 (within 1e-7 of the exact values).
SComplex UnitPhasor(float x) {
    if (!(std::fabs(x) < 1.0e12f)) return SComplex{std::cos(x), std::sin(x)};
    const double quarterTurns = static_cast<double>(x) * 0.63661977236758134;
    const long long q = static_cast<long long>(quarterTurns + (quarterTurns >= 0.0 ? 0.5 : -0.5));
    const auto y = static_cast<float>(static_cast<double>(x) - static_cast<double>(q) * 1.5707963267948966);
    const float y2 = y * y;
    const float s = y * (1.0f + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 + y2 * (1.0f / 362880)))));
    const float c = 1.0f + y2 * (-0.5f + y2 * (1.0f / 24 + y2 * (-1.0f / 720 + y2 * (1.0f / 40320 + y2 * (-1.0f / 3628800)))));
    switch (q & 3) {
        case 0: return SComplex{c, s};
        case 1: return SComplex{-s, c};
        case 2: return SComplex{-c, -s};
        default: return SComplex{s, -c};
    }
}
}  // namespace

COcean::COcean(unsigned log2Columns, unsigned log2Rows, float amplitude, float windX, float windZ,
               float patchWidth, float patchDepth)
    : m_amplitude(amplitude),
      m_windX(windX),
      m_windZ(windZ),
      m_dkx(kTwoPi / patchWidth),
      m_dkz(kTwoPi / patchDepth),
      m_columns(1u << log2Columns),
      m_rows(1u << log2Rows) {
    m_fft.Create(log2Columns, log2Rows, 1);
    m_h0.assign(static_cast<size_t>(m_columns) * m_rows, SComplex{0.0f, 0.0f});
    m_grid.assign(m_h0.size(), SComplex{0.0f, 0.0f});
    m_kLength.assign(m_h0.size(), 0.0f);
    m_omega.assign(m_h0.size(), 0.0f);
    InitSpectrum();
}

void COcean::InitSpectrum() {
    const int halfColumns = static_cast<int>(m_columns / 2), halfRows = static_cast<int>(m_rows / 2);
    for (std::uint32_t i = 0; i < m_rows; ++i) {
        for (std::uint32_t j = 0; j < m_columns; ++j) {
            const float g1 = vyxLib::GaussianRandom();
            const float g2 = vyxLib::GaussianRandom();
            const float kx = m_dkx * static_cast<float>(static_cast<int>(j) - halfColumns);
            const float kz = m_dkz * static_cast<float>(static_cast<int>(i) - halfRows);
            const float s = std::sqrt(vyxLib::PhillipsSpectrum(m_amplitude, kx, kz, m_windX, m_windZ)) * 0.70710677f;
            m_h0[i * m_columns + j] = SComplex{s * g2, s * g1};
            m_kLength[i * m_columns + j] = std::sqrt(kx * kx + kz * kz);
            m_omega[i * m_columns + j] = std::sqrt(kGravity * m_kLength[i * m_columns + j]);
        }
    }
}

void COcean::Update(float t) {
    const std::uint32_t n = m_columns, m = m_rows;
    const int halfColumns = static_cast<int>(n / 2), halfRows = static_cast<int>(m / 2);
    // The spectrum is centred on k = 0; writing cell (i, j) at (i + m/2, j + n/2) makes the transform
    // come out already multiplied by (-1)^(row + column), so no pass over the output is needed.
    const auto stored = [n, m](std::uint32_t row, std::uint32_t column) {
        return ((row + m / 2) & (m - 1)) * n + ((column + n / 2) & (n - 1));
    };
    for (std::uint32_t i = 0; i <= m / 2; ++i) {
        const float kz = m_dkz * static_cast<float>(static_cast<int>(i) - halfRows);
        const std::uint32_t mirrorRow = (m - i) & (m - 1);
        for (std::uint32_t j = 0; j < n; ++j) {
            const float kx = m_dkx * static_cast<float>(static_cast<int>(j) - halfColumns);
            const float kLength = m_kLength[i * n + j];
            const float omegaT = m_omega[i * n + j] * t;
            const SComplex e = UnitPhasor(omegaT);
            const std::uint32_t mirrorColumn = (n - j) & (n - 1);
            const SComplex h = m_h0[i * n + j] * e + Conj(m_h0[mirrorRow * n + mirrorColumn]) * Conj(e);
            SetSpectrumValue(stored(i, j), kx, kz, kLength, h);
            if (i != m / 2) SetSpectrumValue(stored(mirrorRow, mirrorColumn), -kx, -kz, kLength, Conj(h));
        }
    }
    Transform();
}

void COcean::SetSpectrumValue(std::uint32_t index, float, float, float, SComplex value) { m_grid[index] = value; }

void COcean::Transform() {
    m_fft.Execute(m_grid.data());
}
