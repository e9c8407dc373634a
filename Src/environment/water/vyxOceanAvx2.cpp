// The ocean's spectrum loop over eight AVX2 lanes. Every function defined here is compiled for AVX2,
// and only they are (the headers before the target come as they are): the ocean calls them only on a
// processor that has it.
#include <cmath>
#include <cstdint>

#include "environment/water/vyxComplex.h"

#if defined(__SSE2__)
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// This namespace name keeps the template copy compiled here, under the AVX2 target, apart from the
// SSE2 copy in vyxOcean.cpp.
#define VYX_OCEAN_LANES vyxOceanAvx2
#include "environment/water/vyxOceanLanes.h"
#undef VYX_OCEAN_LANES

namespace {

// These are the eight-lane operations that UnitPhasors and EvolveCells are written against,
// matching SLanes4 in vyxOcean.cpp operation for operation.
struct SLanes8 {
    using F = __m256;
    using I = __m256i;
    static constexpr std::uint32_t kCount = 8;
    static F Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F Splat(float v) { return _mm256_set1_ps(v); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Xor(F a, F b) { return _mm256_xor_ps(a, b); }
    // blendv takes its second operand wherever the mask's sign bit is set, so the arguments are
    // swapped to keep Select(mask, a, b) giving a for set lanes.
    static F Select(F mask, F a, F b) { return _mm256_blendv_ps(b, a, mask); }
    static bool AllBelow(F x, float limit) {
        const F magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
        // A NaN compares false under the ordered compare, so any NaN lane fails this test and
        // sends the whole vector to the scalar path.
        return _mm256_movemask_ps(_mm256_cmp_ps(magnitude, _mm256_set1_ps(limit), _CMP_LT_OQ)) == 0xFF;
    }
    // Each half of four floats is widened to double. q is rounded half away from zero by adding
    // ±0.5 before truncation. Example: x = 2.4 gives 1.528 + 0.5, which truncates to q = 2, and
    // then y = 2.4 - pi ≈ -0.742.
    static F Reduce(F x, I& q) {
        const __m256d twoOverPi = _mm256_set1_pd(0.63661977236758134), halfPi = _mm256_set1_pd(1.5707963267948966);
        const __m256d half = _mm256_set1_pd(0.5), signBit = _mm256_set1_pd(-0.0);
        const __m256d xLow = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
        const __m256d xHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
        __m256d turnsLow = _mm256_mul_pd(xLow, twoOverPi), turnsHigh = _mm256_mul_pd(xHigh, twoOverPi);
        turnsLow = _mm256_add_pd(turnsLow, _mm256_or_pd(half, _mm256_and_pd(turnsLow, signBit)));
        turnsHigh = _mm256_add_pd(turnsHigh, _mm256_or_pd(half, _mm256_and_pd(turnsHigh, signBit)));
        const __m128i qLow = _mm256_cvttpd_epi32(turnsLow), qHigh = _mm256_cvttpd_epi32(turnsHigh);
        // q keeps the lane order of y: the low four counts come from the low half of x, the high
        // four from the high half.
        q = _mm256_inserti128_si256(_mm256_castsi128_si256(qLow), qHigh, 1);
        const __m128 yLow = _mm256_cvtpd_ps(_mm256_sub_pd(xLow, _mm256_mul_pd(_mm256_cvtepi32_pd(qLow), halfPi)));
        const __m128 yHigh = _mm256_cvtpd_ps(_mm256_sub_pd(xHigh, _mm256_mul_pd(_mm256_cvtepi32_pd(qHigh), halfPi)));
        return _mm256_insertf128_ps(_mm256_castps128_ps256(yLow), yHigh, 1);
    }
    static void Quadrants(I q, F& odd, F& negateCos, F& negateSin) {
        const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2);
        odd = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(q, one), one));
        // Shifting bit 1 left by 30 yields the float sign bit. For q = 1, (1 + 1) & 2 sets it, so
        // the cosine is negated; q & 2 is clear, so the sine is not. Since q is odd, the result is
        // (-s, c), as in UnitPhasor's case 1.
        negateCos = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(q, one), two), 30));
        negateSin = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(q, two), 30));
    }
    static void StoreComplex(SComplex* out, F re, F im) {
        const F low = _mm256_unpacklo_ps(re, im), high = _mm256_unpackhi_ps(re, im);
        // unpacklo and unpackhi interleave within each 128-bit half, so low holds cells 0,1 and
        // 4,5 and high holds 2,3 and 6,7. Mask 0x20 joins their lower halves into cells 0–3, and
        // mask 0x31 joins the upper halves into cells 4–7.
        _mm256_storeu_ps(&out[0].re, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(&out[4].re, _mm256_permute2f128_ps(low, high, 0x31));
    }
};

}  // namespace

// flatten inlines the template loop into this function, so the loop's code is compiled under the
// AVX2 target.
__attribute__((flatten)) void EvolveCellsAvx2(const SCellPlanes& p, std::uint32_t first, std::uint32_t count,
                                              std::uint32_t to, float t) {
    // EvolveByRows picks this path only when half a row divides evenly by kAvx2Lanes, which this
    // assert keeps equal to the lanes used here.
    static_assert(SLanes8::kCount == kAvx2Lanes);
    vyxOceanAvx2::EvolveCells<SLanes8>(p, first, count, to, t);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
