/*
 * Checks window creation, geometry, activation and class handling on the headless fixture, where
 * windows get no native SDL window and the class procedure's calls are recorded. Creation sends
 * WM_GETMINMAXINFO, then WM_CREATE, and exactly one WM_SIZE. Later SetWindowPos resizes also
 * report WM_SIZE, and they are clamped to the smallest size the procedure gave through
 * WM_GETMINMAXINFO. Without a display, AdjustWindowRect adds no frame, so the client size is also
 * the window size.
 */
#include <gtest/gtest.h>

#include "WindowTestFixture.h"

using HeadlessWindow = HeadlessWindowTest;

TEST_F(HeadlessWindow, CreationNeedsARegisteredClassAndSendsCreateAndSize) {
    // An unregistered class makes creation fail with nullptr.
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Class names compare without case.
    HWND hwnd = CreateWindow("testclass", "T", 0, 5, 6, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Headless windows have no native window.
    EXPECT_EQ(vyxPlatform::GetNativeWindow(hwnd), nullptr);
    // The smallest size is asked first, as Windows does.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].message, WM_GETMINMAXINFO);
    EXPECT_EQ(calls[1].message, WM_CREATE);
    // WM_SIZE carries SIZE_RESTORED with 640 in the low word and 480 in the high word.
    const auto sizes = CallsOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(sizes[0].lParam), 640);
    EXPECT_EQ(HIWORD(sizes[0].lParam), 480);

    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
}

TEST_F(HeadlessWindow, AdjustWindowRectLeavesTheClientRect) {
    RECT r{0, 0, 800, 600};
    // The rect stays 800 x 600 for this style, so no frame is added.
    ASSERT_TRUE(AdjustWindowRect(&r, 0x10CE0000, FALSE));
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
}

TEST_F(HeadlessWindow, StylePositionAndSize) {
    HWND hwnd = MakeWindow();
    // SetWindowLong returns the previous style, which for this window was WS_OVERLAPPED.
    EXPECT_EQ(SetWindowLong(hwnd, GWL_STYLE, 0x10CE0000), static_cast<LONG>(WS_OVERLAPPED));
    EXPECT_EQ(GetWindowLong(hwnd, GWL_STYLE), 0x10CE0000);

    calls.clear();
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 1024, 768, SWP_NOZORDER | SWP_NOREDRAW));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 1024);
    EXPECT_EQ(client.bottom, 768);
    ASSERT_EQ(CallsOf(WM_SIZE).size(), 1u);
    POINT p{3, 4};
    // The move put the window at 0,0, so the screen point equals the client point.
    ClientToScreen(hwnd, &p);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);

    // A zero width is refused, and the size stays 1024.
    EXPECT_FALSE(SetWindowPos(hwnd, nullptr, 0, 0, 0, 10, 0));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 1024);
}

TEST_F(HeadlessWindow, TheProcedureSetsTheSmallestSizeTheWindowTakes) {
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_GETMINMAXINFO) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{100, 80};
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = "Smallest";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND hwnd = CreateWindow("Smallest", "", WS_OVERLAPPED, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    RECT client;
    // The WM_GETMINMAXINFO minimum of 100 x 80 raises a 50 x 60 request to that size, while 150 x
    // 90 passes unchanged.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 50, 60, SWP_NOMOVE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 80);
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 150, 90, SWP_NOMOVE));
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 150);
    EXPECT_EQ(client.bottom, 90);
    // A procedure that says nothing leaves any size.
    HWND plain = MakeWindow();
    ASSERT_TRUE(SetWindowPos(plain, nullptr, 0, 0, 1, 1, SWP_NOMOVE));
    GetClientRect(plain, &client);
    EXPECT_EQ(client.right, 1);
}

TEST_F(HeadlessWindow, ShowingAHiddenWindowActivatesIt) {
    HWND hwnd = MakeWindow();
    calls.clear();
    // ShowWindow returns the previous visibility: false for the hidden new window. Showing it also
    // sends one WM_ACTIVATEAPP with 1 and one WM_ACTIVATE, and makes it the active window.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    const auto app = CallsOf(WM_ACTIVATEAPP);
    ASSERT_EQ(app.size(), 1u);
    EXPECT_EQ(app[0].wParam, 1u);
    EXPECT_EQ(CallsOf(WM_ACTIVATE).size(), 1u);
    EXPECT_EQ(GetActiveWindow(), hwnd);
    // Showing a shown window activates nothing again.
    calls.clear();
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(CallsOf(WM_ACTIVATEAPP).empty());
}

TEST_F(HeadlessWindow, ActiveWindowIsTheNewestUnlessATestSetsIt) {
    HWND first = MakeWindow();
    HWND second = MakeWindow();
    // The newest window is active. SetActiveWindowForTests overrides that for both the active and
    // the foreground window, and destroying the active window passes activation to the remaining
    // one.
    EXPECT_EQ(GetActiveWindow(), second);
    vyxPlatform::SetActiveWindowForTests(first);
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(GetForegroundWindow(), first);
    DestroyWindow(first);
    EXPECT_EQ(GetActiveWindow(), second);
}

TEST_F(HeadlessWindow, CreateReturningMinusOneFailsTheCreation) {
    WNDCLASS wc;
    // A WM_CREATE answer of -1 makes CreateWindow return nullptr, and registering the same class
    // name a second time fails.
    wc.lpfnWndProc = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_CREATE ? -1 : 0; };
    wc.lpszClassName = "Refusing";
    ASSERT_TRUE(RegisterClass(&wc));
    EXPECT_FALSE(RegisterClass(&wc));
    EXPECT_EQ(CreateWindow("Refusing", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
}
