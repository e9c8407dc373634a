// Hostile game folders for the physics world: every function of its table with plausible and hostile
// arguments once a world exists, and again once its level is gone; and one scenario for each fault
// the world was mended of (sleeping bodies, the world box, numbers that are not finite, a damaged
// cache, rag-doll skinning, rag dolls at rest, chains after an align, counts without end). Each must
// end cleanly under AddressSanitizer with the log lines that say what happened.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "AlfWriter.h"
#include "SkelWriter.h"
#include "scenarios/ScenarioGame.h"
#include "script/vyxPhysicsFunctions.h"
#include "script/vyxScriptFunctions.h"

using namespace scenario;

namespace {

// A skeleton of four blocks standing on each other, the boat's "skeleton" animation (its one bone
// at rest, every vertex on it) and a damaged collision cache.
void WritePhysicsFiles(const TempDir& dir) {
    // Each bone after the first names the one before it as parent and gets the same 30 by 20 by 40
    // box. The last vector steps by 40 on z, so legs, hips, chest and head sit at 0, 40, 80 and
    // 120, each block standing on the one below.
    vyxWriters::CSkelWriter skel;
    const char* const bones[] = {"legs", "hips", "chest", "head"};
    for (int i = 0; i < 4; ++i)
        skel.AddBone(bones[i], i ? bones[i - 1] : "", {-15, -10, 0}, {15, 10, 40}, {0, 0, 40.0f * static_cast<float>(i)});
    // A failed ASSERT here returns only from this helper; the test is still marked failed, but the
    // caller goes on.
    ASSERT_TRUE(skel.Save(dir.Path() + "/doll.skel"));
    // The animation has one bone, Bip, with a single identity frame; kWorld hangs every skeleton
    // bone on it through skeleton_subbone.
    vyxWriters::CAlfWriter alf("skeleton");
    const int bip = alf.AddBone("Bip");
    alf.AddFrame(bip, vyxWriters::CAlfWriter::Identity());
    // These five points are the boat model's vertices from WriteGame, in the same order, and each
    // is bound to Bip.
    for (const auto& v : {std::array<float, 3>{-50, 0, 0}, {50, 0, 0}, {50, 0, 100}, {-50, 0, 100}, {0, 120, 50}})
        alf.AddVertex(v[0], v[1], v[2], bip);
    dir.Write("animations/boat/skeleton.alf", std::string());   // makes the folders
    ASSERT_TRUE(alf.Save(dir.Path() + "/animations/boat/skeleton.alf"));
    // Plain text stands where a collision cache is expected. The sweep's sets hand it to every
    // physics function, and ADamagedCacheWithoutAnObject loads it through geometry.
    dir.Write("bad.col", "not a collision cache");
}

// A world in the current level with a floor under the water line, a crate, a rag doll and a chain.
constexpr const char* kWorld =
    "  world = include('newton.dll')\n"
    "  floor = InsertObject('raft', 0, -300, 0, 0, 0, 0, 20, 1, 20)\n"
    "  geometry(world, floor)\n"
    "  crate = InsertObject('boat', 0, -200, 500)\n"
    "  newbox(world, crate, 1)\n"
    "  skeleton(world, 'doll', 'doll.skel')\n"
    "  for _, b in { 'legs', 'hips', 'chest', 'head' } do skeleton_subbone(world, 'doll', b, 'Bip') end\n"
    "  skeleton_addragdoll(world, 'doll', 1)\n"
    "  hose = InsertObject('raft', 300, -250, 600)\n"
    "  skeleton_segments(world, 'hose', hose, 4, 1, 1, 1, 0.2, 1, 5, nil, 1)\n"
    "  skeleton_addragdoll(world, 'hose', 0)\n"
    "  aiagent(world, 'guide', 40)\n"
    "  frames(3)\n";

// The sets every physics function is given on top of the shared ones, naming the world's own things.
constexpr const char* kPhysicsSets = R"(
function extra_sets()
  local big = 1e30
  return {
    {world}, {world, boat}, {world, crate}, {world, crate, 0/0}, {world, crate, 1/0, 1, 1}, {world, crate, "nan"},
    {world, crate, big, -big, big, big, -big, big, big, big, big}, {world, crate, -1, -1, -1, -1, -1, -1, -1},
    {world, crate, crate, 1, big, big, big, big, big, big}, {world, crate, boat, 1, 0, 0, 0, 0, 1, 0},
    {world, crate, "friction", big, -big}, {world, crate_body, big, 0, 0, 0, 0, 0}, {world, 1e300},
    {world, "doll", "doll.skel"}, {world, "doll", "chest", crate, 0, 0, 0}, {world, "doll", "chest", big, big, big, big, big},
    {world, "doll", boat}, {world, "doll", 1}, {world, "doll", 0}, {world, "doll", crate}, {world, "doll", "legs", "Bip"},
    {world, "chain", boat, 2000000000, big, big, big, big, 1, big, "rope", 1}, {world, "hose", crate_body},
    {world, "guide", big, big, big, -big, -big, -big}, {world, 0, "bad.col", big, 1}, {world, nil, "missing.col"},
    {world, "nobody", "nothing"}, {lost_world, crate}, {world, gone},
  }
end
function sweep_hook()
  gravity(980)
  if SameObjects(crate, crate) == 0 then crate = InsertObject("boat", 0, -200, 500) end
  if world and SameObjects(world, world) == 1 then
    newbox(world, crate, 1)
    local hit
    hit, _, _, _, _, crate_body = intersectall(world, 0, 0, 550, 0, -250, 550)
  end
end
)";

