// Under a display server a warp reaches SDL's pointer state only when the server's event for it
// is pumped. Mouse look reads the pointer right after putting it back in the middle, so the layer
// must report the warped spot at once, as Windows does. Runs against a private Xvfb, in a child
// process so that the rest of the suite keeps SDL's offscreen driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/window/vyxWindows.h"
#include "support/ChildProcesses.h"

extern char** environ;

namespace {

// A private X server on a display number it picks; empty when none could be started.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "800x600x24",
                              nullptr};
        if (::posix_spawnp(&m_pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        ::close(fds[1]);
        char number[16] = {};
        if (m_pid && ::read(fds[0], number, sizeof number - 1) > 0) m_display = ":" + std::to_string(std::atoi(number));
        ::close(fds[0]);
    }
    ~PrivateXServer() {
        if (!m_pid) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

LRESULT XWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void PumpXFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Pumps until `done` holds or two seconds went by.
bool PumpXUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        PumpXFor(5);
    }
    return done();
}

bool PointerAt(const POINT& expected, const char* when) {
    POINT p{};
    GetCursorPos(&p);
    if (p.x == expected.x && p.y == expected.y) return true;
    std::fprintf(stderr, "%s: the pointer reads %ld,%ld, not %ld,%ld\n", when, static_cast<long>(p.x),
                 static_cast<long>(p.y), static_cast<long>(expected.x), static_cast<long>(expected.y));
    return false;
}

bool MouseLookAgainstX(const std::string& display) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    vyxPlatform::SetHeadless(false);
    vyxPlatform::ResetForTests();
    WNDCLASS wc;
    wc.lpfnWndProc = &XWindowProcedure;
    wc.lpszClassName = "Pelagon";
    if (!RegisterClass(&wc)) return false;
    HWND hwnd = CreateWindow("Pelagon", "Pelagon", 0x10CE0000, 100, 80, 320, 200, nullptr, nullptr, nullptr, nullptr);
    auto* sdl = hwnd ? static_cast<SDL_Window*>(vyxPlatform::GetNativeWindow(hwnd)) : nullptr;
    if (!sdl) {
        std::fprintf(stderr, "no X11 window: %s\n", SDL_GetError());
        return false;
    }
    PumpXFor(200);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    const POINT centre{wx + 160, wy + 100};
    const auto sdlSees = [&](int x, int y) {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        return SDL_GetMouseFocus() == sdl && mx == x - wx && my == y - wy;
    };

    SetCursorPos(centre.x, centre.y);
    if (!PointerAt(centre, "right after the first warp")) return false;
    if (!PumpXUntil([&] { return sdlSees(centre.x, centre.y); })) {
        std::fprintf(stderr, "the warp never reached the window\n");
        return false;
    }
    for (int frame = 0; frame < 3; ++frame) {
        // The player moves the mouse; the server tells the window some time later.
        SDL_WarpMouseGlobal(centre.x + 30, centre.y - 20);
        if (!PumpXUntil([&] { return sdlSees(centre.x + 30, centre.y - 20); })) {
            std::fprintf(stderr, "the player's move never reached the window\n");
            return false;
        }
        if (!PointerAt(POINT{centre.x + 30, centre.y - 20}, "after the player's move")) return false;
        SetCursorPos(centre.x, centre.y);
        if (!PointerAt(centre, "right after the warp back")) return false;
        PumpXFor(100);
        if (!PointerAt(centre, "once the warp's event was pumped")) return false;
        SetCursorPos(centre.x, centre.y);
        if (!PointerAt(centre, "after a warp to where the pointer is")) return false;
    }
    DestroyWindow(hwnd);
    vyxPlatform::ResetForTests();
    return true;
}

}  // namespace

TEST(PointerWarpX11, MouseLookReadsThePointerWhereTheWarpPutItBeforeTheServerAnswers) {
    const PrivateXServer server;
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_TRUE(testsupport::RunInChildProcesses(1, [&](int) { return MouseLookAgainstX(server.Display()); }));
}
