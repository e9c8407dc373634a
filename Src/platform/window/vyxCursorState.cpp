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

// The screen position of `hwnd`'s client origin.
POINT WindowOrigin(HWND hwnd) {
    int x = 0, y = 0;
    SDL_GetWindowPosition(hwnd->sdl, &x, &y);
    return POINT{x, y};
}

// Where SDL last saw the pointer, in screen coordinates through the window's origin.
POINT SdlPointer(POINT origin) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return POINT{origin.x + x, origin.y + y};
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
            const POINT seen = SdlPointer(WindowOrigin(hwnd));
            std::lock_guard<std::mutex> lock(m_mutex);
            // Until then the pointer is where the warp put it, as right after a warp on Windows;
            // else mouse look would count the way back as a move the other way.
            if (m_warpPending && seen.x == m_beforeWarp.x && seen.y == m_beforeWarp.y) return m_stored;
            m_warpPending = false;
            return seen;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stored;
}

void CCursorState::SetPosition(int x, int y) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stored = POINT{x, y};
    if (!CSdlVideo::IsUp()) return;
    HWND hwnd = WarpWindow();
    if (!hwnd) return;
    const POINT origin = WindowOrigin(hwnd);
    const POINT seen = SdlPointer(origin);
    // A warp costs round trips to the display server, and mouse look asks every frame for the spot
    // the pointer already holds unless the mouse moved.
    const HWND under = MouseWindow();
    if ((!under || under == hwnd) && seen.x == x && seen.y == y) {
        m_warpPending = false;
        return;
    }
    SDL_WarpMouseInWindow(hwnd->sdl, x - origin.x, y - origin.y);
    const POINT after = SdlPointer(origin);
    m_warpPending = after.x != x || after.y != y;
    m_beforeWarp = seen;
}

void CCursorState::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_displayCount = 0;
    m_current = &m_arrow;
    m_stored = POINT{};
    m_warpPending = false;
    Apply();
}

}  // namespace vyxPlatform
