/*
 * Exercises the headless message queue behind PostMessage, PeekMessage, GetMessage,
 * DispatchMessage, SendMessage and TranslateMessage, using windows made by the fixture's
 * MakeWindow. Posted messages wait in arrival order until PeekMessage with PM_REMOVE or GetMessage
 * takes them out, while SendMessage and DispatchMessage call the class procedure directly; the
 * fixture records those calls in calls and returns answer from them. Tests that inspect calls
 * clear it after making their window so only the message under test remains. Destroying a window
 * drops its queued messages and makes later posts to it fail.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "WindowTestFixture.h"

using MessageQueue = HeadlessWindowTest;

// PM_NOREMOVE returns the head again and again without taking it; PM_REMOVE then yields both
// messages in posting order with their window and parameters.
TEST_F(MessageQueue, NoRemoveLeavesTheMessageAndRemoveTakesItInOrder) {
    HWND hwnd = MakeWindow();
    ASSERT_TRUE(PostMessage(hwnd, WM_USER, 1, 10));
    ASSERT_TRUE(PostMessage(hwnd, WM_USER + 1, 2, 20));

    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);

    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 10);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // An empty queue makes PeekMessage return false at once instead of waiting.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, FiltersByRangeAndWindowButNeverHideTheQuitMessage) {
    HWND first = MakeWindow();
    HWND second = MakeWindow();
    PostMessage(first, WM_USER, 0, 0);
    PostMessage(second, WM_KEYDOWN, 'A', 0);
    PostQuitMessage(3);

    MSG msg;
    // The key range skips the earlier WM_USER for the first window and finds the WM_KEYDOWN for
    // the second.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, second);
    // Nothing matches: the remaining WM_USER belongs to the first window and WM_QUIT lies outside
    // the range. With a zero range every message qualifies, and WM_QUIT, which has no window,
    // passes the filter for the second window ahead of the first window's WM_USER.
    EXPECT_FALSE(PeekMessage(&msg, second, WM_USER, WM_USER, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_TRUE(PeekMessage(&msg, first, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER);
}

// GetMessage returns 1 for ordinary messages and 0 for WM_QUIT, which carries the PostQuitMessage
// code in wParam and a null window.
TEST_F(MessageQueue, GetMessageReturnsZeroForQuitWithTheExitCode) {
    HWND hwnd = MakeWindow();
    PostMessage(hwnd, WM_USER, 0, 0);
    PostQuitMessage(7);

    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 7u);
}

namespace {
HWND g_idleTarget = nullptr;
int g_idleCalls = 0;
// Posts only on the first idle call, so the second call finds the queue still empty.
void PostOnIdle() {
    if (++g_idleCalls == 1) PostMessage(g_idleTarget, WM_USER + 5, 0, 0);
}
}  // namespace

TEST_F(MessageQueue, GetMessageOnAnEmptyHeadlessQueueAsksTheIdleHookThenEnds) {
    g_idleTarget = MakeWindow();
    g_idleCalls = 0;
    // With the queue empty, GetMessage calls this hook instead of blocking and then looks at the
    // queue again.
    vyxPlatform::SetIdleHook(&PostOnIdle);

    MSG msg;
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_USER + 5u);
    // The hook posts nothing the second time: the loop is told to quit instead of blocking.
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    // One hook call for each time GetMessage found the queue empty.
    EXPECT_EQ(g_idleCalls, 2);
}

TEST_F(MessageQueue, DispatchReachesTheClassProcedureWithTheMessage) {
    HWND hwnd = MakeWindow();
    calls.clear();
    answer = 42;
    PostMessage(hwnd, WM_USER, 0x1234, -5);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // DispatchMessage returns the procedure's answer, here the fixture's 42, and passes the
    // negative lParam through unchanged.
    EXPECT_EQ(DispatchMessage(&msg), 42);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hwnd, hwnd);
    EXPECT_EQ(calls[0].message, WM_USER);
    EXPECT_EQ(calls[0].wParam, 0x1234u);
    EXPECT_EQ(calls[0].lParam, -5);
}

TEST_F(MessageQueue, ThreadMessagesAreNotDispatched) {
    MakeWindow();
    calls.clear();
    MSG msg;
    msg.message = WM_USER;
    // A message dispatched without a window reaches no procedure and returns 0.
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(MessageQueue, SendMessageCallsTheProcedureAtOnce) {
    HWND hwnd = MakeWindow();
    calls.clear();
    answer = 9;
    // SendMessage runs the procedure before returning and queues nothing, so the queue stays empty
    // afterwards.
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 1, 2), 9);
    ASSERT_EQ(calls.size(), 1u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

// Each of the four threads posts WM_USER + t with wParam counting 0 to 499. Messages from
// different threads may interleave, but next[t] checks that each thread's values still arrive in
// ascending order, and all 2000 must arrive.
TEST_F(MessageQueue, PostsFromOtherThreadsAllArriveInEachThreadsOrder) {
    HWND hwnd = MakeWindow();
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([hwnd, t] {
            for (int i = 0; i < kEach; ++i) PostMessage(hwnd, WM_USER + t, static_cast<WPARAM>(i), 0);
        });
    for (std::thread& th : threads) th.join();

    std::vector<WPARAM> next(kThreads, 0);
    MSG msg;
    int received = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The message number tells which thread posted it.
        const int t = static_cast<int>(msg.message - WM_USER);
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(msg.wParam, next[t]++);
        ++received;
    }
    EXPECT_EQ(received, kThreads * kEach);
}

// After DestroyWindow the handle is invalid: the post fails, nothing is queued, and GetMessage
// filtered on it returns -1 instead of blocking.
TEST_F(MessageQueue, PostingToAWindowThatDoesNotExistFails) {
    HWND hwnd = MakeWindow();
    ASSERT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetMessage(&msg, hwnd, 0, 0), -1);
}

TEST_F(MessageQueue, CloseThroughTheDefaultProcedureDestroysTheWindowAndItsMessages) {
    HWND hwnd = MakeWindow();
    PostMessage(hwnd, WM_USER, 0, 0);
    calls.clear();
    // The default procedure answers WM_CLOSE by destroying the window. That sends WM_DESTROY once
    // and drops the WM_USER still queued for it, so a second DestroyWindow fails.
    EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(CallsOf(WM_DESTROY).size(), 1u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(MessageQueue, TranslateMessageQueuesTheControlCharactersWindowsMakesFromKeys) {
    HWND hwnd = MakeWindow();
    struct Case {
        WPARAM vk;
        bool ctrl;
        WPARAM expected;   // 0: no character
    };
    // Enter, Backspace, Tab and Escape give their control codes and Ctrl+C gives 3, while a plain
    // 'A' and F1 give no character.
    const Case cases[] = {
        {VK_RETURN, false, 13}, {VK_BACK, false, 8}, {VK_TAB, false, 9}, {VK_ESCAPE, false, 27},
        {'C', true, 3},         {'A', false, 0},     {VK_F1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Ctrl is read from the key table when the key is translated, so it is set before each
        // case.
        vyxPlatform::SetKeyStateForTests(VK_CONTROL, c.ctrl);
        PostMessage(hwnd, WM_USER, 0, 0);   // already waiting: the character must come first
        MSG key;
        key.hwnd = hwnd;
        key.message = WM_KEYDOWN;
        key.wParam = c.vk;
        key.lParam = 0x001C0001;
        // TranslateMessage returns true for each WM_KEYDOWN here, including 'A' and F1, which
        // queue nothing.
        EXPECT_TRUE(TranslateMessage(&key));
        MSG msg;
        ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        if (c.expected) {
            EXPECT_EQ(msg.message, WM_CHAR);
            EXPECT_EQ(msg.wParam, c.expected);
            // The character keeps the key message's lParam unchanged.
            EXPECT_EQ(msg.lParam, key.lParam);
            ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        }
        EXPECT_EQ(msg.message, WM_USER);
    }
    MSG other;
    other.message = WM_USER;
    // A WM_USER message is not translated and gives false.
    EXPECT_FALSE(TranslateMessage(&other));
}
