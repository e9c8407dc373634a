/*
 * Checks the scene's text commands, its queries through the script function, and the InsertSCNFile
 * script call. SetUp writes a one-triangle "weed" model. Scene() loads a scene with a blended
 * two-face seam as sub-mesh 0, a one-cell grid at height 20 as sub-mesh 1, two materials, cameras
 * "one" and "Two", and three grass items. Commands go through the fixture's Cmd as text lines;
 * queries go through Fnc, which pushes the scene's handle, the word and the numbers, then reads
 * back the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/scenes/vyxSCNRenderer.h"
#include "content/scenes/vyxSCNVertexVariants.h"
#include "platform/system/vyxRandom.h"
#include "script/vyxScriptFunctions.h"

using modeltest::CPmWriter;
using scntest::AddGrid;
using scntest::CScnWriter;
using scntest::LogCapture;

namespace {

class SCNCommandsTest : public scntest::SCNFixture {
protected:
    void SetUp() override {
        SCNFixture::SetUp();
        CPmWriter pm;
        pm.AddVertex(-10, 0, 0);
        pm.AddVertex(10, 0, 0);
        pm.AddVertex(0, 50, 0);
        pm.AddTriangle(0, 2, 1, 0, {0, 1, 1, 1, 0.5f, 0});
        pm.AddMaterial("kelp");
        dir.Write("weed.pm", modeltest::AsText(pm.Build()));
    }
    // Two sub-meshes (a blended seam in the first), materials, cameras, grass.
    SCNLoader* Scene() {
        CScnWriter w;
        // Passing true asks for the seam's blending, which adds one face and three vertices at
        // load, as VtxCount shows below.
        w.AddSubMesh("seam", true);
        w.AddVertex(0, 0, 0);
        w.AddVertex(10, 0, 0);
        w.AddVertex(10, 0, 10);
        w.AddVertex(0, 0, 10);
        w.AddFace(0, 2, 1, 0, {0, 0, 1, 1, 1, 0});
        w.AddFace(0, 3, 2, 1, {0, 0, 0, 1, 1, 1});
        // Sub-mesh 1 is the 50-unit square from (100, 100) at height 20, with every face in
        // material 1, "rock".
        AddGrid(w, "plain", 100, 100, 50, 1, 20, 1);
        w.AddMaterial("sand");
        w.AddMaterial("rock");
        w.AddCamera("one", {0, 100, 0}, {10, 0, 10});
        w.AddCamera("Two", {100, 300, 200}, {110, 0, 210});
        w.AddGrass({1, 0, 1}, {0, 1, 0}, 10, 20, 30);
        w.AddGrass({5, 0, 5}, {0, 1, 0}, 10, 20, 30);
        // The third item has a different colour, and at 900 it still lies in cell 0 with the
        // others.
        w.AddGrass({900, 0, 900}, {0, 1, 0}, 40, 50, 60);
        return Load(w);
    }
    // The camera's position is the translation of the inverse view matrix.
    Vector3D CameraPosition() { return engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition(); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

TEST_F(SCNCommandsTest, WordsIgnoreCaseAndOnlyTheScriptsStatusIsHandled) {
    SCNLoader* scene = Scene();
    // Leading blanks, runs of blanks and any letter case are accepted.
    Cmd(scene, "  cAuSt 0.5   0.7");
    EXPECT_FLOAT_EQ(scene->Settings().causticScale, 0.5f);
    EXPECT_FLOAT_EQ(scene->Settings().causticStrength, 0.7f);
    Cmd(scene, "CAUST 0.25");   // a value not given stays
    EXPECT_FLOAT_EQ(scene->Settings().causticScale, 0.25f);
    EXPECT_FLOAT_EQ(scene->Settings().causticStrength, 0.7f);
    // A console line (status 0) or a key (status -3) is not a scene command: returned unchanged.
    std::string text = "Caust 9";
    // Only COMMAND_TEXT lines are parsed; other statuses come back as they were and the settings
    // stay untouched.
    EXPECT_EQ(scene->Command(engine.get(), COMMAND_ARGS, text.data()), COMMAND_ARGS);
    EXPECT_EQ(scene->Command(engine.get(), COMMAND_KEY, text.data()), COMMAND_KEY);
    EXPECT_EQ(scene->Command(engine.get(), COMMAND_TEXT, nullptr), COMMAND_TEXT);
    EXPECT_FLOAT_EQ(scene->Settings().causticScale, 0.25f);
    // Unknown words, an empty line and over-long argument lists are all tolerated.
    Cmd(scene, "Nonsense 1 2 3");
    Cmd(scene, "");
    Cmd(scene, "FogPower 7");
    Cmd(scene, "LightFactor 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");   // words beyond the eleventh are dropped
    EXPECT_FLOAT_EQ(scene->Settings().lightFactor[2], 3.0f);
}

TEST_F(SCNCommandsTest, TextBeyond254CharactersIsCutBeforeSplitting) {
    SCNLoader* scene = Scene();
    // "Caust", blanks, and the number 12345 starting at character 251: "123" survives.
    std::string line = "Caust" + std::string(246, ' ') + "12345 0.9";
    // "Caust" is 5 characters and 246 blanks follow, so the number starts at 251; cutting at 254
    // keeps 251..253, "123", and drops "0.9", so the strength keeps the 0.3 it had.
    ASSERT_EQ(line.find("12345"), 251u);
    Cmd(scene, line);
    EXPECT_FLOAT_EQ(scene->Settings().causticScale, 123.0f);
    EXPECT_FLOAT_EQ(scene->Settings().causticStrength, 0.3f);
}

TEST_F(SCNCommandsTest, SwitchesAndFactorsAreStored) {
    SCNLoader* scene = Scene();
    Cmd(scene, "Flashlight 1 2.5 0.5");
    EXPECT_TRUE(scene->Settings().flashlight);
    EXPECT_FLOAT_EQ(scene->Settings().flashlightIntensity, 2.5f);
    EXPECT_FLOAT_EQ(scene->Settings().flashlightBrightness, 0.5f);
    Cmd(scene, "Flashlight 0");
    EXPECT_FALSE(scene->Settings().flashlight);
    Cmd(scene, "NoCullOnAlpha 0");
    EXPECT_FALSE(scene->Settings().noCullOnAlpha);
    Cmd(scene, "DispRefl 1");
    EXPECT_TRUE(scene->Settings().reflectionBelow);
    EXPECT_FALSE(scene->Settings().reflectionAbove);
    // The first word is for below the water and the second for above.
    Cmd(scene, "DispRefr 0 1");
    EXPECT_FALSE(scene->Settings().clippedBelow);
    EXPECT_TRUE(scene->Settings().clippedAbove);

    // Colour and light factors take effect at the next reset.
    Cmd(scene, "ClrFactor 0.5 1 1 20 0 0");
    Cmd(scene, "LightFactor 1 0.5 1");
    const auto firstColour = [&] {
        BYTE* data = nullptr;
        scene->GetVertexBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY);
        D3DCOLOR colour = reinterpret_cast<const CSCNVertexVariants::SVertex*>(data)->colour;
        scene->GetVertexBuffer()->Unlock();
        return colour;
    };
    // Before the reset the first vertex is still plain white.
    EXPECT_EQ(firstColour(), 0xFFFFFFFFu);
    scene->OnReset(Device(), engine.get());
    // Red (255 + 20) x 0.5 = 137; green 255 x 0.5 = 127.
    EXPECT_EQ(firstColour(), 0xFF897FFFu);
}

TEST_F(SCNCommandsTest, GrassItemsJoinTheArrayButNotTheBuiltClusters) {
    SCNLoader* scene = Scene();
    // Grass takes the position, the normal and an r g b colour; each channel keeps only its low
    // byte.
    Cmd(scene, "Grass 10 0 10 0 1 0 300 2 3");
    ASSERT_EQ(scene->Grass().size(), 4u);
    EXPECT_EQ(scene->Grass()[3].colour, 0x2C0203u);   // 300 & 255 = 44
    EXPECT_EQ(scene->GetHeader().grassCount, 4u);
    scene->BuildClusters(engine.get());
    const std::size_t clusters = scene->Clusters().size();
    // Items added after BuildClusters stay in the array, but no existing cluster picks them up.
    Cmd(scene, "Grass 5000 0 5000 0 1 0 1 2 3");
    EXPECT_EQ(scene->Grass().size(), 5u);
    EXPECT_EQ(scene->Clusters().size(), clusters);
}

TEST_F(SCNCommandsTest, ClrAssignsModelsAndKeepsTheOldOneWhenTheNewCannotLoad) {
    SCNLoader* scene = Scene();
    LogCapture log;
    // After the model come the minimum and maximum scale, the percent present, ambient, diffuse
    // and a sway flag.
    Cmd(scene, "Clr 10 20 30 weed 0.5 1.5 75 0.4 0.9 1");
    EXPECT_TRUE(log.Has("AssignClr: 'weed' assigned to 10,20,30 [0.5,1.5]"));
    const auto& map = scene->ColourAssignments();
    // The map is keyed by the colour packed as 0xRRGGBB: 10, 20, 30 is 0x0A141E.
    ASSERT_EQ(map.count(0x0A141E), 1u);
    const CSCNCluster::SAssignment& a = map.at(0x0A141E);
    ASSERT_NE(a.model, nullptr);
    EXPECT_EQ(a.model->GetName(), "weed");
    EXPECT_NE(a.model->GetNormals(), nullptr);   // made for the lighting
    EXPECT_EQ(a.percent, 75);
    EXPECT_FLOAT_EQ(a.ambient, 0.4f);
    EXPECT_FLOAT_EQ(a.diffuse, 0.9f);
    EXPECT_TRUE(a.sway);
    // A model that fails to load leaves the existing assignment in place.
    Cmd(scene, "Clr 10 20 30 nothing");
    EXPECT_TRUE(log.Has("AssignClr: could not load 'nothing'"));
    EXPECT_EQ(scene->ColourAssignments().at(0x0A141E).model->GetName(), "weed");
    // The defaults: scale 1, 50 percent, ambient 0.5, diffuse 0.8, no sway.
    Cmd(scene, "clr 1 2 3 weed");
    const CSCNCluster::SAssignment& d = scene->ColourAssignments().at(0x010203);
    EXPECT_FLOAT_EQ(d.minScale, 1.0f);
    EXPECT_FLOAT_EQ(d.maxScale, 1.0f);
    EXPECT_EQ(d.percent, 50);
    EXPECT_FLOAT_EQ(d.ambient, 0.5f);
    EXPECT_FLOAT_EQ(d.diffuse, 0.8f);
    EXPECT_FALSE(d.sway);
}

TEST_F(SCNCommandsTest, KillGrassAndFilterGrassWorkOnPresentItemsInRange) {
    SCNLoader* scene = Scene();
    Cmd(scene, "Clr 10 20 30 weed 1 1 100");
    Cmd(scene, "Clr 40 50 60 weed 1 1 100");
    scene->BuildClusters(engine.get());
    ASSERT_EQ(scene->Clusters().size(), 1u);   // all three items lie in cell 0
    CSCNCluster& cluster = *scene->Clusters()[0];
    // Before the first build there are no presence flags: nothing to kill or filter.
    Cmd(scene, "KillGrass 0 1");
    EXPECT_FALSE(cluster.HasPresence());
    ASSERT_TRUE(cluster.Build(engine.get(), Device(), scene->ClusterContext(engine.get(), 256.0f)));
    // Cluster 0 holds only items 0 to 2, and clusters 3 and -1 do not exist, so these three kills
    // change nothing.
    Cmd(scene, "KillGrass 0 7");
    Cmd(scene, "KillGrass 3 1");
    Cmd(scene, "KillGrass -1 1");
    EXPECT_NE(cluster.GetMesh(), nullptr);
    EXPECT_TRUE(cluster.IsPresent(1));

    // The filter: every present item within the radius, with its model's name; the function may add
    // grass meanwhile.
    RunLua("seen = {} "
           "function keep(c, i, x, y, z, r, g, b, model) "
           "  tinsert(seen, format('%d %d %g %g %g %d %d %d %s', c, i, x, y, z, r, g, b, model)) "
           "  Cmd(scene, 'Grass 0 0 0 0 1 0 1 1 1') end");
    vyxLib::RegisterScriptFunctions();
    // The scene goes to Lua as a numeric handle in the global "scene", which keep hands back to
    // Cmd.
    lua_pushnumber(Lua(), static_cast<lua_Number>(vyxLib::ObjectToLua(scene)));
    lua_setglobal(Lua(), "scene");
    // The words are the function, a point (3, 0, 3) and a radius of 3. Items at (1, 0, 1) and (5,
    // 0, 5) both lie sqrt 8, about 2.83, away and are passed on, while the one at (900, 0, 900) is
    // not.
    Cmd(scene, "FilterGrass keep 3 0 3 3");
    RunLua("n = getn(seen) first = seen[1]");
    EXPECT_EQ(LuaNumber("n"), 2);
    lua_getglobal(Lua(), "first");
    EXPECT_STREQ(lua_tostring(Lua(), -1), "0 0 1 0 1 10 20 30 weed");
    lua_pop(Lua(), 1);
    // Each of the two calls added one item through Cmd, taking the array from 3 to 5.
    EXPECT_EQ(scene->Grass().size(), 5u);

    Cmd(scene, "KillGrass 0 1");
    EXPECT_FALSE(cluster.IsPresent(1));
    // Killing a present item releases the cluster's mesh.
    EXPECT_EQ(cluster.GetMesh(), nullptr);
    RunLua("seen = {}");
    Cmd(scene, "FilterGrass keep 3 0 3 3");
    RunLua("n = getn(seen)");
    // With item 1 gone, only item 0 is passed on; the added items at the origin lie 4.24 away,
    // outside the radius.
    EXPECT_EQ(LuaNumber("n"), 1);
}

TEST_F(SCNCommandsTest, CameraLooksThroughARecordOrBetweenTwo) {
    SCNLoader* scene = Scene();
    // Camera names match in any case.
    Cmd(scene, "Camera ONE");
    EXPECT_NEAR(CameraPosition().y, 100.0f, 1e-3f);
    // Halfway between (0, 100, 0) and (100, 300, 200) is (50, 200, 100).
    Cmd(scene, "Camera one two 0.5");
    EXPECT_NEAR(CameraPosition().x, 50.0f, 1e-3f);
    EXPECT_NEAR(CameraPosition().y, 200.0f, 1e-3f);
    Cmd(scene, "Camera one two 1.5");   // held to the second camera
    EXPECT_NEAR(CameraPosition().z, 200.0f, 1e-3f);
    Cmd(scene, "Camera one two");       // without t: the first
    EXPECT_NEAR(CameraPosition().z, 0.0f, 1e-3f);
    Cmd(scene, "Camera nobody two 1");  // an unknown first camera changes nothing
    EXPECT_NEAR(CameraPosition().z, 0.0f, 1e-3f);
}

// ---------------------------------------------------------------------------------------------
// Queries

TEST_F(SCNCommandsTest, QueriesAnswerAboutSubMeshesFacesAndVertices) {
    SCNLoader* scene = Scene();
    // The seam's blending added one face and three vertices.
    EXPECT_EQ(Fnc(scene, "VtxCount", {0}), (std::vector<std::string>{"7"}));
    // The argument packs the sub-mesh into the upper 16 bits and a face or vertex index into the
    // lower: 0x10000 is sub-mesh 1, and 0x20000 is a sub-mesh that does not exist.
    EXPECT_EQ(Fnc(scene, "vtxcount", {0x10000}), (std::vector<std::string>{"4"}));
    EXPECT_TRUE(Fnc(scene, "VtxCount", {0x20000}).empty());
    // Vertex 3 is the grid's far corner, (100 + 50, 20, 100 + 50).
    EXPECT_EQ(Fnc(scene, "Vtx", {0x10000, 3}), (std::vector<std::string>{"150", "20", "150"}));
    EXPECT_TRUE(Fnc(scene, "Vtx", {0x10000, 4}).empty());
    // Face 1 of the seam has material 1.
    EXPECT_EQ(Fnc(scene, "Mat", {1}), (std::vector<std::string>{"'rock'"}));
    EXPECT_EQ(Fnc(scene, "MAT", {2}), (std::vector<std::string>{"'rock'"}));   // the blended copy
    EXPECT_EQ(Fnc(scene, "Mat", {-1}), (std::vector<std::string>{"''"}));
    // Sub-mesh 1 has only faces 0 and 1, so face 5 and the negative index both name no material.
    EXPECT_EQ(Fnc(scene, "Mat", {0x10005}), (std::vector<std::string>{"''"}));
    EXPECT_EQ(Fnc(scene, "Center", {0x10000}), (std::vector<std::string>{"125", "20", "125"}));
    // The radius is half the square's diagonal, 50 x sqrt 2 / 2 = 35.3553, taken about the centre
    // (125, 20, 125).
    EXPECT_EQ(Fnc(scene, "Radius", {0x10000}), (std::vector<std::string>{"35.3553"}));
    EXPECT_TRUE(Fnc(scene, "Center", {-65536}).empty());
    EXPECT_TRUE(Fnc(scene, "Whatever", {0}).empty());

    // SubDisplay returns nothing; a second argument of 0 hides the sub-mesh and 1 shows it again.
    EXPECT_TRUE(Fnc(scene, "SubDisplay", {0x10000, 0}).empty());
    EXPECT_FALSE(scene->SubMeshes()[1].visible);
    Fnc(scene, "SubDisplay", {0x10000, 1});
    EXPECT_TRUE(scene->SubMeshes()[1].visible);
    Fnc(scene, "AnimationScale", {0.25});
    EXPECT_FLOAT_EQ(scene->Settings().animationScale, 0.25f);
    Fnc(scene, "CheckAboveBelowVisibility", {1});
    EXPECT_TRUE(scene->Settings().checkAboveBelow);
}

TEST_F(SCNCommandsTest, RandomPointsLieOnTheSubMeshesFaces) {
    SCNLoader* scene = Scene();
    vyxPlatform::CRandom::Seed(7);
    for (int i = 0; i < 50; ++i) {
        const std::vector<std::string> p = Fnc(scene, "RandomPt", {0x10000});
        ASSERT_EQ(p.size(), 3u);
        const double x = std::stod(p[0]), y = std::stod(p[1]), z = std::stod(p[2]);
        // Every point lies on the grid's square, at height 20 and within 100..150 in x and z.
        EXPECT_NEAR(y, 20.0, 1e-4);
        EXPECT_GE(x, 100.0 - 1e-3);
        EXPECT_LE(x, 150.0 + 1e-3);
        EXPECT_GE(z, 100.0 - 1e-3);
        EXPECT_LE(z, 150.0 + 1e-3);
    }
    // A negative sub-mesh, or sub-mesh 3 that does not exist, gives the origin.
    EXPECT_EQ(Fnc(scene, "RandomPt", {-1}), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_EQ(Fnc(scene, "RandomPt", {0x30000}), (std::vector<std::string>{"0", "0", "0"}));
}

// ---------------------------------------------------------------------------------------------
// The script function

TEST_F(SCNCommandsTest, InsertSCNFileLoadsASceneIntoTheCurrentLevel) {
    vyxLib::RegisterScriptFunctions();
    CScnWriter w;
    AddGrid(w, "floor", 0, 0, 100, 1, 0, 0);
    w.AddMaterial("sand");
    w.AddHelper("Buoy", 10, 0, 20);
    w.AddReference("rock", "small", {30, 0, 40});
    dir.Write("bay.scn", modeltest::AsText(w.Build()));
    // A reference named "rock" calls the Lua function rock_Create with its position; here it
    // stores 30 + 40 = 70.
    RunLua("made = 0 function rock_Create(x, y, z, a, b, c, sx, sy, sz, arg) made = x + z end "
           "s = InsertSCNFile('bay.scn', 0) "
           "bx, by, bz = GetHelper(s, 'buoy') "
           "nx = GetHelper(s, 'nothing') "
           "n = Fnc(s, 'VtxCount', 0) "
           "missing = InsertSCNFile('nowhere.scn')");
    EXPECT_NE(LuaNumber("s"), 0);
    EXPECT_EQ(LuaNumber("made"), 70);   // the reference's creator ran at once
    EXPECT_EQ(LuaNumber("n"), 4);
    EXPECT_EQ(LuaNumber("bz"), 20);   // the scene's helper, found by name in any case
    EXPECT_NE(LuaNumber("missing"), 0);
    lua_getglobal(Lua(), "nx");
    EXPECT_TRUE(lua_isnil(Lua(), -1));   // no such helper: no results
    lua_pop(Lua(), 1);   // an empty scene, still an object
    // The Lua number is an engine handle; HandleToObject turns it back into the object, and the
    // cast confirms it is a scene.
    auto* scene = dynamic_cast<SCNLoader*>(CEngine::HandleToObject(static_cast<std::uintptr_t>(LuaNumber("s"))));
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(level->Contains(scene));
    EXPECT_FALSE(scene->HasLightmaps());

    LogCapture log;
    // With the engine switched to an unknown level there is no current level, so the insert
    // returns 0 and logs.
    engine->SwitchLevel("no such level");
    RunLua("none = InsertSCNFile('bay.scn')");
    EXPECT_EQ(LuaNumber("none"), 0);
    EXPECT_TRUE(log.Has("Can't insert SCN in NULL level"));
}
