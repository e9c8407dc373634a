#include "environment/water/vyxOcean.h"

#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <immintrin.h>

#include "math/vyxSimd.h"
#endif

#define VYX_OCEAN_LANES vyxOceanSse2
#include "environment/water/vyxOceanLanes.h"
#undef VYX_OCEAN_LANES
#include "environment/water/vyxOceanSpectrum.h"

namespace {
constexpr float kGravity = 9.81f;

#if defined(__SSE2__)
constexpr bool kVectorLoop = true;

// The four lanes of the vector loop (vyxOceanLanes.h).
struct SLanes4 {
    using F = __m128;
    using I = __m128i;
    static constexpr std::uint32_t kCount = 4;
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F Splat(float v) { return _mm_set1_ps(v); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Xor(F a, F b) { return _mm_xor_ps(a, b); }
    static F Select(F mask, F a, F b) { return vyxSimd::Select(mask, a, b); }
    static bool AllBelow(F x, float limit) {
        return _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(limit))) == 0xF;
    }
    // x = q pi/2 + y in double, q rounded half away from zero.
    static F Reduce(F x, I& q) {
        const __m128d twoOverPi = _mm_set1_pd(0.63661977236758134), halfPi = _mm_set1_pd(1.5707963267948966);
        const __m128d half = _mm_set1_pd(0.5), signBit = _mm_set1_pd(-0.0);
        const __m128d xLow = _mm_cvtps_pd(x), xHigh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        __m128d turnsLow = _mm_mul_pd(xLow, twoOverPi), turnsHigh = _mm_mul_pd(xHigh, twoOverPi);
        turnsLow = _mm_add_pd(turnsLow, _mm_or_pd(half, _mm_and_pd(turnsLow, signBit)));
        turnsHigh = _mm_add_pd(turnsHigh, _mm_or_pd(half, _mm_and_pd(turnsHigh, signBit)));
        const __m128i qLow = _mm_cvttpd_epi32(turnsLow), qHigh = _mm_cvttpd_epi32(turnsHigh);
        q = _mm_unpacklo_epi64(qLow, qHigh);
        const __m128 yLow = _mm_cvtpd_ps(_mm_sub_pd(xLow, _mm_mul_pd(_mm_cvtepi32_pd(qLow), halfPi)));
        const __m128 yHigh = _mm_cvtpd_ps(_mm_sub_pd(xHigh, _mm_mul_pd(_mm_cvtepi32_pd(qHigh), halfPi)));
        return _mm_movelh_ps(yLow, yHigh);
    }
    // Odd quarters swap cosine and sine; quarters 1 and 2 negate the cosine, 2 and 3 the sine.
    static void Quadrants(I q, F& odd, F& negateCos, F& negateSin) {
        const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
        odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, one), one));
        negateCos = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(q, one), two), 30));
        negateSin = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, two), 30));
    }
    // Complex numbers from their real and imaginary planes, stored interleaved.
    static void StoreComplex(SComplex* out, F re, F im) {
        _mm_storeu_ps(&out[0].re, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(&out[2].re, _mm_unpackhi_ps(re, im));
    }
};

// Row `from` into row `to` of n cells, conjugated, cell s landing at (n - s) mod n.
void ConjugateReversed(const SComplex* from, SComplex* to, std::uint32_t n) {
    to[0] = Conj(from[0]);
    const __m128 imaginarySigns = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    std::uint32_t s = 1;
    for (; s + 1 < n; s += 2) {
        const __m128 pair = _mm_loadu_ps(&from[s].re);
        const __m128 swapped = _mm_shuffle_ps(pair, pair, _MM_SHUFFLE(1, 0, 3, 2));
        _mm_storeu_ps(&to[n - s - 1].re, _mm_xor_ps(swapped, imaginarySigns));
    }
    for (; s < n; ++s) to[n - s] = Conj(from[s]);
}
#else
constexpr bool kVectorLoop = false;
#endif

}  // namespace

