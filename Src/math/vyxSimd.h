// Four-float SSE helpers for the per-vertex loops of model frames and the ocean. Each helper does, lane by lane,
// the same single-precision operations in the same order as the scalar code it replaces, so the
// results stay the same bit for bit.
#pragma once

#include <emmintrin.h>

#include <cstring>

namespace vyxSimd {

// x, y, z and 0, reading exactly three floats.
inline __m128 Load3(const float* p) {
    double pair;   // through memcpy: p need not be aligned for a double
    std::memcpy(&pair, p, sizeof pair);
    const __m128 xy = _mm_castpd_ps(_mm_set_sd(pair));
    return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
}

// Writes exactly three floats.
inline void Store3(float* p, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x), as kivMath::Cross.
inline __m128 Cross(__m128 a, __m128 b) {
    const __m128 ayzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bzxy = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 azxy = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 byzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    return _mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx));
}

// Lanes of `a` where `mask` is set, else of `b`.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// A lane broadcast to all four.
template <int Lane>
inline __m128 Splat(__m128 v) {
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
}

// Set in lanes x, y and z, clear in w.
inline __m128 MaskXYZ() { return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)); }

// Whether the processor has AVX2, for the loops that have a wider form compiled for it.
inline bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

}  // namespace vyxSimd
