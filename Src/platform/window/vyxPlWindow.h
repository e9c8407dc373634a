// What a window of the window layer is: the Windows-side state (class, procedure, style, geometry)
// and, unless it was made headless, the SDL window that shows it.
#pragma once

#include <string>

#include "platform/window/vyxWindows.h"

struct SDL_Window;

struct PlWindow {
    std::string className;
    std::string caption;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    int x = 0, y = 0;            // screen position of the client area
    int width = 0, height = 0;   // client size
    int minWidth = 0, minHeight = 0;   // the smallest client size, as WM_GETMINMAXINFO answered
    bool visible = false;
    bool destroying = false;     // WM_DESTROY is on its way: a second DestroyWindow does nothing
    SDL_Window* sdl = nullptr;
};
