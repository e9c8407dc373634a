// Sine and cosine together, inline, one angle or two at a time: for loops over many angles
// (particle spin) that a library call per angle would dominate.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstddef>

#include "math/vyxSimd.h"

namespace kivMath {

namespace sincos_detail {

// The reduction: x = q pi/2 + y, |y| <= pi/4 (plus rounding), and the two series on y, in double.
// Both forms below do exactly these operations in this order, so they give the same bits.
constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kShift = 6755399441055744.0;   // 2^52 + 2^51: adding and subtracting it rounds
constexpr double kHalfPiHigh = 1.57079632673412561417;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kS[6] = {-1.66666666666666324348e-01, 8.33333333332248946124e-03, -1.98412698298579493134e-04,
                          2.75573137070700676789e-06, -2.50507602534068634195e-08, 1.58969099521155010221e-10};
constexpr double kC[6] = {4.16666666666666019037e-02, -1.38888888888741095749e-03, 2.48015872894767294178e-05,
                          -2.75573143513906633035e-07, 2.08757232129817482790e-09, -1.13596475577881948265e-11};
// Beyond this the reduction above loses precision: the library takes over.
constexpr double kLimit = 1e5;

}  // namespace sincos_detail

// Within one float step of std::sin and std::cos.
inline void SinCos(float angle, float& sine, float& cosine) {
    using namespace sincos_detail;
    const double x = angle;
    if (!(x < kLimit && x > -kLimit)) {
        sine = std::sin(angle);
        cosine = std::cos(angle);
        return;
    }
    const double q = (x * kTwoOverPi + kShift) - kShift;
    const double y = (x - q * kHalfPiHigh) - q * kHalfPiLow;
    const double y2 = y * y;
    const double s =
        y + y * y2 * (kS[0] + y2 * (kS[1] + y2 * (kS[2] + y2 * (kS[3] + y2 * (kS[4] + y2 * kS[5])))));
    const double c =
        (1.0 - 0.5 * y2) + y2 * y2 * (kC[0] + y2 * (kC[1] + y2 * (kC[2] + y2 * (kC[3] + y2 * (kC[4] + y2 * kC[5])))));
    const int n = static_cast<int>(q);
    const double odd = (n & 1) ? c : s, even = (n & 1) ? s : c;
    sine = static_cast<float>((n & 2) ? -odd : odd);
    cosine = static_cast<float>(((n + 1) & 2) ? -even : even);
}

namespace sincos_detail {

// Four angles at a time where the processor has AVX2: the same double operations lane by lane (no
// fused multiply-add, which would round once where these round twice), so the same bits. Returns
// how many leading angles it did, a multiple of four; it stops before a run that holds an angle
// beyond the limit.
__attribute__((target("avx2"))) inline std::size_t SinCosWide(const float* angles, std::size_t count, float* sines,
                                                               float* cosines) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 a = _mm_loadu_ps(angles + i);
        const __m128 limit = _mm_set1_ps(static_cast<float>(kLimit));
        // |a| < limit for all four (NaN fails): the float limit is the double one exactly.
        const __m128 inside = _mm_and_ps(_mm_cmplt_ps(a, limit), _mm_cmpgt_ps(a, _mm_sub_ps(_mm_setzero_ps(), limit)));
        if (_mm_movemask_ps(inside) != 0xF) break;
        const __m256d x = _mm256_cvtps_pd(a);
        const __m256d shift = _mm256_set1_pd(kShift);
        const __m256d q = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_set1_pd(kTwoOverPi)), shift), shift);
        const __m256d y = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(q, _mm256_set1_pd(kHalfPiHigh))),
                                        _mm256_mul_pd(q, _mm256_set1_pd(kHalfPiLow)));
        const __m256d y2 = _mm256_mul_pd(y, y);
        __m256d ps = _mm256_set1_pd(kS[5]), pc = _mm256_set1_pd(kC[5]);
        for (int j = 4; j >= 0; --j) {
            ps = _mm256_add_pd(_mm256_set1_pd(kS[j]), _mm256_mul_pd(y2, ps));
            pc = _mm256_add_pd(_mm256_set1_pd(kC[j]), _mm256_mul_pd(y2, pc));
        }
        const __m256d s = _mm256_add_pd(y, _mm256_mul_pd(_mm256_mul_pd(y, y2), ps));
        const __m256d c = _mm256_add_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(_mm256_set1_pd(0.5), y2)),
                                        _mm256_mul_pd(_mm256_mul_pd(y2, y2), pc));
        // The quadrant n per lane, as the pairs below work it out.
        const __m256i n = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(q));
        const __m256d odd = _mm256_castsi256_pd(
            _mm256_cmpeq_epi64(_mm256_and_si256(n, _mm256_set1_epi64x(1)), _mm256_set1_epi64x(1)));
        const __m256d sign = _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(0x8000000000000000ULL)));
        const __m256d flipS = _mm256_and_pd(_mm256_castsi256_pd(_mm256_slli_epi64(n, 62)), sign);
        const __m256d flipC =
            _mm256_and_pd(_mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(n, _mm256_set1_epi64x(1)), 62)), sign);
        const __m256d sine = _mm256_xor_pd(_mm256_blendv_pd(s, c, odd), flipS);
        const __m256d cosine = _mm256_xor_pd(_mm256_blendv_pd(c, s, odd), flipC);
        _mm_storeu_ps(sines + i, _mm256_cvtpd_ps(sine));
        _mm_storeu_ps(cosines + i, _mm256_cvtpd_ps(cosine));
    }
    return i;
}

}  // namespace sincos_detail

