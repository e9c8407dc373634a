// The README's commands as a newcomer types them: tools/run plays the game folder the build makes of
// the demo through tools/play, headless where there is no display, and leaves the last frame and the
// log in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DemoPicture.h"
#include "support/TempDir.h"

namespace {

TEST(ToolsRun, PlaysTheBuildsDemoFolderHeadlessAndLeavesItsLastFrame) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    // A copy of the build's folder, without what earlier runs left in it: the player's own stays
    // untouched, and only this run's frame can be found.
    fs::copy(PELAGON_BUILD_DEMO, dir.Path() + "/demo", fs::copy_options::recursive);
    for (const char* left : {"demo/lastframe.png", "demo/log.txt"}) fs::remove(dir.Path() + "/" + left);

    const std::string command = "env -u DISPLAY PELAGON_HEADLESS_FRAMES=24 " + std::string(PELAGON_SOURCE_DIR) +
                                "/tools/play demo > stdout.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << dir.Read("stdout.txt");
    const std::string out = dir.Read("stdout.txt");
    EXPECT_NE(out.find("last frame: " + dir.Path() + "/demo/lastframe.png\n"), std::string::npos) << out;

    // The build's folder is a whole game: its settings and its console lines are there, so the
    // level that autoexec.cfg loads is found.
    const std::string log = dir.Read("demo/log.txt");
    EXPECT_NE(log.find("Demo: autoexec.cfg ran"), std::string::npos) << log;
    EXPECT_EQ(log.find("Err:"), std::string::npos) << log;

    demotest::SPicture picture;
    ASSERT_TRUE(demotest::ReadPicture(dir.Path() + "/demo/lastframe.png", picture));
    EXPECT_EQ(picture.width, 800);
    EXPECT_EQ(picture.height, 600);
    EXPECT_GT(picture.BrightnessSpread(), 10.0);
}

}  // namespace
