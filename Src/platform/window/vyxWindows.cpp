// Windows, classes and messages over SDL2. Sizes are client sizes throughout: SDL sizes the
// client area, and the decorations belong to the window manager.
#include "platform/window/vyxWindows.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "platform/window/vyxCursorState.h"
#include "platform/window/vyxMessagePump.h"
#include "platform/window/vyxSdlVideo.h"
#include "platform/window/vyxWindowRegistry.h"

using vyxPlatform::CMessagePump;
using vyxPlatform::CWindowRegistry;

namespace {

// When set, new windows get no SDL window, GetMessage never waits on SDL, and GetActiveWindow
// falls back to the newest window.
std::atomic<bool> g_headless{false};
std::atomic<void (*)()> g_idleHook{nullptr};
// Overrides the registry's active window in GetActiveWindow for as long as it names a live window.
HWND g_activeForTests = nullptr;

// How long GetMessage waits on SDL before looking at the queue again (posts from other threads).
constexpr unsigned kWaitSliceMs = 10;

LRESULT CallProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A window that was destroyed or never registered, or one without a procedure, yields 0 and is
    // never touched.
    if (!CWindowRegistry::Get().Contains(hwnd) || !hwnd->procedure) return 0;
    return hwnd->procedure(hwnd, message, wParam, lParam);
}

LPARAM PackSize(int width, int height) {
    // Each value is cut to 16 bits: 800x600 gives MAKELONG(0x320, 0x258) = 0x02580320. Going
    // through DWORD keeps the LPARAM non-negative when the high word's top bit is set, as with a
    // negative height.
    return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height))));
}

