/*
 * Builds triangle strips from small indexed triangle lists and checks that decoding them the way a
 * drawing device reads strips gives back exactly the list's triangles, as sorted sets. The checks
 * cover every option combination on plain and holed grids, the exact strip lengths of tiny meshes,
 * and the water grid joined into one short strip. They also cover the index count that joining
 * adds and a mesh with an edge shared by three faces, which fails. Build fills the parameters and
 * must call Init before Compute, and Decode reads the result back through Indices and AppendStrip.
 * The last test checks the radix sort's ranks for signed, unsigned and chained keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "environment/water/StripTriangles.h"
#include "environment/water/vyxRadixSort.h"
#include "environment/water/vyxStripBuilder.h"

namespace {

using striptest::Triangle;
using striptest::Sorted;

// Widens the first `count` entries of the result's index buffer to 32 bits. `is16` must match the
// width the builder was asked to write, because the buffer is reinterpreted as 16-bit or 32-bit
// values accordingly.
std::vector<std::uint32_t> Indices(const STRIPERRESULT& r, bool is16, std::uint32_t count) {
    std::vector<std::uint32_t> out(count);
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = is16 ? static_cast<const std::uint16_t*>(r.stripIndices)[i]
                      : static_cast<const std::uint32_t*>(r.stripIndices)[i];
    return out;
}

// Triangle strips as a drawing device reads them: every odd triangle swaps its first two vertices;
// triangles with a repeated index draw nothing.
std::vector<Triangle> Decode(const STRIPERRESULT& r, bool is16, bool keepWinding) {
    // All strips sit back to back in one index buffer, so the total is the sum of every strip's
    // length.
    std::uint32_t total = 0;
    for (std::uint32_t s = 0; s < r.stripCount; ++s) total += r.stripLengths[s];
    const std::vector<std::uint32_t> all = Indices(r, is16, total);
    std::vector<Triangle> out;
    std::uint32_t at = 0;
    for (std::uint32_t s = 0; s < r.stripCount; ++s) {
        // Each strip is decoded on its own from offset `at`, so no triangle is formed across the
        // boundary between two strips.
        striptest::AppendStrip(all.data() + at, r.stripLengths[s], keepWinding, out);
        at += r.stripLengths[s];
    }
    // Sorting makes the order of strips and triangles irrelevant, but duplicates are kept, so a
    // triangle emitted twice still fails the comparison.
    return Sorted(out);
}

// A grid of cells with two consistently wound triangles each; `holes` leaves some cells out.
std::vector<std::uint32_t> GridIndices(std::uint32_t cellsX, std::uint32_t cellsY, bool holes = false) {
    std::vector<std::uint32_t> idx;
    // `row` is the vertex count per row. For cellsX = 3 it is 4.
    const std::uint32_t row = cellsX + 1;
    for (std::uint32_t y = 0; y < cellsY; ++y) {
        for (std::uint32_t x = 0; x < cellsX; ++x) {
            // Leaves out cells where (7x + 3y) is a multiple of 5. Cell (0,0) is always out, (1,1)
            // gives 10 and is out, and (2,0) gives 14 and stays.
            if (holes && (x * 7 + y * 3) % 5 == 0) continue;
            // a is the cell's corner, b the next one along, c the one a row below and d its
            // neighbour. For cellsX = 3, cell (1,0) gives a=1, b=2, c=5, d=6.
            const std::uint32_t a = y * row + x, b = a + 1, c = a + row, d = c + 1;
            // The shared edge runs c to b in the first triangle and b to c in the second, which is
            // what makes the two windings agree.
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    }
    return idx;
}

std::vector<Triangle> Expected(const std::vector<std::uint32_t>& idx, bool keepWinding) {
    // With keepWinding false each triangle's indices are sorted, so only the vertex sets must
    // match.
    return striptest::ListTriangles(idx, keepWinding);
}

struct Options {
    // The brace lists in the tests rely on this field order: output16, oneSided, leastConnected,
    // join, input16.
    bool output16, oneSided, leastConnected, join, input16;
};

// Lets gtest print a parameter readably when a case fails.
void PrintTo(const Options& o, std::ostream* os) {
    *os << (o.output16 ? "16" : "32") << "-bit out, " << (o.oneSided ? "one" : "two") << "-sided"
        << (o.leastConnected ? ", least connected" : "") << (o.join ? ", joined" : "") << (o.input16 ? ", 16-bit in" : "");
}

// `idx16` belongs to the caller and is filled even for 32-bit input, so the 16-bit pointer handed
// to the builder points into storage that outlives this call.
STRIPERRESULT Build(CStripBuilder& builder, const std::vector<std::uint32_t>& idx, std::vector<std::uint16_t>& idx16,
                    const Options& o) {
    CStripBuildParams params;
    // Any trailing indices short of a full triangle are dropped by the division.
    params.faceCount = static_cast<std::uint32_t>(idx.size() / 3);
    idx16.assign(idx.begin(), idx.end());
    // Only one of the two input pointers is set, chosen by the option.
    if (o.input16)
        params.indices16 = idx16.data();
    else
        params.indices32 = idx.data();
    params.output16 = o.output16;
    params.oneSided = o.oneSided;
    params.leastConnectedStart = o.leastConnected;
    params.join = o.join;
    STRIPERRESULT result;
    // EXPECT rather than ASSERT, because ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(builder.Init(params));
    EXPECT_TRUE(builder.Compute(result));
    return result;
}

class StripsGiveBackTheTriangles : public ::testing::TestWithParam<Options> {};

TEST_P(StripsGiveBackTheTriangles, OnGridsWithAndWithoutHoles) {
    const Options o = GetParam();
    struct Mesh {
        std::uint32_t x, y;
        bool holes;
    };
    for (const Mesh& m : {Mesh{1, 1, false}, Mesh{3, 2, false}, Mesh{31, 31, false}, Mesh{9, 7, true}, Mesh{16, 5, true}}) {
        const std::vector<std::uint32_t> idx = GridIndices(m.x, m.y, m.holes);
        std::vector<std::uint16_t> idx16;
        CStripBuilder builder;
        const STRIPERRESULT r = Build(builder, idx, idx16, o);
        // A joined build must come back as a single strip.
        if (o.join) {
            EXPECT_EQ(r.stripCount, 1u);
        }
        // `oneSided` is passed as keepWinding to both sides, so winding is compared only for
        // one-sided builds.
        EXPECT_EQ(Decode(r, o.output16, o.oneSided), Expected(idx, o.oneSided)) << m.x << "x" << m.y << " holes " << m.holes;
    }
}

// Six combinations. The name lambda turns the first one into "Out16OneSidedFaceOrderJoinedIn32".
INSTANTIATE_TEST_SUITE_P(Options, StripsGiveBackTheTriangles,
                         ::testing::Values(Options{true, true, false, true, false}, Options{false, true, false, false, false},
                                           Options{false, true, true, true, true}, Options{true, true, true, false, false},
                                           Options{true, false, false, true, false}, Options{false, false, true, false, true}),
                         [](const ::testing::TestParamInfo<Options>& info) {
                             const Options& o = info.param;
                             return std::string(o.output16 ? "Out16" : "Out32") + (o.oneSided ? "OneSided" : "TwoSided") +
                                    (o.leastConnected ? "LeastConnected" : "FaceOrder") + (o.join ? "Joined" : "Separate") +
                                    (o.input16 ? "In16" : "In32");
                         });

TEST(StripBuilder, SmallMeshesGiveTheirStripLengths) {
    struct Case {
        std::vector<std::uint32_t> idx;
        std::vector<std::uint32_t> lengths;
    };
    // The second case shares edge 1–2. Strip 0,1,2,3 decodes to (0,1,2) and then, being the odd
    // triangle, to (2,1,3), which is exactly the second triangle.
    const Case cases[] = {
        {{0, 1, 2}, {3}},
        {{0, 1, 2, 2, 1, 3}, {4}},
        {{0, 1, 2, 3, 4, 5}, {3, 3}},  // two separate triangles
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> idx16;
        CStripBuilder builder;
        // 32-bit output, one-sided, face order, separate strips, 32-bit input.
        const STRIPERRESULT r = Build(builder, c.idx, idx16, {false, true, false, false, false});
        // ASSERT here because the loop below indexes `stripLengths` by the expected count.
        ASSERT_EQ(r.stripCount, c.lengths.size());
        for (size_t s = 0; s < c.lengths.size(); ++s) EXPECT_EQ(r.stripLengths[s], c.lengths[s]);
        EXPECT_EQ(Decode(r, false, true), Expected(c.idx, true));
    }
}

TEST(StripBuilder, TheWaterGridBecomesOneStrip) {
    // 32 x 32 vertices, cells split as the water mesh splits them, built as the water builds it.
    const std::uint32_t n = 32;
    std::vector<std::uint32_t> idx;
    for (std::uint32_t r = 0; r + 1 < n; ++r)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const std::uint32_t k = r * n + j;
            // Each cell is split along the k+1 to k+n diagonal.
            idx.insert(idx.end(), {k, k + 1, k + n, k + 1, k + n + 1, k + n});
        }
    // 31 × 31 cells × 6 indices = 5766.
    ASSERT_EQ(idx.size(), 5766u);
    std::vector<std::uint16_t> idx16;
    CStripBuilder builder;
    // 16-bit output and input, two-sided, least connected start, joined. The 1024 vertices fit in
    // 16 bits.
    const STRIPERRESULT r = Build(builder, idx, idx16, {true, false, true, true, true});
    ASSERT_EQ(r.stripCount, 1u);
    // 5766 / 2 = 2883 indices for 1922 triangles.
    EXPECT_LT(r.stripLengths[0], 5766u / 2) << "far fewer indices than the triangle list";
    EXPECT_EQ(Decode(r, true, false), Expected(idx, false));
}

TEST(StripBuilder, JoiningAddsTwoBridgeIndicesPerStripPlusParityFixes) {
    const std::vector<std::uint32_t> idx = GridIndices(12, 9, true);
    for (bool oneSided : {false, true}) {
        std::vector<std::uint16_t> idx16;
        CStripBuilder separate, joined;
        // Both builds reuse `idx16`, and Build reassigns it each time.
        const STRIPERRESULT parts = Build(separate, idx, idx16, {false, oneSided, false, false, false});
        const STRIPERRESULT one = Build(joined, idx, idx16, {false, oneSided, false, true, false});
        ASSERT_GT(parts.stripCount, 1u);
        std::uint32_t sum = 0;
        for (std::uint32_t s = 0; s < parts.stripCount; ++s) sum += parts.stripLengths[s];
        // Two bridge indices per gap between strips. For example, 3 strips give 4.
        const std::uint32_t bridges = 2 * (parts.stripCount - 1);
        ASSERT_EQ(one.stripCount, 1u);
        if (!oneSided) {
            EXPECT_EQ(one.stripLengths[0], sum + bridges);
        } else {
            // Each of the stripCount − 1 joins may drop or add one index. The lower bound is
            // written with the addition on the left so that no unsigned subtraction can wrap.
            EXPECT_GE(one.stripLengths[0] + parts.stripCount - 1, sum + bridges) << "a fix drops or adds one index";
            EXPECT_LE(one.stripLengths[0], sum + bridges + parts.stripCount - 1);
        }
    }
}

TEST(StripBuilder, AnEdgeOfThreeFacesFailsAndComputeLeavesTheResult) {
    // Edge 0–1 belongs to all three triangles.
    const std::vector<std::uint32_t> idx = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    CStripBuildParams params;
    params.faceCount = 3;
    params.indices32 = idx.data();
    CStripBuilder builder;
    EXPECT_FALSE(builder.Init(params));
    STRIPERRESULT result;
    // 77 is a sentinel that shows whether Compute wrote anything.
    result.stripCount = 77;
    EXPECT_FALSE(builder.Compute(result));
    EXPECT_EQ(result.stripCount, 77u);

    CStripBuilder fresh;
    EXPECT_FALSE(fresh.Compute(result)) << "no Init yet";
    EXPECT_EQ(result.stripCount, 77u);
}

TEST(RadixSort, SignedValuesAndStableRefinement) {
    const std::int32_t values[] = {5, -1, 0, -300000, 70000, 0, -1};
    CRadixSort sorter;
    // The signed bits are passed as uint32. Ranks are indices in ascending order: -300000 (3), -1
    // (1, then 6), 0 (2, then 5), 5 (0), 70000 (4). Equal values keep their input order.
    const std::uint32_t* ranks = sorter.Sort(reinterpret_cast<const std::uint32_t*>(values), 7, true).GetRanks();
    const std::vector<std::uint32_t> expected = {3, 1, 6, 2, 5, 0, 4};
    EXPECT_EQ(std::vector<std::uint32_t>(ranks, ranks + 7), expected);
    // Sorting again with the same key starts from the previous ranks and must give the same order.
    sorter.Sort(reinterpret_cast<const std::uint32_t*>(values), 7, true);
    EXPECT_EQ(std::vector<std::uint32_t>(sorter.GetRanks(), sorter.GetRanks() + 7), expected) << "same key, same order";

    // Unsigned, the negative ones come last.
    CRadixSort unsignedSorter;
    // Read as unsigned, the negatives have the top bit set. The order is 0, 0, 5, 70000, then
    // -300000 (0xFFFB6C20) below -1.
    const std::uint32_t* u = unsignedSorter.Sort(reinterpret_cast<const std::uint32_t*>(values), 7, false).GetRanks();
    EXPECT_EQ(std::vector<std::uint32_t>(u, u + 7), (std::vector<std::uint32_t>{2, 5, 0, 4, 3, 1, 6}));

    // Two keys: the last call's key first, ties in the previous order.
    const std::uint32_t minor[] = {3, 1, 2, 0, 1, 2};
    const std::uint32_t major[] = {1, 0, 1, 0, 1, 0};
    CRadixSort twoKeys;
    // Major 0 at indices 1, 3, 5 (minor 1, 0, 2) gives 3, 1, 5. Major 1 at indices 0, 2, 4 (minor
    // 3, 2, 1) gives 4, 2, 0.
    const std::uint32_t* r = twoKeys.Sort(minor, 6, false).Sort(major, 6, false).GetRanks();
    EXPECT_EQ(std::vector<std::uint32_t>(r, r + 6), (std::vector<std::uint32_t>{3, 1, 5, 4, 2, 0}));

    // A smaller sort after a larger one starts afresh instead of using ranks past its values.
    const std::uint32_t small[] = {9, 4, 7};
    // 4 (index 1), 7 (index 2), 9 (index 0).
    const std::uint32_t* s = twoKeys.Sort(small, 3, false).GetRanks();
    EXPECT_EQ(std::vector<std::uint32_t>(s, s + 3), (std::vector<std::uint32_t>{1, 2, 0}));
}

}  // namespace