COcean::COcean(unsigned log2Columns, unsigned log2Rows, float amplitude, float windX, float windZ,
               float patchWidth, float patchDepth)
    : m_amplitude(amplitude),
      m_windX(windX),
      m_windZ(windZ),
      m_dkx(2.0f * std::numbers::pi_v<float> / patchWidth),
      m_dkz(2.0f * std::numbers::pi_v<float> / patchDepth),
      m_columns(1u << log2Columns),
      m_rows(1u << log2Rows) {
    m_fft.Create(log2Columns, log2Rows, 1);
    m_h0.assign(static_cast<size_t>(m_columns) * m_rows, SComplex{0.0f, 0.0f});
    m_grid.assign(m_h0.size(), SComplex{0.0f, 0.0f});
    InitSpectrum();
}

float COcean::GetKx(std::uint32_t column) const {
    return m_dkx * static_cast<float>(static_cast<int>(column) - static_cast<int>(m_columns / 2));
}

float COcean::GetKz(std::uint32_t row) const {
    return m_dkz * static_cast<float>(static_cast<int>(row) - static_cast<int>(m_rows / 2));
}

std::uint32_t COcean::Stored(std::uint32_t row, std::uint32_t column) const {
    // The spectrum is centred on k = 0; writing cell (i, j) at (i + M/2, j + N/2) makes the transform
    // come out already multiplied by (-1)^(row + column), so no pass over the output is needed.
    const std::uint32_t n = m_columns, m = m_rows;
    return ((row + m / 2) & (m - 1)) * n + ((column + n / 2) & (n - 1));
}

void COcean::InitSpectrum() {
    const std::uint32_t n = m_columns, m = m_rows;
    for (std::uint32_t i = 0; i < m; ++i) {
        for (std::uint32_t j = 0; j < n; ++j) {
            const float g1 = vyxLib::GaussianRandom();
            const float g2 = vyxLib::GaussianRandom();
            const float s = std::sqrt(vyxLib::PhillipsSpectrum(m_amplitude, GetKx(j), GetKz(i), m_windX, m_windZ)) *
                            0.70710677f;
            m_h0[i * n + j] = SComplex{s * g2, s * g1};
        }
    }
    const std::uint32_t evaluated = (m / 2 + 1) * n;
    for (auto* plane : {&m_kLength, &m_omega, &m_h0Re, &m_h0Im, &m_mirrorRe, &m_mirrorIm}) plane->resize(evaluated);
    for (std::uint32_t c = 0; c < evaluated; ++c) {
        const std::uint32_t i = c / n, j = c % n;
        const float kx = GetKx(j), kz = GetKz(i);
        m_kLength[c] = std::sqrt(kx * kx + kz * kz);
        m_omega[c] = std::sqrt(kGravity * m_kLength[c]);
        if (m_kLength[c] == 0.0f) m_still.push_back(c);
        const SComplex mirror = Conj(m_h0[((m - i) & (m - 1)) * n + ((n - j) & (n - 1))]);
        m_h0Re[c] = m_h0[c].re;
        m_h0Im[c] = m_h0[c].im;
        m_mirrorRe[c] = mirror.re;
        m_mirrorIm[c] = mirror.im;
    }
}

void COcean::Update(float t) {
    EvaluateSpectrum(t);
    Transform();
}

void COcean::EvaluateSpectrum(float t) { Evolve(t, nullptr); }

void COcean::Evolve(float t, const SDisplacementOutput* displacement) {
    // The vector loop takes four or eight columns at a time inside one half of a row.
    if (kVectorLoop && m_columns >= 8) {
        EvolveByRows(t, displacement);
    } else {
        EvolveByCell(t);
    }
}

