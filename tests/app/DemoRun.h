// Running the demo's scripts end to end: a copy of demo/ in a temporary folder, the engine run
// headless there for a few frames with Lua lines of the test's own at the fourth frame.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DialogueWriter.h"
#include "StringsWriter.h"
#include "support/TempDir.h"

namespace demotest {

// `atFourthFrame` runs once the harbour's features started, `atTenthFrame` (when given) later on.
// The console reads lines of at most 255 characters: each piece goes on a line of its own.
inline int RunDemo(testsupport::TempDir& dir, const std::string& atFourthFrame, const std::string& atTenthFrame = "") {
    const std::string autoexec = dir.Read("autoexec.cfg");
    dir.Write("autoexec.cfg", autoexec + "frame = 0\nfunction at_fourth() " + atFourthFrame +
                                  " end\nfunction at_tenth() " + atTenthFrame +
                                  " end\nfunction FramePreRender() frame = frame + 1 if frame == 4 then at_fourth() end "
                                  "if frame == 10 then at_tenth() end end\n");
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=24 ") +
                                PELAGON_EXE + " > stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    dir.Write("autoexec.cfg", autoexec);
    return status;
}

// The skipper's strings and dialogue in dialogue/ (his feature starts before the later ones): he
// greets, and his one answer drops anchor and counts the order.
inline bool WriteSkipperDialogue() {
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
    return strings.Save("dialogue/skipper_strings.usm") && dialogue.Save("dialogue/skipper_dialogue.usm");
}

}  // namespace demotest
