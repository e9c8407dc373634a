// Script scenarios, one per process (ScenarioGame.h). The binary is the one built with
// AddressSanitizer on the code that links objects, materials, textures and levels, so a use after
// free fails the scenario even where it would not crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenarios/ScenarioGame.h"
#include "script/vyxScriptFunctions.h"

using namespace scenario;

namespace {

const SScenario kScenarios[] = {
    {"UnuseTextureOfAModelOnScreen",
     "  stage()\n"
     "  UnuseTexture('hull') UnuseTexture('sail') UnuseTexture('sky')\n"
     "  frames(3)\n"
     "  Restart()\n"   // the unused textures held by the level's materials go through a device reset
     "  frames(3)\n",
     nullptr, nullptr},
    {"UnuseTextureOfAFlareAddedThisFrame",
     "  stage()\n"
     "  for i = 1, 3 do\n"
     "    AddFlare(0, 50, 0, 60, 'flare', 255, 255, 255, 255)\n"
     "    UnuseTexture('flare')\n"
     "    frames(1)\n"
     "  end\n",
     nullptr, nullptr},
    {"RenderFunctionUnusesItsOwnTexture",
     "  stage()\n"
     "  panel_hook = function () ScrRect('panel', 0, 0, 8, 8) UnuseTexture('panel') end\n"
     "  for i = 1, 4 do hud() frames(1) end\n",
     nullptr, nullptr},
    {"RenderFunctionChangesItsOwnMaterial",
     "  stage()\n"
     "  k = 0\n"
     "  panel_hook = function (w, h)\n"
     "    k = k + 1\n"
     "    if mod(k, 3) == 0 then Material('panel', 'render2texture', 1, 'DrawPanel', 32 * k, 16, 0) end\n"
     "    if mod(k, 3) == 1 then Material('', 'clear') end\n"
     "    if mod(k, 3) == 2 then Material('panel', 'reset') UnuseTexture('panel') end\n"
     "    Material('panel', 'render2texture', 1, 'DrawPanel', 64, 64, 0)\n"
     "  end\n"
     "  for i = 1, 6 do hud() frames(1) end\n",
     nullptr, nullptr},
    {"DestroyingEveryObjectOfTheLevel",
     "  stage()\n"
     "  for i = NumObjects() - 1, 0, -1 do Destroy(ObjectAtIdx(i)) end\n"
     "  frames(2)\n"
     "  boat = InsertObject('boat', 0, 0, 0)\n"   // the template joins again, its materials with it
     "  AddFlare(0, 50, 0, 60, 'flare', 255, 255, 255, 255)\n"
     "  frames(2)\n"
     "  for i = 0, NumObjects() - 1 do Destroy(ObjectAtIdx(i)) end\n"
     "  Material('', 'clear')\n"
     "  frames(2)\n",
     nullptr, nullptr},
    {"StaticObjectOfAKilledLevel",
     "  stage()\n"
     "  console('set level reef')\n"
     "  frames(6)\n"
     "  print(format('static: %d', SetAsStatic(rock)))\n"
     "  console('kill level bay')\n"
     "  frames(1)\n"
     "  MoveBody(10, 0, 0, 0, 300, 0, 0)\n"
     "  IntersectLine(0, 100, 0, 0, -100, 0)\n",
     nullptr, "static: 0"},
    {"ConsoleLineRunsAScript",
     "  stage()\n"
     "  console('run scripts\\\\extra.lua')\n"
     "  frames(2)\n"
     "  console(\"UnuseTexture('sail')\")\n"
     "  frames(2)\n",
     "UnuseTexture('hull')\nAddFlare(0, 50, 0, 60, 'flare', 255, 255, 255, 255)\nUnuseTexture('flare')\n",
     "scripts\\extra.lua: executed ok"},
    {"ALevelKilledWhileItsObjectIsInUse",
     "  stage()\n"
     // A preview draws a model of another level, whose render event kills that level.
     "  console('set level reef')\n"
     "  frames(6)\n"
     "  ghost = InsertObject('boat', 0, 0, 0, 0, 0, 0, 1, 1, 1, 'ghost')\n"
     "  console('set level bay')\n"
     "  frames(6)\n"
     "  ghost_Render = function () console('kill level reef') end\n"
     "  for i = 1, 3 do ScrRect(format('^%.0f', ghost), 0, 0, 100, 100) frames(1) end\n"
     // A template's first load for a model of another level, whose hook kills that level.
     "  console('load empty level reef')\n"
     "  console('set level reef')\n"
     "  frames(6)\n"
     "  ghost = InsertObject('boat', 0, 0, 0)\n"
     "  console('set level bay')\n"
     "  frames(6)\n"
     "  template_OnLoad = function (name) console('kill level reef') end\n"
     "  SetTemplate(ghost, 'raft')\n",
     nullptr, nullptr},
    {"ObjectsDestroyedByTheirOwnEvents",
     "  spawned = 0\n"
     "  respawn = function (obj)\n"
     "    Destroy(obj)\n"
     "    if spawned < 30 then spawned = spawned + 1 InsertObject('boat', 0, 0, 0, 0, 0, 0, 1, 1, 1, 'diver') end\n"
     "  end\n"
     "  diver_Update = respawn\n"
     "  diver_Render = respawn\n"
     "  stage()\n"
     "  InsertObject('boat', 0, 0, 0, 0, 0, 0, 1, 1, 1, 'diver')\n"
     "  frames(8)\n",
     nullptr, nullptr},
};

class Scenario : public ::testing::TestWithParam<SScenario> {};

TEST_P(Scenario, EndsCleanly) { ExpectScenarioEndsCleanly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scripts, Scenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<SScenario>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Every registered function with plausible and hostile arguments, without a level and with one.

std::string HostileMain(const std::vector<std::string>& names) {
    return std::string(kPrelude) + kHostile + NameList(names) +
           "function main()\n"
           "  hostile(names)\n"   // no level yet
           "  stage()\n"
           "  gone = InsertObject('boat', 0, 0, 0)\n"
           "  Destroy(gone)\n"
           "  have_level = 1\n"
           // The level's other objects: the template and its materials.
           "  for i = 0, NumObjects() - 1 do\n"
           "    local o = ObjectAtIdx(i)\n"
           "    if not GetTemplateName(o) then mat = o if not tmpl then tmpl = o end end\n"
           "  end\n"
           "  console('set level reef')\n"
           "  frames(6)\n"
           "  lost = InsertObject('boat', 0, 0, 0)\n"
           "  console('set level bay')\n"
           "  frames(6)\n"
           "  console('kill level reef')\n"
           "  frames(2)\n"
           "  hostile(names)\n"
           "  frames(2)\n"
           "  print(\"scenario done\")\n"
           "end\n";
}

class HostileArguments : public ::testing::TestWithParam<int> {};

constexpr int kHostileSlices = 4;

TEST_P(HostileArguments, EveryFunctionEndsCleanly) {
    std::vector<std::string> slice;
    const std::vector<std::string> names = FunctionsAddedBy([](lua_State*) { vyxLib::RegisterScriptFunctions(); });
    ASSERT_GT(names.size(), 100u);
    for (size_t i = 0; i < names.size(); ++i)
        if (static_cast<int>(i % kHostileSlices) == GetParam() && IsExercised(names[i])) slice.push_back(names[i]);
    TempDir dir;
    WriteGame(dir, HostileMain(slice));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostileArguments, ::testing::Range(0, kHostileSlices),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Slice" + std::to_string(info.param + 1) + "Of" + std::to_string(kHostileSlices);
                         });

// ---------------------------------------------------------------------------------------------
// Numbers far beyond what they stand for, where each once made a conversion undefined: rectangles
// of 2^62 pixels of every kind, a word wrap 2^31 pixels a character, a render target of 2^31 on a
// side, a fog colour that is not a number, a recording of 10^6 x 3*10^6 pixels. The engine of the
// scenarios is built with UndefinedBehaviorSanitizer too, which ends the run at the first report.

TEST(ScriptNumberScenario, HugeSizesAndNaNColoursAreHeldOrRefused) {
    ExpectCleanRun("  stage()\n"
                   "  ScrAddFont('DejaVu Sans', 16) ScrFont(0)\n"
                   "  Material('panel', 'render2texture', 1, 'DrawPanel', 2^31, 2^31)\n"
                   "  big = 2^62\n"
                   "  for i = 1, 2 do\n"
                   "    ScrRect('panel', 0, 0, big, 10)\n"
                   "    ScrRect('', -big, 0, big, big, 1, 255, 255, 255, 255, 0, 0, 1e30, -1e30)\n"
                   "    ScrRect('$text', big, -big)\n"
                   "    ScrRect(format('^%.0f', boat), big, 0, big, big)\n"
                   "    ScrRect('#text', big, big, big, big)\n"
                   "    ScrRectNow('hull', 0, 0, big, big, 1, 255, 255, 255, 255, 0, 0, 0.5, 0.5)\n"
                   "    frames(1)\n"
                   "  end\n"
                   "  print(format('wrapped %s%d', GetLine('a bb ccc', 0, 2^31, 1)))\n"
                   "  SetFog(1, 5, 100, 1, 0/0, 0/0, 0/0)\n"
                   "  frames(2)\n"
                   "  console('avi')\n"
                   "  frames(1)\n"
                   "  console('avi')\n",
                   {"Material: render2texture width 2147483647 limited to 4096",
                    "Material: render2texture height 2147483647 limited to 4096", "wrapped a 3",
                    "Err: can't capture: VideoWidth x VideoHeight 1000000 x 3000000 is outside 1 to 16384"},
                   [](const TempDir& dir) {
                       dir.Write("Config.ini",
                                 "[OPTIONS]\nScreenWidth=640\nScreenHeight=480\nVideoWidth=1000000\n"
                                 "VideoHeight=3000000\n");
                   });
}

// ---------------------------------------------------------------------------------------------
// Errors a player or a script's author can see.

TEST(ScriptErrors, ReachTheLogWithFileAndLine) {
    TempDir dir;
    WriteGame(dir, "function main()\n"
                   "  console('load empty level wreck')\n"
                   "  console('set level wreck')\n"
                   "  frames(6)\n"
                   "  console('set level nowhere')\n"
                   "  frames(2)\n"
                   "  print('before the fault')\n"
                   "  NoSuchFunction()\n"
                   "end\n" +
                       std::string(kPrelude));
    dir.Write("scripts/wreck.lua", "x = = 1\n");
    const SRun run = RunScenario(dir);
    // main failed: the engine ends after its line with a status that says so
    ExpectCleanEnd(run, dir, "before the fault", 3);
    for (const char* line : {"scripts\\wreck.lua: syntax error: scripts\\wreck.lua:1: unexpected symbol near '='",
                             "Err: Level [nowhere] not found",
                             "Err: Lua function main failed: scripts\\main.lua:8: attempt to call global "
                             "'NoSuchFunction' (a nil value)",
                             "Quit message loop"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n---\n" << run.log;
    // the error lines reach the terminal too
    for (const char* line : {"scripts\\wreck.lua: syntax error:", "Err: Level [nowhere] not found",
                             "Err: Lua function main failed:"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n---\n" << run.output;
}

}  // namespace
