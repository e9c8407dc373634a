/*
 * Scales 32-bit BGRA images with three filters: box averaging with exact integer weights, nearest
 * pixel by centre, and bilinear interpolation. Each treats an image as tightly packed rows of
 * width * 4 bytes and writes nothing when either image has a zero side. Box builds a tap list per
 * axis once and multiplies the x and y weights; Point and Linear map each destination pixel's
 * centre into the source.
 */
#include "platform/gfx/vyxImageResampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vyxPlatform::gfx {

namespace {

// The source pixels one destination pixel covers along an axis, each with the length of the
// overlap in units where a source pixel is `dst` long and a destination pixel `src` long, so
// the weights are exact integers summing to `src`.
struct Tap {
    UINT index;
    std::uint64_t weight;
};

struct AxisTaps {
    std::vector<Tap> taps;
    std::vector<std::size_t> first;  // per destination pixel, its first tap; one extra at the end
};

// Example: src 3, dst 2, so a destination pixel spans 3 units and a source pixel 2. d=0 covers
// [0,3): s=0 weighs 2 and s=1 weighs 1. d=1 covers [3,6): s=1 weighs 1 and s=2 weighs 2. Each sum
// is 3, which is src.
AxisTaps BoxTaps(UINT src, UINT dst) {
    AxisTaps axis;
    axis.first.reserve(dst + 1);
    for (UINT d = 0; d < dst; ++d) {
        axis.first.push_back(axis.taps.size());
        const std::uint64_t begin = std::uint64_t{d} * src, end = begin + src;
        // Source pixel s covers [s * dst, (s + 1) * dst).
        for (UINT s = static_cast<UINT>(begin / dst); s < src && std::uint64_t{s} * dst < end; ++s) {
            const std::uint64_t lo = std::max<std::uint64_t>(begin, std::uint64_t{s} * dst);
            const std::uint64_t hi = std::min<std::uint64_t>(end, std::uint64_t{s + 1} * dst);
            if (hi > lo) axis.taps.push_back({s, hi - lo});
        }
    }
    // The closing entry lets the taps of pixel d be read as [first[d], first[d + 1]) for every d,
    // the last one included.
    axis.first.push_back(axis.taps.size());
    return axis;
}

bool Empty(UINT srcWidth, UINT srcHeight, UINT dstWidth, UINT dstHeight) {
    return srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0;
}

}  // namespace

void CImageResampler::Box(const std::uint8_t* bgraSrc, UINT srcWidth, UINT srcHeight, std::uint8_t* bgraDst,
                          UINT dstWidth, UINT dstHeight) {
    if (Empty(srcWidth, srcHeight, dstWidth, dstHeight)) return;
    const AxisTaps xs = BoxTaps(srcWidth, dstWidth), ys = BoxTaps(srcHeight, dstHeight);
    // A destination pixel's weights sum to the product of the two axis sums, srcWidth * srcHeight.
    // Dividing by total therefore averages the pixel, and adding total / 2 first rounds to
    // nearest.
    const std::uint64_t total = std::uint64_t{srcWidth} * srcHeight;
    for (UINT dy = 0; dy < dstHeight; ++dy) {
        for (UINT dx = 0; dx < dstWidth; ++dx) {
            std::uint64_t sum[4] = {};
            for (std::size_t ty = ys.first[dy]; ty < ys.first[dy + 1]; ++ty) {
                // Rows are srcWidth * 4 bytes, so the y tap's index picks the row and the x tap's
                // index the pixel within it.
                const std::uint8_t* row = bgraSrc + std::size_t{ys.taps[ty].index} * srcWidth * 4;
                for (std::size_t tx = xs.first[dx]; tx < xs.first[dx + 1]; ++tx) {
                    const std::uint64_t w = ys.taps[ty].weight * xs.taps[tx].weight;
                    const std::uint8_t* p = row + std::size_t{xs.taps[tx].index} * 4;
                    for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
                }
            }
            std::uint8_t* out = bgraDst + (std::size_t{dy} * dstWidth + dx) * 4;
            for (int c = 0; c < 4; ++c) out[c] = static_cast<std::uint8_t>((sum[c] + total / 2) / total);
        }
    }
}

