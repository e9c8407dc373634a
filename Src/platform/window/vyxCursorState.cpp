#include "platform/window/vyxCursorState.h"

#include <SDL.h>

#include "platform/window/vyxSdlVideo.h"
#include "platform/window/vyxWindowRegistry.h"

namespace vyxPlatform {

namespace {

// The SDL window under the mouse, and its layer window.
HWND MouseWindow() {
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!focus) return nullptr;
    return CWindowRegistry::Get().FromSdlId(SDL_GetWindowID(focus));
}

// Where SetPosition warps to: the active window with a display, else any with one.
HWND WarpWindow() {
    CWindowRegistry& registry = CWindowRegistry::Get();
    HWND active = registry.Active();
    if (active && active->sdl) return active;
    for (HWND hwnd : registry.All())
        if (hwnd->sdl) return hwnd;
    return nullptr;
}

}  // namespace

CCursorState& CCursorState::Get() {
    static CCursorState state;
    return state;
}

int CCursorState::Show(bool show) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayCount += show ? 1 : -1;
    Apply();
    return m_displayCount;
}

int CCursorState::DisplayCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_displayCount;
}

HCURSOR CCursorState::Arrow() {
    return &m_arrow;
}

HCURSOR CCursorState::Set(HCURSOR cursor) {
    std::lock_guard<std::mutex> lock(m_mutex);
    HCURSOR previous = m_current;
    m_current = cursor;
    Apply();
    return previous;
}

bool CCursorState::Visible() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_displayCount >= 0 && m_current != nullptr;
}

void CCursorState::Apply() const {
    if (!CSdlVideo::IsUp()) return;
    SDL_ShowCursor(m_displayCount >= 0 && m_current ? SDL_ENABLE : SDL_DISABLE);
}

POINT CCursorState::Position() const {
    if (CSdlVideo::IsUp()) {
        if (HWND hwnd = MouseWindow()) {
            int x = 0, y = 0, wx = 0, wy = 0;
            SDL_GetMouseState(&x, &y);
            SDL_GetWindowPosition(hwnd->sdl, &wx, &wy);
            return POINT{wx + x, wy + y};
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stored;
}

void CCursorState::SetPosition(int x, int y) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stored = POINT{x, y};
    }
    if (!CSdlVideo::IsUp()) return;
    if (HWND hwnd = WarpWindow()) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(hwnd->sdl, &wx, &wy);
        // A warp costs round trips to the display server, and mouse look asks every frame for
        // the spot the pointer already holds unless the mouse moved.
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        const HWND under = MouseWindow();
        if ((!under || under == hwnd) && mx == x - wx && my == y - wy) return;
        SDL_WarpMouseInWindow(hwnd->sdl, x - wx, y - wy);
    }
}

void CCursorState::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayCount = 0;
    m_current = &m_arrow;
    m_stored = POINT{};
    Apply();
}

}  // namespace vyxPlatform
