#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/scenes/vyxSCNGenerator.h"
#include "environment/sky/vyxSkyDome.h"
#include "platform/system/vyxRandom.h"
#include "script/vyxScriptFunctions.h"

using modeltest::CPmWriter;
using scntest::LogCapture;

namespace {

class SCNGeneratorTest : public scntest::SCNFixture {
protected:
    void SetUp() override {
        SCNFixture::SetUp();
        CPmWriter pm;
        pm.AddVertex(-5, 0, -5);
        pm.AddVertex(5, 0, -5);
        pm.AddVertex(0, 20, 5);
        pm.AddTriangle(0, 2, 1, 0, {0, 1, 1, 1, 0.5f, 0});
        pm.AddMaterial("stone");
        dir.Write("rock.pm", modeltest::AsText(pm.Build()));
        RunLua("function half(x, y, z, nx, ny, nz) if x < 0 then return 255 end return 0 end "
               "function everywhere() return 255 end "
               "function nowhere() return 0 end "
               "function high(x, y, z) return y + 4.5 end "
               "function place(x, y, z, nx, ny, nz) return 1.5, x, y + 1, z, 0, 1, 0 end "
               "function flat(x, y, z, nx, ny, nz) return 0, x, y, z, nx, ny, nz end "
               "function broken() error('no') end");
    }
    std::unique_ptr<SCNGenerator> Generator(const std::vector<std::string>& commands) {
        auto g = std::make_unique<SCNGenerator>();
        for (const std::string& c : commands) Send(*g, c);
        return g;
    }
    void Send(SCNGenerator& g, const std::string& text) {
        std::string line = text;
        g.Command(engine.get(), COMMAND_TEXT, line.data());
    }
    // The image of the current state, as finalize builds it (normals on, the sun as the light).
    std::vector<std::uint8_t> Image(SCNGenerator& g) {
        g.HeightField().EnableNormals(true);
        Vector3D sun;
        engine->GetSkyDome()->GetSunDirection(sun);
        g.HeightField().SetLight(sun.x, sun.y, sun.z, 0.0f);
        return g.CreateMemoryFile(engine.get());
    }
    CSCNImage Read(const std::vector<std::uint8_t>& bytes) {
        CSCNImage image;
        EXPECT_TRUE(image.Read(bytes.data(), bytes.size(), true, "generated"));
        return image;
    }
    // Every face's corners name a vertex of their sub-mesh and a material of the table.
    static void ExpectConsistent(const CSCNImage& image) {
        for (const CSCNImage::SSubMesh& sub : image.subMeshes)
            for (const vyxSCN::SFace& f : sub.faces) {
                for (std::uint32_t v : f.vertex) ASSERT_LT(v, sub.vertices.size());
                ASSERT_LT(f.material, image.materials.size());
            }
    }
    static std::string Name(const vyxSCN::SMaterial& m) { return std::string(m.name, strnlen(m.name, 68)); }