// Rows 0 .. M/2 from h0, the others as their mirrors' conjugates.
void COcean::EvolveByCell(float t) {
    const std::uint32_t n = m_columns, m = m_rows;
    for (std::uint32_t i = 0; i <= m / 2; ++i) {
        const float kz = GetKz(i);
        const std::uint32_t mirrorRow = (m - i) & (m - 1);
        for (std::uint32_t j = 0; j < n; ++j) {
            const float kx = GetKx(j);
            const std::uint32_t c = i * n + j;
            const SComplex e = vyxOceanSse2::UnitPhasor(m_omega[c] * t);
            const std::uint32_t mirrorColumn = (n - j) & (n - 1);
            const SComplex h = m_h0[c] * e + Conj(m_h0[mirrorRow * n + mirrorColumn]) * Conj(e);
            SetSpectrumValue(Stored(i, j), kx, kz, m_kLength[c], h);
            if (i != m / 2) SetSpectrumValue(Stored(mirrorRow, mirrorColumn), -kx, -kz, m_kLength[c], Conj(h));
        }
    }
}

#if defined(__SSE2__)
// The same values as EvolveByCell, a vector of cells at a time: each evaluated row is written where
// the transform reads it, then copied conjugated and reversed into its mirror row.
void COcean::EvolveByRows(float t, const SDisplacementOutput* displacement) {
    const std::uint32_t n = m_columns, m = m_rows, half = n / 2;
    SCellPlanes planes{m_omega.data(), m_h0Re.data(), m_h0Im.data(), m_mirrorRe.data(), m_mirrorIm.data(),
                       nullptr, nullptr, m_grid.data(), nullptr, nullptr};
    if (displacement) {
        planes.xFactor = displacement->xFactor;
        planes.zFactor = displacement->zFactor;
        planes.dx = displacement->dx;
        planes.dz = displacement->dz;
    }
    const bool wide = half % kAvx2Lanes == 0 && vyxSimd::HasAvx2();
    for (std::uint32_t i = 0; i <= m / 2; ++i) {
        // Columns 0 .. N/2 - 1 are stored in the second half of the row, the others in the first.
        for (const std::uint32_t j : {0u, half}) {
            if (wide) {
                EvolveCellsAvx2(planes, i * n + j, half, Stored(i, j), t);
            } else {
                vyxOceanSse2::EvolveCells<SLanes4>(planes, i * n + j, half, Stored(i, j), t);
            }
        }
        if (i != m / 2) MirrorRow(i, displacement);
    }
    if (!displacement) return;
    for (const std::uint32_t c : m_still) {
        const std::uint32_t i = c / n, j = c % n;
        displacement->dx[Stored(i, j)] = displacement->dz[Stored(i, j)] = SComplex{0.0f, 0.0f};
        if (i == m / 2) continue;
        const std::uint32_t mirror = Stored((m - i) & (m - 1), (n - j) & (n - 1));
        displacement->dx[mirror] = displacement->dz[mirror] = SComplex{0.0f, 0.0f};
    }
}

void COcean::MirrorRow(std::uint32_t row, const SDisplacementOutput* displacement) {
    const std::uint32_t n = m_columns, m = m_rows;
    // Column N/2 is stored first in its row.
    const std::uint32_t from = Stored(row, n / 2), to = Stored((m - row) & (m - 1), n / 2);
    SComplex* const arrays[3] = {m_grid.data(), displacement ? displacement->dx : nullptr,
                                 displacement ? displacement->dz : nullptr};
    for (SComplex* a : arrays) {
        if (!a) continue;
        if (row == 0) {
            // Row 0 is its own mirror, and cell by cell the mirror writes come last in its columns
            // 0 .. N/2. They carry -k, which here is not the cell's own k: the displacements differ.
            for (std::uint32_t j = 0; j <= n / 2; ++j) a[Stored(0, j)] = Conj(a[Stored(0, (n - j) & (n - 1))]);
            continue;
        }
        ConjugateReversed(a + from, a + to, n);
    }
}
#else
void COcean::EvolveByRows(float t, const SDisplacementOutput*) { EvolveByCell(t); }
#endif

void COcean::SetSpectrumValue(std::uint32_t index, float, float, float, SComplex value) { m_grid[index] = value; }

void COcean::Transform() {
    m_fft.Execute(m_grid.data());
}