// Main sweeps the same names twice. lost_world is made in the first bay and dies when that level
// is killed, and gone is destroyed at once, so both are stale in every set. The first sweep runs
// in the new bay, with kWorld's world and crate, have_level set and sweep_hook renewing crate and
// crate_body after each function. The second comes after that bay is killed too, with have_level
// and sweep_hook cleared, so nothing is recreated and every world handle in extra_sets is stale.
std::string PhysicsHostileMain(const std::vector<std::string>& names) {
    return std::string(kPrelude) + kHostile + kPhysicsSets + NameList(names) +
           "function main()\n"
           "  stage()\n"
           "  lost_world = include('newton.dll')\n"
           "  console('set level reef')\n"
           "  frames(6)\n"
           "  console('kill level bay')\n"   // the first world goes with its level
           "  frames(2)\n"
           "  console('load empty level bay')\n"
           "  console('set level bay')\n"
           "  frames(6)\n"
           "  boat = InsertObject('boat', 0, 0, 0)\n"
           "  gone = InsertObject('boat', 0, 0, 0)\n"
           "  Destroy(gone)\n"
           "  have_level = 1\n" +
           kWorld +
           "  sweep_hook()\n"
           "  hostile(names)\n"
           "  frames(2)\n"
           "  console('set level reef')\n"
           "  frames(6)\n"
           "  console('kill level bay')\n"   // its world, bodies and skeletons go with it
           "  frames(2)\n"
           "  have_level = nil\n"
           "  sweep_hook = nil\n"
           "  hostile(names)\n"
           "  frames(2)\n"
           "  print(\"scenario done\")\n"
           "end\n";
}