    const std::vector<std::string> island = {
        "rand 7",        "mdp 1.2 40 4",    "island 20",  "smooth 0.3",      "scale 30", "transform 0 -5 0 10 10",
        "layer sand",    "layer grass half", "grass -1 10 200 30 5 high", "obj 1 rock 3 place",
        "objdrop rock 5 6 7 0.5 0"};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reproducible output

TEST_F(SCNGeneratorTest, SameSeedAndCommandsGiveTheSameBytes) {
    auto a = Generator(island);
    const std::vector<std::uint8_t> first = Image(*a);
    // Something else draws from the shared sequence in between: the seed command resets it.
    for (int i = 0; i < 13; ++i) vyxPlatform::CRandom::Next();
    auto b = Generator(island);
    EXPECT_EQ(Image(*b), first);

    std::vector<std::string> other = island;
    other[0] = "rand 8";
    auto c = Generator(other);
    EXPECT_NE(Image(*c), first);

    const CSCNImage image = Read(first);
    ExpectConsistent(image);
    EXPECT_EQ(image.header.version, 1);
    EXPECT_STREQ(image.header.lightmapFolder, "generic");
    EXPECT_EQ(image.grass.size(), 10u);   // layer -1: five on each of the two layers
    for (const vyxSCN::SGrass& g : image.grass) {
        EXPECT_EQ(g.colour, vyxSCN::ColourKey(10, 200, 30));
        EXPECT_GT(g.position[1], -4.5f);   // the weight function refused the rest
        EXPECT_GT(g.normal[1], 0.0f);     // the sampler's normals face up
    }
    // The layers, then each object rule's template materials, once per rule.
    ASSERT_EQ(image.materials.size(), 4u);
    EXPECT_EQ(Name(image.materials[0]), "sand");
    EXPECT_EQ(Name(image.materials[1]), "grass");
    EXPECT_EQ(Name(image.materials[2]), "stone");
    EXPECT_EQ(Name(image.materials[3]), "stone");
}

TEST_F(SCNGeneratorTest, TheHeaderBoxSpansEveryVertexWritten) {
    auto g = Generator(island);
    const CSCNImage image = Read(Image(*g));
    Vector3D lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const CSCNImage::SSubMesh& sub : image.subMeshes)
        for (const vyxSCN::SVertex& v : sub.vertices) {
            lo = Vector3D(std::min(lo.x, v.position[0]), std::min(lo.y, v.position[1]), std::min(lo.z, v.position[2]));
            hi = Vector3D(std::max(hi.x, v.position[0]), std::max(hi.y, v.position[1]), std::max(hi.z, v.position[2]));
        }
    EXPECT_EQ(image.header.boxMin[0], lo.x);
    EXPECT_EQ(image.header.boxMin[1], lo.y);
    EXPECT_EQ(image.header.boxMin[2], lo.z);
    EXPECT_EQ(image.header.boxMax[0], hi.x);
    EXPECT_EQ(image.header.boxMax[1], hi.y);
    EXPECT_EQ(image.header.boxMax[2], hi.z);
    // A 17 x 17 grid, 10 units a cell, from x = -90 to 70; the second layer covers x < 0, so the
    // first keeps the cells from x = -10 on and the second those up to x = 0.
    EXPECT_FLOAT_EQ(image.subMeshes[0].header.boxMin[0], -10.0f);
    EXPECT_FLOAT_EQ(image.subMeshes[0].header.boxMax[0], 70.0f);
    EXPECT_FLOAT_EQ(image.subMeshes[1].header.boxMin[0], -90.0f);
    EXPECT_FLOAT_EQ(image.subMeshes[1].header.boxMax[0], 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Layers

TEST_F(SCNGeneratorTest, ALayerThatCoversEverythingEmptiesTheOnesBefore) {
    auto g = Generator({"init 5 5", "layer sand", "layer weed everywhere", "grass 0 1 2 3 5", "obj 0 rock 2"});
    LogCapture log;
    const CSCNImage image = Read(Image(*g));
    ASSERT_EQ(image.subMeshes.size(), 2u);
    EXPECT_TRUE(image.subMeshes[0].faces.empty());
    EXPECT_TRUE(image.subMeshes[0].vertices.empty());
    ASSERT_EQ(image.subMeshes[1].faces.size(), 32u);
    for (const vyxSCN::SFace& f : image.subMeshes[1].faces) EXPECT_EQ(f.material, 1u);
    // Rules for the emptied layer place nothing there.
    EXPECT_TRUE(image.grass.empty());
    EXPECT_FALSE(log.Has("grass rule"));

    // The scene loads with the empty sub-mesh and draws only the second texture's faces.
    Send(*g, "finalize covered");
    auto* scene = dynamic_cast<SCNLoader*>(engine->FindObject("covered"));
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->IsLoaded());
    ASSERT_EQ(scene->SubMeshes().size(), 2u);
    EXPECT_EQ(scene->SubMeshes()[0].faces.size(), 0u);
    EXPECT_EQ(scene->SubMeshes()[1].faces.size(), 32u);
}

TEST_F(SCNGeneratorTest, PartlyCoveredFacesStayAndUnusedVerticesGo) {
    auto g = Generator({"init 5 5", "transform 0 0 0 1 1", "layer sand", "layer weed half"});
    const CSCNImage image = Read(Image(*g));
    ExpectConsistent(image);
    ASSERT_EQ(image.subMeshes.size(), 2u);
    const auto& sand = image.subMeshes[0];
    const auto& weed = image.subMeshes[1];
    // Grid columns 0 to 2 (x = -3 .. -1) are under the mask: the weed covers the cells between them
    // fully, so the sand keeps the other two columns of cells; the weed keeps every face with a
    // corner that is not bare (three columns of cells), and only the points those use.
    EXPECT_EQ(sand.faces.size(), 16u);
    EXPECT_EQ(sand.vertices.size(), 15u);
    EXPECT_EQ(weed.faces.size(), 24u);
    EXPECT_EQ(weed.vertices.size(), 20u);
    for (const vyxSCN::SVertex& v : weed.vertices) EXPECT_LE(v.position[0], 0.0f);
    // Coverage is the vertex alpha: 255 under the mask, 0 beside it.
    for (const vyxSCN::SVertex& v : weed.vertices) EXPECT_EQ(v.colour >> 24, v.position[0] < 0 ? 255u : 0u);
    for (const vyxSCN::SVertex& v : sand.vertices) EXPECT_EQ(v.colour >> 24, 255u);
}

TEST_F(SCNGeneratorTest, FacesMapTheTextureByCellAndWindUpward) {
    auto g = Generator({"init 3 3", "transform 0 0 0 4 8", "layer sand"});
    const CSCNImage image = Read(Image(*g));
    ASSERT_EQ(image.subMeshes.size(), 1u);
    const auto& sub = image.subMeshes[0];
    ASSERT_EQ(sub.faces.size(), 8u);
    const vyxSCN::SFace& f = sub.faces[0];
    // (i + width, i + 1, i) for cell 0.
    EXPECT_EQ(f.vertex[0], 3u);
    EXPECT_EQ(f.vertex[1], 1u);
    EXPECT_EQ(f.vertex[2], 0u);
    for (int k = 0; k < 3; ++k) {
        const vyxSCN::SVertex& v = sub.vertices[f.vertex[k]];
        EXPECT_FLOAT_EQ(f.u[k], v.position[0] / 8.0f);
        EXPECT_FLOAT_EQ(f.v[k], v.position[2] / 16.0f);
        EXPECT_EQ(f.lu[k], 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Scattering

TEST_F(SCNGeneratorTest, AGrassRuleThatRefusesEverythingGivesUp) {
    auto g = Generator({"init 5 5", "layer sand", "grass 0 1 1 1 7 nowhere"});
    LogCapture log;
    const CSCNImage image = Read(Image(*g));
    EXPECT_TRUE(image.grass.empty());
    EXPECT_TRUE(log.Has("SCNGenerator: grass rule 'nowhere' placed 0 of 7 items after 700 attempts"));
}

TEST_F(SCNGeneratorTest, WeightFunctionsThatFailAcceptAndPlaceNothing) {
    auto g = Generator({"init 5 5", "layer sand", "grass 0 1 1 1 4 broken", "obj 0 rock 3 broken", "obj 0 rock 3 flat"});
    const CSCNImage image = Read(Image(*g));
    EXPECT_EQ(image.grass.size(), 4u);        // a failed weight call accepts the point
    EXPECT_EQ(image.subMeshes.size(), 1u);    // failed or zero-scale placements make no copies
    EXPECT_EQ(image.materials.size(), 1u);    // and never load the template
}

TEST_F(SCNGeneratorTest, PlacedCopiesFollowTheFunctionAndDropsArePlacedOnce) {
    auto g = Generator({"init 5 5", "layer sand", "layer weed everywhere", "obj 0 rock 2 place", "objdrop rock 5 6 7 0 0"});
    CSCNImage image = Read(Image(*g));
    ExpectConsistent(image);
    // Layer 0 lost its faces: the obj rule places nothing there; the drop is placed with layer 0.
    ASSERT_EQ(image.subMeshes.size(), 3u);
    const auto& drop = image.subMeshes[2];
    ASSERT_EQ(drop.vertices.size(), 3u);
    // Upright at its position, scale 1, its height jittered by 0.9 .. 1.1.
    EXPECT_FLOAT_EQ(drop.vertices[0].position[0], 0.0f);
    EXPECT_FLOAT_EQ(drop.vertices[0].position[1], 6.0f);
    EXPECT_FLOAT_EQ(drop.vertices[0].position[2], 2.0f);
    EXPECT_GE(drop.vertices[2].position[1], 6.0f + 18.0f);
    EXPECT_LE(drop.vertices[2].position[1], 6.0f + 22.0f);
    EXPECT_EQ(drop.faces[0].material, 2u);
    EXPECT_EQ(drop.vertices[0].colour >> 24, 255u);
    EXPECT_EQ(g->ObjectRules()[1].layer, SCNGenerator::kLayerPlaced);

    // A second build: the drop is gone, the obj rule still finds no faces on layer 0.
    image = Read(Image(*g));
    EXPECT_EQ(image.subMeshes.size(), 2u);

    auto placed = Generator({"init 5 5", "layer sand", "obj 0 rock 2 place"});
    for (int build = 0; build < 2; ++build) {
        // Each build writes the template's materials into its own table.
        image = Read(Image(*placed));
        ExpectConsistent(image);
        ASSERT_EQ(image.subMeshes.size(), 3u);
        ASSERT_EQ(image.materials.size(), 2u);
        EXPECT_EQ(image.subMeshes[1].faces[0].material, 1u);
        for (int copy = 1; copy <= 2; ++copy)
            for (const vyxSCN::SVertex& v : image.subMeshes[copy].vertices) EXPECT_GE(v.position[1], 1.0f - 1e-4f);
    }
}

TEST_F(SCNGeneratorTest, ATemplateThatDoesNotLoadLeavesItsCopiesOut) {
    auto g = Generator({"init 5 5", "layer sand", "obj 0 missing 3 place"});
    LogCapture log;
    const CSCNImage image = Read(Image(*g));
    EXPECT_EQ(image.subMeshes.size(), 1u);
    EXPECT_EQ(log.Count("SCNGenerator: Can't load template 'missing'"), 1);
}

// Mask, weight and placement functions that command their own generator: what would resize the
// grid or the lists the build walks is refused (run under AddressSanitizer too).
TEST_F(SCNGeneratorTest, CommandsFromTheBuildsOwnScriptFunctionsAreRefused) {
    vyxLib::RegisterScriptFunctions();
    LogCapture log;
    RunLua("g = InsertSCNGenerator() Cmd(g, 'init 5 5') Cmd(g, 'transform 0 0 0 10 10') masks = 0 "
           "function resize(x, y, z) masks = masks + 1 Cmd(g, 'init 2 2') Cmd(g, 'layer more resize') "
           "  Cmd(g, 'rand 5') return 255 end "
           "function more_grass() Cmd(g, 'grass -1 4 5 6 3 more_grass') Cmd(g, 'finalize inner') return 1 end "
           "function more_objects(x, y, z) Cmd(g, 'obj -1 rock 5 more_objects') Cmd(g, 'smooth 0.5') "
           "  return 1, x, y, z, 0, 1, 0 end "
           "Cmd(g, 'layer sand resize') Cmd(g, 'grass 0 1 2 3 6 more_grass') Cmd(g, 'obj 0 rock 2 more_objects') "
           "Cmd(g, 'finalize built')");
    auto* generator = dynamic_cast<SCNGenerator*>(CEngine::HandleToObject(static_cast<std::uintptr_t>(LuaNumber("g"))));
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(LuaNumber("masks"), 25);
    EXPECT_EQ(generator->HeightField().GetWidth(), 5);
    EXPECT_EQ(generator->Layers().size(), 1u);
    EXPECT_EQ(generator->GrassRules().size(), 1u);
    EXPECT_EQ(generator->ObjectRules().size(), 1u);
    EXPECT_FALSE(generator->IsBuilding());
    for (const char* word : {"init", "layer", "grass", "finalize", "obj", "smooth"})
        EXPECT_TRUE(log.Has(std::string("SCNGenerator: '") + word +
                            "' refused while the generator's build calls a script function"))
            << word;
    // The mask ran for each of the 25 points; its refusals are told once.
    EXPECT_EQ(log.Count("SCNGenerator: 'init' refused"), 1);
    EXPECT_FALSE(log.Has("'rand' refused"));
    EXPECT_EQ(engine->FindObject("inner"), nullptr);

    auto* scene = dynamic_cast<SCNLoader*>(engine->FindObject("built"));
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->IsLoaded());
    ASSERT_EQ(scene->SubMeshes().size(), 3u);   // the flat 5 x 5 layer and two copies
    EXPECT_EQ(scene->SubMeshes()[0].vertices.size(), 25u);
    for (const vyxSCN::SVertex& v : scene->SubMeshes()[0].vertices) EXPECT_EQ(v.position[1], 0.0f);
    EXPECT_EQ(scene->Grass().size(), 6u);

    // Once the build is over the generator takes commands again.
    RunLua("Cmd(g, 'init 3 3')");
    EXPECT_EQ(generator->HeightField().GetWidth(), 3);
}

TEST_F(SCNGeneratorTest, CountsFarBeyondAScenesAreLimitedWithALogLine) {
    LogCapture log;
    auto g = Generator({"init 3 3", "grass 0 1 1 1 2000000000 w", "obj 0 rock 2000000000", "step 0.1 1 2000000000",
                        "grass 0 1 1 1 7", "obj 0 rock 8"});
    EXPECT_EQ(g->GrassRules()[0].count, SCNGenerator::kMaxGrassCount);
    EXPECT_EQ(g->ObjectRules()[0].count, SCNGenerator::kMaxObjectCount);
    EXPECT_EQ(g->HeightField().GetStepCount(), CHeightField::kMaxFaultSteps);
    EXPECT_EQ(g->GrassRules()[1].count, 7);
    EXPECT_EQ(g->ObjectRules()[1].count, 8);
    EXPECT_TRUE(log.Has("SCNGenerator: grass count 2000000000 limited to 1000000"));
    EXPECT_TRUE(log.Has("SCNGenerator: obj count 2000000000 limited to 10000"));
    EXPECT_TRUE(log.Has("CHeightField: Fault steps 2000000000 limited to 100000"));
    EXPECT_EQ(log.Count("limited to"), 3);
}

// ---------------------------------------------------------------------------------------------
// Splitting

TEST_F(SCNGeneratorTest, WideRecordsSplitByCellInKeyOrder) {
    EXPECT_EQ(SCNGenerator::SplitKey(Vector3D(4999, 0, 0), Vector3D()), 0u);
    EXPECT_EQ(SCNGenerator::SplitKey(Vector3D(5001, 10001, 15001), Vector3D()), 1u | 2u << 10 | 3u << 20);
    EXPECT_EQ(SCNGenerator::SplitKey(Vector3D(100, 0, 0), Vector3D(-9900, 0, 0)), 2u);

    // Three triangles: one far along z, one far along x, one at the origin; z sorts after x.
    SCNGenerator::SMeshRecord r;
    const auto tri = [&r](float x, float z) {
        const std::uint32_t base = static_cast<std::uint32_t>(r.vertices.size());
        r.vertices.push_back({{x, 0, z}, 0});
        r.vertices.push_back({{x + 10, 0, z}, 0});
        r.vertices.push_back({{x, 0, z + 10}, 0});
        vyxSCN::SFace f{};
        f.vertex[0] = base;
        f.vertex[1] = base + 1;
        f.vertex[2] = base + 2;
        r.faces.push_back(f);
    };
    tri(0, 12000);
    tri(7000, 0);
    tri(0, 0);
    r.ComputeBox();
    const auto parts = SCNGenerator::SplitMesh(r);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].vertices[0].position[2], 0.0f);
    EXPECT_EQ(parts[0].vertices[0].position[0], 0.0f);
    EXPECT_EQ(parts[1].vertices[0].position[0], 7000.0f);
    EXPECT_EQ(parts[2].vertices[0].position[2], 12000.0f);
    for (const auto& p : parts) {
        ASSERT_EQ(p.vertices.size(), 3u);   // renumbered in order of first use
        EXPECT_EQ(p.faces[0].vertex[0], 0u);
        EXPECT_EQ(p.faces[0].vertex[2], 2u);
        EXPECT_EQ(p.boxMin.x, p.vertices[0].position[0]);
    }

    // Narrow records stay whole, vertex order untouched.
    SCNGenerator::SMeshRecord narrow;
    narrow.vertices = {{{5, 0, 0}, 0}, {{0, 0, 0}, 0}, {{0, 0, 5}, 0}};
    vyxSCN::SFace f{};
    f.vertex[0] = 2;
    narrow.faces.push_back(f);
    narrow.ComputeBox();
    const auto whole = SCNGenerator::SplitMesh(narrow);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].faces[0].vertex[0], 2u);
}

