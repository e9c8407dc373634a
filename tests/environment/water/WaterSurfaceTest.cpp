// The water's mesh, caches and console commands, without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/vyxCommandArgs.h"
#include "engine/vyxLog.h"
#include "environment/water/StripTriangles.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxRippleGrid.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxRandom.h"
#include "support/TempDir.h"

namespace {

// Builds init params for a square ocean of 2^log2 columns and rows. Choppiness defaults to -40,
// and a zero choppiness leaves the vertices undisplaced, as the height-cache and
// displacement-cache tests rely on.
CWaterInitParams Ocean(int log2, float choppiness = -40.0f) {
    CWaterInitParams p;
    p.log2Columns = p.log2Rows = log2;
    p.choppiness = choppiness;
    p.amplitude = 0.002f;   // waves steep enough to tilt the normals
    return p;
}

// Each test owns a fresh CWater. The log sink collects every line into `log` so that Logged() can
// search it.
class WaterSurface : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes every run build the same spectrum, so the counts of tilted normals,
        // foamed cells and strips below repeat.
        vyxPlatform::CRandom::Seed(7);
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // The sink's lambda captures `this`, so it has to be cleared before the fixture is destroyed.
    void TearDown() override { vyxLib::SetLogSink(nullptr); }

    // Builds the surface around a camera with a height scale that makes the waves tall.
    void Build(float cameraX, float cameraZ, CWater::SSurfaceInputs in = {}) {
        in.cameraX = cameraX;
        in.cameraZ = cameraZ;
        // The height scale 6 multiplies each ocean sample, so the checks below expect a vertex's y
        // to be the grid value times 6.
        water.BuildSurface(false, 6.0f, water.GetGridExtent(), true, true, in);
    }
    // True when any captured line contains `text` anywhere, not only at its start.
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::uint32_t Columns() const { return water.GetOcean()->GetColumns(); }
    std::uint32_t Rows() const { return water.GetOcean()->GetRows(); }
    // Vertices are stored row-major, Columns() to a row, so (r, j) is element r * Columns() + j.
    const Vector3D& Vertex(std::uint32_t r, std::uint32_t j) const { return water.Vertices()[r * Columns() + j]; }

    CWater water;
    std::vector<std::string> log;
};

TEST_F(WaterSurface, TheMeshCentresOnTheCameraAndSamplesTheOceanByWorldCell) {
    water.InitOcean(Ocean(3));
    const std::uint32_t n = Columns(), m = Rows();
    const float c = water.GetCellSize();
    // The cell is the extent 300 times 64 over the 8 columns: 2400 world units.
    ASSERT_FLOAT_EQ(c, 300.0f * 64.0f / 8.0f);
    const COceanChoppy& ocean = *water.GetOcean();
    struct Camera {
        float x, z;
    };
    // The third camera checks negative offsets and wrapping. For x = -50000, -50000 / 2400 = -20.8
    // truncates to -20, and (j - 20) & 7 equals (j + 4) & 7. For z = 70010, 29.2 truncates to 29.
    for (const Camera camera : {Camera{0, 0}, Camera{1234.5f, -987.25f}, Camera{-50000.0f, 70010.0f}}) {
        Build(camera.x, camera.z);
        // Whole cells around the camera's cell (counted toward zero), each sampling its wrapped cell.
        const auto ox = static_cast<std::int32_t>(camera.x / c), oz = static_cast<std::int32_t>(camera.z / c);
        // The last row and column are left out here because they repeat the first ones, as a later
        // test shows.
        for (std::uint32_t r = 0; r + 1 < m; ++r)
            for (std::uint32_t j = 0; j + 1 < n; ++j) {
                const std::uint32_t q = ((r + static_cast<std::uint32_t>(oz)) & (m - 1)) * n +
                                        ((j + static_cast<std::uint32_t>(ox)) & (n - 1));
                const Vector3D& v = Vertex(r, j);
                // Undoing the displacement takes Dx off x but adds Dz to z, so the two axes enter
                // with opposite signs. With the camera at the origin, column 0 lies at (0 + 0 - 4)
                // * 2400 = -9600.
                EXPECT_NEAR(v.x - ocean.GetDx()[q].re, (static_cast<float>(ox) + j - n / 2.0f) * c, 0.05f) << r << "," << j;
                EXPECT_NEAR(v.z + ocean.GetDz()[q].re, (static_cast<float>(oz) + r - m / 2.0f) * c, 0.05f) << r << "," << j;
                EXPECT_FLOAT_EQ(v.y, ocean.GetGrid()[q].re * 6.0f);
            }
    }
}