// The names are the globals that physics registration adds or replaces once the general script
// functions are in place, less the two that IsExercised leaves out.
TEST(PhysicsHostileArguments, EveryPhysicsFunctionEndsCleanly) {
    std::vector<std::string> names;
    for (const std::string& name : FunctionsAddedBy([](lua_State* L) { vyxLib::RegisterPhysicsScriptFunctions(L); },
                                                    [](lua_State*) { vyxLib::RegisterScriptFunctions(); }))
        if (IsExercised(name)) names.push_back(name);
    // If physics registration adds a different number of functions, the test stops here before any
    // engine run, so the sweep's list matches the whole table.
    ASSERT_EQ(names.size(), 58u);
    TempDir dir;
    WriteGame(dir, PhysicsHostileMain(names));
    WritePhysicsFiles(dir);
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    // gravity gets NaN as argument 1 from the shared {0/0} set, and skeleton_segments gets the
    // count from the "chain" set. Together the two lines show the checks were reached, not only
    // that the run survived.
    for (const char* line : {"gravity: argument 1 is not a finite number, the call is refused",
                             "skeleton_segments: count 2000000000 limited to 1000"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line;
}

// ---------------------------------------------------------------------------------------------
// One scenario for each mended fault: it drives the fault's case and says what came of it.

struct SPhysicsScenario {
    // This field is also the case name, through PrintTo and the instantiation's lambda, so it must
    // stay letters and digits.
    const char* name;
    const char* body;   // after the level and the world exist
    // Each line must be found somewhere in log.txt. An empty list checks only what ExpectCleanEnd
    // requires.
    std::vector<std::string> expected;
};
// gtest finds this by argument-dependent lookup and prints the scenario's name for a failing case,
// instead of the struct's raw bytes.
void PrintTo(const SPhysicsScenario& s, std::ostream* out) { *out << s.name; }

class PhysicsScenario : public ::testing::TestWithParam<SPhysicsScenario> {};

// The script is stage(), then kWorld, then the body. WritePhysicsFiles runs after WriteGame, so
// the skeleton, the animation and bad.col are in the folder before the engine starts.
TEST_P(PhysicsScenario, EndsCleanly) {
    const SPhysicsScenario& s = GetParam();
    ExpectCleanRun(std::string("  stage()\n") + kWorld + s.body, s.expected, WritePhysicsFiles);
}

// Worked numbers: the sleeping box starts at -250, 50 above the floor object at -300. It rests for
// 120 frames, is lifted to -100, and must be below -110 fifteen frames later. The falling box
// starts at 100 and must be lower after 15 frames. The chain's leg must stay within 200 of the
// object's 800 and 400 on x and z. The 70000 particles pass the 65536 named in the expected line.
const SPhysicsScenario kPhysicsScenarios[] = {
    {"ScriptsWakeASleepingBody",
     "  box = InsertObject('boat', 800, -250, 200)\n"
     "  newbox(world, box, 1)\n"
     "  frames(120)\n"
     "  SetPosition(box, 800, -100, 200)\n"
     "  transform(world, box)\n"
     "  frames(15)\n"
     "  local _, y = GetPosition(box)\n"
     "  print(format('woken: %d', y < -110 and 1 or 0))\n",
     {"woken: 1"}},
    {"ABodyAboveTheWaterFalls",
     "  box = InsertObject('boat', -500, 100, 1500)\n"
     "  newbox(world, box, 1)\n"
     "  frames(15)\n"
     "  local _, y = GetPosition(box)\n"
     "  print(format('fallen: %d', y < 100 and 1 or 0))\n",
     {"fallen: 1"}},
    {"NumbersThatAreNotFinite",
     "  gravity(0/0)\n"
     "  force(world, crate, 1/0, 0, 0)\n"
     "  newsphere(world, crate, 'inf')\n"
     "  impulse(world, crate, 1e30, 1e30, 1e30)\n"
     "  frames(10)\n"
     "  local x, y, z = GetPosition(crate)\n"
     "  print(format('finite: %d', (x == x and y == y and z == z) and 1 or 0))\n",
     {"gravity: argument 1 is not a finite number, the call is refused",
      "force: argument 3 is not a finite number, the call is refused",
      "newsphere: argument 3 is not a finite number, the call is refused",
      "impulse: argument 3 (1e+30) clamped to 1e+06", "finite: 1"}},
    {"ADamagedCacheWithoutAnObject",
     "  other = include('newton.dll')\n"
     "  geometry(other, nil, 'bad.col')\n",
     {"collision cache 'bad.col' is damaged and no object has triangles to rebuild it: the level has no collision"}},
    {"ARagDollTakesOverTheDrawnPose",
     "  diver = InsertObject('boat', 300, -200, 0, 0.3, 0.5, 0)\n"
     "  skeleton(world, 'diver', 'doll.skel')\n"
     "  for _, b in { 'legs', 'hips', 'chest', 'head' } do skeleton_subbone(world, 'diver', b, 'Bip') end\n"
     "  frames(2)\n"
     "  skeleton_align(world, 'diver', diver)\n"
     "  skeleton_vtxassign(world, 'diver', diver)\n"
     "  frames(1)\n"
     "  skeleton_addragdoll(world, 'diver', 1)\n"
     "  skeleton_boneforce(world, 'diver', 'chest', 0.02, 0.01, 0)\n"
     "  frames(60)\n",
     {}},
    {"RagDollsLieDownAtBothScales",
     "  for _, g in { 9.8, 980 } do\n"
     "    gravity(g)\n"
     "    local name = format('doll%d', g)\n"
     "    skeleton(world, name, 'doll.skel')\n"
     "    skeleton_addragdoll(world, name, 1)\n"
     "    frames(90)\n"
     "    local x, y, z = skeleton_bonegetpos(world, name, 'head')\n"
     "    print(format('head under %g at %.0f %.0f %.0f', g, x, y, z))\n"
     "  end\n",
     {"head under 9.8 at", "head under 980 at"}},
    {"AChainBuiltAfterAnAlign",
     "  diver = InsertObject('boat', 800, -200, 400)\n"
     "  skeleton(world, 'diver', 'doll.skel')\n"
     "  skeleton_subbone(world, 'diver', 'legs', 'Bip')\n"
     "  skeleton_align(world, 'diver', diver)\n"
     "  skeleton_addragdoll(world, 'diver', 0)\n"
     "  local x, y, z = skeleton_bonegetpos(world, 'diver', 'legs')\n"
     "  frames(1)\n"
     "  local x2, y2, z2 = skeleton_bonegetpos(world, 'diver', 'legs')\n"
     "  print(format('near the object: %d', (abs(x2 - 800) < 200 and abs(z2 - 400) < 200) and 1 or 0))\n",
     {"near the object: 1"}},
    {"CountsWithoutEnd",
     "  rope = InsertRope()\n"
     "  Cmd(rope, 'init 100000000 0 0 0 0 -300 0')\n"
     "  Cmd(rope, 'iterations 2000000000')\n"
     "  skeleton_segments(world, 'long', boat, 2000000000)\n"
     "  for i = 1, 70000 do CP_addParticle(boat, 'p', i) end\n"
     "  frames(3)\n",
     {"Rope: segments 100000000 limited to 10000", "Rope: iterations 2000000000 limited to 1000",
      "skeleton_segments: count 2000000000 limited to 1000",
      "Soft body: more than 65536 particles, constraints or bones are not added"}},
};

// Each case is named Faults/PhysicsScenario.EndsCleanly/ followed by its scenario name.
INSTANTIATE_TEST_SUITE_P(Faults, PhysicsScenario, ::testing::ValuesIn(kPhysicsScenarios),
                         [](const ::testing::TestParamInfo<SPhysicsScenario>& info) { return info.param.name; });

}  // namespace
