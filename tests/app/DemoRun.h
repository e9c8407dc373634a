// Runs the engine headless on a copy of the demo in a temporary folder, with lines of Lua run at its
// fourth frame, once the harbour's features have started.
#pragma once

#include <cstdlib>
#include <string>

#include "support/TempDir.h"

namespace demotest {

// The engine's exit status; its output is in stdout.txt.
inline int RunDemo(testsupport::TempDir& dir, const std::string& atFourthFrame) {
    const std::string autoexec = dir.Read("autoexec.cfg");
    dir.Write("autoexec.cfg", autoexec + "frame = 0\nfunction FramePreRender() frame = frame + 1 if frame == 4 then " +
                                  atFourthFrame + " end end\n");
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy PELAGON_HEADLESS_FRAMES=24 ") +
                                PELAGON_EXE + " > stdout.txt 2>&1";
    const int status = std::system(command.c_str());
    dir.Write("autoexec.cfg", autoexec);
    return status;
}

}  // namespace demotest