// After a shift of one cell on both axes, vertex (r, j) should match the old vertex (r + 1, j +
// 1). The loops stop two short so the shifted index stays within the unrepeated rows and columns.
TEST_F(WaterSurface, WavesStayInPlaceWhenTheCameraMovesByACell) {
    water.InitOcean(Ocean(3));
    const float c = water.GetCellSize();
    Build(1000.0f, 500.0f);
    const std::vector<Vector3D> before = water.Vertices();
    Build(1000.0f + c, 500.0f + c);
    const std::uint32_t n = Columns();
    for (std::uint32_t r = 0; r + 2 < Rows(); ++r)
        for (std::uint32_t j = 0; j + 2 < n; ++j) {
            const Vector3D& moved = Vertex(r, j);
            const Vector3D& same = before[(r + 1) * n + j + 1];
            EXPECT_NEAR(moved.x, same.x, 0.01f);
            EXPECT_NEAR(moved.y, same.y, 1e-4f);
            EXPECT_NEAR(moved.z, same.z, 0.01f);
        }
}

// The width w is (n - 1) cells, 7 * 2400 = 16800 here. The far edge matching the near edge shifted
// by w, height included, is what lets copies of the mesh tile without a seam.
TEST_F(WaterSurface, TheLastRowAndColumnAreTheFirstMovedOnByTheWidth) {
    water.InitOcean(Ocean(3));
    Build(-777.0f, 3210.0f);
    const float w = static_cast<float>(Columns() - 1) * water.GetCellSize();
    for (std::uint32_t r = 0; r < Rows(); ++r) {
        const Vector3D expected = Vertex(r, 0) + Vector3D(w, 0, 0);
        EXPECT_FLOAT_EQ(Vertex(r, Columns() - 1).x, expected.x);
        EXPECT_FLOAT_EQ(Vertex(r, Columns() - 1).y, expected.y);
        EXPECT_FLOAT_EQ(Vertex(r, Columns() - 1).z, expected.z);
    }
    for (std::uint32_t j = 0; j < Columns(); ++j) {
        const Vector3D expected = Vertex(0, j) + Vector3D(0, 0, w);
        EXPECT_FLOAT_EQ(Vertex(Rows() - 1, j).x, expected.x);
        EXPECT_FLOAT_EQ(Vertex(Rows() - 1, j).y, expected.y);
        EXPECT_FLOAT_EQ(Vertex(Rows() - 1, j).z, expected.z);
    }
}

// Inside, the four edge crossings sum to the crossing of the central differences.
TEST_F(WaterSurface, NormalsFollowTheCentralDifferencesAndTheBorderStandsUp) {
    water.InitOcean(Ocean(4));
    Build(150.0f, -40.0f);
    const std::uint32_t n = Columns(), m = Rows();
    int tilted = 0;
    for (std::uint32_t r = 1; r + 1 < m; ++r)
        for (std::uint32_t j = 1; j + 1 < n; ++j) {
            // Central differences over rows (+z) and columns (+x). Crossing them in this order
            // gives +y on a flat sheet, since z × x = y.
            const Vector3D down = Vertex(r + 1, j) - Vertex(r - 1, j);
            const Vector3D across = Vertex(r, j + 1) - Vertex(r, j - 1);
            const Vector3D expected = Cross(down, across).GetNormalized();
            const Vector3D& normal = water.Normals()[r * n + j];
            EXPECT_NEAR(normal.x, expected.x, 1e-4f) << r << "," << j;
            EXPECT_NEAR(normal.y, expected.y, 1e-4f) << r << "," << j;
            EXPECT_NEAR(normal.z, expected.z, 1e-4f) << r << "," << j;
            EXPECT_GT(normal.y, 0.0f);
            // This counts tilted normals so the test cannot pass on a sea too flat to tilt
            // anything.
            tilted += normal.y < 0.999f;
        }
    EXPECT_GT(tilted, 0) << "the waves should tilt some normals";
    // Every border vertex, top and bottom rows and both end columns, gets a normal pointing
    // straight up, y exactly 1.
    for (std::uint32_t k = 0; k < n; ++k) {
        for (const std::uint32_t index : {k, (m - 1) * n + k}) EXPECT_FLOAT_EQ(water.Normals()[index].y, 1.0f);
    }
    for (std::uint32_t r = 0; r < m; ++r) {
        for (const std::uint32_t index : {r * n, r * n + n - 1}) EXPECT_FLOAT_EQ(water.Normals()[index].y, 1.0f);
    }
}

