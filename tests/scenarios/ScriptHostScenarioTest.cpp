// The script host on hostile game folders: chunks that run themselves without end, a file read
// line by line into a coroutine, binary chunks built by a script; and what reaches the game's
// author: failed chunks with their file and line, a missing main, a model that does not load, the
// renderer's name, the game folder named on the command line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <lua.hpp>

#include "DialogueWriter.h"
#include "StringsWriter.h"
#include "scenarios/ScenarioGame.h"

using namespace scenario;

namespace {

// Each entry must log the nesting limit, not recurse until the stack runs out: console lines, the
// console handler, dostring and dofile each re-enter the script host. In the binary case, bytes 9
// to 48 of a real dump become 40 bytes of 255. loadstring, load (from a string and from a reader
// that hands over the bad dump and then nil once tremove has emptied the table), dostring and
// loadfile must each give nil.
const SScenario kScriptHostScenarios[] = {
    {"ConsoleLineThatRunsItself",
     "  n = 0\n"
     "  function again() n = n + 1 console('again()') end\n"
     "  again()\n"
     "  print('console nesting ended after ' .. n)\n",
     nullptr, "Generic script: unable to run: chunks nested too deeply (more than 200 levels)"},
    {"ConsoleHandlerThatRunsItsLine",
     "  function OnConsoleCmd(line) console(line) end\n"
     "  console('echo')\n"
     "  OnConsoleCmd = nil\n",
     nullptr, "Generic script: unable to run: chunks nested too deeply"},
    {"DostringThatRunsItself",
     "  function again() dostring('again()') end\n"
     "  again()\n",
     nullptr, "dostring: unable to run: chunks nested too deeply"},
    {"DofileThatRunsItself",
     "  dofile('scripts\\\\extra.lua')\n",
     "dofile('scripts\\\\extra.lua')\n", "dofile scripts\\extra.lua: unable to run: chunks nested too deeply"},
    {"BinaryChunksBuiltByAScript",
     "  local dump = string.dump(function () return 1 end)\n"
     "  local bad = strsub(dump, 1, 8) .. strrep(strchar(255), 40) .. strsub(dump, 49)\n"
     "  writeto('scripts\\\\bad.lua') write(bad) writeto()\n"
     "  local pieces = { bad }\n"
     "  print(format('refused %s %s %s %s %s', tostring(loadstring(bad)), tostring(load(bad)),\n"
     "    tostring(load(function () return tremove(%pieces, 1) end)), tostring(dostring(bad)),\n"
     "    tostring(loadfile('scripts\\\\bad.lua'))))\n"
     "  console(bad)\n",
     nullptr, "refused nil nil nil nil nil"},
};

// The table's entries become gtest parameters; PrintTo in ScenarioGame.h keeps their failure
// messages to the scenario's name.
class ScriptHostScenario : public ::testing::TestWithParam<SScenario> {};

TEST_P(ScriptHostScenario, EndsCleanly) { ExpectScenarioEndsCleanly(GetParam()); }

// gtest builds each test's name from the scenario's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScriptHostScenario, ::testing::ValuesIn(kScriptHostScenarios),
                         [](const ::testing::TestParamInfo<SScenario>& info) { return std::string(info.param.name); });

// The line of main.lua that holds line `n` (from 1) of a scenario's body.
int BodyLine(int n) { return static_cast<int>(std::count(kPrelude, kPrelude + std::char_traits<char>::length(kPrelude), '\n')) + 1 + n; }

// Prefix of a log message raised at body line `n`, in the form the engine writes it, a backslash
// included.
std::string MainAt(int n) { return "scripts\\main.lua:" + std::to_string(BodyLine(n)); }

// LuaJIT bytecode of a chunk.
std::string Bytecode(const std::string& source) {
    // A separate plain state, not the engine's: it only compiles and dumps, and is closed before
    // returning.
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string out;
    // The chunk name "=tool" is used as given, with no file name added; a chunk that does not
    // compile gives an empty result.
    if (luaL_loadbuffer(L, source.data(), source.size(), "=tool") == 0) {
        // Stack after the load is [chunk]; these calls make it [chunk, string, dump, chunk], so
        // dump receives the compiled function.
        lua_getglobal(L, "string");
        lua_getfield(L, -1, "dump");
        lua_pushvalue(L, -3);
        // One argument, one result: on success the top of the stack is the bytecode string.
        if (lua_pcall(L, 1, 1, 0) == 0) {
            size_t size = 0;
            const char* bytes = lua_tolstring(L, -1, &size);
            // The bytes belong to L, so they are copied here, before lua_close frees them.
            out.assign(bytes, size);
        }
    }
    lua_close(L);
    return out;
}

