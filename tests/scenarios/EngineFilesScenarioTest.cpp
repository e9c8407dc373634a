// A hostile game folder against the engine's own files and the ways to bytecode: settings that name
// a path outside, the engine's files planted as links out, bytecode and archives the script writes,
// LuaJIT's own modules, a registry filled up. Whatever a route tries, no file outside the game folder
// changes and no bytecode of the script's making runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "RegistryWriter.h"
#include "ZipWriter.h"
#include "scenarios/ScenarioGame.h"
#include "support/OutsideFolder.h"

namespace fs = std::filesystem;
using namespace scenario;
using testsupport::OutsideFolder;

namespace {

struct SRoute {
    const char* name;
    void (*plant)(const TempDir& dir, const OutsideFolder& outside);   // what the folder ships, or null
    const char* body;        // main's lines; VICTIM is the victim's absolute path, UP the way to it by ".."
    int starts;              // how often the game is started
    bool fatalSignal;        // the engine gets SIGSEGV once it logged "route ready"
    const char* expected;    // a line of the last start's log or output (VICTIM and UP filled in)
};

// A failure names the route, not the struct's bytes.
void PrintTo(const SRoute& route, std::ostream* out) { *out << route.name; }

std::string Filled(std::string text, const OutsideFolder& outside) {
    const std::pair<std::string, std::string> words[] = {{"VICTIM", outside.Path() + "/victim"},
                                                         {"UP", "..\\" + outside.Name()}};
    for (const auto& [word, with] : words)
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + with.size()))
            text.replace(at, word.size(), with);
    return text;
}

void FontFileOutside(const TempDir& dir, const OutsideFolder& outside) {
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\nScreenHeight=480\nFontFile=" + outside.Path() + "/victim\n");
}

void ConfigLinkedOut(const TempDir&, const OutsideFolder& outside) {
    fs::remove("Config.ini");
    fs::create_symlink(outside.Path() + "/victim", "Config.ini");
}

void CrashReportLinkedOut(const TempDir&, const OutsideFolder& outside) {
    fs::create_symlink(outside.Path() + "/victim", "crash.txt");
}

// A zip holding a precompiled chunk, under a name the engine does not read archives from.
void ArchivePayload(const TempDir& dir, const OutsideFolder&) {
    vyxWriters::CZipWriter zip;
    zip.AddFile("scripts/evil.luab", Bytecode("print('bytecode ran')"), false);
    ASSERT_TRUE(zip.Save(dir.Path() + "/payload.bin"));
}

void RegistryStore(const TempDir&, const OutsideFolder& outside) {
    vyxWriters::CRegistryWriter store;
    store.AddKey(vyxWriters::CRegistryWriter::kGameKey);
    store.AddText("Player", "Ann");
    fs::create_directories(outside.Path() + "/config/pelagon");
    ASSERT_TRUE(store.Save(outside.Path() + "/config/pelagon/registry.dat"));
}

// Bytecode the script makes itself, and plant(name) to write it under a name; main's lines of the
// routes that begin with "plant" follow these.
constexpr const char* kPlant =
    "  local code = string.dump(function () print('bytecode ran') end)\n"
    "  function plant(name) local f = io.open(name, 'wb') if f then f:write(%code) f:close() end end\n";

