// Runs the built engine binary headless in a temporary game folder and reads what it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

int RunEngine(int frames) {
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=" +
                                std::to_string(frames) + " PELAGON_SCREENSHOT=frame.png " + PELAGON_EXE +
                                " > stdout.txt 2>&1";
    return std::system(command.c_str());
}

// Every line in order, each after the one before.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n---\n" << log;
        at = found + line.size();
    }
}

}  // namespace

TEST(EndToEnd, DemoVisitsItsLevelsAndRunsAutoexec) {
    TempDir dir;
    std::filesystem::copy(std::string(PELAGON_SOURCE_DIR) + "/demo", dir.Path(),
                          std::filesystem::copy_options::recursive);
    // The demo makes its round trip to the reef before its first picture.
    ASSERT_EQ(RunEngine(30), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    ExpectInOrder(log, {
                           "scripts\\main.lua: executed ok",
                           "Empty level [harbour] successfully loaded",
                           // autoexec.cfg, at the first frame
                           "Console On-Line!",
                           "Empty level [reef] successfully loaded",
                           // the requested switch, at the same frame step
                           "Demo: harbour script ran",
                           "Demo: harbour initialised, visit 1",
                           "Demo: entered harbour",
                           "Demo: autoexec.cfg ran",
                           "Demo: left harbour",
                           "Demo: reef script ran",
                           "Demo: reef initialised, visit 1",
                           "Demo: entered reef",
                           "Demo: left reef",
                           "Demo: harbour initialised, visit 2",
                           "Demo: entered harbour",
                           "Quit message loop",
                           "Demo: left harbour",
                       });
    // Each level's script runs only the first time it becomes current.
    EXPECT_EQ(log.find("Demo: harbour script ran"), log.rfind("Demo: harbour script ran"));
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");
    EXPECT_TRUE(dir.Exists("frame.png"));
}

TEST(EndToEnd, HeadlessRunLogsStartupScriptAndQuit) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\nScreenHeight=480\n");
    dir.Write("Scripts/Main.lua",   // found through case-insensitive matching of scripts\main.lua
              "function main()\n"
              "  print(\"hello from main\", 1, nil)\n"
              "  local n = 0\n"
              "  while SystemUpdate() == 0 do n = n + 1 end\n"
              "  print(format(\"frames %d\", n))\n"
              "end\n");
    ASSERT_EQ(RunEngine(8), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    const std::string expected[] = {
        "Current dir: " + dir.Path(),
        "Create App",
        "scripts\\Materials.lua: failed to open",
        "scripts\\main.lua: executed ok",
        "hello from main1nil",
        "Quit message loop",
    };
    ExpectInOrder(log, std::vector<std::string>(std::begin(expected), std::end(expected)));
    EXPECT_NE(log.find("frames "), std::string::npos) << log;
    EXPECT_TRUE(dir.Exists("frame.png"));
}

TEST(EndToEnd, OutsideAGameFolderItSaysSoAndFails) {
    TempDir dir;
    // Someone's own files: a folder without the game's main script is left as it was.
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=640\n");
    dir.Write("log.txt", "not the engine's");
    const int status = RunEngine(2);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const std::string output = dir.Read("stdout.txt");
    EXPECT_NE(output.find("is not a game folder"), std::string::npos) << output;
    EXPECT_NE(output.find("scripts\\main.lua"), std::string::npos) << output;
    EXPECT_EQ(dir.Read("log.txt"), "not the engine's");
}
