// Running the demo end to end: a copy of demo/ (with or without the data its build makes) in a
// temporary folder, the engine run headless there with Lua lines of the test's own at given frames.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogueWriter.h"
#include "StringsWriter.h"
#include "support/TempDir.h"

namespace demotest {

// Lua run when the engine draws its `frame`-th frame (FramePreRender, from the first frame drawn
// after the demo's start-up). The console reads lines of at most 255 characters: each step goes on a
// line of its own, so a longer script goes into a file that a step runs.
struct SDemoStep {
    int frame;
    std::string lua;
};

// Runs the game in `dir` headless until its `presents`-th present (the demo blurs its motion: two
// presents a frame), saving that picture to `screenshot` when one is named; autoexec.cfg is put
// back afterwards.
inline int RunDemoSteps(testsupport::TempDir& dir, const std::vector<SDemoStep>& steps, int presents = 24,
                        const std::string& screenshot = "") {
    const std::string autoexec = dir.Read("autoexec.cfg");
    std::string lines = autoexec + "frame = 0\ndemo_steps = {}\n";
    for (size_t i = 0; i < steps.size(); ++i)
        lines += "demo_steps[" + std::to_string(i + 1) + "] = { frame = " + std::to_string(steps[i].frame) +
                 ", run = function () " + steps[i].lua + " end }\n";
    lines += "function FramePreRender() frame = frame + 1 for i = 1, getn(demo_steps) do "
             "if demo_steps[i].frame == frame then demo_steps[i].run() end end end\n";
    dir.Write("autoexec.cfg", lines);
    std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=" +
                          std::to_string(presents) + " ";
    if (!screenshot.empty()) command += "PELAGON_SCREENSHOT=" + screenshot + " ";
    command += std::string(PELAGON_EXE) + " > stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    dir.Write("autoexec.cfg", autoexec);
    return status;
}

// `atFourthFrame` runs once the harbour's features started, `atTenthFrame` (when given) later on.
inline int RunDemo(testsupport::TempDir& dir, const std::string& atFourthFrame, const std::string& atTenthFrame = "") {
    return RunDemoSteps(dir, {{4, atFourthFrame}, {10, atTenthFrame}});
}

// The demo's scripts copied into `dir`, alone: its models, textures and sounds are missing, as in a
// game folder whose data is not built yet.
inline void CopyDemoScripts(const testsupport::TempDir& dir) {
    std::filesystem::copy(std::string(PELAGON_SOURCE_DIR) + "/demo", dir.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The demo with the data its build makes (pelagon-tool demo-assets), loose in `dir`. The data is
// made once per test program and copied for each test.
inline void CopyDemoWithData(const testsupport::TempDir& dir) {
    namespace fs = std::filesystem;
    struct SMade {
        fs::path folder;
        SMade() {
            std::string pattern = (fs::temp_directory_path() / "pelagon-demo-XXXXXX").string();
            if (!::mkdtemp(pattern.data())) return;
            folder = pattern;
            fs::copy(std::string(PELAGON_SOURCE_DIR) + "/demo", folder, fs::copy_options::recursive);
            const std::string command = std::string(PELAGON_TOOL) + " demo-assets " + folder.string() + " > " +
                                        (folder / "assets.txt").string() + " 2>&1";
            if (std::system(command.c_str()) != 0) folder.clear();
        }
        ~SMade() {
            std::error_code ec;
            if (!folder.empty()) fs::remove_all(folder, ec);
        }
    };
    static const SMade made;
    ASSERT_FALSE(made.folder.empty()) << "pelagon-tool demo-assets failed";
    fs::copy(made.folder, dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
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