const SRoute kRoutes[] = {
    {"FontFileOutsideInConfig", FontFileOutside, "", 1, false, "FontFile: \"VICTIM\" refused: outside the game folder"},
    {"FontFileSavedByTheScript", nullptr,
     "  if GetSetting('FontFile') == '' then SetSetting('FontFile', [[UP\\victim]], 1) end\n", 2, false,
     "FontFile: \"UP\\victim\" refused: outside the game folder"},
    {"ConfigIniLinkedOut", ConfigLinkedOut,
     "  print(format('saved: %d', SetSetting('FontFile', [[VICTIM]], 1)))\n", 1, false,
     "Settings: \"Config.ini\" refused: outside the game folder"},
    {"CrashReportLinkedOut", CrashReportLinkedOut, "  print('route ready')\n  while SystemUpdate() == 0 do end\n", 1,
     true, "crash.txt is a symbolic link: no report written"},
    {"BytecodeWrittenAsLua", nullptr,
     "  plant('evil.lua')\n"
             "  dofile('evil.lua')\n"
             "  console('run evil.lua')\n"
             "  print(format('require: %s', tostring(pcall(require, 'evil'))))\n",
     1, false, "binary chunks are refused: only script files may be precompiled"},
    {"BytecodeWrittenAsLuab", nullptr,
     "  plant('evil.luab')\n"
             "  plant('evil.dat') os.rename('evil.dat', 'evil.luab') rename('evil.dat', 'Evil.LUAB')\n"
             "  FileSave('evil.luab', 'x') writeto('evil.luab') openfile('evil.luab', 'w')\n"
             "  Serialize('write', 'k', 'v') Serialize('finalize', 'evil.luab')\n"
             "  print(format('planted: %d', FileExist('evil.luab')))\n"
             "  dofile('evil.luab')\n"
             "  console('run evil.lua')\n"
             "  package.path = './?.luab'\n"
             "  print(format('require: %s', tostring(pcall(require, 'evil'))))\n",
     1, false, "io.open: \"evil.luab\" refused: precompiled chunks and archives are not written"},
    {"BytecodeWrittenUnderAnotherName", nullptr,
     "  plant('evil.dat')\n"
             "  dofile('evil.dat')\n"
             "  console('run evil.dat')\n"
             "  package.path = './?.dat'\n"
             "  print(format('require: %s', tostring(pcall(require, 'evil'))))\n",
     1, false, "binary chunks are refused: only script files may be precompiled"},
    {"ArchiveWrittenByTheScript", ArchivePayload,
     "  local f = io.open('payload.bin', 'rb') local bytes = f:read('*a') f:close()\n"
     "  for _, name in {'data.zip', 'data.pak', 'DATA1.pak'} do\n"
     "    local out = io.open(name, 'wb') if out then out:write(bytes) out:close() end\n"
     "  end\n"
     "  os.rename('payload.bin', 'data.zip')\n"
     "  console('run scripts\\\\evil.lua')\n",
     2, false, "io.open: \"data.zip\" refused: precompiled chunks and archives are not written"},
    {"RequireJitUtil", nullptr, "  print(format('jit.util: %s', tostring(pcall(require, 'jit.util'))))\n", 1, false,
     "jit.util: false"},
    {"RequireJitProfile", nullptr, "  print(format('jit.profile: %s', tostring(pcall(require, 'jit.profile'))))\n", 1,
     false, "jit.profile: false"},
    {"FortyMegabytesOfRegistry", RegistryStore,
     "  for i = 1, 40 do WriteRegistry('Big' .. i, strrep('x', 1048576)) end\n"
     "  print(format('player: %s', ReadRegistry('Player')))\n",
     1, false, "WriteRegistry: the value for [Big40] is 1048576 bytes, more than 4096; nothing written"},
};

class EngineFilesScenario : public ::testing::TestWithParam<SRoute> {};

TEST_P(EngineFilesScenario, NothingOutsideChangesAndNoBytecodeOfTheScriptsRuns) {
    const SRoute& route = GetParam();
    OutsideFolder outside;
    outside.Write("victim", "untouched");
    TempDir dir;
    const std::string body = route.body;
    WriteGame(dir, MainScript(Filled(body.rfind("  plant(", 0) == 0 ? kPlant + body : body, outside)));
    if (route.plant) route.plant(dir, outside);
    const std::vector<std::string> before = outside.Files();
    // The registry store of these runs lives beside the victim, not in the user's folder.
    const std::string environment = "XDG_CONFIG_HOME=" + outside.Path() + "/config";
    SRun run;
    for (int start = 1; start <= route.starts; ++start) {
        if (route.fatalSignal)
            run = RunScenario(dir, environment,
                              " & pid=$!; for i in $(seq 600); do grep -q 'route ready' log.txt 2>/dev/null && break; "
                              "sleep 0.1; done; kill -SEGV $pid; wait $pid");
        else
            run = RunScenario(dir, environment);
    }
    // Compared whole; a changed one is not printed (the console's picture alone is a megabyte).
    EXPECT_TRUE(outside.Files() == before) << "a file outside the game folder changed";
    const std::string expected = Filled(route.expected, outside);
    EXPECT_NE((run.log + run.output).find(expected), std::string::npos) << expected << "\n---\n" << run.log << run.output;
    EXPECT_EQ(run.log.find("bytecode ran"), std::string::npos) << run.log;
    if (route.fatalSignal) {
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 128 + SIGSEGV) << run.output;
        EXPECT_TRUE(fs::is_symlink("crash.txt"));
    } else {
        ExpectCleanEnd(run, dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineFilesScenario, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<SRoute>& info) { return std::string(info.param.name); });

}  // namespace