void ApplyResizable(HWND hwnd) {
    // Only WS_THICKFRAME decides resizability, as it does for the creation flags in MakeSdlWindow.
    if (hwnd->sdl) SDL_SetWindowResizable(hwnd->sdl, (hwnd->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

SDL_Window* MakeSdlWindow(const char* caption, DWORD style, int x, int y, int width, int height) {
    if (!vyxPlatform::CSdlVideo::Acquire()) return nullptr;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;   // shown by ShowWindow or WS_VISIBLE
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    const int sx = x == CW_USEDEFAULT ? SDL_WINDOWPOS_UNDEFINED : x;
    // A default x makes y default too, whatever y holds.
    const int sy = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? SDL_WINDOWPOS_UNDEFINED : y;
    // The device draws straight into the window where it can: the window's buffers then stand in
    // for the back buffer's alpha and the depth surface's 24-bit depth and 8-bit stencil. (SDL shows
    // the window opaque whatever its alpha holds.)
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow(caption, sx, sy, width, height, flags);
    if (!window) {
        // On failure the GL attributes go back to SDL's defaults and creation is tried once more,
        // so a display that cannot meet the requested sizes still gets a window.
        SDL_GL_ResetAttributes();
        window = SDL_CreateWindow(caption, sx, sy, width, height, flags);
    }
    if (!window) std::fprintf(stderr, "CreateWindow: SDL could not make the window: %s\n", SDL_GetError());
    return window;
}

// Asks the procedure for the window's smallest size (as Windows does before creating and sizing
// a window) and holds the display's window to it.
void AskMinimumSize(HWND hwnd) {
    MINMAXINFO info;
    // POINT's member initializers zero info, so a procedure that ignores the message leaves both
    // minimums at 0.
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    hwnd->minWidth = info.ptMinTrackSize.x > 0 ? info.ptMinTrackSize.x : 0;
    hwnd->minHeight = info.ptMinTrackSize.y > 0 ? info.ptMinTrackSize.y : 0;
    // An unset minimum is passed to SDL as 1.
    if (hwnd->sdl) SDL_SetWindowMinimumSize(hwnd->sdl, hwnd->minWidth > 0 ? hwnd->minWidth : 1,
                                            hwnd->minHeight > 0 ? hwnd->minHeight : 1);
}

// What Windows sends when a hidden window is first shown: it becomes the active window.
void Activate(HWND hwnd) {
    // The registry is updated first, so a procedure that calls GetActiveWindow while handling
    // these messages already sees this window.
    CWindowRegistry::Get().SetActive(hwnd);
    SendMessage(hwnd, WM_ACTIVATEAPP, 1, 0);
    SendMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessage(hwnd, WM_SETFOCUS, 0, 0);
}

void DestroyNative(PlWindow& window) {
    if (window.sdl) SDL_DestroyWindow(window.sdl);
    window.sdl = nullptr;
}

}  // namespace

BOOL RegisterClass(const WNDCLASS* wc) {
    // A class needs a non-empty name and a procedure; anything else is refused before the registry
    // is touched.
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
        std::fprintf(stderr, "RegisterClass: a class needs a name and a window procedure\n");
        return FALSE;
    }
    return CWindowRegistry::Get().AddClass(*wc) ? TRUE : FALSE;
}

HWND CreateWindow(const char* className, const char* caption, DWORD style, int x, int y, int width,
                  int height, HWND parent, void* menu, HINSTANCE instance, void* param) {
    WNDCLASS wc;
    if (!className || !CWindowRegistry::Get().FindClass(className, &wc)) {
        std::fprintf(stderr, "CreateWindow: the class \"%s\" is not registered\n", className ? className : "");
        return nullptr;
    }
    // A default or non-positive size becomes 640x480.
    if (width == CW_USEDEFAULT || width <= 0) width = 640;
    if (height == CW_USEDEFAULT || height <= 0) height = 480;

    auto window = std::make_unique<PlWindow>();
    window->className = wc.lpszClassName;
    window->caption = caption ? caption : "";
    window->procedure = wc.lpfnWndProc;
    window->style = style;
    window->width = width;
    window->height = height;
    // A default position is recorded as 0; for a window on a display, SDL's actual position
    // replaces it below.
    window->x = x == CW_USEDEFAULT ? 0 : x;
    window->y = (x == CW_USEDEFAULT || y == CW_USEDEFAULT) ? 0 : y;
    std::uint32_t sdlId = 0;
    if (!g_headless) {
        window->sdl = MakeSdlWindow(window->caption.c_str(), style, x, y, width, height);
        // If SDL fails, nothing is registered and the unique_ptr frees the PlWindow.
        if (!window->sdl) return nullptr;
        sdlId = SDL_GetWindowID(window->sdl);
        SDL_GetWindowPosition(window->sdl, &window->x, &window->y);
    }
    // Registered before any message, so the Contains check in SendMessage lets the creation
    // messages through.
    HWND hwnd = CWindowRegistry::Get().Add(std::move(window), sdlId);

    // Creation messages, sent as Windows sends them before CreateWindow returns.
    AskMinimumSize(hwnd);
    // A procedure that answers WM_CREATE with -1 aborts creation: the window gets WM_DESTROY, is
    // removed, and the caller gets nullptr.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, PackSize(hwnd->width, hwnd->height));
    SendMessage(hwnd, WM_MOVE, 0, PackSize(hwnd->x, hwnd->y));
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    CWindowRegistry& registry = CWindowRegistry::Get();
    // The destroying flag stops re-entry: a DestroyWindow made from inside WM_DESTROY returns
    // FALSE.
    if (!registry.Contains(hwnd) || hwnd->destroying) return FALSE;
    hwnd->destroying = true;
    // WM_DESTROY goes out while the window is still registered, so the procedure can still be
    // reached; queued messages are dropped next, then the registry lets go and the SDL window is
    // destroyed last.
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    CMessagePump::Get().Queue().DropWindow(hwnd);
    if (g_activeForTests == hwnd) g_activeForTests = nullptr;
    std::unique_ptr<PlWindow> window = registry.Remove(hwnd);
    if (window) DestroyNative(*window);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return CWindowRegistry::Get().Contains(hwnd) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    if (!IsWindow(hwnd)) return FALSE;
    // The return value is the visibility before the call.
    const BOOL wasVisible = hwnd->visible ? TRUE : FALSE;
    if (cmd == SW_HIDE) {
        hwnd->visible = false;
        hwnd->style &= ~WS_VISIBLE;
        if (hwnd->sdl) SDL_HideWindow(hwnd->sdl);
        return wasVisible;
    }
    hwnd->visible = true;
    hwnd->style |= WS_VISIBLE;
    if (hwnd->sdl) SDL_ShowWindow(hwnd->sdl);
    // Any command other than SW_HIDE shows the window; activation happens only on the change from
    // hidden to shown.
    if (!wasVisible) Activate(hwnd);
    return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) {
    return IsWindow(hwnd);
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
    // Only GWL_STYLE is kept; any other index returns 0 and changes nothing.
    if (!IsWindow(hwnd) || index != GWL_STYLE) return 0;
    const LONG previous = static_cast<LONG>(hwnd->style);
    hwnd->style = static_cast<DWORD>(value);
    // Only resizability reaches SDL; other style bits such as WS_POPUP are merely stored.
    ApplyResizable(hwnd);
    return previous;
}

LONG GetWindowLong(HWND hwnd, int index) {
    if (!IsWindow(hwnd) || index != GWL_STYLE) return 0;
    return static_cast<LONG>(hwnd->style);
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    if (!IsWindow(hwnd)) return FALSE;
    if (!(flags & SWP_NOMOVE)) {
        hwnd->x = x;
        hwnd->y = y;
        if (hwnd->sdl) SDL_SetWindowPosition(hwnd->sdl, x, y);
        // WM_MOVE is sent even when the position did not change, unlike WM_SIZE below.
        SendMessage(hwnd, WM_MOVE, 0, PackSize(x, y));
    }
    if (!(flags & SWP_NOSIZE)) {
        if (cx <= 0 || cy <= 0) {
            std::fprintf(stderr, "SetWindowPos: refused size %dx%d\n", cx, cy);
            // The size is refused after any move above has already been applied.
            return FALSE;
        }
        // The minimum is asked for again on each resize: a minimum of 320x200 and a request of
        // 100x400 give 320x400.
        AskMinimumSize(hwnd);
        cx = std::max(cx, hwnd->minWidth);
        cy = std::max(cy, hwnd->minHeight);
        const bool changed = cx != hwnd->width || cy != hwnd->height;
        hwnd->width = cx;
        hwnd->height = cy;
        if (hwnd->sdl) SDL_SetWindowSize(hwnd->sdl, cx, cy);
        if (changed) SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, PackSize(cx, cy));
    }
    if ((flags & SWP_SHOWWINDOW) && !hwnd->visible) ShowWindow(hwnd, SW_SHOW);
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    // SDL sizes windows by their client area and the window manager adds its own frame, so the
    // window rect that gives a client rect is that rect itself.
    return rect ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect || !IsWindow(hwnd)) return FALSE;
    *rect = RECT{0, 0, hwnd->width, hwnd->height};
    return TRUE;
}

