// SDL's video subsystem, started the first time something needs it (a window, a GL context) and
// shared by the window and gfx layers.
#pragma once

namespace vyxPlatform {

class CSdlVideo {
public:
    // Starts the video subsystem once. When no driver comes up by itself, the offscreen driver is
    // tried, so headless machines still get GL contexts. False (and a log line) when nothing works.
    static bool Acquire();
    static bool IsUp();
    // True when a real display shows windows: the driver is neither "offscreen" nor "dummy".
    static bool HasDisplay();
};

}  // namespace vyxPlatform
