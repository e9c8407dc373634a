// The demo's screen end to end: the harbour's video opens and plays on the screen, and P takes a
// photograph whose thumbnail the screen feature then shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DialogueWriter.h"
#include "StringsWriter.h"
#include "app/DemoRun.h"
#include "support/TempDir.h"
#include "support/VideoFiles.h"

namespace {

TEST(DemoScreen, PlaysTheHarbourVideoAndTakesAPhotograph) {
    testsupport::TempDir dir;
    std::filesystem::copy(std::string(PELAGON_SOURCE_DIR) + "/demo", dir.Path(),
                          std::filesystem::copy_options::recursive);
    testsupport::SVideoSpec spec;   // ten seconds: still playing at the fourth frame
    spec.framesPerSecond = 2;
    spec.frames = 20;
    // The skipper's features start only with his record files.
    vyxWriters::CStringsWriter strings;
    strings.Add("ENGLISH", 1, "The skipper");
    vyxWriters::CDialogueWriter dialogue;
    dialogue.AddDialogue("1");
    dialogue.AddLine(1, 1);
    std::filesystem::create_directory("dialogue");
    ASSERT_TRUE(strings.Save("dialogue/skipper_strings.usm") && dialogue.Save("dialogue/skipper_dialogue.usm"));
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
