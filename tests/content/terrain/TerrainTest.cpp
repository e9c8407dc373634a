/*
 * These tests cover CTerrain, a heightmap terrain whose grids (height, path, error, radius,
 * normal) are built from the green channel of a 1024-square picture. They also cover loading
 * picture files, inserting terrain through the Lua InsertTerrain call, collecting and rendering
 * the view-dependent bintree, line intersection and path finding. The Make helper builds a terrain
 * in memory: SetPicture must succeed before BuildErrorGrid, which derives the error and radius
 * data. Make uses a cell size and height scale of 10, so the grid spans 10240 units and one green
 * step rises as far as one cell is wide. WriteHeightmap writes the same pictures to disk as TGA
 * files for the tests that load by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/terrain/vyxTerrain.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxIntersectInfo.h"
#include "script/vyxScriptFunctions.h"

using scntest::LogCapture;

namespace {

// The only picture side SetPicture accepts. The vertex grids are one wider, 1025.
constexpr int kSide = CTerrain::kPictureSide;
using GreenFunction = std::function<int(int column, int row)>;

// Blue, green, red pixels, bottom row first; only green carries the height.
std::vector<std::uint8_t> Picture(const GreenFunction& green, int side = kSide) {
    // The size is computed in size_t before the rows and columns are multiplied out.
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(side) * side * 3);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            std::uint8_t* p = &bgr[(static_cast<std::size_t>(r) * side + c) * 3];
            p[1] = static_cast<std::uint8_t>(green(c, r));
            // Blue is the complement of green and red is a constant, so a test can tell the
            // channels apart and check their order, as PictureFilesDecodeBottomRowFirst does with
            // 255 - 9.
            p[0] = static_cast<std::uint8_t>(255 - p[1]);
            p[2] = 77;
        }
    return bgr;
}

// A height of 0 everywhere.
int Flat(int, int) { return 0; }

// The radius a vertex gets from its level in the bintree: square phase e, diamond phase e.
int SquareRadius(int e);
// The expected radii, recursing between the two phases. SquareRadius(1) = 1 + 0 = 1.
// DiamondRadius(1) = 2 + 1 = 3. SquareRadius(2) = 2 + 3 = 5. DiamondRadius(2) = int(2 x 1.414 +
// 0.5) = 3, plus 5, giving 8.
int DiamondRadius(int e) {
    if (e == 0) return 0;
    return (e == 1 ? 2 : static_cast<int>(e * 1.414f + 0.5f)) + SquareRadius(e);
}
int SquareRadius(int e) { return e + DiamondRadius(e / 2); }

class TerrainTest : public scntest::SCNFixture {
protected:
    // The tiles flag goes straight to BuildErrorGrid, which decides whether the grid forms one
    // tree or one tree per tile.
    std::unique_ptr<CTerrain> Make(const GreenFunction& green, bool tiles = false) {
        auto t = std::make_unique<CTerrain>();
        t->cellSize = 10.0f;
        t->heightScale = 10.0f;
        EXPECT_TRUE(t->SetPicture(kSide, kSide, Picture(green).data()));
        t->BuildErrorGrid(tiles);
        return t;
    }
    // A heightmap picture file (TGA, rows as WriteTGA stores them: bottom first).
    void WriteHeightmap(const std::string& name, const GreenFunction& green, int side = kSide) {
        std::vector<std::uint8_t> rgb = Picture(green, side);
        // Picture yields blue first; the swap puts red first before WriteTGA, and LoadPicture
        // hands blue first back, as bgr[0] == 255 - 9 shows.
        vyxLib::SwapRedBlue(rgb.data(), side, side);
        ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/" + name).c_str(), side, side, rgb.data()));
    }
    // The 2D cross product of a triangle's edges in the x-z plane. Its sign gives the winding
    // (negative means clockwise seen from above), and half its magnitude is the area.
    static float Area(const std::vector<CTerrain::SVertex>& v, std::size_t i) {
        return (v[i + 1].x - v[i].x) * (v[i + 2].z - v[i].z) - (v[i + 1].z - v[i].z) * (v[i + 2].x - v[i].x);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Grids

TEST_F(TerrainTest, HeightsAndWalkabilityComeFromTheGreenChannel) {
    // The green value at (10, 20) is (70 + 60) & 0xFF = 130.
    auto t = Make([](int c, int r) { return (c * 7 + r * 3) & 0xFF; });
    const CByteGrid& h = *t->HeightGrid();
    // 1024 pixels give 1025 vertices per side.
    EXPECT_EQ(h.GetWidth(), 1025);
    EXPECT_EQ(h.At(10, 20), (70 + 60) & 0xFF);
    EXPECT_EQ(h.At(1024, 5), h.At(1023, 5));     // the last column and row repeat their neighbours
    EXPECT_EQ(h.At(5, 1024), h.At(5, 1023));
    EXPECT_EQ(h.At(1024, 1024), h.At(1023, 1023));
    const CByteGrid& path = *t->PathGrid();
    // The path grid has half the resolution: path cell (10, 20) takes the height of vertex (20,
    // 40).
    EXPECT_EQ(path.GetWidth(), 512);
    EXPECT_EQ(path.At(10, 20), h.At(20, 40));
}

TEST_F(TerrainTest, AFlatPictureHasNoErrorsAndRadiiByLevel) {
    auto t = Make(Flat);
    const CByteGrid& errors = *t->ErrorGrid();
    // Strides of 7 and 3 sample the whole grid, including its last row and column, without
    // visiting all 1025 x 1025 vertices.
    for (int r = 0; r <= kSide; r += 7)
        for (int c = 0; c <= kSide; c += 3) ASSERT_EQ(errors.At(c, r), 0) << c << "," << r;
    const CTerrainRadiusTable& radii = *t->RadiusTable();
    EXPECT_EQ(radii.At(0, 0), 0);
    EXPECT_EQ(radii.At(1024, 1024), 0);
    // For example, SquareRadius(512) = 512 + DiamondRadius(256), which recurses down to the values
    // traced at DiamondRadius.
    EXPECT_EQ(radii.At(512, 512), SquareRadius(512));   // the tile centre
    EXPECT_EQ(radii.At(512, 0), DiamondRadius(256));    // an edge midpoint
    EXPECT_EQ(radii.At(256, 256), SquareRadius(256));
    EXPECT_EQ(radii.At(1, 1), SquareRadius(1));
    EXPECT_EQ(radii.At(1, 0), 0);                       // the last level has no children
    // The table holds the distinct values in ascending order.
    for (int i = 1; i < radii.GetValueCount(); ++i) EXPECT_LT(radii.Value(i - 1), radii.Value(i));
    // The largest value belongs to the root, the tile centre.
    EXPECT_EQ(radii.Value(radii.GetValueCount() - 1), SquareRadius(512));
}

TEST_F(TerrainTest, ASpikeRaisesTheErrorOfItsAncestorsOnly) {
    // A single 200 spike at (300, 300) on otherwise flat ground.
    auto t = Make([](int c, int r) { return c == 300 && r == 300 ? 200 : 0; });
    const CByteGrid& errors = *t->ErrorGrid();
    EXPECT_EQ(errors.At(300, 300), 200);
    EXPECT_EQ(errors.At(512, 512), 200);   // the tile centre holds the largest error below it
    EXPECT_EQ(errors.At(256, 256), 200);
    EXPECT_EQ(errors.At(299, 300), 100);   // a neighbour with the spike at one end
    // Small branches away from it do not see it.
    EXPECT_EQ(errors.At(1001, 1001), 0);
    EXPECT_EQ(errors.At(900, 100), 0);
    EXPECT_EQ(errors.At(0, 0), 0);
}

TEST_F(TerrainTest, TilesStartTheirOwnTrees) {
    // With tiles, 16 tiles of 256 cells each form their own trees: 384 is the centre of the tile
    // spanning 256 to 512.
    auto t = Make([](int c, int r) { return c == 300 && r == 300 ? 200 : 0; }, true);
    const CByteGrid& errors = *t->ErrorGrid();
    EXPECT_EQ(errors.At(384, 384), 200);   // the centre of the tile holding the spike
    // 512 is a corner shared by four tiles, so no tile tree's error climbs up to it.
    EXPECT_EQ(errors.At(512, 512), 0);     // a tile corner
    EXPECT_EQ(errors.At(896, 896), 0);     // a tile centre far from it
    // A tile centre's radius spans half a tile, 128 cells, not half the grid.
    EXPECT_EQ(t->RadiusTable()->At(896, 896), SquareRadius(128));
}

TEST_F(TerrainTest, NormalsArePackedPerAxis) {
    // Each axis is packed into one byte, with 0x80 meaning 0: x in the low byte, y in the next, z
    // in the third.
    auto flat = Make(Flat);
    for (auto [c, r] : {std::pair{0, 0}, std::pair{512, 300}, std::pair{1024, 1024}})
        EXPECT_EQ(flat->NormalGrid()->At(c, r), 0x80FF80u);
    const Vector3D up = CTerrain::UnpackNormal(0x80FF80u);
    EXPECT_FLOAT_EQ(up.x, 0.0f);
    // The up normal packs y as 0xFF and unpacks to 127/128, not to exactly 1.
    EXPECT_FLOAT_EQ(up.y, 127.0f / 128.0f);
    EXPECT_FLOAT_EQ(up.z, 0.0f);

    // A 45 degree ramp rising along x (a height step per cell, cell size = height scale): the edge
    // normals sum to (-3.047, 6.680, 0); x doubled and normalised, (-0.674, 0.739, 0).
    auto ramp = Make([](int c, int) { return std::min(c, 255); });
    // Column 100 lies well inside the rising part of the ramp, which stops at column 255.
    const std::uint32_t n = ramp->NormalGrid()->At(100, 500);
    EXPECT_NEAR(static_cast<int>(n & 0xFF), 42, 1);
    EXPECT_NEAR(static_cast<int>(n >> 8 & 0xFF), 221, 1);
    // The ramp does not vary along z, so z stays at the neutral 128 and the top byte is unused.
    EXPECT_EQ(n >> 16 & 0xFF, 128u);
    EXPECT_EQ(n >> 24, 0u);
}

// ---------------------------------------------------------------------------------------------
// Picture files and sizes

TEST_F(TerrainTest, PicturesOtherThan1024SquareAreRefused) {
    LogCapture log;
    CTerrain t;
    // Only 1024 x 1024 is accepted. A square of another size fails, and so does the 1024 x 512
    // call even though its buffer is 1024 square.
    EXPECT_FALSE(t.SetPicture(512, 512, Picture(Flat, 512).data()));
    EXPECT_TRUE(log.Has("CTerrain: Bad terrain size 512x512"));
    EXPECT_FALSE(t.SetPicture(1024, 512, Picture(Flat, 1024).data()));
    EXPECT_TRUE(log.Has("CTerrain: Bad terrain size 1024x512"));
    // A refused picture leaves no grids behind.
    EXPECT_EQ(t.HeightGrid(), nullptr);
    // Nothing to draw or hit.
    CIntersectInfo hit;
    // Without grids, the line query and the triangle collection answer nothing.
    EXPECT_FALSE(t.IntersectLine(engine.get(), hit, Vector3D(5, 10, 5), Vector3D(5, -10, 5)));
    EXPECT_EQ(t.CollectTriangles(Vector3D(), nullptr, 200.0f, nullptr), 0);
}

TEST_F(TerrainTest, PictureFilesDecodeBottomRowFirst) {
    // Green is 9 on row 0, 5 in column 0 of the other rows and 1 elsewhere, so each checked offset
    // shows which row and column it came from.
    WriteHeightmap("h.tga", [](int c, int r) { return r == 0 ? 9 : c == 0 ? 5 : 1; });
    int w = 0, h = 0;
    std::vector<std::uint8_t> bgr;
    ASSERT_TRUE(CTerrain::LoadPicture("h.tga", w, h, bgr));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 1024);
    EXPECT_EQ(bgr[1], 9);                           // pixel (0, 0): the bottom row
    EXPECT_EQ(bgr[0], 255 - 9);                     // blue first
    // Offset (row x 1024 + column) x 3 + 1 is the green byte of that pixel.
    EXPECT_EQ(bgr[(1024 * 5) * 3 + 1], 5);          // row 5, column 0
    EXPECT_EQ(bgr[(1024 * 5 + 3) * 3 + 1], 1);

    LogCapture log;
    // The PNG signature followed by bytes that form no valid file. Loading it fails; unlike the
    // missing file, its log is not checked.
    dir.Write("broken.png", std::string("\x89PNG\r\n\x1a\n") + std::string(40, '\x7f'));
    EXPECT_FALSE(CTerrain::LoadPicture("broken.png", w, h, bgr));
    EXPECT_FALSE(CTerrain::LoadPicture("missing.bmp", w, h, bgr));
    EXPECT_TRUE(log.Has("CTerrain: Can't read picture 'missing.bmp'"));
}

TEST_F(TerrainTest, InsertTerrainLoadsThePictureAndTheTextures) {
    // Registers the script functions so that InsertTerrain exists in Lua.
    vyxLib::RegisterScriptFunctions();
    // The height is (c + r) / 16: at (10, 20) it is 30 / 16 = 1.
    WriteHeightmap("isle.tga", [](int c, int r) { return (c + r) / 16; });
    WriteHeightmap("small.tga", Flat, 512);
    Texture("Terrain/isle/isle", 0x808080, 0x808080);
    Texture("Terrain/isle/detail", 0xA0A0A0, 0xB0B0B0);
    LogCapture log;
    // The numbers become cell size 50, height scale 4, detail 9, height offset 30 and x stretch 2.
    // The DETAIL command that follows replaces the 9, so the test sees 8.
    RunLua("t = InsertTerrain('isle', 'isle.tga', 'ignored', 'ignored', 50, 4, 9, 30, 2) "
           "Cmd(t, 'DETAIL 8') "
           "small = InsertTerrain('isle', 'small.tga') "
           "tiled = InsertTerrain('reef', 'isle.tga')");
    auto* t = dynamic_cast<CTerrain*>(CEngine::HandleToObject(static_cast<std::uintptr_t>(LuaNumber("t"))));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(level->Contains(t));
    EXPECT_EQ(t->subdivisionDepth, 8);
    EXPECT_EQ(t->cellSize, 50.0f);
    EXPECT_EQ(t->heightScale, 4.0f);
    EXPECT_EQ(t->heightOffset, 30.0f);
    EXPECT_EQ(t->xStretch, 2.0f);
    EXPECT_FALSE(t->HasTiles());
    EXPECT_NE(t->GetTexture(0), nullptr);
    EXPECT_NE(t->GetDetailTexture(), nullptr);
    // An untiled texture spans the 1025 vertices once.
    EXPECT_FLOAT_EQ(t->GetUScale(), 1.0f / 1025.0f);
    EXPECT_TRUE(log.Has("CTerrain: using textures folder '.\\Textures\\Terrain\\isle\\'"));
    EXPECT_TRUE(log.Has("CTerrain: Initialized ok, subdivLevel = 14"));   // 2 (bits of 240 - 1)
    // x = 10 cells x 50 x stretch 2 = 1000.
    EXPECT_FLOAT_EQ(t->VertexPosition(10, 20).x, 10 * 50.0f * 2.0f);
    // y = height 1 x scale 4 + offset 30 = 34.
    EXPECT_FLOAT_EQ(t->VertexPosition(10, 20).y, (30 / 16) * 4.0f + 30.0f);

    EXPECT_EQ(LuaNumber("small"), 0);
    EXPECT_TRUE(log.Has("CTerrain: Bad terrain size 512x512"));
    // Neither a texture named reef nor its tile textures exist, so insertion fails and the first
    // tile's name is logged.
    EXPECT_EQ(LuaNumber("tiled"), 0);   // neither "reef" nor its tiles
    EXPECT_TRUE(log.Has("CTerrain: '.\\Textures\\Terrain\\reef\\\\_reef_0' texture is not available "));

    // Once all 16 tile textures, _reef_0 to _reef_15, exist, the same insertion succeeds as a
    // tiled terrain.
    for (int k = 0; k < 16; ++k) Texture("Terrain/reef/_reef_" + std::to_string(k), 0x204060, 0x204060);
    RunLua("tiled = InsertTerrain('reef', 'isle.tga')");
    auto* tiled = dynamic_cast<CTerrain*>(CEngine::HandleToObject(static_cast<std::uintptr_t>(LuaNumber("tiled"))));
    ASSERT_NE(tiled, nullptr);
    EXPECT_TRUE(tiled->HasTiles());
    // The tile texture repeats four times across each axis.
    EXPECT_FLOAT_EQ(tiled->GetUScale(), 4.0f / 1025.0f);
    EXPECT_EQ(tiled->subdivisionDepth, 16);   // InsertTerrain's default detail

    // An unknown level leaves no current level, so insertion fails and logs so.
    engine->SwitchLevel("no such level");
    RunLua("none = InsertTerrain('isle', 'isle.tga')");
    EXPECT_EQ(LuaNumber("none"), 0);
    EXPECT_TRUE(log.Has("Can't insert terrain in NULL level"));
}

// ---------------------------------------------------------------------------------------------
// The bintree

TEST_F(TerrainTest, TheBintreeSplitsByDistanceAndDepth) {
    auto flat = Make(Flat);
    std::vector<CTerrain::SVertex> v;
    flat->subdivisionDepth = 16;
    // From a billion units up, no error is worth a split: only the two root triangles remain, 6
    // vertices.
    EXPECT_EQ(flat->CollectTriangles(Vector3D(5120, 1e9f, 5120), nullptr, 200.0f, &v), 2);   // far: the roots
    EXPECT_EQ(v.size(), 6u);
    // Where every error counts (a rough picture, a huge error scale) the tree splits to its depth.
    auto rough = Make([](int c, int r) { return (c * 13 + r * 7) % 50; });
    struct Case {
        int depth;
        int triangles;
    };
    // An error scale of 1e6 forces every split, so depth d gives 2 x 2^d triangles: 2, 4, 8, 32
    // and 512.
    for (const Case& c : {Case{0, 2}, Case{1, 4}, Case{2, 8}, Case{4, 32}, Case{8, 512}}) {
        rough->subdivisionDepth = c.depth;
        EXPECT_EQ(rough->CollectTriangles(Vector3D(5120, 0, 5120), nullptr, 1e6f, nullptr), c.triangles) << c.depth;
    }
    // A spike far from the camera still splits its part of the tree.
    auto spike = Make([](int c, int r) { return c == 300 && r == 300 ? 200 : 0; });
    spike->subdivisionDepth = 16;
    flat->subdivisionDepth = 16;
    // From 2e5 units up, the flat tree stays at its roots while the spike's error still splits its
    // branch.
    const Vector3D far(5120, 2e5f, 5120);   // beyond the flat tree, within the spike's reach
    EXPECT_EQ(flat->CollectTriangles(far, nullptr, 200.0f, nullptr), 2);
    EXPECT_GT(spike->CollectTriangles(far, nullptr, 200.0f, nullptr), 2);

    auto tiled = Make(Flat, true);
    tiled->subdivisionDepth = 16;
    // Sixteen tiles, each with its own two roots, give 32 triangles.
    EXPECT_EQ(tiled->CollectTriangles(Vector3D(5120, 1e9f, 5120), nullptr, 200.0f, nullptr), 32);
}

TEST_F(TerrainTest, TrianglesCoverTheGridOnceAndFaceUp) {
    auto t = Make([](int c, int r) { return (c * 13 + r * 7) % 50; });
    t->subdivisionDepth = 16;
    std::vector<CTerrain::SVertex> v;
    const int n = t->CollectTriangles(Vector3D(2000, 300, 7000), nullptr, 200.0f, &v);
    // Three vertices per triangle.
    ASSERT_EQ(v.size(), static_cast<std::size_t>(n) * 3);
    EXPECT_GT(n, 1000);
    double area = 0.0;
    for (std::size_t i = 0; i < v.size(); i += 3) {
        const float a = Area(v, i);
        // Every triangle is clockwise, so -a / 2 adds its area.
        ASSERT_LT(a, 0.0f) << i / 3;   // clockwise seen from above
        area -= a / 2.0;
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(v[i + k].x, 0.0f);
            ASSERT_LE(v[i + k].x, 10240.0f);
            ASSERT_GE(v[i + k].u, 0.0f);
            // u is the column times the 1/1025 scale, so it peaks at 1024/1025.
            ASSERT_LE(v[i + k].u, 1024.0f / 1025.0f + 1e-6f);
        }
    }
    // Equal to the whole 10240 x 10240 square within 1: with no triangle flipped, the triangles
    // leave no gap or overlap.
    EXPECT_NEAR(area, 10240.0 * 10240.0, 1.0);
}

TEST_F(TerrainTest, RootCullingDropsWhatTheFrustumCannotSee) {
    auto t = Make([](int c, int r) { return (c * 13 + r * 7) % 50; });
    t->subdivisionDepth = 12;
    // The camera sits outside one corner, 500 units up.
    const Vector3D camera(-100, 500, -100);
    // With no frustum nothing is culled; this count is the baseline.
    const int unculled = t->CollectTriangles(camera, nullptr, 200.0f, nullptr);
    // Looking at the terrain vs looking away from it.
    engine->LookAt(camera, Vector3D(5000, 0, 5000), 0.0f);
    engine->UpdateFrustum();
    // Copied, because the next LookAt and UpdateFrustum replace the engine's frustum.
    CFrustum toward = *engine->GetFrustum();
    engine->LookAt(camera, Vector3D(-5000, 500, -5000), 0.0f);
    engine->UpdateFrustum();
    CFrustum away = *engine->GetFrustum();
    const int seen = t->CollectTriangles(camera, &toward, 200.0f, nullptr);
    const int behind = t->CollectTriangles(camera, &away, 200.0f, nullptr);
    EXPECT_GT(seen, behind);
    EXPECT_LE(seen, unculled);
    EXPECT_LT(behind, unculled / 4);
    t->rootCulling = false;
    // With root culling off, the frustum no longer changes the count.
    EXPECT_EQ(t->CollectTriangles(camera, &away, 200.0f, nullptr), unculled);
}

TEST_F(TerrainTest, RenderStreamsTheBintreeInBatches) {
    auto t = Make([](int c, int r) { return (c * 13 + r * 7) % 50; });
    t->subdivisionDepth = 14;
    engine->LookAt(Vector3D(5000, 800, 3000), Vector3D(5000, 0, 6000), 0.0f);
    engine->UpdateFrustum();
    // Clears the recorded calls so that only this Render's DrawPrimitive calls are counted.
    recorder->ClearCalls();
    const int drawn = t->Render(Device(), engine.get());
    // Render's error scale is a quarter of the viewport width, so collecting with the same scale,
    // camera and frustum must give the same count.
    const float errorScale = static_cast<float>(engine->GetViewport().Width) / 4.0f;
    EXPECT_EQ(drawn, t->CollectTriangles(*engine->GetCameraPos(), engine->GetFrustum(), errorScale, nullptr));
    EXPECT_GT(drawn, 1024);
    int sum = 0, batches = 0;
    for (const std::string& call : Calls("DrawPrimitive(")) {
        // The last argument of each recorded call is its primitive count.
        const int count = std::atoi(call.substr(call.rfind(", ") + 2).c_str());
        EXPECT_LE(count, 1024);   // a third of the 3072-vertex buffer
        sum += count;
        ++batches;
    }
    // Every collected triangle is drawn exactly once across the batches.
    EXPECT_EQ(sum, drawn);
    EXPECT_GE(batches, 2);

    engine->SetReflectionPass(true);
    // A reflection pass draws no terrain.
    EXPECT_EQ(t->Render(Device(), engine.get()), 0);
    engine->SetReflectionPass(false);
}

// ---------------------------------------------------------------------------------------------
// Line queries

TEST_F(TerrainTest, LinesHitTheSurfaceInsideTheGridOnly) {
    // With height scale 10 and offset 5, the surface is at 505 below column 600 and at 1005 from
    // there on. The cliff rises within the cell from x 5990 to 6000.
    auto t = Make([](int c, int) { return c >= 600 ? 100 : 50; });
    t->heightOffset = 5.0f;
    struct Case {
        const char* name;
        Vector3D from, to;
        bool hits;
        Vector3D point;
    };
    // For example, the oblique ray from outside falls 0.1 per unit, 1000 - 0.1 x (x + 100), so it
    // reaches 505 at x = 4850. The ray into the cliff at y 800 meets the slope at 5990 + 10 x 295
    // / 500 = 5995.9.
    const Case cases[] = {
        {"vertical inside", {5000.5f, 1000, 5000.5f}, {5000.5f, -1000, 5000.5f}, true, {5000.5f, 505, 5000.5f}},
        {"vertical at the edge", {15, 1000, 5000}, {15, -1000, 5000}, true, {15, 0, 5000}},
        {"vertical beyond", {-500, 1000, 20000}, {-500, -1000, 20000}, true, {-500, 0, 20000}},
        {"oblique from outside", {-100, 1000, 5000}, {19900, -1000, 5000}, true, {4850, 505, 5000}},
        {"oblique into the cliff", {5000, 800, 3000}, {7000, 800, 3000}, true, {5995.9f, 800, 3000}},
        {"oblique above", {100, 2000, 100}, {9000, 1500, 9000}, false, {}},
        {"oblique outside", {-9000, 100, -100}, {-100, -100, -9000}, false, {}},
        {"oblique stops short", {-100, 1000, 5000}, {3000, 700, 5000}, false, {}},
        // Rays millions of cells long: only the grid's stretch is walked, each cell once.
        {"far across, above everything", {-1e12f, 5000, -1e12f}, {1e12f, 5000, 1e12f}, false, {}},
        {"from the grid out to far away", {100, 2000, 3000}, {1e12f, 1500, 3000}, false, {}},
        {"from the grid into the cliff, going far", {5000, 800, 3000}, {1e12f, 800, 3000}, true, {5995.9f, 800, 3000}},
        {"as long as a float goes", {-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}, false, {}},
        {"not a number", {NAN, 100, 100}, {5000, 100, 5000}, false, {}},
    };
    for (const Case& c : cases) {
        CIntersectInfo hit;
        // ASSERT stops a case whose hit or miss is wrong before its point is compared.
        ASSERT_EQ(t->IntersectLine(engine.get(), hit, c.from, c.to), c.hits) << c.name;
        if (!c.hits) continue;
        EXPECT_NEAR(hit.point.x, c.point.x, 0.05f) << c.name;
        EXPECT_NEAR(hit.point.y, c.point.y, 0.05f) << c.name;
        EXPECT_NEAR(hit.point.z, c.point.z, 0.05f) << c.name;
        // The hit normal is unit length and never points down.
        EXPECT_NEAR(hit.normal.Length(), 1.0f, 1e-4f) << c.name;
        EXPECT_GE(hit.normal.y, 0.0f) << c.name;
    }
}

// A cell size of 0 or below, or a stretch of 0, would never move a ray along: nothing is answered.
TEST_F(TerrainTest, RaysOverCellsOfNoSizeAnswerNothing) {
    auto t = Make(Flat);
    for (float cell : {0.0f, -10.0f}) {
        t->cellSize = cell;
        CIntersectInfo hit;
        EXPECT_FALSE(t->IntersectLine(engine.get(), hit, Vector3D(100, 2000, 100), Vector3D(9000, -1500, 9000))) << cell;
    }
    t->cellSize = 10.0f;
    // A stretch of 0 squeezes every column onto x = 0 in the same way.
    t->xStretch = 0.0f;
    CIntersectInfo hit;
    EXPECT_FALSE(t->IntersectLine(engine.get(), hit, Vector3D(100, 2000, 100), Vector3D(9000, -1500, 9000)));
}

TEST_F(TerrainTest, InsertTerrainRefusesASpacingOfZeroOrBelowOrNotANumber) {
    vyxLib::RegisterScriptFunctions();
    WriteHeightmap("isle.tga", Flat);
    Texture("Terrain/isle/isle", 0x808080, 0x808080);
    struct Case {
        const char* arguments;
        const char* logged;
    };
    for (const Case& c : {Case{"0", "InsertTerrain: cell size 0 refused, it must be above 0"},
                          Case{"-20", "InsertTerrain: cell size -20 refused, it must be above 0"},
                          Case{"20, 100, 16, 0, 0", "InsertTerrain: x stretch 0 refused, it must be above 0"},
                          Case{"20, 100, 16, 0, -1", "InsertTerrain: x stretch -1 refused, it must be above 0"},
                          Case{"20, 100, 16, 0, 0/0", "InsertTerrain: x stretch"}}) {
        LogCapture log;
        RunLua(std::string("t = InsertTerrain('isle', 'isle.tga', '', '', ") + c.arguments + ")");
        EXPECT_EQ(LuaNumber("t"), 0) << c.arguments;
        EXPECT_TRUE(log.Has(c.logged)) << c.arguments;
    }
    // A positive stretch that is not whole is accepted.
    RunLua("t = InsertTerrain('isle', 'isle.tga', '', '', 20, 100, 16, 0, 2.5)");
    EXPECT_NE(LuaNumber("t"), 0);
}

// ---------------------------------------------------------------------------------------------
// Paths

// Around a wall that blocks every row but the last, the search visits far more cells than the first
// pool holds: the pool grows and the path is found.
TEST_F(TerrainTest, ALongDetourGrowsThePoolAndFindsItsWay) {
    // Full columns 300 and 301 are path column 150. The wall covers path rows 0 to 510, leaving
    // only row 511 open.
    auto t = Make([](int c, int r) { return c >= 300 && c < 302 && r < 1022 ? 200 : 0; });
    LogCapture log;
    const float cell = t->cellSize;
    // A point inside path cell i: path cell i covers full cells 2i and 2i + 1.
    const auto world = [cell](int i) { return cell * (2.0f * static_cast<float>(i) + 0.5f); };
    const auto path = t->FindPath(world(100), world(256), world(160), world(256));
    ASSERT_FALSE(path.empty());
    EXPECT_FLOAT_EQ(path.front().first, world(100));
    EXPECT_FLOAT_EQ(path.back().first, world(160));
    EXPECT_FLOAT_EQ(path.back().second, world(256));
    bool throughTheGap = false;
    for (const auto& [x, z] : path) throughTheGap |= z == world(511);
    EXPECT_TRUE(throughTheGap);
    // Growing the pool means the search never reports running out.
    EXPECT_FALSE(log.Has("ran out"));
}

TEST_F(TerrainTest, PathCallsTheScriptForEveryNodeAroundAWall) {
    // A wall at path columns 100 and 101 with a gap at rows 110 to 112.
    auto t = Make([](int c, int r) {
        const bool wall = c >= 200 && c < 204 && !(r >= 220 && r < 226);
        // The open ground sits at height 3, not 0, so the wall stands out from a surface that is
        // not flat.
        return wall ? 200 : 3;
    });
    // visit records every node it is called with, counting them in n.
    RunLua("xs, zs, n = {}, {}, 0 function visit(x, z) n = n + 1 xs[n] = x zs[n] = z end");
    const float cell = t->cellSize;
    const auto world = [cell](int i) { return cell * (2.0f * static_cast<float>(i) + 0.5f); };
    std::string line = "path " + std::to_string(world(90)) + " " + std::to_string(world(100)) + " " +
                       std::to_string(world(110)) + " " + std::to_string(world(100)) + " visit";
    // The command is: path, start x, start z, goal x, goal z, function name.
    t->Command(engine.get(), COMMAND_TEXT, line.data());
    const int n = static_cast<int>(LuaNumber("n"));
    // A straight run from 90 to 110 would be 21 nodes; going around the wall needs more.
    ASSERT_GT(n, 21);
    const auto node = [&](const char* table, int i) {
        RunLua(std::string("v = ") + table + "[" + std::to_string(i) + "]");
        // Inverts world(): (v / cell - 0.5) / 2 gives back the path cell.
        return static_cast<int>(std::lround((LuaNumber("v") / cell - 0.5) / 2.0));
    };
    EXPECT_EQ(node("xs", 1), 90);
    EXPECT_EQ(node("zs", 1), 100);
    EXPECT_EQ(node("xs", n), 110);
    EXPECT_EQ(node("zs", n), 100);
    int px = 90, pz = 100;
    for (int i = 2; i <= n; ++i) {
        const int x = node("xs", i), z = node("zs", i);
        // Each step moves exactly one path cell, along x or along z, never diagonally.
        EXPECT_EQ(std::abs(x - px) + std::abs(z - pz), 1) << i;
        EXPECT_FALSE((x == 100 || x == 101) && !(z >= 110 && z < 113)) << x << "," << z;
        px = x;
        pz = z;
    }

    // A goal inside the wall: nothing is called.
    RunLua("n = 0");
    // The upper-case PATH is accepted too. The goal, path cell (100, 50), lies in the wall outside
    // the gap, so no path is given.
    line = "PATH " + std::to_string(world(90)) + " " + std::to_string(world(100)) + " " + std::to_string(world(100)) +
           " " + std::to_string(world(50)) + " visit";
    t->Command(engine.get(), COMMAND_TEXT, line.data());
    EXPECT_EQ(LuaNumber("n"), 0);
}

// Coordinates that are no numbers and a function name that names no function each give no call and
// a log line; the same path with good words calls the function.
TEST_F(TerrainTest, PathRefusesCoordinatesThatAreNoNumbersAndSaysWhenItsFunctionIsMissing) {
    auto t = Make(Flat);
    RunLua("n = 0 function visit(x, z) n = n + 1 end");
    struct SCase {
        std::string line;
        int calls;
        const char* logged;
    };
    const SCase cases[] = {
        {"path nan 500 900 500 visit", 0, "CTerrain: path from nan 500 to 900 500 refused, its coordinates must be finite numbers"},
        {"path 500 500 900 -inf visit", 0, "CTerrain: path from 500 500 to 900 -inf refused, its coordinates must be finite numbers"},
        {"path 500 500 900 500 vistit", 0, "CTerrain: path function 'vistit' does not exist, the path is not given"},
        {"path 500 500 900 500 visit", 21, nullptr},   // path cells 25 to 45 along a row
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        RunLua("n = 0");
        std::string line = c.line;
        t->Command(engine.get(), COMMAND_TEXT, line.data());
        EXPECT_EQ(LuaNumber("n"), c.calls);
        if (c.logged) {
            // Each refusal is logged exactly once.
            EXPECT_EQ(log.Count(c.logged), 1);
        }
    }
}

TEST_F(TerrainTest, PathPointsUseTheStretchOnBothSides) {
    auto t = Make(Flat);
    t->xStretch = 2.0f;
    // Only x carries the stretch: 2 x 10 x 20.5 is full cell 20, path cell 10. z = 10 x 40.5 is
    // full row 40, path row 20.
    const std::vector<std::pair<float, float>> path = t->FindPath(2 * 10 * 20.5f, 10 * 40.5f, 2 * 10 * 30.5f, 10 * 40.5f);
    // Cells 20 to 30 of the full grid are path cells 10 to 15: six nodes along the row.
    ASSERT_EQ(path.size(), 6u);
    // The path's ends are mapped back through the same stretch, so they equal the coordinates
    // given.
    EXPECT_FLOAT_EQ(path.front().first, 2.0f * 10.0f * 20.5f);
    EXPECT_FLOAT_EQ(path.front().second, 10.0f * 40.5f);
    EXPECT_FLOAT_EQ(path.back().first, 2.0f * 10.0f * 30.5f);
}
