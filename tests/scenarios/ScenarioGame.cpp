/*
 * Builds and runs the game folders the scenario tests use. WriteGame writes the settings, the
 * material script, the main script, five solid textures and one small model saved as both boat and
 * raft; callers then add their own files. MainScript wraps a test's lines in the shared prelude
 * and a closing print. RunScenario starts the engine through the shell and gathers its status,
 * log, output and crash marker, and ExpectCleanEnd judges them. FunctionsAddedBy, IsExercised,
 * kHostile and NameList feed a sweep of script functions with many argument sets.
 */
#include "scenarios/ScenarioGame.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "ParticleWriter.h"
#include "PmWriter.h"
#include "content/textures/vyxImageFiles.h"
#include "engine/vyxScene.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/LuaGlobals.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace scenario {

// A level with a model on screen whose materials have textures (one of them transparent, so it goes
// through the sorted triangles), a render-to-texture panel, flares.
const char* const kPrelude = R"(
function frames(n)
  for i = 1, n do
    if SystemUpdate() ~= 0 then return end
  end
end
function hud()
  ScrRect("panel", 10, 10, 64, 64)
  ScrRect("hull", 80, 10, 32, 32)
end
function stage()
  console("load empty level bay")
  console("load empty level reef")
  console("set level bay")
  frames(6)
  boat = InsertObject("boat", 0, 0, 0)
  rock = InsertObject("boat", 200, 0, 0)
  LookAt(0, 150, -400, 0, 0, 0)
  frames(2)
end
function DrawPanel(w, h)
  ScrRect("", 0, 0, w, h, 1, 10, 30, 60, 255)
  if panel_hook then panel_hook(w, h) end
end
)";

namespace {

// The panel material redraws itself by calling the prelude's DrawPanel at 64 by 64. hull reflects
// the sky texture that WriteGame writes.
constexpr const char* kMaterials = R"(
Material("panel", "render2texture", 1, "DrawPanel", 64, 64, 0)
Material("hull", "envmapname", "sky")
)";

// An 8 by 8 image of one colour, three bytes a pixel, 192 bytes in all. The Textures folder must
// exist, which WriteGame ensures by writing Textures/.keep first.
void WriteTexture(const TempDir& dir, const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    constexpr int kSide = 8;
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), {r, g, b});
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/Textures/" + name + ".tga").c_str(), kSide, kSide, pixels.data()));
}

}  // namespace

// main runs the body, two more frames, then prints "scenario done", so that line in the log means
// main reached its end.
std::string MainScript(const std::string& body) {
    return std::string(kPrelude) + "function main()\n" + body + "\n  frames(2)\n  print(\"scenario done\")\nend\n";
}

void WriteGame(const TempDir& dir, const std::string& main) {
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\nScreenHeight=480\n");
    dir.Write("scripts/Materials.lua", kMaterials);
    dir.Write("scripts/main.lua", main);
    dir.Write("Textures/.keep", "");
    WriteTexture(dir, "hull", 150, 90, 40);
    WriteTexture(dir, "sail", 240, 240, 230);
    WriteTexture(dir, "flare", 255, 220, 150);
    WriteTexture(dir, "panel", 0, 0, 0);
    WriteTexture(dir, "sky", 90, 140, 220);
    vyxWriters::CPmWriter boat;
    const int hull = boat.AddMaterial("hull");
    const int sail = boat.AddMaterial("sail", 8);
    // A 100 by 100 square lies on y = 0 with a peak at 0, 120, 50. The two hull triangles cover
    // the square, and the sail rises from its diagonal to the peak; each triangle gets three u, v
    // pairs.
    const int a = boat.AddVertex(-50, 0, 0), b = boat.AddVertex(50, 0, 0), c = boat.AddVertex(50, 0, 100),
              d = boat.AddVertex(-50, 0, 100), top = boat.AddVertex(0, 120, 50);
    boat.AddTriangle(a, b, c, hull, {0, 0, 1, 0, 1, 1});
    boat.AddTriangle(a, c, d, hull, {0, 0, 1, 1, 0, 1});
    boat.AddTriangle(a, c, top, sail, {0, 0, 1, 1, 0.5f, 0});
    // The helper sits on the peak, and the hostile sweep names it in its {boat, "Mast", 1} set.
    boat.AddHelper("Mast", 0, 120, 50);
    ASSERT_TRUE(boat.Save(dir.Path() + "/boat.pm"));
    // Saving the same model as raft.pm gives scripts a second template name to switch to or
    // insert.
    ASSERT_TRUE(boat.Save(dir.Path() + "/raft.pm"));
}

void WriteSparks(const TempDir& dir) {
    vyxWriters::CParticleWriter spark;
    spark.rate = 60;
    spark.sprite = "flare";
    ASSERT_TRUE(spark.Save(dir.Path() + "/spark.par"));
}

// The prefix comes before the environment settings, so it may add one more or run a command ended
// by a semicolon. output.txt is named relative to the working directory but read from dir, so the
// two must be the same folder.
SRun RunScenario(const TempDir& dir, const std::string& shellPrefix, const std::string& shellSuffix) {
    const std::string command = shellPrefix +
        " ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=2000 " +
        std::string(PELAGON_ASAN_EXE) + " > output.txt 2>&1" + shellSuffix;
    SRun run;
    run.status = std::system(command.c_str());
    run.log = dir.Read("log.txt");
    run.output = dir.Read("output.txt");
    run.crashed = dir.Exists("crash.txt");
    return run;
}