TEST_F(WaterSurface, FoamGrowsWhereTheNormalIsLowAndFadesElsewhere) {
    water.InitOcean(Ocean(4));
    // All cells start at foam 0.3, so growth and fading can both be told apart from the start
    // value.
    std::fill(water.FoamCells().begin(), water.FoamCells().end(), 0.3f);
    CWater::SSurfaceInputs in;
    in.dt = 0.1f;
    in.foamNormalY = 0.995f;
    in.foamWhip = 40.0f;
    in.foamFadeout = 0.5f;
    Build(0.0f, 0.0f, in);   // camera at the origin: vertex (r, j) samples ocean cell (r, j)
    const std::uint32_t n = Columns();
    int grew = 0, faded = 0;
    for (std::uint32_t r = 0; r + 1 < Rows(); ++r)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const std::uint32_t k = r * n + j;
            // The vertex shows the cell's foam from before this frame.
            EXPECT_FLOAT_EQ(water.VertexFoam()[k], 0.3f);
            const float ny = water.Normals()[k].y;
            const float foam = water.FoamCells()[k];
            // A cell below the threshold grows by dt × (threshold − ny) × whip, capped at 1. For
            // ny = 0.985 that is 0.3 + 0.1 × 0.01 × 40 = 0.34. Any other cell fades by fadeout ×
            // dt, to 0.25.
            if (ny < in.foamNormalY) {
                EXPECT_FLOAT_EQ(foam, std::min(0.3f + in.dt * (in.foamNormalY - ny) * in.foamWhip, 1.0f)) << k;
                ++grew;
            } else {
                EXPECT_FLOAT_EQ(foam, 0.3f - in.foamFadeout * in.dt) << k;
                ++faded;
            }
        }
    EXPECT_GT(grew, 0);
    EXPECT_GT(faded, 0);
}

TEST_F(WaterSurface, TheBufferCarriesFoamAsGreyAndCoordinatesFixedToTheWorld) {
    water.InitOcean(Ocean(3));
    // Foam cycles through 0, 0.25, 0.5, 0.75, 1 across the cells, so the grey byte varies from
    // vertex to vertex.
    for (size_t i = 0; i < water.FoamCells().size(); ++i) water.FoamCells()[i] = static_cast<float>(i % 5) / 4.0f;
    const float c = water.GetCellSize();
    // The camera's cell is found by truncation, so 2.5 gives cell 2 and -1.5 gives cell -1, not
    // -2.
    Build(2.5f * c, -1.5f * c);
    Build(2.5f * c, -1.5f * c);   // the vertices show the foam the first build left
    std::vector<CWaterPasses::SVertex> out(water.Vertices().size());
    const Vector3D eye(2.5f * c, 900.0f, -1.5f * c);
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below);
        const float lowest = water.WriteVertices(out.data(), below, eye);
        // Texture coordinates step by c/768 a cell above water and by c/1024 below. With c = 2400
        // above water, column 0 gets u = (0 + 2) × 3.125 = 6.25.
        const float scale = c / (below ? 1024.0f : 768.0f);
        float expectedLowest = INFINITY;
        for (std::uint32_t r = 0; r < Rows(); ++r)
            for (std::uint32_t j = 0; j < Columns(); ++j) {
                const std::uint32_t k = r * Columns() + j;
                const CWaterPasses::SVertex& v = out[k];
                EXPECT_FLOAT_EQ(v.y, Vertex(r, j).y);
                // Only the x part of the normal is scaled by 3. The y part is written as it is.
                EXPECT_FLOAT_EQ(v.nx, water.Normals()[k].x * 3.0f);
                EXPECT_FLOAT_EQ(v.ny, water.Normals()[k].y);
                // Cells counted from the world's origin (the camera sits in cell 2, -1).
                EXPECT_FLOAT_EQ(v.u, (static_cast<float>(j) + 2.0f) * scale);
                EXPECT_FLOAT_EQ(v.v, (static_cast<float>(r) - 1.0f) * scale);
                // Foam goes into all three colour bytes, truncated: 0.25 × 255 = 63.75 becomes
                // 0x3F3F3F. Below water the colour is plain white instead.
                const auto f = static_cast<std::uint32_t>(water.VertexFoam()[k] * 255.0f);
                EXPECT_EQ(v.colour & 0xFFFFFFu, below ? 0xFFFFFFu : f << 16 | f << 8 | f) << k;
                // Above water the alpha is the reflectance toward the eye.
                const Vector3D toEye = eye - Vertex(r, j);
                const float cosine = Dot(toEye, water.Normals()[k]) / toEye.Length();
                // Above water the alpha is the reflectance toward this eye, rounded to a byte.
                // Below water it is always 255. The tolerance of 1 covers rounding.
                const std::uint32_t a = below ? 255 : std::lround(CWater::Reflectance(cosine) * 255.0f);
                EXPECT_NEAR(static_cast<double>(v.colour >> 24), a, 1.0) << k;
                expectedLowest = std::min(expectedLowest, Vertex(r, j).y);
            }
        // WriteVertices returns the lowest vertex height it wrote.
        EXPECT_FLOAT_EQ(lowest, expectedLowest);
    }
}