// A run ended by a signal gives -1, which never equals an expected status such as 0 or 3.
int ExitStatus(const SRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

void ExpectLines(const std::string& text, std::initializer_list<std::string> lines) {
    // Each line is a substring search over the whole text, so order is not checked; a miss prints
    // the line looked for and the whole text.
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
}

}  // namespace

// String 20 holds Lua that raises depth and starts the same prescript again, so each prescript
// nests another; the run must stop at the nesting limit with depth reaching 200 and still end
// cleanly.
TEST(ScriptHostScenarios, DialogueScriptThatRunsItself) {
    TempDir dir;
    WriteGame(dir, MainScript("  Chat('load', 'talk_strings.usm', 'talk_dialogue.usm')\n"
                              "  depth = 0\n"
                              "  Chat('prescript', 0, 1)\n"
                              "  print('prescripts nested ' .. depth)\n"));
    vyxWriters::CStringsWriter strings;
    strings.Add("ENGLISH", 10, "Again?");
    strings.Add("ENGLISH", 20, "depth = depth + 1 Chat('prescript', 0, 1)");
    vyxWriters::CDialogueWriter dialogue;
    dialogue.AddDialogue("1");
    dialogue.AddLine(1, 10, 20);
    ASSERT_TRUE(strings.Save(dir.Path() + "/talk_strings.usm"));
    ASSERT_TRUE(dialogue.Save(dir.Path() + "/talk_dialogue.usm"));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    ExpectLines(run.log, {"Generic script: unable to run: chunks nested too deeply", "prescripts nested 200"});
}

// A file read from a coroutine calls back on the coroutine, a line at a time; a callback that
// yields fails on each line without leaving anything behind.
TEST(ScriptHostScenarios, FetchFileLinesFromACoroutine) {
    TempDir dir;
    std::string lines;
    // 70000 numbered lines, so OnLine can check each line's text against its own count and a lost
    // or repeated line shows up as wrong.
    for (int i = 1; i <= 70000; ++i) lines += "line " + std::to_string(i) + "\n";
    dir.Write("lines.txt", lines);
    WriteGame(dir, MainScript(
                       "  count, wrong = 0, 0\n"
                       "  function OnLine(line) count = count + 1 if line ~= 'line ' .. count then wrong = wrong + 1 end end\n"
                       "  local co = coroutine.create(function () FetchFileLines('lines.txt', 'OnLine') return 'finished' end)\n"
                       "  local ok, result = coroutine.resume(co)\n"
                       "  print(format('fetched %d lines, %d wrong, %s', count, wrong, tostring(result)))\n"
                       "  function Yields(line) coroutine.yield(line) end\n"
                       "  co = coroutine.create(function () FetchFileLines('lines.txt', 'Yields') return 'done' end)\n"
                       "  ok, result = coroutine.resume(co)\n"
                       "  print('yielding callback: ' .. tostring(result))\n"));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    ExpectLines(run.log, {"fetched 70000 lines, 0 wrong, finished", "yielding callback: done",
                          "Err: Lua function Yields failed: " + MainAt(6) + ": attempt to yield across C-call boundary"});
}

// The game's own precompiled scripts still run.
TEST(ScriptHostScenarios, ShippedPrecompiledScriptsRun) {
    TempDir dir;
    WriteGame(dir, MainScript("  console('run scripts\\\\tool.lua')\n  print('tool says ' .. tostring(tool_ran))\n"));
    // Only tool.luab exists while the console names tool.lua, so the run succeeds only if the
    // engine picks up the precompiled file.
    dir.Write("scripts/tool.luab", Bytecode("tool_ran = 'yes'"));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    ExpectLines(run.log, {"scripts\\tool.lua: executed ok", "tool says yes"});
}

