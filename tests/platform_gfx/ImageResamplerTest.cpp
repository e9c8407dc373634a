#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/vyxImageResampler.h"

using vyxPlatform::gfx::CImageResampler;

namespace {

using Filter = void (*)(const std::uint8_t*, UINT, UINT, std::uint8_t*, UINT, UINT);

// A grey picture (the same value in all four channels) given by its values, row by row.
std::vector<std::uint8_t> Grey(const std::vector<int>& values) {
    std::vector<std::uint8_t> bgra;
    for (int v : values) bgra.insert(bgra.end(), 4, static_cast<std::uint8_t>(v));
    return bgra;
}

// Runs a filter on exactly sized buffers (AddressSanitizer sees any stray read or write) and
// returns the first channel of each pixel; checks that the four channels agree.
std::vector<int> Resize(Filter filter, const std::vector<int>& src, UINT sw, UINT sh, UINT dw, UINT dh) {
    const std::vector<std::uint8_t> in = Grey(src);
    std::vector<std::uint8_t> out(std::size_t{dw} * dh * 4);
    filter(in.data(), sw, sh, out.data(), dw, dh);
    std::vector<int> values;
    for (std::size_t i = 0; i < out.size(); i += 4) {
        values.push_back(out[i]);
        EXPECT_TRUE(out[i] == out[i + 1] && out[i] == out[i + 2] && out[i] == out[i + 3]) << i;
    }
    return values;
}

struct ResizeCase {
    const char* name;
    Filter filter;
    std::vector<int> src;
    UINT sw, sh, dw, dh;
    std::vector<int> expected;
};

}  // namespace

TEST(ImageResampler, Table) {
    const ResizeCase cases[] = {
        {"box halves 4x2", CImageResampler::Box, {0, 10, 100, 200, 20, 30, 50, 51}, 4, 2, 2, 1, {15, 100}},
        {"box rounds to nearest", CImageResampler::Box, {0, 1}, 2, 1, 1, 1, {1}},
        {"box 3x3 to 1x1", CImageResampler::Box, {0, 9, 18, 27, 36, 45, 54, 63, 72}, 3, 3, 1, 1, {36}},
        // 5 to 2: each output covers two and a half inputs.
        {"box odd 5 to 2", CImageResampler::Box, {0, 10, 20, 30, 40}, 5, 1, 2, 1, {8, 32}},
        {"box odd 3 to 1 column", CImageResampler::Box, {30, 60, 255}, 1, 3, 1, 1, {115}},
        {"box keeps size", CImageResampler::Box, {1, 2, 3, 4}, 2, 2, 2, 2, {1, 2, 3, 4}},
        {"box enlarges by repeating", CImageResampler::Box, {10, 90}, 2, 1, 4, 1, {10, 10, 90, 90}},
        {"box 1x1 to 1x1", CImageResampler::Box, {77}, 1, 1, 1, 1, {77}},
        {"point picks centres", CImageResampler::Point, {0, 10, 20, 30}, 4, 1, 2, 1, {10, 30}},
        {"point odd 3 to 2", CImageResampler::Point, {0, 10, 20}, 3, 1, 2, 1, {0, 20}},
        {"point enlarges", CImageResampler::Point, {5, 9}, 1, 2, 1, 4, {5, 5, 9, 9}},
        {"linear halves like box", CImageResampler::Linear, {0, 10, 100, 200, 20, 30, 50, 51}, 4, 2, 2, 1,
         {15, 100}},
        {"linear enlarges clamped at edges", CImageResampler::Linear, {0, 100}, 2, 1, 4, 1, {0, 25, 75, 100}},
        {"linear single source pixel", CImageResampler::Linear, {42}, 1, 1, 3, 2, {42, 42, 42, 42, 42, 42}},
    };
    for (const ResizeCase& c : cases)
        EXPECT_EQ(Resize(c.filter, c.src, c.sw, c.sh, c.dw, c.dh), c.expected) << c.name;
}

TEST(ImageResampler, ChannelsStayApartAndEmptySizesWriteNothing) {
    const std::vector<std::uint8_t> src = {0, 10, 20, 30, 4, 14, 24, 34};
    std::vector<std::uint8_t> out(4);
    CImageResampler::Box(src.data(), 2, 1, out.data(), 1, 1);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{2, 12, 22, 32}));

    std::vector<std::uint8_t> untouched(4, 0xAB);
    CImageResampler::Box(src.data(), 0, 1, untouched.data(), 1, 1);
    CImageResampler::Linear(src.data(), 2, 1, untouched.data(), 0, 1);
    CImageResampler::Point(src.data(), 2, 0, untouched.data(), 1, 1);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 0xAB));
}

// A whole mip chain of an odd-sized picture: every level is the box of the one above, and a flat
// picture stays flat.
TEST(ImageResampler, MipChainOfOddSizesStaysFlat) {
    UINT w = 7, h = 5;
    std::vector<std::uint8_t> level(std::size_t{w} * h * 4, 200);
    while (w > 1 || h > 1) {
        const UINT nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        std::vector<std::uint8_t> next(std::size_t{nw} * nh * 4);
        CImageResampler::Box(level.data(), w, h, next.data(), nw, nh);
        EXPECT_EQ(next, std::vector<std::uint8_t>(next.size(), 200)) << nw << "x" << nh;
        level.swap(next);
        w = nw, h = nh;
    }
}
