/*
 * Holds messages in a mutex-guarded deque, with a post counter and a condition variable. Post and
 * PostFront add a message and wake every waiter. Take scans from the front for the first message
 * that passes the window and range filter, then copies it and may also remove it. WaitForPost
 * waits for the counter to change.
 */
#include "platform/window/vyxMessageQueue.h"

#include <algorithm>
#include <chrono>

namespace vyxPlatform {

void CMessageQueue::Post(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(msg);
        ++m_postCount;
    }
    // The notify comes after the lock is released, so woken waiters do not block on it at once.
    m_posted.notify_all();
}

void CMessageQueue::PostFront(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_front(msg);
        ++m_postCount;
    }
    m_posted.notify_all();
}

bool CMessageQueue::Passes(const MSG& msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // WM_QUIT belongs to no window, so a window filter never hides it.
    if (hwnd && msg.hwnd != hwnd && msg.message != WM_QUIT) return false;
    // Both bounds zero means no range filter; otherwise the range includes both ends.
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

bool CMessageQueue::Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_messages.begin(), m_messages.end(), [&](const MSG& m) {
        return Passes(m, hwnd, filterMin, filterMax);
    });
    if (it == m_messages.end()) return false;
    *out = *it;
    // Without remove the message stays where it is, as a peek.
    if (remove) m_messages.erase(it);
    return true;
}

bool CMessageQueue::WaitForPost(unsigned ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counting posts rather than testing emptiness means only a post made after the call began
    // wakes this. It returns true even if that message was already taken, ignores spurious
    // wakeups, and returns false on timeout.
    const unsigned long before = m_postCount;
    return m_posted.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_postCount != before; });
}

void CMessageQueue::DropWindow(HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::erase_if(m_messages, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

void CMessageQueue::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

bool CMessageQueue::Empty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages.empty();
}

}  // namespace vyxPlatform
