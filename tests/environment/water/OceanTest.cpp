/*
 * Tests the pieces of the FFT ocean: the Gaussian random source, the Phillips spectrum, and
 * COceanChoppy's height and choppy displacement fields checked against a direct sum of waves. It
 * also checks the ocean's threaded and row-wise evaluation against plain ones bit for bit, the
 * bump pixels made from a grid, and how CRippleGrid spreads a drop. Each ocean's initial spectrum
 * is drawn from CRandom, so two oceans built after the same seed hold the same spectrum, and that
 * lets tests compare evaluation paths. Update(t) gives the same fields for the same t whatever
 * came before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "environment/water/vyxFFT2D.h"
#include "environment/water/vyxOcean.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxOceanGridView.h"
#include "environment/water/vyxOceanSpectrum.h"
#include "environment/water/vyxRippleGrid.h"
#include "platform/system/vyxRandom.h"

namespace {

using cd = std::complex<double>;
TEST(GaussianRandom, HasMeanZeroAndVarianceOne) {
    vyxPlatform::CRandom::Seed(12345);
    // With 200000 draws the standard error of the mean is about 0.0022, well inside the 0.01
    // allowed.
    const int n = 200000;
    double sum = 0, sumSquares = 0;
    for (int i = 0; i < n; ++i) {
        const double g = vyxLib::GaussianRandom();
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sumSquares += g * g;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.01);
    // Variance is the mean of the squares minus the square of the mean.
    EXPECT_NEAR(sumSquares / n - mean * mean, 1.0, 0.02);
}

TEST(PhillipsSpectrum, PeaksAlongTheWindAtTheExpectedWaveNumber) {
    // The wind is (6, 8), of speed 10; L = V² / g ≈ 10.19.
    const float windX = 6.0f, windZ = 8.0f;  // speed 10
    const double l = 100.0 / 9.81;
    const double expectedPeak = 1.0 / (std::sqrt(2.0) * l);
    double bestK = 0, best = -1;
    // k runs from 1e-5 to 0.2 along the wind direction (0.6, 0.8), where the cosine factor is 1.
    for (int i = 1; i <= 20000; ++i) {
        const double k = i * 1e-5;
        const double p = vyxLib::PhillipsSpectrum(2.0f, static_cast<float>(k * 0.6), static_cast<float>(k * 0.8), windX, windZ);
        // Keeps the largest value and its k; the peak of exp(-1/(kL)²)/k⁴ is at k = 1/(√2 L) ≈
        // 0.0694.
        if (p > best) best = p, bestK = k;
    }
    EXPECT_NEAR(bestK, expectedPeak, expectedPeak * 0.01);
    // The value there, by the formula.
    EXPECT_NEAR(best, 2.0 * std::exp(-2.0) / std::pow(expectedPeak, 4), best * 1e-3);
}

TEST(PhillipsSpectrum, IsZeroAcrossTheWindAtTheCentreAndWithoutWind) {
    // (-0.8, 0.6) · (6, 8) = 0: across the wind, the cosine factor is 0.
    EXPECT_EQ(vyxLib::PhillipsSpectrum(1.0f, -0.8f, 0.6f, 6.0f, 8.0f), 0.0f);
    EXPECT_EQ(vyxLib::PhillipsSpectrum(1.0f, 0.0f, 0.0f, 6.0f, 8.0f), 0.0f);
    EXPECT_EQ(vyxLib::PhillipsSpectrum(1.0f, 0.3f, 0.1f, 0.0f, 0.0f), 0.0f);
    // Against the wind the squared cosine keeps the waves.
    EXPECT_FLOAT_EQ(vyxLib::PhillipsSpectrum(1.0f, -0.06f, -0.08f, 6.0f, 8.0f),
                    vyxLib::PhillipsSpectrum(1.0f, 0.06f, 0.08f, 6.0f, 8.0f));
}

// The fields by their definition: a sum of waves exp(i k.x) over every cell's wave vector, the
// spectrum evolved from the ocean's initial spectrum with the deep-water dispersion relation.
struct ReferenceFields {
    // Complex fields in double precision; dx and dz already carry the choppiness.
    std::vector<cd> height, dx, dz;
};

// A direct O(N²M²) sum, slow but independent of the FFT. Cells are row-major, rows i along z and
// columns j along x.
ReferenceFields NaiveFields(const COceanChoppy& ocean, double t, double width, double depth) {
    const int n = static_cast<int>(ocean.GetColumns()), m = static_cast<int>(ocean.GetRows());
    const double dkx = 2 * std::numbers::pi / width, dkz = 2 * std::numbers::pi / depth;
    const SComplex* h0 = ocean.GetInitialSpectrum();
    auto cellOf = [&](int i, int j) { return i * n + j; };
    // The cell of -k; row 0, at k = -M/2·dk, is its own mirror because +M/2 aliases to -M/2.
    auto mirrorOf = [&](int i, int j) { return cellOf((m - i) % m, (n - j) % n); };
    // Wave numbers are centred: with n = 8, column 0 is -4·dkx and column 4 is 0, so the cell
    // (m/2, n/2) holds k = 0.
    auto waveVector = [&](int i, int j) { return std::pair<double, double>(dkx * (j - n / 2), dkz * (i - m / 2)); };
    auto spectrum = [&](int i, int j) {
        auto [kx, kz] = waveVector(i, j);
        // Deep-water dispersion: ω = sqrt(g|k|).
        const double omega = std::sqrt(9.81 * std::hypot(kx, kz));
        const cd e = std::polar(1.0, omega * t);
        const SComplex a = h0[cellOf(i, j)], b = h0[mirrorOf(i, j)];
        // h0(k)e^{iωt} + conj(h0(-k))e^{-iωt} is Hermitian in k, which keeps the heights real.
        return cd(a.re, a.im) * e + std::conj(cd(b.re, b.im)) * std::conj(e);
    };
    auto slope = [&](int i, int j, bool alongX) {
        auto [kx, kz] = waveVector(i, j);
        const double k = std::hypot(kx, kz);
        if (k == 0) return cd(0, 0);
        // The displacement spectrum is -i·k/|k|·h; at k = 0 it is taken as 0 to avoid dividing by
        // zero.
        return cd(0, -(alongX ? kx : kz) / k) * spectrum(i, j);
    };
    // Where k and -k fall on one cell (the first row and column), the displacement takes its sign
    // from the half of the rows 0..M/2 that carries the waves; the other half holds conjugates.
    auto displacement = [&](int i, int j, bool alongX) {
        const bool conjugateHalf = i > m / 2 || (i == 0 && j <= n / 2);
        if (!conjugateHalf) return slope(i, j, alongX);
        const int mi = (m - i) % m, mj = (n - j) % n;
        return std::conj(slope(mi, mj, alongX));
    };

    ReferenceFields f;
    f.height.assign(n * m, 0);
    f.dx.assign(n * m, 0);
    f.dz.assign(n * m, 0);
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < n; ++c) {
            // The cell's position in the patch, spaced width/n apart.
            const double x = c * width / n, z = r * depth / m;
            for (int i = 0; i < m; ++i) {
                for (int j = 0; j < n; ++j) {
                    auto [kx, kz] = waveVector(i, j);
                    const cd wave = std::polar(1.0, kx * x + kz * z);
                    f.height[r * n + c] += spectrum(i, j) * wave;
                    f.dx[r * n + c] += displacement(i, j, true) * wave;
                    f.dz[r * n + c] += displacement(i, j, false) * wave;
                }
            }
            // The choppiness scales the summed displacements.
            f.dx[r * n + c] *= ocean.GetChoppiness();
            f.dz[r * n + c] *= ocean.GetChoppiness();
        }
    }
    return f;
}

// The largest absolute real part, used to make the tolerances relative to the size of the waves.
double MaxAbs(const std::vector<cd>& v) {
    double m = 0;
    for (const cd& c : v) m = std::max(m, std::abs(c.real()));
    return m;
}

struct GridCase {
    unsigned log2Columns, log2Rows;
    float time;
};

void PrintTo(const GridCase& c, std::ostream* os) {
    *os << (1 << c.log2Columns) << "x" << (1 << c.log2Rows) << " at " << c.time << " s";
}

class OceanAgainstNaiveDft : public ::testing::TestWithParam<GridCase> {};

TEST_P(OceanAgainstNaiveDft, HeightsAndDisplacementsMatch) {
    const GridCase c = GetParam();
    const float width = 40.0f, depth = 56.0f;
    vyxPlatform::CRandom::Seed(7);
    // The arguments are choppiness, log2 columns, log2 rows, 0.0008, wind x and z, and patch width
    // and depth.
    COceanChoppy ocean(-1.5f, c.log2Columns, c.log2Rows, 0.0008f, 4.0f, 2.5f, width, depth);
    ocean.Update(c.time);
    const ReferenceFields ref = NaiveFields(ocean, c.time, width, depth);
    const size_t cells = ref.height.size();
    ASSERT_EQ(cells, static_cast<size_t>(ocean.GetColumns()) * ocean.GetRows());

    const double heightScale = MaxAbs(ref.height), dxScale = MaxAbs(ref.dx), dzScale = MaxAbs(ref.dz);
    ASSERT_GT(heightScale, 1e-3) << "a sea with waves";
    ASSERT_GT(dxScale, 1e-3);
    for (size_t i = 0; i < cells; ++i) {
        // The tolerance is 1e-4 of the largest value: float FFT against a double sum.
        EXPECT_NEAR(ocean.GetGrid()[i].re, ref.height[i].real(), 1e-4 * heightScale) << "cell " << i;
        // The imaginary parts must vanish because the summed spectrum is Hermitian.
        EXPECT_NEAR(ocean.GetGrid()[i].im, 0.0, 1e-4 * heightScale) << "heights are real, cell " << i;
        EXPECT_NEAR(ocean.GetDx()[i].re, ref.dx[i].real(), 1e-4 * dxScale) << "cell " << i;
        EXPECT_NEAR(ocean.GetDz()[i].re, ref.dz[i].real(), 1e-4 * dzScale) << "cell " << i;
    }
}

// 8x8 twice, 8x16, 16x8, 16x16 at a long time, and a negative time; names look like 8x8_0, with
// the index keeping them apart.
INSTANTIATE_TEST_SUITE_P(Grids, OceanAgainstNaiveDft,
                         ::testing::Values(GridCase{3, 3, 0.0f}, GridCase{3, 3, 1.7f}, GridCase{3, 4, 2.3f},
                                           GridCase{4, 3, 0.9f}, GridCase{4, 4, 40.0f}, GridCase{3, 3, -3.1f}),
                         [](const ::testing::TestParamInfo<GridCase>& info) {
                             const GridCase& c = info.param;
                             return std::to_string(1 << c.log2Columns) + "x" + std::to_string(1 << c.log2Rows) + "_" +
                                    std::to_string(info.index);
                         });

TEST(Ocean, CentreCellIsZeroAndUpdatesRepeat) {
    vyxPlatform::CRandom::Seed(3);
    COceanChoppy ocean(-40.0f, 3, 3, 0.001f, 3.0f, 0.0f, 20.0f, 20.0f);
    // In an 8x8 grid, cell 4·8 + 4 = 36 holds k = 0.
    const SComplex centre = ocean.GetInitialSpectrum()[4 * 8 + 4];
    EXPECT_EQ(centre.re, 0.0f);
    EXPECT_EQ(centre.im, 0.0f);

    ocean.Update(3.25f);
    const std::vector<SComplex> first(ocean.GetGrid(), ocean.GetGrid() + 64);
    const std::vector<SComplex> firstDx(ocean.GetDx(), ocean.GetDx() + 64);
    // An update at another time in between must not change the 3.25 s result: the fields depend
    // only on t.
    ocean.Update(8.0f);
    ocean.Update(3.25f);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(ocean.GetGrid()[i].re, first[i].re);
        EXPECT_EQ(ocean.GetDx()[i].re, firstDx[i].re);
    }
}

// Keeps the displacement spectra as they stand before the frame's transforms.
class SpectrumKeepingOcean : public COceanChoppy {
public:
    using COceanChoppy::COceanChoppy;
    // The copies are taken before the base Transform runs, while GetDx and GetDz still hold the
    // spectra.
    void Transform() override {
        const size_t cells = static_cast<size_t>(GetColumns()) * GetRows();
        dx.assign(GetDx(), GetDx() + cells);
        dz.assign(GetDz(), GetDz() + cells);
        COceanChoppy::Transform();
    }
    std::vector<SComplex> dx, dz;
};

// A grid big enough for the displacement transforms to run on their own threads: every frame's
// fields are those of the same transforms done one after the other here.
TEST(Ocean, DisplacementsTransformedBesideTheHeightsMatchTransformsInTurn) {
    vyxPlatform::CRandom::Seed(11);
    // 256 by 256 cells.
    SpectrumKeepingOcean ocean(-2.0f, 8, 8, 0.0008f, 4.0f, 2.5f, 60.0f, 60.0f);
    CFFT2D fft;
    fft.Create(8, 8, 1);
    for (float t : {0.5f, 1.25f, 7.0f}) {
        ocean.Update(t);
        // Transforms the kept spectra one after the other, for comparison with the ocean's own
        // results.
        fft.Execute(ocean.dx.data());
        fft.Execute(ocean.dz.data());
        for (size_t i = 0; i < ocean.dx.size(); ++i) {
            // Exact equality: the transforms beside the heights must give the same bits as the
            // transforms run in turn.
            ASSERT_EQ(ocean.GetDx()[i].re, ocean.dx[i].re) << "cell " << i << " at " << t;
            ASSERT_EQ(ocean.GetDx()[i].im, ocean.dx[i].im) << "cell " << i << " at " << t;
            ASSERT_EQ(ocean.GetDz()[i].re, ocean.dz[i].re) << "cell " << i << " at " << t;
            ASSERT_EQ(ocean.GetDz()[i].im, ocean.dz[i].im) << "cell " << i << " at " << t;
        }
    }
}

// Evaluates its frames cell by cell through SetSpectrumValue.
class CellByCellOcean : public COceanChoppy {
public:
    using COceanChoppy::COceanChoppy;

protected:
    // Uses EvolveByCell as the reference for the row loop.
    void EvaluateSpectrum(float t) override { EvolveByCell(t); }
};

// memcmp compares bits, so +0 against -0 or differing NaNs count as a mismatch, unlike ==.
bool SameBits(const SComplex* a, const SComplex* b, size_t cells) {
    return std::memcmp(a, b, cells * sizeof(SComplex)) == 0;
}

// The frame loop works on whole rows, four or eight cells at a time (eight where the processor can
// and a half row holds a multiple of eight); every cell must come out as the cell-by-cell evaluation
// makes it, bit for bit: the Nyquist row's mirrored displacements, |k| = 0, phases past 32-bit
// quarter turns in some lanes (4e8 s) or all (1e10 s).
TEST(Ocean, RowsGiveTheBitsOfTheCellByCellEvaluation) {
    struct Case {
        unsigned log2Columns, log2Rows;
        float choppiness, width, depth;
    };
    // 8x8, 8x32, 64x64, 16x2, 32x1 and 128x32; half rows of 4, 4, 32, 8, 16 and 64 cells cover
    // both the four-wide and the eight-wide paths, and the last case has no choppiness.
    const Case cases[] = {{3, 3, -1.5f, 40.0f, 56.0f}, {3, 5, -40.0f, 9.0f, 100.0f}, {6, 6, -40.0f, 100.0f, 100.0f},
                          {4, 1, -3.0f, 10.0f, 70.0f}, {5, 0, -2.0f, 30.0f, 30.0f},  {7, 5, 0.0f, 100.0f, 20.0f}};
    const float times[] = {0.0f, 2.3f, -3.1f, 98765.4f, 4.0e8f, 1.0e10f};
    for (const Case& c : cases) {
        // The same seed before each constructor gives both oceans the same initial spectrum.
        vyxPlatform::CRandom::Seed(21);
        COceanChoppy rows(c.choppiness, c.log2Columns, c.log2Rows, 0.0008f, 4.0f, 2.5f, c.width, c.depth);
        vyxPlatform::CRandom::Seed(21);
        CellByCellOcean cells(c.choppiness, c.log2Columns, c.log2Rows, 0.0008f, 4.0f, 2.5f, c.width, c.depth);
        const size_t count = static_cast<size_t>(rows.GetColumns()) * rows.GetRows();
        for (float t : times) {
            rows.Update(t);
            cells.Update(t);
            const std::string where = std::to_string(rows.GetColumns()) + "x" + std::to_string(rows.GetRows()) +
                                      " at " + std::to_string(t);
            EXPECT_TRUE(SameBits(rows.GetGrid(), cells.GetGrid(), count)) << "heights, " << where;
            EXPECT_TRUE(SameBits(rows.GetDx(), cells.GetDx(), count)) << "x displacements, " << where;
            EXPECT_TRUE(SameBits(rows.GetDz(), cells.GetDz(), count)) << "z displacements, " << where;
        }
    }
}

TEST(Ocean, CalmWindAndSingleCellGiveAFlatSea) {
    struct Case {
        unsigned log2Columns, log2Rows;
        float windX, windZ;
    };
    // Windless 16x16, and a 1x1 grid whose only cell has kx = dk·(0 - 0) = 0.
    for (const Case& c : {Case{4, 4, 0.0f, 0.0f}, Case{0, 0, 5.0f, 1.0f}}) {
        COceanChoppy ocean(-40.0f, c.log2Columns, c.log2Rows, 0.001f, c.windX, c.windZ, 30.0f, 30.0f);
        ocean.Update(1.5f);
        const size_t cells = static_cast<size_t>(ocean.GetColumns()) * ocean.GetRows();
        for (size_t i = 0; i < cells; ++i) {
            EXPECT_EQ(ocean.GetGrid()[i].re, 0.0f);
            EXPECT_EQ(ocean.GetDx()[i].re, 0.0f);
            EXPECT_EQ(ocean.GetDz()[i].re, 0.0f);
        }
    }
}

TEST(OceanGridView, BumpPixelsHoldTheTruncatedValueToAByte) {
    const SComplex grid[6] = {{1.7f, 9}, {0.0f, 0}, {-0.55f, 0}, {3.0f, 0}, {0.0999f, 0}, {2.559f, 0}};
    const COceanGridView view(grid, 3, 2);
    // Each value is (re - offset) × scale, truncated; the imaginary part is ignored.
    const std::vector<std::uint8_t> pixels = view.MakeBumpPixels(100.0f, 0.0f);
    // Below 0 and above 255 saturate instead of wrapping round.
    const std::uint8_t expected[6] = {170, 0, 0, 255, 9, 255};
    // Three equal bytes per cell: grey, 6 × 3 = 18.
    ASSERT_EQ(pixels.size(), 18u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pixels[i * 3], expected[i]) << i;
        EXPECT_EQ(pixels[i * 3 + 1], expected[i]);
        EXPECT_EQ(pixels[i * 3 + 2], expected[i]);
    }
    // (1.7 + 1) × 10 = 27.
    EXPECT_EQ(view.MakeBumpPixels(10.0f, -1.0f)[0], 27);
}

TEST(RippleGrid, ADropSpreadsToItsEightNeighboursAndDecays) {
    CRippleGrid ripples(8);
    ripples.AddDrop(4, 3);
    // The height of the drop, 1.6.
    const float h = 8 * 0.2f;
    EXPECT_FLOAT_EQ(ripples.GetHeight(4, 3), h);
    ripples.Relax();

    const float diagonal = 0.70710677f;
    // Interior neighbours are coupled from both sides: twice the spring force.
    const float centreVelocity = -2 * h * (4 + 4 * diagonal) * 0.01f;
    EXPECT_NEAR(ripples.GetHeight(4, 3), (h + centreVelocity) * 0.99f, 1e-6);
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            if (!dr && !dc) continue;
            const float w = (dr && dc) ? diagonal : 1.0f;
            // A side neighbour gets 2 × 1.6 × 0.01 × 0.99 ≈ 0.0317; a diagonal gets that times
            // 0.7071.
            EXPECT_NEAR(ripples.GetHeight(4 + dc, 3 + dr), 2 * h * w * 0.01f * 0.99f, 1e-6) << dr << "," << dc;
        }
    }
    // The first argument is the column, so (4, 1) is two rows above the drop.
    EXPECT_EQ(ripples.GetHeight(4, 1), 0.0f) << "two cells away after one step";

    // The energy leaves the centre step by step; the border ring is never touched.
    for (int i = 0; i < 500; ++i) ripples.Relax();
    float largest = 0;
    for (std::uint32_t k = 0; k < 64; ++k) largest = std::max(largest, std::fabs(ripples.GetHeights()[k]));
    // After 500 more steps nothing is above 5% of 1.6, that is 0.08.
    EXPECT_LT(largest, 0.05f * h);
    // Rows and columns 0 and 7 form the border ring.
    for (std::uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(ripples.GetHeight(k, 0), 0.0f);
        EXPECT_EQ(ripples.GetHeight(0, k), 0.0f);
        EXPECT_EQ(ripples.GetHeight(k, 7), 0.0f);
        EXPECT_EQ(ripples.GetHeight(7, k), 0.0f);
    }
}

}  // namespace
