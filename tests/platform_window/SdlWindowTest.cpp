#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/window/vyxWindows.h"

namespace {
LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{100, 100};
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A real (SDL) window of 320 x 200 in the engine's window class.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        vyxPlatform::SetHeadless(false);
        vyxPlatform::ResetForTests();
        WNDCLASS wc;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = "Pelagon";
        ASSERT_TRUE(RegisterClass(&wc));
        hwnd = CreateWindow("Pelagon", "Pelagon", 0x10CE0000, CW_USEDEFAULT, CW_USEDEFAULT, 320, 200, nullptr, nullptr,
                            nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        sdl = static_cast<SDL_Window*>(vyxPlatform::GetNativeWindow(hwnd));
        ASSERT_NE(sdl, nullptr);
    }
    void TearDown() override { vyxPlatform::ResetForTests(); }

    HWND hwnd = nullptr;
    SDL_Window* sdl = nullptr;
};

}  // namespace

TEST_F(SdlWindow, ARealWindowHasAnSdlWindowOfTheClientSize) {
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // The display holds the window to the smallest size the procedure gave.
    SDL_GetWindowMinimumSize(sdl, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);

    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 400);
    // Pumping the display's events keeps the client size in step.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);

    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(vyxPlatform::GetNativeWindow(hwnd), nullptr);
}

// Mouse look puts the pointer back in the middle every frame; it must go back after the mouse
// moved, whatever shortcut the layer takes when the pointer already sits there.
TEST_F(SdlWindow, SetCursorPosBringsThePointerBackAfterTheMouseMoved) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(sdl, &wx, &wy);
    const POINT centre{wx + 160, wy + 100};
    int x = 0, y = 0;
    for (int frame = 0; frame < 4; ++frame) {
        if (frame == 2) {
            SDL_WarpMouseInWindow(sdl, 17, 23);   // the player moves the mouse
            SDL_GetMouseState(&x, &y);
            ASSERT_EQ(x, 17);
        }
        ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
        SDL_GetMouseState(&x, &y);
        EXPECT_EQ(x, 160) << "frame " << frame;
        EXPECT_EQ(y, 100) << "frame " << frame;
        POINT p{};
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x, centre.x);
        EXPECT_EQ(p.y, centre.y);
    }
}