// sines[i] and cosines[i] of angles[i] for i < count, four at a time where the processor allows,
// else two at a time.
inline void SinCos(const float* angles, std::size_t count, float* sines, float* cosines) {
    using namespace sincos_detail;
    std::size_t i = 0;
    // The wide form hands over at an angle beyond the limit; the pairs take the rest.
    while (vyxSimd::HasAvx2() && i + 4 <= count) {
        i += SinCosWide(angles + i, count - i, sines + i, cosines + i);
        if (i + 4 > count) break;
        for (std::size_t end = i + 4; i < end; ++i) SinCos(angles[i], sines[i], cosines[i]);
    }
    for (; i + 2 <= count; i += 2) {
        const float a0 = angles[i], a1 = angles[i + 1];
        if (!(a0 < kLimit && a0 > -kLimit && a1 < kLimit && a1 > -kLimit)) {
            SinCos(a0, sines[i], cosines[i]);
            SinCos(a1, sines[i + 1], cosines[i + 1]);
            continue;
        }
        const __m128d x = _mm_set_pd(a1, a0);
        const __m128d shift = _mm_set1_pd(kShift);
        const __m128d q = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kTwoOverPi)), shift), shift);
        const __m128d y = _mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(q, _mm_set1_pd(kHalfPiHigh))),
                                     _mm_mul_pd(q, _mm_set1_pd(kHalfPiLow)));
        const __m128d y2 = _mm_mul_pd(y, y);
        const auto series = [y2](const double (&k)[6]) {
            __m128d p = _mm_set1_pd(k[5]);
            for (int j = 4; j >= 0; --j) p = _mm_add_pd(_mm_set1_pd(k[j]), _mm_mul_pd(y2, p));
            return p;
        };
        const __m128d s = _mm_add_pd(y, _mm_mul_pd(_mm_mul_pd(y, y2), series(kS)));
        const __m128d c = _mm_add_pd(_mm_sub_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(0.5), y2)),
                                     _mm_mul_pd(_mm_mul_pd(y2, y2), series(kC)));
        // The quadrant n per 64-bit lane: odd swaps the two, bit 1 of n (of n + 1) turns the sine
        // (the cosine) over.
        const __m128i n = _mm_shuffle_epi32(_mm_cvttpd_epi32(q), _MM_SHUFFLE(1, 1, 0, 0));
        const __m128d odd = _mm_castsi128_pd(_mm_cmpeq_epi32(_mm_and_si128(n, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
        const __m128d sign = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(0x8000000000000000ULL)));
        const __m128d flipS = _mm_and_pd(_mm_castsi128_pd(_mm_slli_epi64(n, 62)), sign);
        const __m128d flipC =
            _mm_and_pd(_mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi32(n, _mm_set1_epi32(1)), 62)), sign);
        const __m128d sineLanes = _mm_xor_pd(_mm_or_pd(_mm_and_pd(odd, c), _mm_andnot_pd(odd, s)), flipS);
        const __m128d cosineLanes = _mm_xor_pd(_mm_or_pd(_mm_and_pd(odd, s), _mm_andnot_pd(odd, c)), flipC);
        alignas(16) float out[4];
        _mm_store_ps(out, _mm_movelh_ps(_mm_cvtpd_ps(sineLanes), _mm_cvtpd_ps(cosineLanes)));
        sines[i] = out[0];
        sines[i + 1] = out[1];
        cosines[i] = out[2];
        cosines[i + 1] = out[3];
    }
    if (i < count) SinCos(angles[i], sines[i], cosines[i]);
}

}  // namespace kivMath
