// A headless window layer with one registered class whose procedure records every call.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/window/vyxWindows.h"

// One procedure call's four arguments, kept in the order the calls arrived.
struct RecordedCall {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class HeadlessWindowTest : public ::testing::Test {
protected:
    // Static because Procedure is a plain function with no fixture object, so every test shares
    // this list and SetUp must clear it.
    static inline std::vector<RecordedCall> calls;
    // What Procedure returns for WM_USER; every other message except WM_CLOSE gets 0.
    static inline LRESULT answer = 0;

    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        calls.push_back({hwnd, message, wParam, lParam});
        // A close goes on to the layer's default handling, so tests see both the recorded call and
        // its default effect.
        if (message == WM_CLOSE) return DefWindowProc(hwnd, message, wParam, lParam);
        return message == WM_USER ? answer : 0;
    }

    void SetUp() override {
        vyxPlatform::SetHeadless(true);
        // Headless mode is chosen before the reset, and TearDown undoes the two in reverse order.
        vyxPlatform::ResetForTests();
        calls.clear();
        answer = 0;
        WNDCLASS wc;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = "TestClass";
        // A failed registration is fatal in SetUp, so the test body does not run.
        ASSERT_TRUE(RegisterClass(&wc));
    }

    void TearDown() override {
        vyxPlatform::ResetForTests();
        vyxPlatform::SetHeadless(false);
    }

    HWND MakeWindow(int width = 320, int height = 200) {
        return CreateWindow("TestClass", "Test", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                            nullptr, nullptr, nullptr, nullptr);
    }

    // Calls of one message, in order.
    static std::vector<RecordedCall> CallsOf(UINT message) {
        // Empty when the message was never received.
        std::vector<RecordedCall> out;
        for (const RecordedCall& c : calls)
            if (c.message == message) out.push_back(c);
        return out;
    }
};
