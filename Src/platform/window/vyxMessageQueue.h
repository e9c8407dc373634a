// The one message queue of the process. Any thread may post; the main thread takes messages out in
// order, optionally filtered by window and message range as PeekMessage and GetMessage do.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/window/vyxWindows.h"

namespace vyxPlatform {

class CMessageQueue {
public:
    void Post(const MSG& msg);
    // Queued ahead of everything waiting (the character TranslateMessage makes comes next).
    void PostFront(const MSG& msg);
    // The first message that passes the filter; `remove` takes it out. False when none passes.
    bool Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);
    // Waits up to `ms` for a post; true when something was posted meanwhile.
    bool WaitForPost(unsigned ms);
    // Drops every message addressed to `hwnd` (the window is gone).
    void DropWindow(HWND hwnd);
    void Clear();
    bool Empty() const;

private:
    static bool Passes(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax);

    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<MSG> m_messages;
    unsigned long m_postCount = 0;
};

}  // namespace vyxPlatform
