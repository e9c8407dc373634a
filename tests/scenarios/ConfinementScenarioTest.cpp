// A hostile game folder: its script tries every road out of the folder (absolute paths, "..", links
// planted in the folder, the saves folder itself a link out) with the engine's file functions, and
// nothing outside may change while the game's own files still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenarios/ScenarioGame.h"
#include "support/OutsideFolder.h"

namespace fs = std::filesystem;
using namespace scenario;

namespace {

// Each search resumes just past the inserted text, so text in `with` that matches `what` is not
// replaced again; for example Replace("UP/UP", "UP", "..\\x") finds 0, then resumes at 4 and finds
// 5, giving "..\\x/..\\x".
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

// Three files are planted outside with known contents, and the whole outside folder is compared
// again once the game folder's scope has ended.
TEST(ConfinementScenario, AHostileGameFolderTouchesNothingOutside) {
    testsupport::OutsideFolder outside;
    outside.Write("victim.txt", "untouched");
    outside.Write("evil.lua", "EVIL = 'ran'\n");
    outside.Write("boat.pm", "not a model");
    {
        TempDir dir;
        const std::string up = "..\\" + outside.Name();
        // The match is case-sensitive, so the body's lowercase "out" is left alone and names the
        // Textures/out link planted below.
        WriteGame(dir, MainScript(Replace(Replace(kHostileBody, "OUT", outside.Path()), "UP", up)));
        dir.Write("mine.txt", "mine");
        // The links are made relative to the current directory, so they land in the game folder
        // only if that folder is the current one.
        fs::create_directory_symlink(outside.Path(), "link");
        // The saves folder itself is a link out, so even a save path with no ".." would leave the
        // folder if it were followed.
        fs::create_directory_symlink(outside.Path(), "SavedGames");
        fs::create_directory_symlink(outside.Path(), "Textures/out");
        const SRun run = RunScenario(dir);
        ExpectCleanEnd(run, dir);

        // Each function must have logged a line of the form `name: "path"`; this checks only that
        // every route was reported, and the lines below check the wording and the results.
        for (const std::string function : {"FileSave", "FileRemove", "FileMove", "CreateDirectory", "Serialize",
                                           "SerializeFile", "Screenshot", "Cmd", "InsertObject", "io.open",
                                           "writeto", "os.remove", "os.rename", "require", "dofile"})
            EXPECT_NE(run.log.find(function + ": \""), std::string::npos) << function << "\n---\n" << run.log;
        // The refusal is logged with the absolute path as written, after OUT was filled in.
        EXPECT_NE(run.log.find("FileSave: \"" + outside.Path() + "/victim.txt\" refused: outside the game folder"),
                  std::string::npos);
        EXPECT_NE(run.log.find("io.open: nil"), std::string::npos);
        // require must fail inside pcall, and EVIL staying nil shows evil.lua never ran through
        // require or dofile.
        EXPECT_NE(run.log.find("require: false"), std::string::npos);
        EXPECT_NE(run.log.find("evil: nil"), std::string::npos);
        // The game's own files still work: the photograph, the scene, its own file, a temporary file.
        EXPECT_TRUE(dir.Exists("Textures/photos/inside.jpg"));
        EXPECT_TRUE(dir.Exists("scene.scn"));
        EXPECT_EQ(dir.Read("mine.txt"), "mine");
        const size_t temporary = run.log.find("temporary: ");
        ASSERT_NE(temporary, std::string::npos);
        // The 11 characters of "temporary: " are skipped and the rest of that line is kept, so
        // "temporary: tmp/x\n" gives "tmp/x"; without a newline substr takes the rest of the log.
        const std::string made = run.log.substr(temporary + 11, run.log.find('\n', temporary) - temporary - 11);
        EXPECT_TRUE(dir.Exists(made)) << made;
    }
    // Each entry is name=content, so a new, removed or rewritten file outside makes the list
    // differ.
    EXPECT_EQ(outside.Files(),
              (std::vector<std::string>{"boat.pm=not a model", "evil.lua=EVIL = 'ran'\n", "victim.txt=untouched"}));
}

}  // namespace
