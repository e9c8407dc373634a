// The demo's screen end to end: the harbour's video opens and plays on the screen, and P takes a
// photograph whose thumbnail the screen feature then shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DemoRun.h"
#include "support/TempDir.h"
#include "support/VideoFiles.h"

namespace {

TEST(DemoScreen, PlaysTheHarbourVideoAndTakesAPhotograph) {
    testsupport::TempDir dir;
    demotest::CopyDemoScripts(dir);
    testsupport::SVideoSpec spec;   // ten seconds: still playing at the fourth frame
    spec.framesPerSecond = 2;
    spec.frames = 20;
    ASSERT_TRUE(demotest::WriteSkipperDialogue());
    std::filesystem::create_directory("video");
    ASSERT_TRUE(testsupport::WriteTestVideo("video/harbour.avi", spec));

    ASSERT_EQ(demotest::RunDemo(dir, "print(format('Demo: blit %d', Video('blit', 1))) OnKeyDn(80)"), 0)
        << dir.Read("stdout.txt");
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("Demo: blit 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("the harbour's video could not be opened"), std::string::npos) << log;
    EXPECT_NE(log.find("Demo: photograph photos\\snap1 taken"), std::string::npos) << log;
    EXPECT_TRUE(dir.Exists("textures/photos/snap1.jpg"));
    EXPECT_TRUE(dir.Exists("textures/photos/snap1_thumb.jpg"));
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");
}

}  // namespace
