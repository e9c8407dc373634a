// How deep the engine and the scripts are inside each other's calls: every engine function a script
// calls, and every call the engine makes into a script (a hook, a callback, a finalizer), counts one
// level while it runs. The game's main and the scripts run at start-up are the outermost level, so a
// SystemUpdate called from the main loop finds itself alone (depth 1); deeper, the engine has work
// of its own under way that a frame must not pull out from under it.
#pragma once

class CCallNesting {
public:
    CCallNesting();
    ~CCallNesting();
    CCallNesting(const CCallNesting&) = delete;
    CCallNesting& operator=(const CCallNesting&) = delete;

    static int Depth();
};