// A calm sea mirrors little straight down and nearly everything at grazing angles; each tile's copy
// of the mesh sees the eye from its own place.
TEST_F(WaterSurface, TheReflectanceGrowsFromFacingTheEyeToGrazing) {
    // The reflectance is 0.02 facing the eye and 1 at grazing. Negative cosines give 1 as well.
    EXPECT_NEAR(CWater::Reflectance(1.0f), 0.02f, 1e-6f);
    EXPECT_NEAR(CWater::Reflectance(0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(CWater::Reflectance(-0.5f), 1.0f, 1e-6f);   // a facet turned away from the eye
    float previous = 1.0f;
    // The reflectance must fall strictly with each step of the cosine from 0.1 upward.
    for (float cosine = 0.1f; cosine <= 1.0f; cosine += 0.1f) {
        EXPECT_LT(CWater::Reflectance(cosine), previous) << cosine;
        previous = CWater::Reflectance(cosine);
    }

    CWaterInitParams flat = Ocean(3);
    flat.amplitude = 0.0f;
    water.InitOcean(flat);
    Build(0.0f, 0.0f);
    std::vector<CWaterPasses::SVertex> out(water.Vertices().size());
    const Vector3D& centre = Vertex(Rows() / 2, Columns() / 2);
    water.WriteVertices(out.data(), false, centre + Vector3D(0, 500, 0));
    // 0.02 × 255 = 5.1, so the alpha byte is 5.
    EXPECT_EQ(out[(Rows() / 2) * Columns() + Columns() / 2].colour >> 24, 5u);   // straight down: 0.02
    // The same eye seen from the tile one mesh width away: far off and low, nearly a mirror.
    const float w = static_cast<float>(Columns() - 1) * water.GetCellSize();
    // With the eye 16800 to the side and 500 up, the cosine is about 500 / 16807 ≈ 0.03, close to
    // grazing.
    water.WriteVertices(out.data(), false, centre + Vector3D(-w, 500, 0));
    EXPECT_GT(out[(Rows() / 2) * Columns() + Columns() / 2].colour >> 24, 200u);
}

TEST_F(WaterSurface, TheHeightCacheBlendsEachVertexHalfwayIntoItsWorldCell) {
    // The ocean is built fresh here, so the copy of the cache taken before Build holds the heights
    // the blend starts from.
    water.InitOcean(Ocean(3, 0.0f));   // no displacement: one vertex per world cell
    const std::vector<float> before = water.HeightCache();
    Build(0.0f, 0.0f);
    const COceanChoppy& ocean = *water.GetOcean();
    const std::uint32_t n = Columns();
    for (std::uint32_t r = 0; r + 1 < Rows(); ++r)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const Vector3D& v = Vertex(r, j);
            ASSERT_FLOAT_EQ(v.y, ocean.GetGrid()[r * n + j].re * 6.0f);
            // With the camera at the origin, vertex j lies in world cell j - n/2, wrapped by the
            // mask. For n = 8, j = 0 the unsigned wrap gives (0 - 4) & 7 = 4.
            const std::uint32_t cell = ((j - n / 2) & (n - 1)) + n * ((r - Rows() / 2) & (Rows() - 1));
            // GetHeight returns the mean of the vertex's new height and the cell's earlier cached
            // height.
            EXPECT_FLOAT_EQ(water.GetHeight(v), (v.y + before[cell]) * 0.5f) << r << "," << j;
        }
}

TEST_F(WaterSurface, TheCellAtTheOriginSpansOneCellOnEachSide) {
    water.InitOcean(Ocean(3));
    const float c = water.GetCellSize();
    const std::vector<float>& cache = water.HeightCache();
    // Cell 0 reaches almost a whole cell on both sides of the origin: ±0.9c reads cache[0], while
    // 1.1c moves to column 1 and -1.1c wraps to the last column.
    for (const float x : {-0.9f * c, 0.0f, 0.9f * c}) EXPECT_FLOAT_EQ(water.GetHeight(Vector3D(x, 0, -0.5f * c)), cache[0]);
    EXPECT_FLOAT_EQ(water.GetHeight(Vector3D(1.1f * c, 0, 0)), cache[1]);
    EXPECT_FLOAT_EQ(water.GetHeight(Vector3D(-1.1f * c, 0, 0)), cache[Columns() - 1]);
    EXPECT_FLOAT_EQ(water.GetHeight(Vector3D(0, 0, -1.1f * c)), cache[(Rows() - 1) * Columns()]);
    // Positions no integer holds read a cell instead of failing.
    EXPECT_TRUE(std::isfinite(water.GetHeight(Vector3D(NAN, 0, 1e30f))));
}

TEST_F(WaterSurface, BeforeTheOceanTheHeightIsTheFlatLevel) {
    // Before InitOcean, every position reads the flat level, 0 until SetLevel changes it.
    EXPECT_FLOAT_EQ(water.GetHeight(Vector3D(100, 0, 200)), 0.0f);
    water.SetLevel(-35.0f);
    EXPECT_FLOAT_EQ(water.GetHeight(Vector3D(100, 0, 200)), -35.0f);
    EXPECT_FLOAT_EQ(water.GetLevel(), -35.0f);
}

TEST_F(WaterSurface, TheDisplacementCacheNamesTheVertexOfEachCell) {
    CWaterInitParams p = Ocean(3, 0.0f);
    // With the displacement cache on and no choppiness, each vertex position must map back to that
    // vertex's own column and row.
    p.displacementCache = 1;
    water.InitOcean(p);
    Build(0.0f, 0.0f);
    for (std::uint32_t r = 0; r < Rows(); ++r)
        for (std::uint32_t j = 0; j < Columns(); ++j) {
            const Vector3D& v = Vertex(r, j);
            const auto [column, row] = water.GetDisplacement(v.x, v.z);
            EXPECT_EQ(column, static_cast<std::int32_t>(j));
            EXPECT_EQ(row, static_cast<std::int32_t>(r));
        }
}

TEST_F(WaterSurface, WithoutTheDisplacementCacheTheFallbackPairComesFromThePosition) {
    water.InitOcean(Ocean(3));   // extent 300, 8 x 8
    struct Case {
        float x, z;
        std::int32_t column, row;
    };
    // These pairs are not wrapped into 0..7. Positions far enough out give -1 or -8, so a caller
    // must expect values outside the grid.
    for (const Case& c : {Case{0, 0, 4, -2}, Case{-1000, -2000, 0, -8}, Case{900, 1500, 7, 3}, Case{-1500, 0, -1, -2}}) {
        const auto [column, row] = water.GetDisplacement(c.x, c.z);
        EXPECT_EQ(column, c.column) << c.x << "," << c.z;
        EXPECT_EQ(row, c.row) << c.x << "," << c.z;
    }
}

// The requested log2 size, whether ripples are on, and the log2 size InitOcean is expected to
// settle on.
struct SizeCase {
    int requested;
    bool ripples;
    int used;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << "log2 size " << c.requested; }

class WaterInitSize : public WaterSurface, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WaterInitSize, TheLog2SizeIsHeldInRangeWithALogLine) {
    const SizeCase c = GetParam();
    CWaterInitParams p = Ocean(c.requested);
    p.ripples = c.ripples ? 1 : 0;
    // InitOcean still succeeds when the size is clamped into 1..8. It only logs "out of range"
    // when the size changes.
    EXPECT_TRUE(water.InitOcean(p));
    EXPECT_EQ(Columns(), 1u << c.used);
    EXPECT_EQ(Rows(), 1u << c.used);
    EXPECT_EQ(water.Vertices().size(), std::size_t{1} << (2 * c.used));
    EXPECT_EQ(Logged("out of range"), c.requested != c.used);
    ASSERT_FALSE(water.Indices().empty());
    // Every index names a vertex: 16-bit indices never wrap.
    EXPECT_LT(*std::max_element(water.Indices().begin(), water.Indices().end()), water.Vertices().size());
    if (c.ripples) {
        ASSERT_NE(water.GetRippleGrid(), nullptr);
        // The ripple grid takes the ocean's column count as its size.
        EXPECT_EQ(water.GetRippleGrid()->GetSize(), Columns());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WaterInitSize,
                         ::testing::Values(SizeCase{0, false, 1}, SizeCase{-3, false, 1}, SizeCase{1, true, 2},
                                           SizeCase{5, false, 5}, SizeCase{9, false, 8}, SizeCase{40, true, 8}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                             const SizeCase& c = info.param;
                             // This builds names such as Minus3Uses1 and 40WithRipplesUses8.
                             return std::string(c.requested < 0 ? "Minus" : "") + std::to_string(std::abs(c.requested)) +
                                    (c.ripples ? "WithRipples" : "") + "Uses" + std::to_string(c.used);
                         });

TEST_F(WaterSurface, TheStripsDrawTheGridsTrianglesAndAreLogged) {
    water.InitOcean(Ocean(5));
    // At log2 5 the grid is 32 × 32: 31 × 31 cells of two triangles, or 5766 list indices, the
    // count the log line names.
    const std::uint32_t n = Columns();
    std::vector<std::uint32_t> list;
    for (std::uint32_t r = 0; r + 1 < n; ++r)
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const std::uint32_t k = r * n + j;
            // This is the reference list: two triangles a cell, (k, k+1, k+n) and (k+1, k+n+1,
            // k+n).
            list.insert(list.end(), {k, k + 1, k + n, k + 1, k + n + 1, k + n});
        }
    std::vector<striptest::Triangle> drawn;
    std::uint32_t covered = 0;
    for (const CWaterStrip& strip : water.Strips()) {
        // A strip of t triangles reads t + 2 indices, and they must all lie inside the index
        // buffer.
        ASSERT_LE(strip.firstIndex + strip.triangleCount + 2, water.Indices().size());
        const std::uint16_t* indices = water.Indices().data() + strip.firstIndex;
        for (std::uint32_t i = 0; i < strip.triangleCount + 2; ++i) {
            // Each index must fall in the vertex range the strip declares, starting at minIndex
            // and vertexCount long.
            EXPECT_GE(indices[i], strip.minIndex);
            EXPECT_LT(indices[i], strip.minIndex + strip.vertexCount);
        }
        striptest::AppendStrip(indices, strip.triangleCount + 2, false, drawn);
        covered += strip.triangleCount + 2;
    }
    // The strips' index counts add up to the whole index count, so the buffer holds only strips.
    EXPECT_EQ(covered, static_cast<std::uint32_t>(water.GetIndexCount()));
    // Sorting lets the strips and the list be compared as sets of triangles, whatever their order.
    EXPECT_EQ(striptest::Sorted(drawn), striptest::ListTriangles(list, false));
    EXPECT_TRUE(Logged("STRIPERRESULT: 1 "));
    EXPECT_TRUE(Logged("indexcount: " + std::to_string(water.GetIndexCount()) + " (unstipped 5766)"));
}