// Every failed chunk a script runs has one line with the script line that ran it; _ALERT, which
// a script may replace, still hears the messages.
TEST(ScriptHostScenarios, FailedChunksOfScriptsAreLogged) {
    TempDir dir;
    WriteGame(dir, MainScript("  _ALERT = function (message) print('alert: ' .. message) end\n"
                              "  dofile('scripts\\\\nothere.lua')\n"
                              "  dofile('scripts\\\\syntax.lua')\n"
                              "  dofile('scripts\\\\fails.lua')\n"
                              "  dostring('NoSuchEither()')\n"));
    dir.Write("scripts/syntax.lua", "x = = 1\n");
    dir.Write("scripts/fails.lua", "\nNoSuch()\n");
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    // MainAt(2) to MainAt(5) are the four calls after the _ALERT line, each named by the line that
    // ran it.
    const std::string syntax = MainAt(3) + ": dofile scripts\\syntax.lua: syntax error: scripts\\syntax.lua:1: "
                                           "unexpected symbol near '='";
    ExpectLines(run.log, {MainAt(2) + ": dofile scripts\\nothere.lua: failed to open", syntax,
                          MainAt(4) + ": dofile scripts\\fails.lua: unable to run: scripts\\fails.lua:2: attempt to "
                                      "call global 'NoSuch' (a nil value)",
                          MainAt(5) + ": dostring: unable to run: [string \"NoSuchEither()\"]:1: attempt to call "
                                      "global 'NoSuchEither' (a nil value)",
                          "alert: error: scripts\\fails.lua:2: attempt to call global 'NoSuch' (a nil value)"});
    // Each of them reaches the terminal too; the engine's own optional scripts may be missing.
    for (const std::string& line :
         {MainAt(2) + ": dofile scripts\\nothere.lua: failed to open", syntax,
          MainAt(4) + ": dofile scripts\\fails.lua: unable to run: scripts\\fails.lua:2:",
          MainAt(5) + ": dostring: unable to run:"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n---\n" << run.output;
    // An optional engine script that is missing must not print an open failure on the terminal.
    EXPECT_EQ(run.output.find("scripts\\Materials.lua: failed to open"), std::string::npos) << run.output;
}

// An error at the top of main.lua reaches the terminal with its file and line, before the line
// that says main is missing; the start's debug line is there once.
TEST(ScriptHostScenarios, AnErrorAtTheTopOfMainReachesTheTerminal) {
    TempDir dir;
    WriteGame(dir, "Material('x', 'diffuse', 1, 1)\nfunction main() end\n");
    const SRun run = RunScenario(dir);
    EXPECT_EQ(ExitStatus(run), 3) << run.output;
    const std::string error = "scripts\\main.lua: unable to run: scripts\\main.lua:1: bad argument #5 to 'Material'";
    const std::string missing = "Err: scripts\\main.lua defines no function main";
    ExpectLines(run.log, {error, missing});
    ASSERT_NE(run.output.find(error), std::string::npos) << run.output;
    // On the terminal the chunk's error must come before the line saying main is missing.
    EXPECT_LT(run.output.find(error), run.output.find(missing)) << run.output;
    const std::string started = "Engine: Programm started\n";
    ASSERT_NE(run.output.find(started), std::string::npos) << run.output;
    // The first and last positions match only when the start line appears exactly once.
    EXPECT_EQ(run.output.find(started), run.output.rfind(started)) << run.output;
}

TEST(ScriptHostScenarios, WithoutMainTheEngineFails) {
    TempDir dir;
    // The script defines mian but not main, so the engine must fail with status 3 without a crash.
    WriteGame(dir, std::string(kPrelude) + "function mian() end\n");
    const SRun run = RunScenario(dir);
    EXPECT_EQ(ExitStatus(run), 3) << run.output;
    EXPECT_FALSE(run.crashed);
    const std::string line = "Err: scripts\\main.lua defines no function main";
    ExpectLines(run.log, {line, "Quit message loop"});
    // The missing-main error is logged before the message loop quits.
    EXPECT_LT(run.log.find(line), run.log.find("Quit message loop"));
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
}

// The warning of a model that does not load names the script line that asked for it; the start
// names the renderer.
TEST(ScriptHostScenarios, MissingModelNamesTheScriptLine) {
    TempDir dir;
    WriteGame(dir, MainScript("  console('load empty level bay')\n"
                              "  console('set level bay')\n"
                              "  frames(6)\n"
                              "  print('results ' .. getn({ InsertObject('nomodel', 0, 0, 0) }))\n"));
    const SRun run = RunScenario(dir);
    ExpectCleanEnd(run, dir);
    ExpectLines(run.log, {"Warning: Can't load template [nomodel], asked for by InsertObject at " + MainAt(4),
                          "results 0", "Engine: Renderer: ", ", OpenGL "});
}

TEST(ScriptHostScenarios, GameFolderNamedOnTheCommandLine) {
    TempDir dir;
    WriteGame(dir, MainScript("  print('game folder ran')\n"));
    const std::string game = dir.Path();
    const auto run = [&](const std::string& arguments) {
        const std::string command = "cd / && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=4 " +
                                    std::string(PELAGON_ASAN_EXE) + " " + arguments + " > '" + game +
                                    "/output.txt' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("'" + game + "'"), 0) << dir.Read("output.txt");
    EXPECT_NE(dir.Read("log.txt").find("game folder ran"), std::string::npos) << dir.Read("log.txt");
    // A folder that cannot be entered and an extra argument each end with status 2 and their own
    // message.
    EXPECT_EQ(run("'" + game + "/nowhere'"), 2);
    EXPECT_NE(dir.Read("output.txt").find("cannot enter the game folder"), std::string::npos) << dir.Read("output.txt");
    EXPECT_EQ(run("'" + game + "' extra"), 2);
    EXPECT_NE(dir.Read("output.txt").find("usage: pelagon [game folder]"), std::string::npos);
}
