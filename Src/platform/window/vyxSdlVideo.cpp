#include "platform/window/vyxSdlVideo.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace vyxPlatform {

namespace {

bool StartVideo() {
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool CSdlVideo::Acquire() {
    if (IsUp()) return true;
    // The engine handles its own quit and crash paths; SDL must not install signal handlers, and
    // closing the last window is a WM_CLOSE for the window procedure, not a quit of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (StartVideo()) return true;
    const std::string firstError = SDL_GetError();
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (StartVideo()) return true;
    std::fprintf(stderr, "Window layer: no SDL video driver could start (%s; offscreen: %s)\n",
                 firstError.c_str(), SDL_GetError());
    return false;
}

bool CSdlVideo::IsUp() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool CSdlVideo::HasDisplay() {
    if (!IsUp()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    return std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace vyxPlatform
