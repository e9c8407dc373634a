// Objects entering the level on screen from the main loop (scenes, terrain, ropes, particles,
// flocks), flock members without an update function, shadow counts out of range, and models
// drawn without static buffers under the water: each game ends cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ParticleWriter.h"
#include "ScnWriter.h"
#include "scenarios/ScenarioGame.h"

namespace {

using scenario::SScenario;

// A scenario plus the Config.ini lines it needs.
struct SLevelScenario {
    SScenario play;
    const char* settings;   // Config.ini's options beyond the shared ones, or null
};

// Makes a failing test print the scenario's name instead of the struct's bytes.
inline void PrintTo(const SLevelScenario& s, std::ostream* out) { *out << s.play.name; }

// In ShadowCountsOutOfRange, 4294967296 is 2^32, past any 32-bit count, but only the line for the
// -1 is checked.
const SLevelScenario kLevelObjectScenarios[] = {
    {{"EveryKindInsertedIntoTheShownLevel",
      "  stage()\n"
      "  frames(3)\n"
      "  bed = InsertSCNFile('bed.scn')\n"
      "  g = InsertSCNGenerator()\n"
      "  Cmd(g, 'init 9 9')\n"
      "  Cmd(g, 'transform 0 0 0 250 250')\n"
      "  Cmd(g, 'layer sand')\n"
      "  Cmd(g, 'finalize made')\n"
      "  InsertTerrain('isle', 'no such heightmap')\n"
      "  InsertRope()\n"
      "  InsertParticleSource('spark.par', 0, 0, 0)\n"
      "  InsertFlock()\n"
      "  InsertMovableTris()\n"
      "  InsertDayNightCoverage(-100, -100, -100, 100, 100, 100)\n"
      "  frames(3)\n"
      "  if bed ~= 0 and FindObject('made') ~= 0 then print('scenes in') end\n",
      nullptr, "scenes in"},
     nullptr},
    {{"ShadowCountsOutOfRange", "  stage()\n  frames(3)\n", nullptr,
      "MaxDecaledShadows=-1 is out of range (0 to 64): 0 used"},
     "MaxDecaledShadows=-1\nMaxProjectedShadows=4294967296\n"},
    {{"FlockMembersWithoutAnUpdateFunction",
      "  stage()\n"
      "  fish = InsertObject('boat', 0, -500, 0, 0, 0, 0, 1, 1, 1, 'fish')\n"
      "  flock = InsertFlock()\n"
      "  function giveone() return fish end\n"
      "  Cmd(flock, 'Add giveone')\n"
      "  calls = 0\n"
      "  function fish_FlockUpdate(obj, dx, dy, dz) calls = calls + 1 end\n"
      "  frames(10)\n"
      "  if calls >= 10 then print('flock kept moving') end\n",
      nullptr, "flock kept moving"},
     nullptr},
    {{"ModelsWithoutStaticBuffersUnderWater",
      "  stage()\n"
      "  UseStaticBuffers(boat, 0)\n"
      "  VertexShader(boat, 'Fin', '0.5', '1', '0.4', 'fin')\n"
      "  function fin(obj, threshold, scale, lift) return threshold, scale, lift end\n"
      "  LookAt(0, -300, -400, 0, -300, 0)\n"
      "  frames(4)\n"
      "  console('set level reef')\n"
      "  frames(6)\n"
      "  console('set level bay')\n"
      "  frames(6)\n",
      nullptr, nullptr},
     "Caustics=1\n"},
};

class LevelObjectScenario : public ::testing::TestWithParam<SLevelScenario> {};

TEST_P(LevelObjectScenario, EndsCleanly) {
    const SLevelScenario& s = GetParam();
    scenario::TempDir dir;
    scenario::WriteGame(dir, scenario::MainScript(s.play.body));
    // Only scenarios with settings replace Config.ini, keeping a 640 x 480 screen; the others keep
    // what WriteGame wrote.
    if (s.settings)
        dir.Write("Config.ini", std::string("[OPTIONS]\nScreenWidth=640\nScreenHeight=480\n") + s.settings);
    vyxWriters::CScnWriter bed;
    bed.AddSubMesh("bed");
    // The corners, in order, are (-1000,0,-1000), (1000,0,-1000), (-1000,0,1000) and
    // (1000,0,1000), all in one colour.
    for (int i = 0; i < 4; ++i) bed.AddVertex(i % 2 ? 1000.0f : -1000.0f, 0.0f, i < 2 ? -1000.0f : 1000.0f, 0xFF808080);
    // Triangles 0-3-2 and 0-1-3 together cover the 2000 x 2000 square at height 0.
    bed.AddFace(0, 3, 2, 0, {0, 0, 1, 1, 0, 1});
    bed.AddFace(0, 1, 3, 0, {0, 0, 1, 0, 1, 1});
    bed.AddMaterial("hull");
    // The scene is built in memory and written through dir.Write; every scenario gets this scene
    // and the spark file below, whether its script uses them or not.
    const std::vector<std::uint8_t> scene = bed.Build();
    dir.Write("bed.scn", std::string(scene.begin(), scene.end()));
    vyxWriters::CParticleWriter spark;
    // spark.par is the file InsertParticleSource loads in the first scenario.
    spark.sprite = "flare";
    ASSERT_TRUE(spark.Save(dir.Path() + "/spark.par"));
    const scenario::SRun run = scenario::RunScenario(dir);
    scenario::ExpectCleanEnd(run, dir);
    // With no expected line, only the clean end is checked.
    if (s.play.expected) EXPECT_NE(run.log.find(s.play.expected), std::string::npos) << run.log;
}

// Test names come from play.name, so each one must be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Scripts, LevelObjectScenario, ::testing::ValuesIn(kLevelObjectScenarios),
                         [](const ::testing::TestParamInfo<SLevelScenario>& info) { return info.param.play.name; });

}  // namespace
