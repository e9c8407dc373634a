// The ocean's spectrum loop, written once over a set of vector lanes: four (SSE2, on every x86-64
// processor; vyxOcean.cpp) or eight (AVX2, vyxOceanAvx2.cpp, chosen at run time). The functions are
// static and so compiled apart in each file, each for its own instruction set: vyxOceanAvx2.cpp
// includes this under its AVX2 target. Neither lane set contracts products into fused multiply-adds,
// so both give UnitPhasor's and the complex operators' bits.
//
// Each includer names the namespace of its copy in VYX_OCEAN_LANES before including, so that a build
// joining both files into one unit still compiles the loop twice, once per instruction set. Only the
// declarations shared by both are guarded.
#ifndef VYX_OCEAN_LANES
#error "define VYX_OCEAN_LANES, the namespace of this file's copy of the loop, before including"
#endif

#ifndef VYX_OCEAN_LANES_SHARED
#define VYX_OCEAN_LANES_SHARED

#include <cmath>
#include <cstdint>

#include "environment/water/vyxComplex.h"

// What the vector loop reads per evaluated cell and where it writes (dx and dz null for heights only).
struct SCellPlanes {
    const float *omega, *h0Re, *h0Im, *mirrorRe, *mirrorIm, *xFactor, *zFactor;
    SComplex *grid, *dx, *dz;
};

// The lanes of the AVX2 loop.
constexpr std::uint32_t kAvx2Lanes = 8;

// EvolveCells over eight lanes (vyxOceanAvx2.cpp); only for a processor with AVX2.
void EvolveCellsAvx2(const SCellPlanes& p, std::uint32_t first, std::uint32_t count, std::uint32_t to, float t);

#endif  // VYX_OCEAN_LANES_SHARED

namespace VYX_OCEAN_LANES {

// (cos x, sin x), inlined: the library's calls cost the update as much as a small transform does.
// Quadrant reduction in double, then Taylor series on |y| <= pi/4 (within 1e-7 of the exact values).
// UnitPhasors makes the same operations in the same order, so both give the same bits.
static inline SComplex UnitPhasor(float x) {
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

// UnitPhasor for every lane. Phases whose quarter-turn count leaves 32 bits (or that are not
// finite) go through the scalar form.
template <class V>
static void UnitPhasors(const typename V::F& x, typename V::F& cosOut, typename V::F& sinOut) {
    using F = typename V::F;
    if (!V::AllBelow(x, 1.0e9f)) {
        float in[V::kCount], c[V::kCount], s[V::kCount];
        V::Store(in, x);
        for (std::uint32_t lane = 0; lane < V::kCount; ++lane) {
            const SComplex e = UnitPhasor(in[lane]);
            c[lane] = e.re;
            s[lane] = e.im;
        }
        cosOut = V::Load(c);
        sinOut = V::Load(s);
        return;
    }
    typename V::I q;
    const F y = V::Reduce(x, q);
    const F y2 = V::Mul(y, y);
    F s = V::Splat(1.0f / 362880);
    s = V::Add(V::Splat(-1.0f / 5040), V::Mul(y2, s));
    s = V::Add(V::Splat(1.0f / 120), V::Mul(y2, s));
    s = V::Add(V::Splat(-1.0f / 6), V::Mul(y2, s));
    s = V::Mul(y, V::Add(V::Splat(1.0f), V::Mul(y2, s)));
    F c = V::Splat(-1.0f / 3628800);
    c = V::Add(V::Splat(1.0f / 40320), V::Mul(y2, c));
    c = V::Add(V::Splat(-1.0f / 720), V::Mul(y2, c));
    c = V::Add(V::Splat(1.0f / 24), V::Mul(y2, c));
    c = V::Add(V::Splat(-0.5f), V::Mul(y2, c));
    c = V::Add(V::Splat(1.0f), V::Mul(y2, c));
    F odd, negateCos, negateSin;
    V::Quadrants(q, odd, negateCos, negateSin);
    cosOut = V::Xor(V::Select(odd, s, c), negateCos);
    sinOut = V::Xor(V::Select(odd, c, s), negateSin);
}

// Evaluated cells first .. first + count - 1 (count a multiple of the lanes) into the arrays from
// index `to` on.
template <class V>
static void EvolveCells(const SCellPlanes& p, std::uint32_t first, std::uint32_t count, std::uint32_t to, float t) {
    using F = typename V::F;
    const F time = V::Splat(t), signBit = V::Splat(-0.0f);
    for (std::uint32_t k = 0; k < count; k += V::kCount, to += V::kCount) {
        const std::uint32_t c = first + k;
        F er, ei;
        UnitPhasors<V>(V::Mul(V::Load(p.omega + c), time), er, ei);
        const F ar = V::Load(p.h0Re + c), ai = V::Load(p.h0Im + c);
        const F br = V::Load(p.mirrorRe + c), bi = V::Load(p.mirrorIm + c);
        // h = a e + b conj(e), with the products and sums of the scalar complex operators.
        const F hr = V::Add(V::Sub(V::Mul(ar, er), V::Mul(ai, ei)), V::Add(V::Mul(br, er), V::Mul(bi, ei)));
        const F hi = V::Add(V::Add(V::Mul(ar, ei), V::Mul(ai, er)), V::Sub(V::Mul(bi, er), V::Mul(br, ei)));
        V::StoreComplex(p.grid + to, hr, hi);
        if (!p.dx) continue;
        // i x factor x h = (-factor h.im, factor h.re).
        const F fx = V::Load(p.xFactor + c), fz = V::Load(p.zFactor + c);
        V::StoreComplex(p.dx + to, V::Mul(V::Xor(fx, signBit), hi), V::Mul(fx, hr));
        V::StoreComplex(p.dz + to, V::Mul(V::Xor(fz, signBit), hi), V::Mul(fz, hr));
    }
}

}  // namespace VYX_OCEAN_LANES