TEST_F(WaterSurface, RipplesLiftTheVerticesOfTheirCells) {
    CWaterInitParams p = Ocean(4);
    p.ripples = 1;
    water.InitOcean(p);
    CRippleGrid& ripples = *water.GetRippleGrid();
    // The seeded corner block has begun to spread.
    EXPECT_GT(ripples.GetHeight(13, 13), 0.0f);
    EXPECT_FLOAT_EQ(ripples.GetHeight(3, 3), 0.0f);
    // AddDrop takes the column first, so the drop at (5, 6) lifts vertex row 6, column 5.
    ripples.AddDrop(5, 6);
    CWater::SSurfaceInputs in;
    // The same surface is built with and without the last flag. The only difference at that vertex
    // is the ripple height times 4.
    water.BuildSurface(false, 6.0f, water.GetGridExtent(), false, false, in);
    const float flat = Vertex(6, 5).y;
    water.BuildSurface(false, 6.0f, water.GetGridExtent(), false, true, in);
    EXPECT_FLOAT_EQ(Vertex(6, 5).y, flat + ripples.GetHeight(5, 6) * 4.0f);
}

struct SlopeCase {
    const char* name;
    int width, height;
    std::vector<std::uint8_t> heights;   // one byte a pixel, rows top-down
    std::vector<int> slopes;             // U, V a pixel
};
void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.name; }

