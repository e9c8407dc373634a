#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "content/terrain/vyxHeightField.h"
#include "content/textures/vyxImage.h"
#include "content/textures/vyxImageFiles.h"
#include "engine/vyxLog.h"
#include "platform/system/vyxRandom.h"
#include "support/TempDir.h"

using vyxPlatform::CRandom;

namespace {

constexpr float kRandScale = 32769.0f / 1073741824.0f;

class HeightFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        vyxLib::SetLogSink([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override { vyxLib::SetLogSink(nullptr); }

    bool Logged(const std::string& part) const {
        return std::any_of(m_log.begin(), m_log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    // A field whose height at (row, column) is f(row, column), set through a one-byte-per-pixel picture.
    static CHeightField FromFunction(int size, int (*f)(int, int)) {
        std::vector<std::uint8_t> pixels(size * size);
        // Grid column k is picture row k, grid row j picture column j.
        for (int j = 0; j < size; ++j)
            for (int k = 0; k < size; ++k) pixels[k * size + j] = static_cast<std::uint8_t>(f(j, k));
        CHeightField field;
        EXPECT_TRUE(field.LoadPixels(size, size, 1, pixels.data()));
        return field;
    }

    static std::uint64_t Checksum(const CHeightField& field) {
        std::uint64_t hash = 1469598103934665603ull;
        for (float h : field.GetHeights()) {
            std::uint32_t bits;
            std::memcpy(&bits, &h, 4);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        return hash;
    }

    std::vector<std::string> m_log;
};

TEST_F(HeightFieldTest, SizesBelowTwoOrAboveTheLimitGiveNoHeights) {
    struct Case {
        int w, h;
        const char* message;
    };
    for (const Case& c : {Case{1, 5, "too small"}, Case{5, 0, "too small"}, Case{-3, 4, "too small"},
                          // The finalize of one layer of 4097 x 4097 points would need 2.4 gigabytes.
                          Case{4097, 4097, "too large"}, Case{1026, 1025, "too large"},
                          Case{CHeightField::kMaxPoints / 2 + 1, 2, "too large"},
                          Case{70000, 70000, "too large"}}) {
        CHeightField field;
        field.Init(4, 4);
        m_log.clear();
        field.Init(c.w, c.h);
        EXPECT_FALSE(field.HasHeights()) << c.w << "x" << c.h;
        EXPECT_TRUE(Logged(c.message)) << c.w << "x" << c.h;
        field.kind = CHeightField::kStep;
        EXPECT_EQ(field.Generate(3), -1);
        EXPECT_EQ(field.Normalize(0, 1), -1);
        field.Island(1.0f);
        field.Smooth(0.5f, -1e30f, 1e30f);
        EXPECT_FALSE(field.HasHeights());
    }
}

TEST_F(HeightFieldTest, TheLargestGridFitsAndStepCountsAreLimited) {
    CHeightField field;
    field.Init(1025, 1025);
    EXPECT_EQ(field.GetWidth(), 1025);
    field.Init(3, 3);
    field.kind = CHeightField::kParticles;
    field.particleMode = 1;
    EXPECT_EQ(field.Generate(2000000000), 0);
    EXPECT_EQ(field.GetStepCount(), CHeightField::kMaxParticleSteps);
    EXPECT_TRUE(Logged("CHeightField: Particle steps 2000000000 limited to 10000000"));
    // Fault steps visit every point: their limit shrinks as the grid grows.
    field.Init(1025, 1025);
    EXPECT_EQ(field.MaxFaultSteps(), 1022);
    field.Init(129, 129);
    EXPECT_EQ(field.MaxFaultSteps(), 64523);
    field.Init(9, 9);
    EXPECT_EQ(field.MaxFaultSteps(), CHeightField::kMaxFaultSteps);
    field.Init(256, 256);
    field.kind = CHeightField::kCosine;
    EXPECT_EQ(field.Generate(16385), 0);
    EXPECT_EQ(field.GetStepCount(), 16384);
    EXPECT_TRUE(Logged("CHeightField: Fault steps 16385 limited to 16384"));
}

TEST_F(HeightFieldTest, FaultAndParticlesNeedAGridButMidpointMakesItsOwn) {
    for (int kind : {CHeightField::kStep, CHeightField::kSine, CHeightField::kCosine, CHeightField::kParticles}) {
        CHeightField field;
        field.kind = kind;
        EXPECT_EQ(field.Generate(10), -1) << kind;
        EXPECT_FALSE(field.HasHeights());
        EXPECT_EQ(field.GetStepCount(), 0);
    }
    CHeightField field;
    EXPECT_EQ(field.Generate(3), 0);
    EXPECT_EQ(field.GetWidth(), 9);
    EXPECT_EQ(field.GetHeight(), 9);
}

TEST_F(HeightFieldTest, MidpointLevelZeroIsTwoFlatPointsAside) {
    CHeightField field;
    field.Generate(0);
    ASSERT_EQ(field.GetWidth(), 2);
    EXPECT_EQ(field.GetHeights(), std::vector<float>(4, 0.0f));
}

// Level 1, worked out by hand: one diamond centre, then bottom, right, top and left midpoints, each
// the mean of its three neighbours (on the border) plus a draw scaled into -A/2 .. A/2.
TEST_F(HeightFieldTest, MidpointLevelOneDrawsInItsOrder) {
    CHeightField field;
    field.seed = 7;
    field.amount = 2.0f;
    field.Generate(1);
    ASSERT_EQ(field.GetWidth(), 3);
    CRandom::Seed(7);
    auto draw = [] { return CRandom::Next() * kRandScale * 2.0f - 1.0f; };
    const float centre = draw();
    const float bottom = centre * 0.33333334f + draw();
    const float right = centre * 0.33333334f + draw();
    const float top = centre * 0.33333334f + draw();
    const float left = centre * 0.33333334f + draw();
    EXPECT_FLOAT_EQ(field.At(1, 1), centre);
    EXPECT_FLOAT_EQ(field.At(2, 1), bottom);
    EXPECT_FLOAT_EQ(field.At(1, 2), right);
    EXPECT_FLOAT_EQ(field.At(0, 1), top);
    EXPECT_FLOAT_EQ(field.At(1, 0), left);
    for (int corner : {0, 2, 6, 8}) EXPECT_EQ(field.GetHeights()[corner], 0.0f);
}

TEST_F(HeightFieldTest, MidpointLevelIsLimitedWithALogLine) {
    CHeightField field;
    field.Generate(-2);
    EXPECT_EQ(field.GetWidth(), 2);
    EXPECT_TRUE(Logged("level -2 limited to 0"));
    field.Generate(CHeightField::kMaxMidpointLevel + 3);
    EXPECT_EQ(field.GetWidth(), 1025);
    EXPECT_TRUE(Logged("limited to 10"));
}

// A seeded island: statistics first (range, mean, the island mask), then the exact field.
TEST_F(HeightFieldTest, FixedSeedGivesAFixedIsland) {
    auto make = [] {
        CHeightField field;
        field.seed = 1234;
        field.amount = 100.0f;
        field.roughness = 1.0f;
        field.Generate(6);
        return field;
    };
    CHeightField field = make();
    ASSERT_EQ(field.GetWidth(), 65);
    const auto& raw = field.GetHeights();
    const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
    EXPECT_GT(*hi - *lo, 20.0f);
    EXPECT_LT(*hi - *lo, 200.0f);  // amplitudes add up to at most 100 x (1 + 1/2 + ...) on either side
    const double mean = std::accumulate(raw.begin(), raw.end(), 0.0) / raw.size();
    EXPECT_LT(std::fabs(mean), 50.0);  // the first centre alone moves it by up to A / 2

    field.Normalize(0.0f, 255.0f);
    field.Island(1000.0f);
    field.Normalize(-100.0f, 100.0f);
    const auto& h = field.GetHeights();
    EXPECT_FLOAT_EQ(*std::min_element(h.begin(), h.end()), -100.0f);
    EXPECT_FLOAT_EQ(*std::max_element(h.begin(), h.end()), 100.0f);
    // Land near the centre, sea all along the rim.
    EXPECT_GT(field.At(32, 32), 50.0f);
    for (int i = 0; i < 65; ++i) {
        EXPECT_LT(field.At(0, i), 0.0f);
        EXPECT_LT(field.At(64, i), 0.0f);
        EXPECT_LT(field.At(i, 0), 0.0f);
        EXPECT_LT(field.At(i, 64), 0.0f);
    }
    int land = 0;
    for (float v : h) land += v > 0.0f;
    EXPECT_GT(land, 200);
    EXPECT_LT(land, 65 * 65 / 2);

    CHeightField again = make();
    again.Normalize(0.0f, 255.0f);
    again.Island(1000.0f);
    again.Normalize(-100.0f, 100.0f);
    EXPECT_EQ(again.GetHeights(), h);
    EXPECT_EQ(Checksum(field), 16571922210331471522ull);
}

// The generator's other commands in one script: fault steps of every profile, rolling particles,
// smoothing and a lagoon. Statistics first, then the exact field.
TEST_F(HeightFieldTest, FixedSeedGivesAFixedScriptedField) {
    auto make = [] {
        CHeightField field;
        field.seed = 5;
        field.Init(33, 33);
        field.kind = CHeightField::kStep;
        field.Generate(20);
        field.kind = CHeightField::kSine;
        field.profileWidth = 4.0f;
        field.Generate(20);
        field.kind = CHeightField::kCosine;
        field.Generate(20);
        field.kind = CHeightField::kParticles;
        field.amount = 0.5f;
        field.Generate(300);
        field.Smooth(0.5f, -3.4028235e38f, 3.4028235e38f);
        field.Laguna(2.0f);
        field.Normalize(0.0f, 100.0f);
        return field;
    };
    const CHeightField field = make();
    EXPECT_EQ(field.GetStepCount(), 360);
    const auto& h = field.GetHeights();
    for (float v : h) ASSERT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(*std::min_element(h.begin(), h.end()), 0.0f);
    EXPECT_FLOAT_EQ(*std::max_element(h.begin(), h.end()), 100.0f);
    const double mean = std::accumulate(h.begin(), h.end(), 0.0) / h.size();
    EXPECT_GT(mean, 10.0);
    EXPECT_LT(mean, 90.0);
    EXPECT_EQ(make().GetHeights(), h);
    EXPECT_EQ(Checksum(field), 16591392311046944161ull);
}

// Each draw is centred on zero, so over many seeds the fields' means average out near zero. The seeds
// are spread out: the classic generator's first draws after nearby seeds are nearly equal.
TEST_F(HeightFieldTest, MidpointDrawsAreCentredOverManySeeds) {
    double sumOfMeans = 0.0;
    constexpr int kSeeds = 60;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        CHeightField field;
        field.seed = static_cast<int>(seed * 2654435761u);
        field.amount = 100.0f;
        field.Generate(5);
        const auto& h = field.GetHeights();
        sumOfMeans += std::accumulate(h.begin(), h.end(), 0.0) / h.size();
    }
    EXPECT_LT(std::fabs(sumOfMeans / kSeeds), 10.0);
}

TEST_F(HeightFieldTest, FaultStepsBlendTheDisplacementAndReachTheEndAtTheHundredth) {
    CHeightField field;
    field.Init(8, 8);
    field.kind = CHeightField::kStep;
    field.amount = 1.0f;
    field.endDisplacement = 0.1f;
    field.Generate(1);
    const float d1 = 1.0f + (1.0f / 100.0f) * (0.1f - 1.0f);
    EXPECT_FLOAT_EQ(field.GetCurrentDisplacement(), d1);
    for (float h : field.GetHeights()) EXPECT_FLOAT_EQ(std::fabs(h), d1);
    field.Generate(98);
    EXPECT_GT(field.GetCurrentDisplacement(), 0.1f);
    field.Generate(1);
    EXPECT_EQ(field.GetStepCount(), 100);
    EXPECT_FLOAT_EQ(field.GetCurrentDisplacement(), 0.1f);
}

TEST_F(HeightFieldTest, FaultStepsReseedOnlyAtTheFirstStep) {
    auto run = [](std::vector<int> batches, int seed = 99) {
        CHeightField field;
        field.Init(16, 12);
        field.kind = CHeightField::kCosine;
        field.seed = seed;
        for (int n : batches) {
            field.Generate(n);
            CRandom::Seed(12345);  // a later batch must not start the sequence again
        }
        return field.GetHeights();
    };
    EXPECT_EQ(run({10}), run({10}));
    EXPECT_NE(run({10}), run({10}, 98));
    EXPECT_NE(run({10}), run({4, 6}));
    // Reseeded only at the first step: the same draws after srand as for one batch of 4, then 6 more.
    CHeightField field;
    field.Init(16, 12);
    field.kind = CHeightField::kCosine;
    field.seed = 99;
    field.Generate(4);
    field.Generate(6);
    EXPECT_EQ(field.GetHeights(), run({10}));
}

TEST_F(HeightFieldTest, SineProfileStaysWithinItsBand) {
    CHeightField field;
    field.Init(20, 20);
    field.kind = CHeightField::kSine;
    field.amount = 1.0f;
    field.Generate(1);
    const float d = field.GetCurrentDisplacement();
    for (float h : field.GetHeights()) {
        EXPECT_GE(h, -0.5f * d - 1e-6f);
        EXPECT_LE(h, (std::sin(1.57f) - 0.5f) * d + 1e-6f);
    }
}

TEST_F(HeightFieldTest, ParticlesThatStayAddTheAmountPerStep) {
    CHeightField field;
    field.Init(10, 7);
    field.kind = CHeightField::kParticles;
    field.particleMode = 1;
    field.amount = 1.0f;
    field.Generate(500);
    EXPECT_EQ(field.GetStepCount(), 500);
    const auto& h = field.GetHeights();
    EXPECT_FLOAT_EQ(std::accumulate(h.begin(), h.end(), 0.0f), 500.0f);
}

// On a slope rising with row + column a grain has exactly one lower diagonal neighbour, toward
// (row - 1, column - 1), so every grain rolls down to row 0 or column 0.
TEST_F(HeightFieldTest, RollingGrainsSettleAtTheFootOfTheSlope) {
    CHeightField field = FromFunction(12, [](int row, int column) { return (row + column) * 2; });
    const std::vector<float> before = field.GetHeights();
    field.kind = CHeightField::kParticles;
    field.particleMode = 0;
    field.amount = 0.001f;
    field.Generate(60);
    float added = 0.0f;
    for (int r = 0; r < 12; ++r) {
        for (int c = 0; c < 12; ++c) {
            const float gain = field.At(r, c) - before[c + r * 12];
            added += gain;
            if (r > 0 && c > 0) {
                EXPECT_EQ(gain, 0.0f) << r << "," << c;
            }
        }
    }
    EXPECT_NEAR(added, 0.06f, 1e-4f);
}

TEST_F(HeightFieldTest, NormalizeMapsOntoTheRangeInEitherOrderAndLeavesAFlatGrid) {
    CHeightField field = FromFunction(4, [](int row, int column) { return row * 4 + column; });
    EXPECT_EQ(field.Normalize(5.0f, 2.0f), 0);
    EXPECT_FLOAT_EQ(field.At(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(field.At(3, 3), 5.0f);
    EXPECT_FLOAT_EQ(field.At(1, 2), 2.0f + 6.0f / 15.0f * 3.0f);

    CHeightField flat;
    flat.Init(3, 3);
    EXPECT_EQ(flat.Normalize(1.0f, 2.0f), 0);
    EXPECT_EQ(flat.GetHeights(), std::vector<float>(9, 0.0f));
}

TEST_F(HeightFieldTest, IslandAndLagunaShapeAroundTheCentre) {
    CHeightField island;
    island.Init(9, 9);
    island.Island(10.0f);
    const float R = std::sqrt(81.0f + 81.0f) * 0.5f;
    EXPECT_EQ(island.At(4, 4), 0.0f);
    EXPECT_FLOAT_EQ(island.At(0, 0), -10.0f * std::sqrt(32.0f) / R);
    EXPECT_FLOAT_EQ(island.At(4, 8), -10.0f * 4.0f / R);

    CHeightField laguna;
    laguna.Init(9, 9);
    laguna.Laguna(3.0f);
    EXPECT_FLOAT_EQ(laguna.At(4, 4), 3.0f);   // the centre rises by x
    EXPECT_FLOAT_EQ(laguna.At(0, 0), -6.0f);  // beyond R everything sinks by 2x
    const float m = 4.0f / (std::sqrt(162.0f) * 0.33333334f);
    EXPECT_FLOAT_EQ(laguna.At(4, 0), 3.0f * std::cos(3.0f * 3.14159265f * m));
}

TEST_F(HeightFieldTest, SmoothWithZeroChangesNothingAndWithOneCopiesTheFirstPoint) {
    CHeightField field = FromFunction(5, [](int row, int column) { return row * 7 + column * 3 + 1; });
    const auto original = field.GetHeights();
    field.Smooth(0.0f, -3.4028235e38f, 3.4028235e38f);
    EXPECT_EQ(field.GetHeights(), original);
    field.Smooth(1.0f, -3.4028235e38f, 3.4028235e38f);
    EXPECT_EQ(field.GetHeights(), std::vector<float>(25, original[0]));
}

TEST_F(HeightFieldTest, SmoothPassesRunInTheirOrderAndOnlyInsideTheBand) {
    // One row [0, 10, 20]: pass 1 left to right with k = 0.5 gives [0, 5, 12.5]; pass 3 right to left,
    // on values already updated, gives [4.375, 8.75, 12.5]. Both rows alike, the vertical passes keep them.
    CHeightField field;
    const std::uint8_t pixels[] = {0, 0, 10, 10, 20, 20};  // 2 x 3 picture -> grid 3 wide, 2 high
    ASSERT_TRUE(field.LoadPixels(2, 3, 1, pixels));
    field.Smooth(0.5f, -1e30f, 1e30f);
    for (int r = 0; r < 2; ++r) {
        EXPECT_FLOAT_EQ(field.At(r, 0), 4.375f);
        EXPECT_FLOAT_EQ(field.At(r, 1), 8.75f);
        EXPECT_FLOAT_EQ(field.At(r, 2), 12.5f);
    }
    // Only heights strictly inside (low, high), offset y included, change.
    CHeightField band = FromFunction(3, [](int, int column) { return column * 10; });
    band.offset.y = 5.0f;
    band.Smooth(0.5f, 10.0f, 20.0f);
    EXPECT_FLOAT_EQ(band.At(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(band.At(1, 2), 20.0f);
    EXPECT_NE(band.At(1, 1), 10.0f);
}

TEST_F(HeightFieldTest, PicturesAreReadWithinTheirOwnRowsAndColumns) {
    // 3 pixels wide, 2 high, 2 bytes per pixel: the first byte is the height.
    const std::uint8_t pixels[] = {1, 99, 2, 99, 3, 99,   // picture row 0
                                   4, 99, 5, 99, 6, 99};  // picture row 1
    CHeightField field;
    ASSERT_TRUE(field.LoadPixels(3, 2, 2, pixels));
    ASSERT_EQ(field.GetWidth(), 2);   // grid columns are picture rows
    ASSERT_EQ(field.GetHeight(), 3);  // grid rows are picture columns
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(field.At(j, k), pixels[(k * 3 + j) * 2]) << k << "," << j;

    // A square picture comes out transposed.
    const std::uint8_t square[] = {1, 2, 3, 4};
    ASSERT_TRUE(field.LoadPixels(2, 2, 1, square));
    EXPECT_EQ(field.At(0, 1), 3.0f);
    EXPECT_EQ(field.At(1, 0), 2.0f);

    m_log.clear();
    EXPECT_FALSE(field.LoadPixels(1, 5, 1, square));
    EXPECT_FALSE(field.HasHeights());
    EXPECT_TRUE(Logged("too small"));
}

// A picture file: the grid holds the first byte of each pixel as the image reader decodes it, picture
// row k in grid column k. A file that cannot be read leaves the old grid.
TEST_F(HeightFieldTest, BitmapFilesFillTheGridAndUnreadableOnesKeepIt) {
    testsupport::TempDir dir;
    const int w = 5, h = 3;
    std::vector<std::uint8_t> rgb(w * h * 3);
    for (int i = 0; i < w * h; ++i)
        rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<std::uint8_t>(10 * i + 1);
    ASSERT_TRUE(vyxLib::WriteTGA("heights.tga", w, h, rgb.data()));
    CImage image;
    ASSERT_TRUE(image.LoadFile("heights.tga"));
    const int channels = static_cast<int>(image.GetChannels());

    CHeightField field;
    ASSERT_TRUE(field.LoadBitmap("heights.tga"));
    ASSERT_EQ(field.GetWidth(), h);
    ASSERT_EQ(field.GetHeight(), w);
    for (int k = 0; k < h; ++k)
        for (int j = 0; j < w; ++j)
            EXPECT_EQ(field.At(j, k), image.GetPixels()[(k * w + j) * channels]) << k << "," << j;

    const std::vector<float> kept = field.GetHeights();
    m_log.clear();
    EXPECT_FALSE(field.LoadBitmap("missing.tga"));
    EXPECT_TRUE(Logged("Can't read picture 'missing.tga'"));
    EXPECT_EQ(field.GetHeights(), kept);
}

TEST_F(HeightFieldTest, NormalsOfPlanesAndTheLightingTheyGive) {
    CHeightField flat;
    flat.Init(4, 5);
    EXPECT_EQ(flat.GetLighting(1, 1), 1.0f);  // no normals yet
    flat.EnableNormals(true);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) {
            const auto n = flat.GetNormal(r, c);
            EXPECT_FLOAT_EQ(n.y, 1.0f);
        }

    // Heights rising with the row: slope a per unit of z. Every fan triangle has the normal of the
    // plane, (0, 1, -a) normalised; the sum becomes (0, y, 2a y) with z negated, then normalised.
    CHeightField slope = FromFunction(5, [](int row, int) { return row * 2; });
    slope.cellSizeZ = 4.0f;
    slope.EnableNormals(true);
    const float a = 0.5f, len = std::sqrt(1.0f + 4.0f * a * a);
    for (int r : {0, 2, 4})
        for (int c : {0, 3}) {
            const auto n = slope.GetNormal(r, c);
            EXPECT_NEAR(n.x, 0.0f, 1e-6f);
            EXPECT_NEAR(n.y, 1.0f / len, 1e-6f);
            EXPECT_NEAR(n.z, 2.0f * a / len, 1e-6f);
        }
    slope.SetLight(0.0f, 2.0f, 0.0f, 0.0f);  // normalised to (0, 1, 0)
    EXPECT_NEAR(slope.GetLighting(2, 2), 1.0f / len, 1e-6f);
    slope.SetLight(0.0f, -1.0f, 0.0f, 0.0f);
    EXPECT_EQ(slope.GetLighting(2, 2), 0.0f);

    // Reshaping recomputes them: a flattened slope faces straight up again.
    slope.Normalize(3.0f, 3.0f);
    EXPECT_NEAR(slope.GetNormal(2, 2).y, 1.0f, 1e-6f);
}

TEST_F(HeightFieldTest, PositionsUsePlacementAndCellSizes) {
    CHeightField field;
    field.Init(5, 4);
    field.SetTransform(1.0f, 2.0f, 3.0f);
    field.cellSizeX = 10.0f;
    field.cellSizeZ = 20.0f;
    const auto p = field.GetPosition(1, 4);
    EXPECT_FLOAT_EQ(p.x, (4 - (5 - 2) + 1.0f) * 10.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, ((4 - 2) - 1 + 3.0f) * 20.0f);
}

}  // namespace