namespace {

POINT ClientOrigin(HWND hwnd) {
    POINT origin{hwnd->x, hwnd->y};
    // SDL's position wins where there is an SDL window; headless windows use the stored one.
    if (hwnd->sdl) SDL_GetWindowPosition(hwnd->sdl, &origin.x, &origin.y);
    return origin;
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect || !IsWindow(hwnd)) return FALSE;
    const POINT origin = ClientOrigin(hwnd);
    *rect = RECT{origin.x, origin.y, origin.x + hwnd->width, origin.y + hwnd->height};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
    if (!pt || !IsWindow(hwnd)) return FALSE;
    const POINT origin = ClientOrigin(hwnd);
    pt->x += origin.x;
    pt->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
    if (!pt || !IsWindow(hwnd)) return FALSE;
    const POINT origin = ClientOrigin(hwnd);
    pt->x -= origin.x;
    pt->y -= origin.y;
    return TRUE;
}

HWND GetActiveWindow() {
    CWindowRegistry& registry = CWindowRegistry::Get();
    // The test override counts only while that window is still alive.
    if (g_activeForTests && registry.Contains(g_activeForTests)) return g_activeForTests;
    if (HWND active = registry.Active()) return active;
    // Headless, the newest window stands in for the active one; with a display, no active window
    // gives nullptr.
    return g_headless ? registry.LastCreated() : nullptr;
}

HWND GetForegroundWindow() {
    return GetActiveWindow();
}

HINSTANCE GetModuleHandle(const char* name) {
    static int module;
    // A null name gets the address of a static, one stable handle; any named module gets nullptr.
    return name ? nullptr : &module;
}