class BumpSlopes : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(BumpSlopes, AreTheWrappedDifferencesHeldToASignedByte) {
    const SlopeCase& c = GetParam();
    // Four bytes a pixel, the height in the first; the pitch leaves a gap after each row.
    const int pitch = c.width * 4 + 8;
    std::vector<std::uint8_t> pixels(static_cast<size_t>(pitch) * c.height, 0xEE);
    for (int i = 0; i < c.height; ++i)
        for (int j = 0; j < c.width; ++j) pixels[static_cast<size_t>(i) * pitch + j * 4] = c.heights[i * c.width + j];
    // Each pixel yields U then V: the left neighbour minus the right, and the one above minus the
    // one below, both wrapping. In the saturated case pixel 0 gives 0 − 255, held at −128.
    const std::vector<std::int8_t> slopes = CWater::BumpSlopes(pixels.data(), pitch, c.width, c.height);
    ASSERT_EQ(slopes.size(), c.slopes.size());
    for (size_t k = 0; k < slopes.size(); ++k) EXPECT_EQ(slopes[k], c.slopes[k]) << "value " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BumpSlopes,
    ::testing::Values(SlopeCase{"Flat", 2, 2, {9, 9, 9, 9}, {0, 0, 0, 0, 0, 0, 0, 0}},
                      // One row: left minus right wraps round; above and below are the pixel itself.
                      SlopeCase{"RampAcross", 3, 1, {10, 20, 40}, {40 - 20, 0, 10 - 40, 0, 20 - 10, 0}},
                      SlopeCase{"RampDown", 1, 3, {0, 50, 60}, {0, 60 - 50, 0, 0 - 60, 0, 50 - 0}},
                      // 0 beside 255 on both sides: the full drop saturates instead of wrapping.
                      SlopeCase{"Saturated", 3, 1, {0, 255, 0}, {-128, 0, 0, 0, 127, 0}}),
    [](const ::testing::TestParamInfo<SlopeCase>& info) { return std::string(info.param.name); });

