// Message boxes and debugger output. Without a display a message box goes to the sink and is
// answered IDOK, so a headless run never waits for a click.
#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "platform/window/vyxPlWindow.h"
#include "platform/window/vyxSdlVideo.h"
#include "platform/window/vyxWindowRegistry.h"

namespace {

void StderrSink(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

std::atomic<void (*)(const char*, const char*)> g_messageBoxSink{&StderrSink};

SDL_Window* ParentFor(HWND hwnd) {
    if (IsWindow(hwnd) && hwnd->sdl) return hwnd->sdl;
    for (HWND window : vyxPlatform::CWindowRegistry::Get().All())
        if (window->sdl) return window->sdl;
    return nullptr;
}

}  // namespace

namespace vyxPlatform {

void SetMessageBoxSink(void (*sink)(const char* caption, const char* text)) {
    g_messageBoxSink = sink ? sink : &StderrSink;
}

}  // namespace vyxPlatform

int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = "";
    SDL_Window* parent = vyxPlatform::CSdlVideo::HasDisplay() ? ParentFor(hwnd) : nullptr;
    const Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    if (!parent || SDL_ShowSimpleMessageBox(flags, caption, text, parent) != 0) g_messageBoxSink.load()(caption, text);
    return IDOK;
}

void OutputDebugString(const char* text) {
    if (text) std::fputs(text, stderr);
}