// --- Messages --------------------------------------------------------------------------------

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    // A null hwnd takes a message for any window; a stale one fails at once.
    if (!msg || (hwnd && !IsWindow(hwnd))) return FALSE;
    CMessagePump& pump = CMessagePump::Get();
    // Pumping first turns pending SDL events into queued messages before the queue is searched.
    pump.Pump();
    return pump.Queue().Take(msg, hwnd, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg || (hwnd && !IsWindow(hwnd))) return -1;
    CMessagePump& pump = CMessagePump::Get();
    for (;;) {
        pump.Pump();
        // WM_QUIT ends the caller's loop with 0; any other message gives 1.
        if (pump.Queue().Take(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
        if (g_headless || !vyxPlatform::CSdlVideo::IsUp()) {
            // Nothing can arrive from a display: the idle hook is the only source left, and when
            // it has nothing either, the loop is told to end instead of waiting forever.
            if (auto hook = g_idleHook.load()) {
                hook();
                if (pump.Queue().Take(msg, hwnd, filterMin, filterMax, true))
                    return msg->message == WM_QUIT ? 0 : 1;
            }
            *msg = MSG{};
            msg->message = WM_QUIT;
            return 0;
        }
        // Loops again after waiting, so a post from another thread is found within one slice.
        pump.WaitForEvent(kWaitSliceMs);
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    switch (msg->message) {
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    // Key-up and system keys are accepted but make no WM_CHAR here.
    case WM_SYSKEYUP: return TRUE;
    case WM_KEYDOWN: break;
    default: return FALSE;
    }
    // Printable characters come from SDL's text input; the control characters Windows makes from
    // keys come from here.
    WPARAM ch = 0;
    const int vk = static_cast<int>(msg->wParam);
    switch (vk) {
    case VK_RETURN: ch = 13; break;
    case VK_BACK: ch = 8; break;
    case VK_TAB: ch = 9; break;
    case VK_ESCAPE: ch = 27; break;
    default:
        // Ctrl with a letter and without Alt gives a control character: Ctrl+C, 'C' = 67, gives 67
        // - 65 + 1 = 3. A negative GetKeyState means the high bit is set, so the key is down.
        if (vk >= 'A' && vk <= 'Z' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0)
            ch = static_cast<WPARAM>(vk - 'A' + 1);
        break;
    }
    if (ch) {
        MSG character = *msg;
        character.message = WM_CHAR;
        character.wParam = ch;
        // PostFront puts the WM_CHAR ahead of everything already queued, so it is the next message
        // taken.
        CMessagePump::Get().Queue().PostFront(character);
    }
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    // Messages without a window, such as WM_QUIT, are never dispatched.
    if (!msg || !msg->hwnd) return 0;
    return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProcedure(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null hwnd is allowed and queues a message for no window.
    if (hwnd && !IsWindow(hwnd)) return FALSE;
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // Only the time is stamped; pt stays at 0,0.
    msg.time = GetTickCount();
    CMessagePump::Get().Queue().Post(msg);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // WM_CLOSE destroys the window; every other message but WM_NCHITTEST answers 0.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_NCHITTEST: return HTCLIENT;
    default: return 0;
    }
}

// --- Hooks ------------------------------------------------------------------------------------

namespace vyxPlatform {

void SetHeadless(bool headless) {
    g_headless = headless;
}

bool IsHeadless() {
    return g_headless;
}

void SetIdleHook(void (*hook)()) {
    g_idleHook = hook;
}

void* GetNativeWindow(HWND hwnd) {
    return IsWindow(hwnd) ? static_cast<void*>(hwnd->sdl) : nullptr;
}

void ResetForTests() {
    // Windows come back from Clear and their SDL windows are destroyed outside the registry lock;
    // no WM_DESTROY is sent.
    for (auto& window : CWindowRegistry::Get().Clear()) DestroyNative(*window);
    CMessagePump::Get().Queue().Clear();
    CMessagePump::Get().Keys().Clear();
    CCursorState::Get().Reset();
    g_activeForTests = nullptr;
    // The headless flag and the clock are left as they were.
    g_idleHook = nullptr;
}

void SetActiveWindowForTests(HWND hwnd) {
    g_activeForTests = hwnd;
}

void SetKeyStateForTests(int vk, bool down) {
    CMessagePump::Get().Keys().Set(vk, down);
}

}  // namespace vyxPlatform
