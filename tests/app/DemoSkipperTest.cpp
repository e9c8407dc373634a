// The demo's skipper end to end: the engine runs the demo's scripts headless with a small dialogue of
// the demo's shape, talks, saves, and after a restart loads what it saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DialogueWriter.h"
#include "StringsWriter.h"
#include "support/TempDir.h"

namespace {

// Lines run at the demo's fourth frame, after the harbour's features started.
int RunDemo(testsupport::TempDir& dir, const std::string& atFourthFrame) {
    const std::string autoexec = dir.Read("autoexec.cfg");
    dir.Write("autoexec.cfg", autoexec + "frame = 0\nfunction FramePreRender() frame = frame + 1 if frame == 4 then " +
                                  atFourthFrame + " end end\n");
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=24 ") +
                                PELAGON_EXE + " > stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    dir.Write("autoexec.cfg", autoexec);
    return status;
}

TEST(DemoSkipper, TalksSavesAndLoadsAfterARestart) {
    testsupport::TempDir dir;
    std::filesystem::copy(std::string(PELAGON_SOURCE_DIR) + "/demo", dir.Path(),
                          std::filesystem::copy_options::recursive);
    vyxWriters::CStringsWriter strings;
    strings.Add("ENGLISH", 1, "The skipper");
    strings.Add("ENGLISH", 10, "Ahoy!");
    strings.Add("ENGLISH", 100, "Drop anchor.");
    strings.Add("ENGLISH", 200, "ship.speed = 0 skipper.orders = skipper.orders + 1");
    vyxWriters::CDialogueWriter dialogue;
    dialogue.AddDialogue("1");
    dialogue.AddLine(1, 10);
    dialogue.AddAnswer(0, 100, 200);
    std::filesystem::create_directory("dialogue");
    ASSERT_TRUE(strings.Save("dialogue/skipper_strings.usm"));
    ASSERT_TRUE(dialogue.Save("dialogue/skipper_dialogue.usm"));

    ASSERT_EQ(RunDemo(dir, "ship.x = 150 ship.speed = 90 talk_to(1) choose(0) save_game()"), 0)
        << dir.Read("stdout.txt");
    std::string log = dir.Read("log.txt");
    for (const char* line : {"Demo: the skipper knows The skipper", "Demo: you say \"Drop anchor.\"", "Demo: game saved"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(dir.Exists("SavedGames/harbour.sav"));
    EXPECT_EQ(dir.Read("SavedGames/journal.txt").find("saved at"), 0u);

    ASSERT_EQ(RunDemo(dir, "load_game() print(format('Demo: loaded x=%g speed=%g orders=%d', ship.x, ship.speed, "
                           "skipper.orders))"),
              0)
        << dir.Read("stdout.txt");
    log = dir.Read("log.txt");
    for (const char* line : {"Demo: F9 loads the saved game", "Demo: game loaded: saved at",
                             "Demo: loaded x=150 speed=0 orders=1"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_FALSE(dir.Exists("crash.txt")) << dir.Read("crash.txt");
}

}  // namespace
