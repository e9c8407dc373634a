// The game folder every script scenario plays in, and how a scenario is run and judged: the
// engine binary runs headless in a temporary game folder whose scripts\main.lua plays one scenario,
// and must end cleanly (exit status 0, no crash.txt, the scenario's last line in the log).
#pragma once

#include <ostream>
#include <string>

#include "support/TempDir.h"

namespace scenario {

using testsupport::TempDir;

// Shared by every scenario: frames(n), hud(), stage() (two levels, a boat and a rock on screen in
// "bay"), DrawPanel for the render-to-texture panel.
extern const char* const kPrelude;

// The scenario's own lines run inside main after the prelude's functions exist.
std::string MainScript(const std::string& body);

// A game folder: settings, a boat of two materials (the sail transparent), its textures.
void WriteGame(const TempDir& dir, const std::string& main);

struct SRun {
    int status = -1;
    std::string log;
    std::string output;
    bool crashed = false;
};

// Runs the AddressSanitizer engine in dir (the current directory); `shellPrefix` goes before the
// command (environment settings, or a shell command and ';').
SRun RunScenario(const TempDir& dir, const std::string& shellPrefix = "");

void ExpectCleanEnd(const SRun& run, const TempDir& dir, const std::string& lastLine = "scenario done");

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

}  // namespace scenario
