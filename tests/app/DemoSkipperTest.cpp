// The demo's skipper end to end: the engine runs the demo's scripts headless with a small dialogue of
// the demo's shape, talks, saves, and after a restart loads what it saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DemoRun.h"
#include "support/TempDir.h"

namespace {

using demotest::RunDemo;

TEST(DemoSkipper, TalksSavesAndLoadsAfterARestart) {
    testsupport::TempDir dir;
    std::filesystem::copy(std::string(PELAGON_SOURCE_DIR) + "/demo", dir.Path(),
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(demotest::WriteSkipperDialogue());

    // The answer's script sets the speed to 0 and counts one order, so the 90 set here must not
    // survive into the save.
    ASSERT_EQ(RunDemo(dir, "ship.x = 150 ship.speed = 90 talk_to(1) choose(0) save_game()"), 0)
        << dir.Read("stdout.txt");
    std::string log = dir.Read("log.txt");
    for (const char* line : {"Demo: the skipper knows The skipper", "Demo: you say \"Drop anchor.\"", "Demo: game saved"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(dir.Exists("SavedGames/harbour.sav"));
    // Position 0 means the journal begins with "saved at".
    EXPECT_EQ(dir.Read("SavedGames/journal.txt").find("saved at"), 0u);

    // A second run restarts the engine, so the values printed come only from the save file.
    ASSERT_EQ(RunDemo(dir, "load_game() print(format('Demo: loaded x=%g speed=%g orders=%d', ship.x, ship.speed, "
                           "skipper.orders))"),
              0)
        << dir.Read("stdout.txt");
    log = dir.Read("log.txt");
    for (const char* line : {"Demo: F9 loads the saved game", "Demo: game loaded: saved at",
                             "Demo: loaded x=150 speed=0 orders=1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");

    // A save cut short is reported and loads nothing.
    const std::string save = dir.Read("SavedGames/harbour.sav");
    // Cutting the last three bytes makes a damaged save.
    dir.Write("SavedGames/harbour.sav", save.substr(0, save.size() - 3));
    // x is set to 7 before loading, so "after x=7" shows that the damaged load changed nothing.
    ASSERT_EQ(RunDemo(dir, "ship.x = 7 load_game() print(format('Demo: after x=%g', ship.x))"), 0)
        << dir.Read("stdout.txt");
    log = dir.Read("log.txt");
    for (const char* line : {"Serialize: \"SavedGames\\harbour.sav\" is damaged",
                             "Demo: the saved game is damaged and was not loaded", "Demo: after x=7"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Also no success message may appear anywhere.
    EXPECT_EQ(log.find("Demo: game loaded"), std::string::npos) << log;
}

}  // namespace