// Stack trace: the loaded chunk sits at -1. Pushing string and then its dump field moves the chunk
// to -3, so pushvalue(-3) passes it to string.dump. The bytes are copied before lua_close frees
// them. A chunk that fails to load or dump gives an empty string.
std::string Bytecode(const std::string& source) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string out;
    if (luaL_loadbuffer(L, source.data(), source.size(), "=tool") == 0) {
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "dump");
        lua_pushvalue(L, -3);
        if (lua_pcall(L, 1, 1, 0) == 0) {
            size_t size = 0;
            const char* bytes = lua_tolstring(L, -1, &size);
            out.assign(bytes, size);
        }
    }
    lua_close(L);
    return out;
}

// Uses EXPECT throughout, so one run reports every way it went wrong. A death by signal fails
// WIFEXITED.
void ExpectCleanEnd(const SRun& run, const TempDir& dir, const std::string& lastLine, int exitStatus) {
    EXPECT_TRUE(WIFEXITED(run.status)) << run.output << "\n---\n" << run.log;
    EXPECT_EQ(WEXITSTATUS(run.status), exitStatus) << run.output << "\n---\n" << run.log;
    EXPECT_FALSE(run.crashed) << dir.Read("crash.txt");
    EXPECT_NE(run.log.find(lastLine), std::string::npos) << run.log;
    EXPECT_EQ(run.output.find("AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error:"), std::string::npos) << run.output;   // UndefinedBehaviorSanitizer
}

void ExpectScenarioEndsCleanly(const SScenario& s) {
    TempDir dir;
    WriteGame(dir, MainScript(s.body));
    if (s.extra) dir.Write("scripts/extra.lua", s.extra);
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    if (s.expected) EXPECT_NE(run.log.find(s.expected), std::string::npos) << run.log;
}

void ExpectCleanRun(const std::string& body, const std::vector<std::string>& expected, void (*prepare)(const TempDir&)) {
    TempDir dir;
    WriteGame(dir, MainScript(body));
    if (prepare) prepare(dir);
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    for (const std::string& line : expected) EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
}

// A global counts as added when it is new after add, or when its function address changed. A
// registration that replaces an existing global is therefore caught too.
std::vector<std::string> FunctionsAddedBy(const std::function<void(lua_State*)>& add,
                                          const std::function<void(lua_State*)>& first) {
    TempDir dir;
    CEngine engine;
    lua_State* L = engine.GetScriptHost()->GetLuaState();
    if (first) first(L);
    const std::map<std::string, const void*> before = testsupport::GlobalFunctions(L);
    add(L);
    std::vector<std::string> added;
    for (const auto& [name, function] : testsupport::GlobalFunctions(L)) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != function) added.push_back(name);
    }
    return added;
}

bool IsExercised(const std::string& name) { return name != "SystemUpdate" && name != "Sleep"; }

// extra_sets is called anew for each function, so its sets hold the handles as they are at that
// moment. Each call runs under pcall, so a Lua error from one set does not end the sweep. After
// each function one frame runs, the boat is put back if it was destroyed while have_level is set,
// and sweep_hook may renew other things.
const char* const kHostile = R"(
function hostile(names)
  local long = strrep("x", 100000)
  local sets = {
    {}, {nil}, {0}, {-1}, {1}, {2.5}, {1e30}, {-1e30}, {0/0}, {1/0}, {""}, {long}, {"%s%s%n"}, {"\\"},
    {gone}, {boat}, {tmpl}, {mat}, {lost}, {boat, nil, nil}, {boat, 0}, {boat, -1}, {boat, 1e30}, {boat, -1e30},
    {boat, ""}, {boat, long}, {boat, "x", "y", "z"}, {boat, boat}, {boat, gone}, {boat, mat}, {gone, boat},
    {boat, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {"boat", 1e30, -1e30, 0/0}, {"flare", 0, 0, 0, 1e30},
    {boat, "alpha", 1e30}, {boat, "Mast", 1}, {boat, 1e9, 1e9, 1e9}, {-1e9, -1e9, -1e9, -1e9, -1e9, -1e9, -1e9},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {"", "", "", "", ""}, {long, long, long}, {{}}, {print},
    {"panel", "render2texture", 1e9, "DrawPanel", 1e9, -1e9, -1},
  }
  for i = 1, getn(names) do
    local f = getglobal(names[i])
    local all = sets
    if extra_sets then
      all = {}
      for j = 1, getn(sets) do tinsert(all, sets[j]) end
      local more = extra_sets()
      for j = 1, getn(more) do tinsert(all, more[j]) end
    end
    for j = 1, getn(all) do
      pcall(f, unpack(all[j]))
    end
    hud()
    frames(1)
    if have_level and SameObjects(boat, boat) == 0 then boat = InsertObject("boat", 0, 0, 0) end
    if sweep_hook then sweep_hook() end
  end
end
)";

// For a and b this gives names = {"a", "b", } with a trailing comma, which Lua table constructors
// allow.
std::string NameList(const std::vector<std::string>& names) {
    std::string list = "names = {";
    for (const std::string& name : names) list += "\"" + name + "\", ";
    return list + "}\n";
}

}  // namespace scenario
