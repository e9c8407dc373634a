/*
 * Tests how CPMTemplate loads model files built in memory by CPmWriter and written into a
 * temporary directory, and what it derives from them. Each test writes a file, loads it into the
 * fixture's empty level "sea" or another level, then checks the parsed geometry, helpers and
 * materials, or the exact refusal line written to log.txt. Later tests cover work that needs a
 * good load first: registering level materials, grouping triangles into batches, OnReset and
 * OnEvict making and releasing static buffers, and generating face and vertex normals. Archive
 * state is reset before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PmWriter.h"
#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "files/vyxVirtualFile.h"
#include "platform_gfx/ImageFileWriters.h"
#include "support/RecordingDevice.h"
#include "support/TempDir.h"

using testsupport::AsText;
using testsupport::TempDir;
using vyxWriters::CPmWriter;

namespace {

// A unit quad in the x/z plane (two triangles sharing an edge), two helpers and two materials.
CPmWriter Quad() {
    // Triangle 0 uses material 0 and triangle 1 uses material 1; each six-value list is three (u,
    // v) pairs, one per corner in order.
    CPmWriter pm;
    pm.AddVertex(0, 0, 0);
    pm.AddVertex(10, 0, 0);
    pm.AddVertex(10, 0, 20);
    pm.AddVertex(0, 0, 20);
    pm.AddTriangle(0, 1, 2, 0, {0, 0, 1, 0, 1, 1});
    pm.AddTriangle(0, 2, 3, 1, {0, 0, 1, 1, 0, 1});
    pm.AddHelper("Mast", 5, 8, 10);
    pm.AddHelper("bow", 5, 0, 20);
    pm.AddMaterial("hull");
    pm.AddMaterial("sail", vyxPM::kMaterialTransparent);
    return pm;
}

// Fixture giving each test a temporary directory, an engine with an empty current level, and
// helpers that write files and read the log from that directory.
class PMTemplateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing archives before loading the level keeps files registered by an earlier test out
        // of this one.
        CVirtualFile::ResetArchivesForTests();
        engine.LoadEmptyLevel("sea");
        engine.SwitchLevel("sea");
        // Tests register materials in this level and check its material count, so it must be the
        // level that SwitchLevel made current.
        level = engine.GetLevel();
    }
    void TearDown() override { CVirtualFile::ResetArchivesForTests(); }

    // The built bytes go in as text at the given path relative to the temporary directory.
    void Save(const std::string& file, const CPmWriter& pm) { dir.Write(file, AsText(pm.Build())); }
    void SaveTexture(const std::string& file) {
        // A 4 by 4, 32-bit TGA whose 64 pixel bytes are all 0x80, enough for the engine to load it
        // as a texture.
        dir.Write(file, AsText(imagefiles::Tga(2, 4, 4, 32, 8, imagefiles::Bytes(4 * 4 * 4, 0x80))));
    }
    // Every file goes to "boat.pm", so a second call overwrites the first; buildMaterials false
    // skips material and texture setup for tests that only check parsed data.
    bool Load(CPMTemplate& tmpl, const CPmWriter& pm, bool buildMaterials = true) {
        Save("boat.pm", pm);
        return tmpl.Load(level, "boat.pm", &engine, 0, buildMaterials);
    }
    // The engine's log lands in log.txt in the temporary directory, so refusal and warning lines
    // can be matched as text.
    std::string Log() { return dir.Read("log.txt"); }

    TempDir dir;
    CEngine engine;
    CLevel* level = nullptr;
};

// Compares each component with gtest's float tolerance instead of exact equality.
void ExpectVector(const Vector3D& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

}  // namespace

TEST_F(PMTemplateTest, FreshTemplateIsNeitherRenderableNorUpdatable) {
    CPMTemplate tmpl("boat");
    EXPECT_FALSE(tmpl.IsRenderable());
    EXPECT_FALSE(tmpl.IsUpdatable());
    EXPECT_EQ(tmpl.GetName(), "boat");
    EXPECT_TRUE(tmpl.GetPath().empty());
    EXPECT_FALSE(tmpl.IsUsingStaticBuffers());
    EXPECT_TRUE(tmpl.OwnsStaticVB());
    // A template that was never loaded still owns its static vertex buffer slot but does not use
    // static buffers yet.
    EXPECT_EQ(tmpl.GetTimeOut(), 1);
}

TEST_F(PMTemplateTest, MissingFileIsRefusedQuietly) {
    CPMTemplate tmpl("boat");
    EXPECT_FALSE(tmpl.Load(level, "nothing.pm", &engine, 0, true));
    EXPECT_EQ(tmpl.GetNumVertices(), 0u);
    // A missing file makes Load return false with nothing read, and no "Err: Template file" line
    // is logged, unlike the truncated files below.
    EXPECT_EQ(Log().find("Err: Template file"), std::string::npos);
}

namespace {

// One flag per optional part of the file; planar swaps the explicit per-corner UVs for planar
// mappings.
struct SectionCase {
    const char* label;
    bool normals, lightmap, tags, planar;
};

// gtest calls this to print the parameter, so failures show the label instead of raw bytes.
void PrintTo(const SectionCase& c, std::ostream* os) { *os << c.label; }

class PMTemplateSectionsTest : public PMTemplateTest, public ::testing::WithParamInterface<SectionCase> {};

}  // namespace

TEST_P(PMTemplateSectionsTest, EveryFieldIsReadAndEveryOptionalSectionFound) {
    const SectionCase& c = GetParam();
    CPmWriter pm = Quad();
    if (c.normals)
        for (int v = 0; v < 4; ++v) pm.SetNormal(v, 0, 1, 0.5f * v);
    if (c.lightmap) pm.SetLightmapUV(1, {1, 2, 3, 4, 5, 6, 7, 8});
    if (c.tags) pm.SetTag(1, 42);
    // A planar file needs different triangle records, so the writer is rebuilt from scratch and
    // the same positions, helpers, materials and optional parts are added again.
    if (c.planar) {
        // u = 0.1 x + 1, v = 0.05 z - 2 over the whole quad.
        pm = CPmWriter();
        for (auto [x, z] : {std::pair{0, 0}, {10, 0}, {10, 20}, {0, 20}}) pm.AddVertex(x, 0, z);
        // Each four-value set gives the coefficients of x, y, z and a constant, so {0.1, 0, 0, 1}
        // means u = 0.1 x + 1.
        pm.AddPlanarTriangle(0, 1, 2, 0, {0.1f, 0, 0, 1}, {0, 0, 0.05f, -2});
        pm.AddPlanarTriangle(0, 2, 3, 1, {0.1f, 0, 0, 1}, {0, 0, 0.05f, -2});
        pm.AddHelper("Mast", 5, 8, 10);
        pm.AddHelper("bow", 5, 0, 20);
        pm.AddMaterial("hull");
        pm.AddMaterial("sail", vyxPM::kMaterialTransparent);
        if (c.normals)
            for (int v = 0; v < 4; ++v) pm.SetNormal(v, 0, 1, 0.5f * v);
        if (c.lightmap) pm.SetLightmapUV(1, {1, 2, 3, 4, 5, 6, 7, 8});
        if (c.tags) pm.SetTag(1, 42);
    }

    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, pm, false));
    EXPECT_EQ(tmpl.GetPath(), "boat.pm");
    ASSERT_EQ(tmpl.GetNumVertices(), 4u);
    ExpectVector(tmpl.GetVertices()[2], 10, 0, 20);
    ASSERT_EQ(tmpl.GetNumTriangles(), 2u);
    // Triangle 1 was written with corners (0, 2, 3), so its last corner is vertex 3.
    EXPECT_EQ(tmpl.GetTriangles()[1].vertex[2], 3);
    EXPECT_EQ(tmpl.GetTriangles()[1].material, 1);
    ASSERT_EQ(tmpl.GetNumMaterials(), 2u);
    EXPECT_STREQ(tmpl.GetMaterials()[1].name, "sail");
    EXPECT_EQ(tmpl.GetMaterials()[1].flags, vyxPM::kMaterialTransparent);
    // Texture name 0 is material 0's name, "hull".
    EXPECT_EQ(tmpl.GetTextureName(0), "hull");
    ASSERT_EQ(tmpl.GetNumHelpers(), 2u);
    EXPECT_STREQ(tmpl.GetHelpers()[0].name, "Mast");
    EXPECT_FLOAT_EQ(tmpl.GetHelpers()[0].position[1], 8);

    if (c.normals) {
        ASSERT_NE(tmpl.GetNormals(), nullptr);
        // Vertex 3 was given normal (0, 1, 0.5 × 3) = (0, 1, 1.5).
        ExpectVector(tmpl.GetNormals()[3], 0, 1, 1.5f);
    } else {
        EXPECT_EQ(tmpl.GetNormals(), nullptr);
    }
    if (c.lightmap) {
        ASSERT_NE(tmpl.GetLightmapUVs(), nullptr);
        EXPECT_FLOAT_EQ(tmpl.GetLightmapUVs()[1].uv[7], 8);
    } else {
        EXPECT_EQ(tmpl.GetLightmapUVs(), nullptr);
    }
    if (c.tags) {
        ASSERT_NE(tmpl.GetTriangleTags(), nullptr);
        // Triangle 0 had no tag set, so the written tag section holds 0 for it.
        EXPECT_EQ(tmpl.GetTriangleTags()[0], 0);
        EXPECT_EQ(tmpl.GetTriangleTags()[1], 42);
    } else {
        EXPECT_EQ(tmpl.GetTriangleTags(), nullptr);
    }

    // Both mappings reach the renderer with the second coordinate negated.
    float u, v;
    // Explicit case: triangle 1's corner 1 carries (1, 1), read back as (1, -1). Planar case: u =
    // 0.1 × 10 + 1 = 2 and v = -(0.05 × 20 - 2) = 1.
    tmpl.GetCornerUV(1, 1, u, v);   // vertex 2 = (10, 0, 20)
    if (c.planar) {
        EXPECT_FLOAT_EQ(u, 0.1f * 10 + 1);
        EXPECT_FLOAT_EQ(v, -(0.05f * 20 - 2));
    } else {
        EXPECT_FLOAT_EQ(u, 1);
        EXPECT_FLOAT_EQ(v, -1);
    }
    // Bounds come from the positions.
    ExpectVector(tmpl.GetBoxMin(), 0, 0, 0);
    ExpectVector(tmpl.GetBoxMax(), 10, 0, 20);
    ExpectVector(tmpl.GetCenter(), 5, 0, 10);
    // The box is 10 by 0 by 20, so the radius is half its diagonal: 0.5 × √(100 + 400) ≈ 11.18.
    EXPECT_FLOAT_EQ(tmpl.GetRadius(), 0.5f * std::sqrt(500.0f));
}

// The last two cases turn on every optional part together, once with each kind of UV mapping; the
// lambda makes the label the test name.
INSTANTIATE_TEST_SUITE_P(Sections, PMTemplateSectionsTest,
                         ::testing::Values(SectionCase{"Plain", false, false, false, false},
                                           SectionCase{"Normals", true, false, false, false},
                                           SectionCase{"Lightmap", false, true, false, false},
                                           SectionCase{"Tags", false, false, true, false},
                                           SectionCase{"Planar", false, false, false, true},
                                           SectionCase{"PlanarWithEverything", true, true, true, true},
                                           SectionCase{"ExplicitWithEverything", true, true, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PMTemplateTest, HelpersAreFoundIgnoringCase) {
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad(), false));
    // "MAST" matches the helper written as "Mast", while "stern" was never written and gives null.
    const vyxPM::SHelper* mast = tmpl.FindHelper("MAST");
    ASSERT_NE(mast, nullptr);
    EXPECT_FLOAT_EQ(mast->position[0], 5);
    EXPECT_EQ(tmpl.FindHelper("stern"), nullptr);
}

namespace {

// Each section of a file with every optional section, cut short: the file is refused by name.
struct CutCase {
    const char* label;
    // A pointer to a Layout member, so one case table can choose which recorded section offset
    // becomes the cut point.
    std::size_t CPmWriter::Layout::*section;   // the file ends where this section begins
    // The text expected after "refused: " in the log line.
    const char* fault;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.label; }

class PMTemplateCutTest : public PMTemplateTest, public ::testing::WithParamInterface<CutCase> {};

// A three-vertex, one-triangle file with normals, light-map UVs, a tag, a helper and a material,
// so each optional section is present and has a recorded offset.
CPmWriter EverySection(bool planar) {
    CPmWriter pm;
    // AddVertex returns the new vertex's index, which SetNormal then uses.
    for (int v = 0; v < 3; ++v) pm.SetNormal(pm.AddVertex(float(v), 0, 0), 0, 1, 0);
    if (planar)
        pm.AddPlanarTriangle(0, 1, 2, 0, {1, 0, 0, 0}, {0, 0, 1, 0});
    else
        pm.AddTriangle(0, 1, 2, 0, {0, 0, 1, 0, 1, 1});
    pm.SetLightmapUV(0, {});
    pm.SetTag(0, 1);
    pm.AddHelper("h", 0, 0, 0);
    pm.AddMaterial("m");
    return pm;
}

}  // namespace

TEST_P(PMTemplateCutTest, FileEndingBeforeASectionIsRefusedWithItsLogLine) {
    const CutCase& c = GetParam();
    // Only the per-vertex values case builds planar triangles, since the test expects that section
    // in the file only then.
    const bool planar = std::string(c.label) == "VertexValues";
    CPmWriter::Layout layout;
    std::string bytes = AsText(EverySection(planar).Build(&layout));
    // With no section member, 100 bytes are kept, and the expected fault is a header cut short.
    // The assertion makes sure the cut really shortens the file.
    const std::size_t cut = c.section ? layout.*(c.section) : 100;
    ASSERT_LT(cut, bytes.size());
    dir.Write("boat.pm", bytes.substr(0, cut));
    CPMTemplate tmpl("boat");
    EXPECT_FALSE(tmpl.Load(level, "boat.pm", &engine, 0, true));
    // The whole line is matched, including the file name in brackets and the newline, so the fault
    // text must match exactly.
    EXPECT_NE(Log().find(std::string("Err: Template file [boat.pm] refused: ") + c.fault + "\n"), std::string::npos)
        << Log();
    EXPECT_EQ(tmpl.GetNumVertices(), 0u);
    EXPECT_EQ(tmpl.GetNumTriangles(), 0u);
    EXPECT_EQ(tmpl.GetNumBatches(), 0u);
    // A refused file must leave no geometry, no batches and no materials registered in the level.
    EXPECT_EQ(level->GetMaterialCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, PMTemplateCutTest,
    ::testing::Values(CutCase{"Header", nullptr, "shorter than its header"},
                      CutCase{"Positions", &CPmWriter::Layout::positions, "positions cut short"},
                      CutCase{"VertexValues", &CPmWriter::Layout::vertexValues, "per-vertex values cut short"},
                      CutCase{"Normals", &CPmWriter::Layout::normals, "normals cut short"},
                      CutCase{"Triangles", &CPmWriter::Layout::triangles, "triangles cut short"},
                      CutCase{"Lightmap", &CPmWriter::Layout::lightmap, "light-map coordinates cut short"},
                      CutCase{"Helpers", &CPmWriter::Layout::helpers, "helpers cut short"},
                      CutCase{"Materials", &CPmWriter::Layout::materials, "materials cut short"},
                      CutCase{"Tags", &CPmWriter::Layout::tags, "tags cut short"}),
    [](const auto& info) { return std::string(info.param.label); });

// Cutting the good file at every length from 0 up to one byte short must fail to load, so no
// prefix counts as a complete file; the full file then loads.
TEST_F(PMTemplateTest, EveryShorterImageOfAGoodFileIsRefused) {
    CPmWriter::Layout layout;
    const std::string bytes = AsText(EverySection(false).Build(&layout));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        dir.Write("boat.pm", bytes.substr(0, size));
        CPMTemplate tmpl("boat");
        EXPECT_FALSE(tmpl.Load(level, "boat.pm", &engine, 0, false)) << size;
    }
    dir.Write("boat.pm", bytes);
    CPMTemplate tmpl("boat");
    EXPECT_TRUE(tmpl.Load(level, "boat.pm", &engine, 0, false));
}

namespace {

struct IndexCase {
    const char* label;
    int a, b, c, material;
    // An empty optional keeps the count the writer worked out itself; a value replaces the count
    // written in the header.
    std::optional<int> vertexCount, triangleCount, materialCount;
    const char* fault;
};

void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.label; }

class PMTemplateIndexTest : public PMTemplateTest, public ::testing::WithParamInterface<IndexCase> {};

}  // namespace

TEST_P(PMTemplateIndexTest, IndexOutsideItsCountIsRefused) {
    const IndexCase& c = GetParam();
    CPmWriter pm;
    for (int v = 0; v < 3; ++v) pm.AddVertex(float(v), 0, 0);
    pm.AddTriangle(c.a, c.b, c.c, c.material, {});
    pm.AddMaterial("m");
    // The fourth count is left as the writer computed it.
    pm.OverrideCounts(c.vertexCount, c.triangleCount, c.materialCount, std::nullopt);
    CPMTemplate tmpl("boat");
    EXPECT_FALSE(Load(tmpl, pm));
    // Only the fault text is matched here, not the file name part of the line.
    EXPECT_NE(Log().find(std::string("refused: ") + c.fault), std::string::npos) << Log();
}

// Out-of-range indices are refused by naming the vertex or material, while declared counts too
// large for the data are refused as a section cut short.
INSTANTIATE_TEST_SUITE_P(
    Indices, PMTemplateIndexTest,
    ::testing::Values(
        IndexCase{"VertexPastCount", 0, 1, 3, 0, {}, {}, {}, "a triangle names a vertex the file does not have"},
        IndexCase{"LastCornerFarOff", 0, 1, 60000, 0, {}, {}, {}, "a triangle names a vertex the file does not have"},
        IndexCase{"MaterialPastCount", 0, 1, 2, 1, {}, {}, {}, "a triangle names a material the file does not have"},
        IndexCase{"NoMaterials", 0, 1, 2, 0, {}, {}, 0, "a triangle names a material the file does not have"},
        // Counts larger than the data: the sections they declare run past the end.
        IndexCase{"VertexCountBeyondData", 0, 1, 2, 0, 5000, {}, {}, "positions cut short"},
        IndexCase{"TriangleCountBeyondData", 0, 1, 2, 0, {}, 300, {}, "triangles cut short"},
        IndexCase{"MaterialCountBeyondData", 0, 1, 2, 0, {}, {}, 200, "materials cut short"}),
    [](const auto& info) { return std::string(info.param.label); });

namespace {

// Among many good triangles, one names a vertex past the count: wherever it lies among the records
// (first, either end of a block of records read together, the odd one out at the very end).
struct FarVertexCase {
    // Which triangle gets the bad vertex, and which of its three corners.
    int triangle, corner;
};

// Names each case such as "Triangle63Corner2".
std::string FarVertexName(const ::testing::TestParamInfo<FarVertexCase>& info) {
    return "Triangle" + std::to_string(info.param.triangle) + "Corner" + std::to_string(info.param.corner);
}

class PMTemplateFarVertexTest : public PMTemplateTest, public ::testing::WithParamInterface<FarVertexCase> {};

// 131 triangles, so the cases cover the first triangle, triangles 63 to 65, and the last one, 130.
constexpr int kManyTriangles = 131;

// Good triangles over three vertices, with junk in every record's unused word.
std::string ManyTriangles(int farTriangle, int farCorner) {
    CPmWriter pm;
    for (int v = 0; v < 3; ++v) pm.AddVertex(float(v), float(v % 2), 0);
    for (int t = 0; t < kManyTriangles; ++t) {
        // Each triangle rotates through the three vertices, so the corners are always distinct and
        // in range.
        int corners[3] = {t % 3, (t + 1) % 3, (t + 2) % 3};
        // Vertex 3 is one past the three vertices written, so only the chosen triangle is out of
        // range.
        if (t == farTriangle) corners[farCorner] = 3;
        pm.AddTriangle(corners[0], corners[1], corners[2], 0, {});
    }
    pm.AddMaterial("m");
    CPmWriter::Layout layout;
    std::string bytes = AsText(pm.Build(&layout));
    // Triangle records are taken to be 44 bytes apart from the section's offset; bytes 6 and 7 of
    // each are set to 0xff after building, so the writer cannot clear them.
    for (int t = 0; t < kManyTriangles; ++t) bytes[layout.triangles + t * 44 + 6] = bytes[layout.triangles + t * 44 + 7] = '\xff';
    return bytes;
}

}  // namespace

TEST_F(PMTemplateTest, JunkInTheUnusedWordOfTrianglesIsIgnored) {
    dir.Write("boat.pm", ManyTriangles(-1, 0));
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(tmpl.Load(level, "boat.pm", &engine, 0, true));
    EXPECT_EQ(tmpl.GetNumTriangles(), unsigned(kManyTriangles));
    // Triangle 130's last corner is (130 + 2) % 3 = 0, which is (131 + 1) % 3, so the last record
    // was read in full despite the junk.
    EXPECT_EQ(tmpl.GetTriangles()[kManyTriangles - 1].vertex[2], (kManyTriangles + 1) % 3);
}

TEST_P(PMTemplateFarVertexTest, IsRefused) {
    dir.Write("boat.pm", ManyTriangles(GetParam().triangle, GetParam().corner));
    CPMTemplate tmpl("boat");
    EXPECT_FALSE(tmpl.Load(level, "boat.pm", &engine, 0, true));
    EXPECT_NE(Log().find("refused: a triangle names a vertex the file does not have"), std::string::npos) << Log();
    // A refusal from any position clears the triangles already read.
    EXPECT_EQ(tmpl.GetNumTriangles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Positions, PMTemplateFarVertexTest,
                         ::testing::Values(FarVertexCase{0, 0}, FarVertexCase{63, 2}, FarVertexCase{64, 1},
                                           FarVertexCase{65, 2}, FarVertexCase{kManyTriangles - 1, 1}),
                         FarVertexName);

TEST_F(PMTemplateTest, RecentringMovesEverythingByTheCentreOfTheHeaderBox) {
    CPmWriter pm = Quad();
    // Recentring uses the header box, not the bounds of the vertices, so a box whose centre
    // differs from the quad's makes the difference visible.
    pm.SetBox({-10, -10, -10}, {30, 10, 50});   // centre (10, 0, 20), not the vertices' (5, 0, 10)
    CPMTemplate tmpl("boat");
    tmpl.SetRecenter(true);
    ASSERT_TRUE(Load(tmpl, pm, false));
    // Vertex 0 at (0, 0, 0) moves by -(10, 0, 20) to (-10, 0, -20); vertex 2 at (10, 0, 20) moves
    // to the origin.
    ExpectVector(tmpl.GetVertices()[0], -10, 0, -20);
    ExpectVector(tmpl.GetVertices()[2], 0, 0, 0);
    // Helpers move too: Mast at (5, 8, 10) becomes (-5, 8, -10).
    EXPECT_FLOAT_EQ(tmpl.GetHelpers()[0].position[0], -5);
    EXPECT_FLOAT_EQ(tmpl.GetHelpers()[0].position[1], 8);
    EXPECT_FLOAT_EQ(tmpl.GetHelpers()[0].position[2], -10);
    // The box stored in the kept header is shifted as well: (-10, -10, -10)-(30, 10, 50) becomes
    // (-20, -10, -30)-(20, 10, 30); six floats are copied from kBoxMinAt.
    float header[6];
    std::memcpy(header, tmpl.GetHeader().data() + vyxPM::kBoxMinAt, sizeof header);
    EXPECT_FLOAT_EQ(header[0], -20);
    EXPECT_FLOAT_EQ(header[2], -30);
    EXPECT_FLOAT_EQ(header[3], 20);
    EXPECT_FLOAT_EQ(header[5], 30);
    // The computed bounds come from the moved positions.
    ExpectVector(tmpl.GetBoxMin(), -10, 0, -20);
    ExpectVector(tmpl.GetBoxMax(), 0, 0, 0);
}

// Without SetRecenter the header box has no effect on the positions or helpers.
TEST_F(PMTemplateTest, WithoutRecentringTheFileIsKeptAsItIs) {
    CPmWriter pm = Quad();
    pm.SetBox({-10, -10, -10}, {30, 10, 50});
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, pm, false));
    ExpectVector(tmpl.GetVertices()[2], 10, 0, 20);
    EXPECT_FLOAT_EQ(tmpl.GetHelpers()[0].position[0], 5);
}

// A level with its own folder: the file path and texture lookups are built from that folder with
// backslashes, while the test writes files through forward-slash paths.
TEST_F(PMTemplateTest, MaterialsBecomeLevelMaterialsWithTexturesFromTheLevelFolder) {
    CLevel bay(&engine, "levels\\bay\\", "bay");
    SaveTexture("levels/bay/Textures/hull.tga");
    SaveTexture("levels/bay/Textures/hull_normal.tga");
    dir.Write("levels/bay/boat.pm", AsText(Quad().Build()));
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(tmpl.Load(&bay, "boat.pm", &engine, 0, true));
    // The stored path is the level folder joined with the file name given to Load.
    EXPECT_EQ(tmpl.GetPath(), "levels\\bay\\boat.pm");

    ASSERT_EQ(bay.GetMaterialCount(), 2u);
    // Each file material becomes a level material named "Material[boat] - [index]".
    CTextureStages* hull = bay.FindMaterial("Material[boat] - [0]");
    CTextureStages* sail = bay.FindMaterial("Material[boat] - [1]");
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(sail, nullptr);
    EXPECT_EQ(hull->GetTextureName(0), "hull");
    // Stage 0 holds "hull", and stage 2 gets the "_normal" texture only for the material whose
    // normal map file exists.
    EXPECT_FALSE(hull->IsGivenDirectly(0));
    EXPECT_EQ(hull->GetTextureName(2), "hull_normal");
    EXPECT_EQ(sail->GetTextureName(2), "");
    EXPECT_NE(engine.FindTexture("hull"), nullptr);
    // Bump display is expected on after this load, with a normal map present and bump mapping left
    // at its default.
    EXPECT_TRUE(tmpl.IsDispBump());
    // "sail" has no texture file, so a warning naming the path it tried is logged and loading
    // still succeeds; the doubled backslash is part of the expected text.
    EXPECT_NE(Log().find("Warning: unable to load texture 'levels\\bay\\Textures\\\\sail'\n"), std::string::npos)
        << Log();
    // With no transparent grouping mark kept, the ids list material 0 then 1.
    EXPECT_EQ(tmpl.GetMaterialIds(), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_TRUE(tmpl.IsUsingStaticBuffers());
}

TEST_F(PMTemplateTest, BumpMappingOffLoadsNoNormalMaps) {
    engine.SetConfig("BumpMapping", "0");
    SaveTexture("Textures/hull_normal.tga");
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad()));
    // With the BumpMapping setting at 0, stage 2 stays empty even though hull_normal.tga exists.
    EXPECT_EQ(level->FindMaterial("Material[boat] - [0]")->GetTextureName(2), "");
    EXPECT_FALSE(tmpl.IsDispBump());
}

TEST_F(PMTemplateTest, LightmapIsLoadedByTheFileTitle) {
    CPmWriter pm = Quad();
    pm.SetLightmapUV(0, {});
    SaveTexture("Textures/boat/lightmap.tga");
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, pm));
    EXPECT_NE(Log().find("using Textures\\boat\\lightmap lightmap\n"), std::string::npos) << Log();
    EXPECT_NE(tmpl.GetLightmap(), nullptr);
    // The template holds the same texture object that the engine registered under "boat\lightmap".
    EXPECT_EQ(tmpl.GetLightmap(), engine.FindTexture("boat\\lightmap"));
}

// A file may have vertices and helpers with no triangles or materials; it still loads, with
// nothing to batch.
TEST_F(PMTemplateTest, TemplateWithoutMaterialsGetsNoBatchesNorStages) {
    CPmWriter pm;
    pm.AddVertex(0, 0, 0);
    pm.AddHelper("anchor", 0, 0, 0);
    CPMTemplate tmpl("buoy");
    ASSERT_TRUE(Load(tmpl, pm));
    EXPECT_EQ(tmpl.GetNumBatches(), 0u);
    EXPECT_EQ(level->GetMaterialCount(), 0u);
    EXPECT_FALSE(tmpl.IsUsingStaticBuffers());
}

namespace {

// Four triangles over materials 0 (plain), 1 (transparent), 2 (plain), 1 again.
CPmWriter FourMaterials() {
    // Triangles use materials 2, 1, 0, 1 in file order, so batches have to be grouped and ordered
    // instead of following the file.
    CPmWriter pm;
    for (int v = 0; v < 3; ++v) pm.AddVertex(float(v), 0, 0);
    pm.AddTriangle(0, 1, 2, 2, {});
    pm.AddTriangle(0, 1, 2, 1, {});
    pm.AddTriangle(0, 1, 2, 0, {});
    pm.AddTriangle(0, 1, 2, 1, {});
    pm.AddMaterial("a");
    pm.AddMaterial("glass", vyxPM::kMaterialTransparent);
    pm.AddMaterial("b");
    return pm;
}

// Returns each batch's material word in batch order.
std::vector<std::uint16_t> Words(const CPMTemplate& tmpl) {
    std::vector<std::uint16_t> words;
    for (const auto& b : tmpl.Batches()) words.push_back(b.material);
    return words;
}

}  // namespace

TEST_F(PMTemplateTest, SeparateBatchesDrawTransparentMaterialsLast) {
    CPMTemplate tmpl("boat");
    tmpl.SetSeparateMaterialBatches(true);
    ASSERT_TRUE(Load(tmpl, FourMaterials()));
    // Opaque materials 0 and 2 come first in index order, and the transparent material 1 comes
    // last.
    EXPECT_EQ(Words(tmpl), (std::vector<std::uint16_t>{0, 2, 1}));
    // The transparent batch lists triangles 1 and 3, the two using material 1.
    EXPECT_EQ(tmpl.Batches()[2].triangles, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(tmpl.GetMaterialIds(), (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST_F(PMTemplateTest, WithoutSeparateBatchesTransparentMaterialsMergeIntoOneBatch) {
    CPmWriter pm = FourMaterials();
    pm.AddMaterial("ice", vyxPM::kMaterialTransparent);
    pm.AddTriangle(0, 1, 2, 3, {});
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, pm));
    // Materials 1 and 3 are both transparent and share one batch marked kMergedBatch, placed after
    // the opaque batches.
    EXPECT_EQ(Words(tmpl), (std::vector<std::uint16_t>{0, 2, CPMTemplate::kMergedBatch}));
    // The merged batch keeps the file order of the triangles of every flagged material.
    EXPECT_EQ(tmpl.Batches()[2].triangles, (std::vector<std::uint32_t>{1, 3, 4}));
    // The mark only served the grouping.
    EXPECT_EQ(tmpl.GetMaterialIds(), (std::vector<std::uint16_t>{0, 1, 2, 3}));
}

TEST_F(PMTemplateTest, ResetResolvesMaterialIdsAndTheEnvironmentEntries) {
    // Materials named by the lower-cased texture carry the environment map into stage 4.
    engine.GetMaterial("a")->envMapName = "sky";
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, FourMaterials()));
    // OnReset is called without a device here; it still resolves material ids and environment
    // entries.
    ASSERT_TRUE(tmpl.OnReset(nullptr, &engine));
    EXPECT_TRUE(tmpl.AreMaterialsResolved());
    EXPECT_TRUE(tmpl.HasEnvMappedBatches());
    const auto& batches = tmpl.Batches();
    ASSERT_EQ(batches.size(), 3u);
    // Batch 0 is material 0, whose texture "a" has an environment map, so its entry is the level
    // index of that material.
    EXPECT_EQ(batches[0].envMaterial, level->FindMaterialIndex("Material[boat] - [0]"));
    // Batch 1 is material 2, texture "b", with no environment map, shown by -1.
    EXPECT_EQ(batches[1].envMaterial, -1);
    // The merged batch takes its environment entry from material 0.
    EXPECT_EQ(batches[2].material, CPMTemplate::kMergedBatch);
    EXPECT_EQ(batches[2].envMaterial, batches[0].envMaterial);

    // Evicting drops both the resolved ids and the environment entries, so a later reset has to
    // work them out again.
    tmpl.OnEvict();
    EXPECT_FALSE(tmpl.AreMaterialsResolved());
    EXPECT_FALSE(tmpl.HasEnvMappedBatches());

    // With EnvMapping at 0, a reset resolves no environment entries, even for batch 0.
    engine.SetConfig("EnvMapping", "0");
    tmpl.OnReset(nullptr, &engine);
    EXPECT_FALSE(tmpl.HasEnvMappedBatches());
    EXPECT_EQ(tmpl.Batches()[0].envMaterial, -1);
}

TEST_F(PMTemplateTest, InitialUpdateRegistersTheMaterialsInAnotherLevel) {
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad()));
    CLevel bay(&engine, "", "bay");
    // InitialUpdate registers this template's materials in the given level, separate from the one
    // it was loaded into.
    tmpl.InitialUpdate(&engine, &bay);
    ASSERT_EQ(bay.GetMaterialCount(), 2u);
    EXPECT_EQ(bay.FindMaterial("Material[boat] - [1]")->GetTextureName(0), "sail");
    // In this level the sail material gets "sail_normal" in stage 2, although no such file was
    // written.
    EXPECT_EQ(bay.FindMaterial("Material[boat] - [1]")->GetTextureName(2), "sail_normal");
    // Known names are left alone.
    tmpl.InitialUpdate(&engine, &bay);
    EXPECT_EQ(bay.GetMaterialCount(), 2u);
}

TEST_F(PMTemplateTest, StaticVerticesSplitOnlyWhereTextureCoordinatesDiffer) {
    CPmWriter pm;
    for (int v = 0; v < 4; ++v) pm.AddVertex(float(v), 0, 0);
    // Vertex 0 meets two coordinates, the others one each (vertex 2's two uses agree within 0.001).
    pm.AddTriangle(0, 1, 2, 0, {0, 0, 1, 0, 1, 1});
    // Vertex 0 gets (0.5, 0) here but (0, 0) in triangle 0, so it splits. Vertex 2 gets (1.0005,
    // 1) against (1, 1), within 0.001, so it does not.
    pm.AddTriangle(0, 2, 3, 1, {0.5f, 0, 1.0005f, 1, 0, 1});
    pm.AddMaterial("a");
    pm.AddMaterial("b");
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, pm));
    const auto& record = tmpl.GetStaticRecord();
    // Variants per vertex: 2 for vertex 0, 1 each for the others, 5 in all.
    EXPECT_EQ(record.variantCounts, (std::vector<std::uint32_t>{2, 1, 1, 1}));
    ASSERT_EQ(record.vertices.size(), 5u);
    // Vertex 0's two variants come first, so entry 1 is its (0.5, 0) variant and entry 3 is vertex
    // 2.
    EXPECT_FLOAT_EQ(record.vertices[1].u, 0.5f);
    EXPECT_FLOAT_EQ(record.vertices[3].v, -1.0f);   // (u, -v)
    // All four vertices lie on the x axis, so every triangle has zero area and the expected normal
    // is the up vector.
    EXPECT_FLOAT_EQ(record.vertices[3].normal[1], 1.0f);
    // Corners 2, 1, 0 of each triangle, batch after batch.
    EXPECT_EQ(record.indices, (std::vector<std::uint32_t>{3, 2, 0, 4, 3, 1}));
    // Triangle 0 (0, 1, 2) gives records 3, 2, 0 for corners 2, 1, 0, and triangle 1 (0, 2, 3)
    // gives 4, 3, 1. Batch 1 starts at index 3, and its smallest record is 1.
    EXPECT_EQ(tmpl.Batches()[1].firstIndex, 3u);
    EXPECT_EQ(tmpl.Batches()[1].lowestVertex, 1u);
    EXPECT_EQ(tmpl.Batches()[1].vertexSpan, 3u);
    // Five vertices and six indices fit in 16-bit indices.
    EXPECT_FALSE(record.Index32());
}

TEST_F(PMTemplateTest, ResetMakesTheStaticBuffersAndEvictReleasesThem) {
    RecordingDevice rec;
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad()));
    // OnReset with a device builds the static buffers from the static record already prepared by
    // Load.
    ASSERT_TRUE(tmpl.OnReset(rec.Device(), &engine));
    ASSERT_NE(tmpl.GetStaticVB(), nullptr);
    ASSERT_NE(tmpl.GetStaticIB(), nullptr);
    D3DVERTEXBUFFER_DESC vb;
    tmpl.GetStaticVB()->GetDesc(&vb);
    // 32 bytes per vertex match the declared layout: position and normal at 12 bytes each plus one
    // 8-byte UV pair.
    EXPECT_EQ(vb.Size, tmpl.GetStaticRecord().vertices.size() * 32);
    EXPECT_EQ(vb.FVF, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    EXPECT_EQ(vb.Pool, D3DPOOL_DEFAULT);
    D3DINDEXBUFFER_DESC ib;
    tmpl.GetStaticIB()->GetDesc(&ib);
    EXPECT_EQ(ib.Format, D3DFMT_INDEX16);
    // The quad has two triangles, so six 16-bit indices make 12 bytes.
    EXPECT_EQ(ib.Size, 6u * 2);
    BYTE* data = nullptr;
    // The index buffer contents are read back and compared with the first and third entries of the
    // record.
    ASSERT_EQ(tmpl.GetStaticIB()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    std::uint16_t first[3];
    std::memcpy(first, data, sizeof first);
    tmpl.GetStaticIB()->Unlock();
    EXPECT_EQ(first[0], tmpl.GetStaticRecord().indices[0]);
    EXPECT_EQ(first[2], tmpl.GetStaticRecord().indices[2]);

    // Evicting releases both buffers, as D3DPOOL_DEFAULT resources are.
    tmpl.OnEvict();
    EXPECT_EQ(tmpl.GetStaticVB(), nullptr);
    EXPECT_EQ(tmpl.GetStaticIB(), nullptr);

    // Bump display changes the vertex layout: the buffers go, to be made again.
    tmpl.OnReset(rec.Device(), &engine);
    ASSERT_NE(tmpl.GetStaticVB(), nullptr);
    // Changing bump display drops both buffers at once; CreateStaticBuffers can then make them
    // again without a reset.
    tmpl.SetDispBump(true);
    EXPECT_EQ(tmpl.GetStaticVB(), nullptr);
    EXPECT_EQ(tmpl.GetStaticIB(), nullptr);
    EXPECT_TRUE(tmpl.CreateStaticBuffers(rec.Device(), &engine));
    EXPECT_NE(tmpl.GetStaticIB(), nullptr);

    // Switching static buffers off keeps them from being made again.
    tmpl.UseStaticBuffers(false);
    // With static buffers turned off, a reset makes no vertex buffer.
    tmpl.OnReset(rec.Device(), &engine);
    EXPECT_EQ(tmpl.GetStaticVB(), nullptr);
}

TEST_F(PMTemplateTest, ManyTrianglesUseThirtyTwoBitIndices) {
    CPmWriter pm;
    for (int v = 0; v < 3; ++v) pm.AddVertex(float(v), 0, 0);
    // 21845 triangles give 65535 indices while there are only three vertices, so the switch to
    // 32-bit indices here does not come from the vertex count.
    for (int t = 0; t < 21845; ++t) pm.AddTriangle(0, 1, 2, 0, {});
    pm.AddMaterial("a");
    RecordingDevice rec;
    CPMTemplate tmpl("reef");
    ASSERT_TRUE(Load(tmpl, pm));
    EXPECT_TRUE(tmpl.GetStaticRecord().Index32());
    tmpl.OnReset(rec.Device(), &engine);
    ASSERT_NE(tmpl.GetStaticIB(), nullptr);
    D3DINDEXBUFFER_DESC ib;
    tmpl.GetStaticIB()->GetDesc(&ib);
    EXPECT_EQ(ib.Format, D3DFMT_INDEX32);
}

TEST_F(PMTemplateTest, ObjectVerticesAndNormalsAreAvailableRightAfterLoading) {
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad(), false));
    // No reset has happened: an object can take its vertices and normals at once.
    std::vector<float> vertices(4 * 4, -7.0f);
    // Four floats per vertex, x, y, z and 1; the return value is the number of vertices copied.
    EXPECT_EQ(tmpl.CopyVertices(vertices.data(), 4), 4u);
    // Vertex 2 sits at floats 8 to 11: (10, 0, 20, 1).
    EXPECT_EQ(std::vector<float>(vertices.begin() + 8, vertices.begin() + 12), (std::vector<float>{10, 0, 20, 1}));
    // A shorter array is filled only as far as it goes.
    std::vector<float> two(2 * 4);
    EXPECT_EQ(tmpl.CopyVertices(two.data(), 2), 2u);

    std::vector<Vector3D> faces(2), normals(4);
    // Face normals come from the copied positions; vertex sums go into normals, indexed by vertex.
    tmpl.GenNormals(vertices.data(), 4, faces.data(), normals.data());
    // (p0 - p1) x (p2 - p0) of triangle 0: (-10, 0, 0) x (10, 0, 20) = (0, 200, 0).
    ExpectVector(faces[0], 0, 200, 0);
    ExpectVector(faces[1], 0, 200, 0);
    ExpectVector(normals[0], 0, 400, 0);   // used by both triangles, not normalized
    ExpectVector(normals[1], 0, 200, 0);
    // Vertex 2 is a corner of both triangles, so its adjacency list holds 0 and 1 in that order.
    const auto shared = tmpl.GetAdjacency()[2];
    EXPECT_EQ(std::vector<std::uint32_t>(shared.begin(), shared.end()), (std::vector<std::uint32_t>{0, 1}));
}

// Per-vertex sums of a jumbled mesh (shared corners, a triangle using one vertex twice, an unused
// vertex) equal, bit for bit, the sums over each vertex's adjacency list in its order.
TEST_F(PMTemplateTest, GeneratedNormalsAreTheAdjacencySumsBitForBit) {
    CPmWriter pm;
    constexpr int kVertices = 40, kTriangles = 120;
    std::uint32_t seed = 99;
    // A fixed-seed linear congruential generator, so every run builds the same mesh.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int v = 0; v < kVertices; ++v)
        pm.AddVertex(float(next() % 1000) * 0.013f, float(next() % 1000) * 0.007f, float(next() % 1000) * 0.011f);
    for (int t = 0; t < kTriangles; ++t) {
        // Drawing from 0 to 38 only means vertex 39 is never used.
        const int a = int(next() % (kVertices - 1)), b = int(next() % (kVertices - 1));
        // Every ninth triangle, starting with triangle 0, repeats vertex a as its second corner.
        pm.AddTriangle(a, t % 9 ? b : a, int(next() % (kVertices - 1)), 0, {});
    }
    pm.AddMaterial("a");
    CPMTemplate tmpl("reef");
    ASSERT_TRUE(Load(tmpl, pm, false));
    std::vector<float> vertices(kVertices * 4);
    ASSERT_EQ(tmpl.CopyVertices(vertices.data(), kVertices), unsigned(kVertices));
    // Normals start at (5, 5, 5) so any vertex GenNormals does not overwrite would fail the
    // comparison.
    std::vector<Vector3D> faces(kTriangles), normals(kVertices, Vector3D(5, 5, 5));
    tmpl.GenNormals(vertices.data(), kVertices, faces.data(), normals.data());
    for (int v = 0; v < kVertices; ++v) {
        Vector3D sum;
        for (std::uint32_t t : tmpl.GetAdjacency()[v]) sum += faces[t];
        // memcmp compares the bits, so adding in a different order or with other rounding would
        // fail even where float tolerance would pass.
        EXPECT_EQ(std::memcmp(&sum, &normals[v], sizeof sum), 0) << "vertex " << v;
    }
}

namespace {

// 43 vertices and 90 triangles, neither a multiple of four.
constexpr int kReefVertices = 43, kReefTriangles = 90;

// Vertices 8 to 10 sit within 1e-6 of each other and only make triangles of almost no area; 20 and
// 21 are used by no triangle; the rest make ordinary triangles.
CPmWriter Reef() {
    const auto tiny = [](int v) { return v >= 8 && v <= 10; };
    std::vector<int> ordinary;
    CPmWriter pm;
    for (int v = 0; v < kReefVertices; ++v) {
        // Vertices 8 to 10 are scaled by 1e-8, so they differ by at most about 1e-6.
        const float scale = tiny(v) ? 1e-8f : 1.0f;
        pm.AddVertex(scale * float((v * 37) % 101) - 50.0f * scale, scale * float((v * 53) % 89),
                     scale * float((v * 71) % 97));
        // Only vertices outside 8 to 10 and other than 20 and 21 can be picked for ordinary
        // triangles.
        if (!tiny(v) && v != 20 && v != 21) ordinary.push_back(v);
    }
    // Cycles through the ordinary list, so the picked corners can repeat and sums of many sizes
    // arise.
    const auto pick = [&ordinary](int k) { return ordinary[std::size_t(k) % ordinary.size()]; };
    for (int t = 0; t < kReefTriangles; ++t) {
        // Every eleventh triangle, starting with triangle 0, is the near-zero triangle 8, 9, 10;
        // of the rest, every thirteenth uses vertex 5 three times.
        if (t % 11 == 0) pm.AddTriangle(8, 9, 10, 0, {});
        else if (t % 13 == 0) pm.AddTriangle(5, 5, 5, 0, {});   // one vertex thrice
        else pm.AddTriangle(pick(t * 7), pick(t * 11 + 3), pick(t * 5 + 1), 0, {});
    }
    pm.AddMaterial("a");
    return pm;
}

}  // namespace

// Unit normals of a mesh whose vertex count is no multiple of four, with vertices no triangle uses,
// triangles of no area and sums of every size: each is the normalized adjacency sum bit for bit, or
// (0, 1, 0) below 1e-10; the face normals are the same whether stored or not.
TEST_F(PMTemplateTest, UnitNormalsAreTheNormalizedSumsBitForBit) {
    constexpr int kVertices = kReefVertices, kTriangles = kReefTriangles;
    const CPmWriter pm = Reef();
    CPMTemplate tmpl("reef");
    ASSERT_TRUE(Load(tmpl, pm, false));
    std::vector<float> vertices(kVertices * 4);
    ASSERT_EQ(tmpl.CopyVertices(vertices.data(), kVertices), unsigned(kVertices));
    std::vector<Vector3D> faces(kTriangles), sums(kVertices), units(kVertices), unstored(kVertices);
    tmpl.GenNormals(vertices.data(), kVertices, faces.data(), sums.data());
    // Stored faces start at (9, 9, 9), so the memcmp proves GenUnitNormals writes every face.
    std::vector<Vector3D> storedFaces(kTriangles, Vector3D(9, 9, 9));
    tmpl.GenUnitNormals(vertices.data(), kVertices, storedFaces.data(), units.data());
    // Passing null for faces must still give the same unit normals.
    tmpl.GenUnitNormals(vertices.data(), kVertices, nullptr, unstored.data());
    EXPECT_EQ(std::memcmp(faces.data(), storedFaces.data(), sizeof(Vector3D) * kTriangles), 0);
    int degenerate = 0;
    for (int v = 0; v < kVertices; ++v) {
        Vector3D expected = sums[v];
        expected.Normalize();
        // Counts vertices whose sum is below 1e-10, where the expected normal comes from
        // Normalize.
        degenerate += sums[v].Length() < 1e-10f;
        EXPECT_EQ(std::memcmp(&expected, &units[v], sizeof expected), 0) << "vertex " << v;
        EXPECT_EQ(std::memcmp(&expected, &unstored[v], sizeof expected), 0) << "vertex " << v;
    }
    // Vertices 20 and 21 and the three tiny corners 8, 9, 10 make five.
    EXPECT_EQ(degenerate, 5);   // the unused vertices and the tiny triangles' corners
}

// Shapes seen a moment ago get their normals back without the sums; a shape differing in one bit of
// its last vertex, or one that has dropped out of the recent ones, gets its own.
TEST_F(PMTemplateTest, UnitNormalsOfARecentShapeAreThoseOfItsOwn) {
    CPMTemplate tmpl("reef");
    ASSERT_TRUE(Load(tmpl, Reef(), false));
    std::vector<float> base(kReefVertices * 4);
    ASSERT_EQ(tmpl.CopyVertices(base.data(), kReefVertices), unsigned(kReefVertices));
    // Shape k: vertex k % 43 raised by k; shape 1000: one bit of the last vertex's z flipped.
    const auto shape = [&base](int k) {
        // Each shape starts from a copy of the loaded positions, four floats per vertex.
        std::vector<float> v = base;
        if (k == 1000) {
            std::uint32_t bits;
            std::memcpy(&bits, &v[(kReefVertices - 1) * 4 + 2], 4);
            // Flipping bit 12 of the last vertex's z changes the shape by one bit, so only an
            // exact comparison can tell it from the base.
            bits ^= 1u << 12;
            std::memcpy(&v[(kReefVertices - 1) * 4 + 2], &bits, 4);
        } else {
            // Adds k to the y of vertex k % 43; shape 0 is the base itself.
            v[(k % kReefVertices) * 4 + 1] += float(k);
        }
        return v;
    };
    std::vector<Vector3D> faces(kReefTriangles), fresh(kReefVertices), recalled(kReefVertices);
    // Shapes recur at different distances, so some are seen again soon and others after ten or
    // more other shapes.
    for (int k : {0, 1000, 0, 1000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1000, 3, 5, 10, 0}) {
        const std::vector<float> v = shape(k);
        tmpl.GenUnitNormals(v.data(), kReefVertices, faces.data(), fresh.data());   // always summed
        // The call with null faces may return normals kept from a recent shape; they must match
        // the summed ones bit for bit.
        tmpl.GenUnitNormals(v.data(), kReefVertices, nullptr, recalled.data());
        EXPECT_EQ(std::memcmp(fresh.data(), recalled.data(), sizeof(Vector3D) * kReefVertices), 0) << k;
    }
}

TEST_F(PMTemplateTest, ComputedNormalsAreNormalizedAndUpForDegenerateVertices) {
    CPmWriter pm = Quad();
    // Vertex 4 is used by no triangle, so its sum is zero and it gets (0, 1, 0).
    pm.AddVertex(3, 3, 3);   // used by no triangle
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, pm));
    ASSERT_EQ(tmpl.GetNormals(), nullptr);
    RecordingDevice rec;
    tmpl.OnReset(rec.Device(), &engine);
    ASSERT_NE(tmpl.GetStaticVB(), nullptr);
    // A file without normals gets unit vertex normals here: vertex 0's faces both point along +y,
    // giving (0, 1, 0).
    tmpl.ComputeNormals();
    ASSERT_NE(tmpl.GetNormals(), nullptr);
    ExpectVector(tmpl.GetNormals()[0], 0, 1, 0);
    ExpectVector(tmpl.GetNormals()[4], 0, 1, 0);
    // The buffers made before are dropped so that the draw makes them again with the normals.
    EXPECT_EQ(tmpl.GetStaticVB(), nullptr);
    // The static record picks up the new normals too, so the next buffers carry them.
    EXPECT_FLOAT_EQ(tmpl.GetStaticRecord().vertices[0].normal[1], tmpl.GetNormals()[0].y);
    // The file's own normals are kept.
    CPmWriter withNormals = Quad();
    for (int v = 0; v < 4; ++v) withNormals.SetNormal(v, 1, 0, 0);
    CPMTemplate other("raft");
    ASSERT_TRUE(Load(other, withNormals));
    // When the file supplied normals, ComputeNormals leaves them as they are.
    other.ComputeNormals();
    ExpectVector(other.GetNormals()[0], 1, 0, 0);
}

TEST_F(PMTemplateTest, AFailedReloadLeavesAnEmptyTemplate) {
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad(), false));
    // A five-byte file cannot hold a header, so the reload fails.
    dir.Write("boat.pm", "short");
    EXPECT_FALSE(tmpl.Load(level, "boat.pm", &engine, 0, false));
    EXPECT_EQ(tmpl.GetNumVertices(), 0u);
    EXPECT_EQ(tmpl.GetNumHelpers(), 0u);
    // The failed reload clears the helpers from the earlier good load as well, so lookups find
    // nothing.
    EXPECT_EQ(tmpl.FindHelper("Mast"), nullptr);
}

TEST_F(PMTemplateTest, TemplateWithoutVerticesHasAnEmptyBoxAtTheOrigin) {
    CPmWriter pm;
    pm.AddHelper("anchor", 1, 2, 3);
    CPMTemplate tmpl("marker");
    ASSERT_TRUE(Load(tmpl, pm, false));
    ExpectVector(tmpl.GetBoxMin(), 0, 0, 0);
    ExpectVector(tmpl.GetBoxMax(), 0, 0, 0);
    // With no vertices, both box corners stay at the origin and the radius is 0.
    EXPECT_FLOAT_EQ(tmpl.GetRadius(), 0.0f);
}

TEST_F(PMTemplateTest, LoadingAgainKeepsTheLevelsMaterialsAndDropsTheNewStages) {
    CPMTemplate tmpl("boat");
    ASSERT_TRUE(Load(tmpl, Quad()));
    CTextureStages* first = level->FindMaterial("Material[boat] - [0]");
    ASSERT_TRUE(Load(tmpl, Quad()));
    EXPECT_EQ(level->GetMaterialCount(), 2u);
    // A second load finds "Material[boat] - [0]" already in the level and keeps that object; the
    // count stays at 2 and the ids are unchanged.
    EXPECT_EQ(level->FindMaterial("Material[boat] - [0]"), first);
    EXPECT_EQ(tmpl.GetMaterialIds(), (std::vector<std::uint16_t>{0, 1}));
}
