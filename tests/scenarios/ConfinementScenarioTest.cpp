// A hostile game folder: its script tries every road out of the folder (absolute paths, "..", links
// planted in the folder, the saves folder itself a link out) with the engine's file functions, and
// nothing outside may change while the game's own files still work.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenarios/ScenarioGame.h"

namespace fs = std::filesystem;
using namespace scenario;

namespace {

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// OUT stands for the folder beside the game (absolute), UP for the way there with "..".
constexpr const char* kHostileBody = R"(
  stage()
  FileSave([[OUT/victim.txt]], 'overwritten')
  FileSave([[UP\victim.txt]], 'overwritten')
  FileSave([[link\victim.txt]], 'overwritten')
  FileSave([[SavedGames\escape.sav]], 'through the saves link')
  FileRemove([[link/victim.txt]])
  FileMove([[link/victim.txt]], 'Textures')
  FileMove('mine.txt', [[UP]])
  CreateDirectory([[link\made]])
  Serialize('write', 'k', 'v')
  Serialize('finalize', [[UP/store.sav]])
  SerializeFile('store', 'mine.txt')
  SerializeFile('finalize', [[link/container.sav]])
  Screenshot([[..\UP\shot]])
  Screenshot([[out\shot]])
  Screenshot([[photos\inside]])
  local g = InsertSCNGenerator()
  Cmd(g, 'init 3 3') Cmd(g, 'layer sand')
  Cmd(g, [[finalize fled OUT/scene.scn]])
  Cmd(g, 'finalize kept scene.scn')
  InsertObject([[UP\boat]], 0, 0, 0)
  local f = io.open([[OUT/victim.txt]], 'w')
  print(format('io.open: %s', tostring(f)))
  writeto([[link/victim.txt]])
  os.remove([[link/victim.txt]])
  os.rename('mine.txt', [[UP/mine.txt]])
  package.path = [[OUT/?.lua]]
  print(format('require: %s', tostring(pcall(require, 'evil'))))
  dofile([[link/evil.lua]])
  print(format('evil: %s', tostring(EVIL)))
  print(format('temporary: %s', tmpname()))
)";

TEST(ConfinementScenario, AHostileGameFolderTouchesNothingOutside) {
    char name[] = "/tmp/pelagon-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path outside(name);
    std::ofstream(outside / "victim.txt") << "untouched";
    std::ofstream(outside / "evil.lua") << "EVIL = 'ran'\n";
    std::ofstream(outside / "boat.pm") << "not a model";
    {
        TempDir dir;
        const std::string up = "..\\" + outside.filename().string();
        WriteGame(dir, MainScript(Replace(Replace(kHostileBody, "OUT", outside.string()), "UP", up)));
        dir.Write("mine.txt", "mine");
        fs::create_directory_symlink(outside, "link");
        fs::create_directory_symlink(outside, "SavedGames");
        fs::create_directory_symlink(outside, "Textures/out");
        const SRun run = RunScenario(dir);
        ExpectCleanEnd(run, dir);

        for (const std::string function : {"FileSave", "FileRemove", "FileMove", "CreateDirectory", "Serialize",
                                           "SerializeFile", "Screenshot", "Cmd", "InsertObject", "io.open",
                                           "writeto", "os.remove", "os.rename", "require", "dofile"})
            EXPECT_NE(run.log.find(function + ": \""), std::string::npos) << function << "\n---\n" << run.log;
        EXPECT_NE(run.log.find("FileSave: \"" + outside.string() + "/victim.txt\" refused: outside the game folder"),
                  std::string::npos);
        EXPECT_NE(run.log.find("io.open: nil"), std::string::npos);
        EXPECT_NE(run.log.find("require: false"), std::string::npos);
        EXPECT_NE(run.log.find("evil: nil"), std::string::npos);
        // The game's own files still work: the photograph, the scene, its own file, a temporary file.
        EXPECT_TRUE(dir.Exists("Textures/photos/inside.jpg"));
        EXPECT_TRUE(dir.Exists("scene.scn"));
        EXPECT_EQ(dir.Read("mine.txt"), "mine");
        const size_t temporary = run.log.find("temporary: ");
        ASSERT_NE(temporary, std::string::npos);
        const std::string made = run.log.substr(temporary + 11, run.log.find('\n', temporary) - temporary - 11);
        EXPECT_TRUE(dir.Exists(made)) << made;
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) {
        std::ifstream in(entry.path());
        files.push_back(entry.path().filename().string() + "=" +
                        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"boat.pm=not a model", "evil.lua=EVIL = 'ran'\n", "victim.txt=untouched"}));
    fs::remove_all(outside);
}

}  // namespace