void CImageResampler::Point(const std::uint8_t* bgraSrc, UINT srcWidth, UINT srcHeight, std::uint8_t* bgraDst,
                            UINT dstWidth, UINT dstHeight) {
    if (Empty(srcWidth, srcHeight, dstWidth, dstHeight)) return;
    auto centre = [](UINT d, UINT src, UINT dst) {
        // Picks the source pixel under the destination pixel's centre, floor((2d + 1) * src / (2 *
        // dst)), in 64 bits and clamped to src - 1. Example: src 4, dst 3, d=1 gives floor(12 / 6)
        // = 2.
        return std::min<UINT>(src - 1, static_cast<UINT>((2 * std::uint64_t{d} + 1) * src / (2 * std::uint64_t{dst})));
    };
    for (UINT dy = 0; dy < dstHeight; ++dy) {
        const std::uint8_t* row = bgraSrc + std::size_t{centre(dy, srcHeight, dstHeight)} * srcWidth * 4;
        for (UINT dx = 0; dx < dstWidth; ++dx) {
            const std::uint8_t* p = row + std::size_t{centre(dx, srcWidth, dstWidth)} * 4;
            std::copy(p, p + 4, bgraDst + (std::size_t{dy} * dstWidth + dx) * 4);
        }
    }
}

void CImageResampler::Linear(const std::uint8_t* bgraSrc, UINT srcWidth, UINT srcHeight, std::uint8_t* bgraDst,
                             UINT dstWidth, UINT dstHeight) {
    if (Empty(srcWidth, srcHeight, dstWidth, dstHeight)) return;
    struct Sample {
        UINT i0, i1;
        double f;
    };
    auto samples = [](UINT src, UINT dst) {
        std::vector<Sample> out(dst);
        for (UINT d = 0; d < dst; ++d) {
            // Maps the destination centre into source coordinates, where source pixel centres lie
            // on integers, and clamps to the edges. Example: src 2, dst 4: d=0 gives -0.25,
            // clamped to 0; d=1 gives 0.25, so i0 0, i1 1 and f 0.25.
            const double s = std::clamp((d + 0.5) * src / dst - 0.5, 0.0, double(src - 1));
            const UINT i0 = static_cast<UINT>(s);
            // On the last source pixel i1 stays equal to i0 and f is 0, so no read goes past the
            // row.
            out[d] = {i0, std::min(i0 + 1, src - 1), s - i0};
        }
        return out;
    };
    const std::vector<Sample> xs = samples(srcWidth, dstWidth), ys = samples(srcHeight, dstHeight);
    const std::size_t stride = std::size_t{srcWidth} * 4;
    for (UINT dy = 0; dy < dstHeight; ++dy) {
        const std::uint8_t* r0 = bgraSrc + ys[dy].i0 * stride;
        const std::uint8_t* r1 = bgraSrc + ys[dy].i1 * stride;
        const double fy = ys[dy].f;
        for (UINT dx = 0; dx < dstWidth; ++dx) {
            const std::size_t a = std::size_t{xs[dx].i0} * 4, b = std::size_t{xs[dx].i1} * 4;
            const double fx = xs[dx].f;
            std::uint8_t* out = bgraDst + (std::size_t{dy} * dstWidth + dx) * 4;
            for (int c = 0; c < 4; ++c) {
                // Blends along x on both rows, then along y, and rounds to nearest. Each step is a
                // blend of two values in 0..255, so the result fits a byte.
                const double top = r0[a + c] + (r0[b + c] - r0[a + c]) * fx;
                const double bottom = r1[a + c] + (r1[b + c] - r1[a + c]) * fx;
                out[c] = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
            }
        }
    }
}

}  // namespace vyxPlatform::gfx