TEST_F(SCNGeneratorTest, LargeGridsAreSplitToTheFileCounts) {
    // 257 x 257 points: 66049 vertices and 131072 faces in one narrow record.
    auto g = Generator({"init 257 257", "transform 0 0 0 1 1", "layer sand"});
    const CSCNImage image = Read(Image(*g));
    ExpectConsistent(image);
    ASSERT_GE(image.subMeshes.size(), 3u);
    std::size_t faces = 0;
    std::set<std::vector<float>> corners;
    for (const CSCNImage::SSubMesh& sub : image.subMeshes) {
        EXPECT_LE(sub.vertices.size(), SCNGenerator::kMaxRecordCount);
        EXPECT_LE(sub.faces.size(), SCNGenerator::kMaxRecordCount);
        EXPECT_EQ(sub.header.faceCount, sub.faces.size());
        faces += sub.faces.size();
    }
    EXPECT_EQ(faces, 131072u);
}

// ---------------------------------------------------------------------------------------------
// Finalize

TEST_F(SCNGeneratorTest, FinalizeWritesAFileThatLoadsIntoTheSameScene) {
    auto g = Generator(island);
    Send(*g, "finalize isle isle.scn");
    // The same commands and build from a second generator (after the first: both draw in turn).
    auto twin = Generator(island);
    const std::vector<std::uint8_t> expected = Image(*twin);
    ASSERT_TRUE(dir.Exists("isle.scn"));
    const std::string written = dir.Read("isle.scn");
    EXPECT_EQ(written, modeltest::AsText(expected));

    SCNLoader* generated = dynamic_cast<SCNLoader*>(engine->FindObject("isle"));
    ASSERT_NE(generated, nullptr);
    EXPECT_TRUE(level->Contains(generated));
    EXPECT_TRUE(generated->HasExtras());
    EXPECT_FALSE(generated->HasLightmaps());
    // What InsertSCNFile makes of the written file.
    scenes.push_back(std::make_unique<SCNLoader>(engine.get(), "isle.scn", nullptr, false, false, false, true));
    SCNLoader* loaded = scenes.back().get();
    ASSERT_TRUE(loaded->IsLoaded());
    ASSERT_EQ(loaded->SubMeshes().size(), generated->SubMeshes().size());
    for (std::size_t s = 0; s < loaded->SubMeshes().size(); ++s) {
        EXPECT_EQ(loaded->SubMeshes()[s].vertices.size(), generated->SubMeshes()[s].vertices.size());
        EXPECT_EQ(loaded->SubMeshes()[s].faces.size(), generated->SubMeshes()[s].faces.size());
    }
    EXPECT_EQ(loaded->Grass().size(), generated->Grass().size());
    EXPECT_EQ(loaded->Materials().size(), generated->Materials().size());
    EXPECT_EQ(loaded->GetBoxMin().x, generated->GetBoxMin().x);
    EXPECT_EQ(loaded->GetBoxMax().y, generated->GetBoxMax().y);
}

