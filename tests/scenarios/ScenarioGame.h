// The game folder every script scenario plays in, and how a scenario is run and judged: the
// engine binary runs headless in a temporary game folder whose scripts\main.lua plays one scenario,
// and must end cleanly (exit status 0, no crash.txt, the scenario's last line in the log).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/TempDir.h"

struct lua_State;

namespace scenario {

using testsupport::TempDir;

// Shared by every scenario: frames(n), hud(), stage() (two levels, a boat and a rock on screen in
// "bay"), DrawPanel for the render-to-texture panel.
extern const char* const kPrelude;

// The scenario's own lines run inside main after the prelude's functions exist.
std::string MainScript(const std::string& body);

// A game folder: settings, a boat of two materials (the sail transparent), its textures.
void WriteGame(const TempDir& dir, const std::string& main);
// "spark.par": a particle source of 60 flares a second.
void WriteSparks(const TempDir& dir);

struct SRun {
    int status = -1;
    std::string log;
    std::string output;
    bool crashed = false;
};

// Runs the AddressSanitizer engine in dir (the current directory); `shellPrefix` goes before the
// command (environment settings, or a shell command and ';'), `shellSuffix` after it (" & ..." to
// run it in the background, its process id being $!).
SRun RunScenario(const TempDir& dir, const std::string& shellPrefix = "", const std::string& shellSuffix = "");

// LuaJIT bytecode of a Lua 5.1 chunk, as a game would ship it precompiled.
std::string Bytecode(const std::string& source);

// Ends with `exitStatus` (3: main failed), no crash, no sanitizer report, `lastLine` logged.
void ExpectCleanEnd(const SRun& run, const TempDir& dir, const std::string& lastLine = "scenario done",
                    int exitStatus = 0);

struct SScenario {
    const char* name;
    const char* body;         // main's lines after the prelude
    const char* extra;        // scripts\extra.lua, or null
    const char* expected;     // a line the scenario must also log, or null
};

// A failure names the scenario, not the struct's bytes.
inline void PrintTo(const SScenario& scenario, std::ostream* out) { *out << scenario.name; }

// Writes the game, runs it, expects a clean end and the expected line.
void ExpectScenarioEndsCleanly(const SScenario& s);

// Runs main's lines in a game folder that `prepare` may add to; every expected line must be logged.
void ExpectCleanRun(const std::string& body, const std::vector<std::string>& expected,
                    void (*prepare)(const TempDir&) = nullptr);

// ---- The hostile-argument sweep -----------------------------------------------------------------

// The script functions `add` registers: the global functions it adds to (or changes in) a fresh
// engine's state, after `first` (when given) has registered what they build on.
std::vector<std::string> FunctionsAddedBy(const std::function<void(lua_State*)>& add,
                                          const std::function<void(lua_State*)>& first = nullptr);
// SystemUpdate drives the frames; Sleep does as asked, an endless sleep included.
bool IsExercised(const std::string& name);
// hostile(names) calls every named function with each set of plausible and hostile arguments, then
// draws a frame. A global function extra_sets(), when defined, gives more sets (evaluated at each
// call, so that they may name what the scenario made); sweep_hook(), when defined, runs after each
// function's frame to put back what the calls took away.
extern const char* const kHostile;
// "names = { ... }" as a Lua line.
std::string NameList(const std::vector<std::string>& names);

}  // namespace scenario
