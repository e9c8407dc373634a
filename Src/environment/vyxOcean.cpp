#include "environment/vyxOcean.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "environment/vyxOceanSpectrum.h"

namespace {
constexpr float kTwoPi = 6.2831853f;
constexpr float kGravity = 9.81f;

// (cos x, sin x), inlined: the library's calls cost the update as much as a small transform does.
// Quadrant reduction in double, then Taylor series on |y| <= pi/4 (within 1e-7 of the exact values).
// The vector form below makes the same operations in the same order, so both give the same bits.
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

#if defined(__SSE2__)
constexpr bool kVectorLoop = true;

// Four UnitPhasor at once. Phases whose quarter-turn count leaves 32 bits (or that are not finite)
// go through the scalar form.
void UnitPhasors(__m128 x, __m128& cosOut, __m128& sinOut) {
    const __m128 signBit = _mm_set1_ps(-0.0f);
    if (_mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(signBit, x), _mm_set1_ps(1.0e9f))) != 0xF) {
        alignas(16) float in[4], c[4], s[4];
        _mm_store_ps(in, x);
        for (int lane = 0; lane < 4; ++lane) {
            const SComplex e = UnitPhasor(in[lane]);
            c[lane] = e.re;
            s[lane] = e.im;
        }
        cosOut = _mm_load_ps(c);
        sinOut = _mm_load_ps(s);
        return;
    }
    const __m128d twoOverPi = _mm_set1_pd(0.63661977236758134), halfPi = _mm_set1_pd(1.5707963267948966);
    const __m128d half = _mm_set1_pd(0.5), signBitD = _mm_set1_pd(-0.0);
    const __m128d xLow = _mm_cvtps_pd(x), xHigh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
    __m128d turnsLow = _mm_mul_pd(xLow, twoOverPi), turnsHigh = _mm_mul_pd(xHigh, twoOverPi);
    // Rounded half away from zero, as the scalar form does.
    turnsLow = _mm_add_pd(turnsLow, _mm_or_pd(half, _mm_and_pd(turnsLow, signBitD)));
    turnsHigh = _mm_add_pd(turnsHigh, _mm_or_pd(half, _mm_and_pd(turnsHigh, signBitD)));
    const __m128i qLow = _mm_cvttpd_epi32(turnsLow), qHigh = _mm_cvttpd_epi32(turnsHigh);
    const __m128 yLow = _mm_cvtpd_ps(_mm_sub_pd(xLow, _mm_mul_pd(_mm_cvtepi32_pd(qLow), halfPi)));
    const __m128 yHigh = _mm_cvtpd_ps(_mm_sub_pd(xHigh, _mm_mul_pd(_mm_cvtepi32_pd(qHigh), halfPi)));
    const __m128 y = _mm_movelh_ps(yLow, yHigh);
    const __m128i q = _mm_unpacklo_epi64(qLow, qHigh);

    const __m128 y2 = _mm_mul_ps(y, y);
    __m128 s = _mm_set1_ps(1.0f / 362880);
    s = _mm_add_ps(_mm_set1_ps(-1.0f / 5040), _mm_mul_ps(y2, s));
    s = _mm_add_ps(_mm_set1_ps(1.0f / 120), _mm_mul_ps(y2, s));
    s = _mm_add_ps(_mm_set1_ps(-1.0f / 6), _mm_mul_ps(y2, s));
    s = _mm_mul_ps(y, _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(y2, s)));
    __m128 c = _mm_set1_ps(-1.0f / 3628800);
    c = _mm_add_ps(_mm_set1_ps(1.0f / 40320), _mm_mul_ps(y2, c));
    c = _mm_add_ps(_mm_set1_ps(-1.0f / 720), _mm_mul_ps(y2, c));
    c = _mm_add_ps(_mm_set1_ps(1.0f / 24), _mm_mul_ps(y2, c));
    c = _mm_add_ps(_mm_set1_ps(-0.5f), _mm_mul_ps(y2, c));
    c = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(y2, c));

    // Odd quarters swap cosine and sine; quarters 1 and 2 negate the cosine, 2 and 3 the sine.
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, one), one));
    const __m128 negateCos = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(q, one), two), 30));
    const __m128 negateSin = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, two), 30));
    cosOut = _mm_xor_ps(_mm_or_ps(_mm_and_ps(swap, s), _mm_andnot_ps(swap, c)), negateCos);
    sinOut = _mm_xor_ps(_mm_or_ps(_mm_and_ps(swap, c), _mm_andnot_ps(swap, s)), negateSin);
}

// Four complex numbers from their real and imaginary planes, stored interleaved.
void StoreComplex(SComplex* out, __m128 re, __m128 im) {
    _mm_storeu_ps(&out[0].re, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(&out[2].re, _mm_unpackhi_ps(re, im));
}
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
      m_dkx(kTwoPi / patchWidth),
      m_dkz(kTwoPi / patchDepth),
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
    // The vector loop takes four columns at a time inside one half of a row.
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
            const SComplex e = UnitPhasor(m_omega[c] * t);
            const std::uint32_t mirrorColumn = (n - j) & (n - 1);
            const SComplex h = m_h0[c] * e + Conj(m_h0[mirrorRow * n + mirrorColumn]) * Conj(e);
            SetSpectrumValue(Stored(i, j), kx, kz, m_kLength[c], h);
            if (i != m / 2) SetSpectrumValue(Stored(mirrorRow, mirrorColumn), -kx, -kz, m_kLength[c], Conj(h));
        }
    }
}

#if defined(__SSE2__)
// The same values as EvolveByCell, four cells at a time: each evaluated row is written where the
// transform reads it, then copied conjugated and reversed into its mirror row.
void COcean::EvolveByRows(float t, const SDisplacementOutput* displacement) {
    const std::uint32_t n = m_columns, m = m_rows;
    const __m128 time = _mm_set1_ps(t), signBit = _mm_set1_ps(-0.0f);
    for (std::uint32_t i = 0; i <= m / 2; ++i) {
        for (std::uint32_t j = 0; j < n; j += 4) {
            const std::uint32_t c = i * n + j, to = Stored(i, j);
            __m128 er, ei;
            UnitPhasors(_mm_mul_ps(_mm_loadu_ps(&m_omega[c]), time), er, ei);
            const __m128 ar = _mm_loadu_ps(&m_h0Re[c]), ai = _mm_loadu_ps(&m_h0Im[c]);
            const __m128 br = _mm_loadu_ps(&m_mirrorRe[c]), bi = _mm_loadu_ps(&m_mirrorIm[c]);
            // h = a e + b conj(e), with the products and sums of the scalar complex operators.
            const __m128 hr = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(ar, er), _mm_mul_ps(ai, ei)),
                                         _mm_add_ps(_mm_mul_ps(br, er), _mm_mul_ps(bi, ei)));
            const __m128 hi = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ar, ei), _mm_mul_ps(ai, er)),
                                         _mm_sub_ps(_mm_mul_ps(bi, er), _mm_mul_ps(br, ei)));
            StoreComplex(&m_grid[to], hr, hi);
            if (!displacement) continue;
            // i x factor x h = (-factor h.im, factor h.re).
            const __m128 fx = _mm_loadu_ps(&displacement->xFactor[c]), fz = _mm_loadu_ps(&displacement->zFactor[c]);
            StoreComplex(&displacement->dx[to], _mm_mul_ps(_mm_xor_ps(fx, signBit), hi), _mm_mul_ps(fx, hr));
            StoreComplex(&displacement->dz[to], _mm_mul_ps(_mm_xor_ps(fz, signBit), hi), _mm_mul_ps(fz, hr));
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