TEST_F(SCNGeneratorTest, FinalizeLogsAFileItCannotWriteAndStillMakesTheScene) {
    auto g = Generator({"init 3 3", "layer sand"});
    dir.Write("taken/file", "x");
    LogCapture log;
    Send(*g, "finalize a taken/file/below.scn");
    EXPECT_TRUE(log.Has("SCNGenerator: Can't write 'taken/file/below.scn'"));
    auto* scene = dynamic_cast<SCNLoader*>(engine->FindObject("a"));
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());
}

TEST_F(SCNGeneratorTest, FinalizeWithoutLayersMakesAnEmptyScene) {
    auto g = Generator({"init 3 3", "grass -1 1 1 1 5"});
    const CSCNImage image = [&] {
        CSCNImage i;
        const auto bytes = Image(*g);
        EXPECT_EQ(bytes.size(), 400u);
        EXPECT_FALSE(i.Read(bytes.data(), bytes.size(), true, "empty"));
        return i;
    }();
    Send(*g, "finalize nothing");
    auto* scene = dynamic_cast<SCNLoader*>(engine->FindObject("nothing"));
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->IsLoaded());
}

TEST_F(SCNGeneratorTest, ScriptsInsertGeneratorsIntoTheCurrentLevel) {
    vyxLib::RegisterScriptFunctions();
    RunLua("g = InsertSCNGenerator() "
           "Cmd(g, 'RAND 3') Cmd(g, 'init 9 9') Cmd(g, 'sin 0.1 2 3 20') Cmd(g, 'Layer sand') "
           "Cmd(g, 'finalize made')");
    EXPECT_NE(LuaNumber("g"), 0);
    auto* generator = dynamic_cast<SCNGenerator*>(CEngine::HandleToObject(static_cast<std::uintptr_t>(LuaNumber("g"))));
    ASSERT_NE(generator, nullptr);
    EXPECT_TRUE(level->Contains(generator));
    EXPECT_EQ(generator->HeightField().GetWidth(), 9);
    EXPECT_EQ(generator->HeightField().kind, CHeightField::kSine);
    EXPECT_EQ(generator->HeightField().GetStepCount(), 20);
    EXPECT_EQ(generator->Layers().size(), 1u);
    auto* scene = dynamic_cast<SCNLoader*>(engine->FindObject("made"));
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->IsLoaded());

    LogCapture log;
    engine->SwitchLevel("no such level");
    RunLua("none = InsertSCNGenerator()");
    EXPECT_EQ(LuaNumber("none"), 0);
    EXPECT_TRUE(log.Has("Can't insert scene generator in NULL level"));
}