TEST_F(WaterSurface, SavebumpWithFourNumbersWritesThirtyOneFrames) {
    testsupport::TempDir dir;
    // This gives the temporary folder a bumpmap subfolder for the frames.
    dir.Write("bumpmap/.keep", "");
    struct Case {
        const char* line;
        int files;
    };
    // Three numbers, five numbers and none are all rejected. Only four numbers write files. The
    // rejected lines run first because files are never removed, so the final count would include
    // anything they had written.
    for (const Case& c : {Case{"savebump 30 1000 -1", 0}, Case{"savebump 30 1000 -1 0.1 7", 0}, Case{"savebump", 0},
                          Case{"savebump 30 4000 -0.03 0.1", 31}}) {
        CCommandArgs args(c.line);
        water.Command(nullptr, COMMAND_ARGS, &args);
        int files = 0;
        for (int i = 0; i < 40; ++i) {
            char name[40];
            std::snprintf(name, sizeof name, "bumpmap/bumpmap%02d.tga", i);
            if (!dir.Exists(name)) continue;
            ++files;
            const std::string bytes = dir.Read(name);
            // Each frame is an 18-byte TGA header and 128 × 128 pixels of three bytes, all three
            // equal, so every pixel is grey.
            ASSERT_EQ(bytes.size(), 18u + 128u * 128u * 3u) << name;
            for (size_t p = 18; p < bytes.size(); p += 3) {
                ASSERT_EQ(bytes[p], bytes[p + 1]) << name << " pixel " << p;
                ASSERT_EQ(bytes[p], bytes[p + 2]) << name << " pixel " << p;
            }
        }
        EXPECT_EQ(files, c.files) << c.line;
    }
    // Only console lines (status 0) are words.
    EXPECT_EQ(water.Command(nullptr, COMMAND_TEXT, const_cast<char*>("savebump 1 2 3 4")), COMMAND_TEXT);
}

// The help command must log the savebump usage line.
TEST_F(WaterSurface, HelpLogsTheSavebumpLine) {
    CCommandArgs args("help");
    water.Command(nullptr, COMMAND_ARGS, &args);
    EXPECT_TRUE(Logged("savebump [wind] [scale] [min] [timestep] - saving bump map"));
}

}  // namespace
