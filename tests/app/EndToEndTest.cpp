// Runs the built engine binary headless in a temporary game folder and reads what it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

int RunEngine(int frames) {
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=" +
                                std::to_string(frames) + " PELAGON_SCREENSHOT=frame.png " + PELAGON_EXE +
                                " > stdout.txt 2>&1";
    return std::system(command.c_str());
}

}  // namespace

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
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n---\n" << log;
        at = found + line.size();
    }
    EXPECT_NE(log.find("frames "), std::string::npos) << log;
    EXPECT_TRUE(dir.Exists("frame.png"));
}

TEST(EndToEnd, MissingMainScriptStillEndsCleanly) {
    TempDir dir;
    ASSERT_EQ(RunEngine(2), 0) << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("scripts\\main.lua: failed to open"), std::string::npos) << log;
    EXPECT_NE(log.find("Quit message loop"), std::string::npos) << log;
}
