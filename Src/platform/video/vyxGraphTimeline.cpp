/*
 * Keeps a graph's state and stream time under one mutex and lets the streaming thread sleep until
 * a sample is due. A process-wide manual clock can replace the steady clock. Each time line adds
 * itself to a global list when built, so AdvanceVideoClock can move the manual clock, nudge every
 * time line awake and then wait for each streaming thread to block again. Every command bumps the
 * generation and notifies the condition variable; Stop and Seek also bump the epoch, which makes
 * WaitUntil return false for samples of the old segment.
 */
#include "platform/video/vyxGraphTimeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "platform/video/vyxVideoTestHooks.h"

namespace vyxPlatform {

namespace {

std::atomic<bool> g_manualClock{false};
std::atomic<REFERENCE_TIME> g_manualNow{0};

// Every live time line, so that the manual clock can wake them.
std::mutex g_timelinesMutex;
std::vector<CGraphTimeline*> g_timelines;

// A running thread waiting on the real clock wakes at least this often, so that a late wake-up
// is short.
constexpr REFERENCE_TIME kLongestSleep = kReferenceTimePerSecond / 20;
constexpr REFERENCE_TIME kNoTimeout = -1;

}  // namespace

REFERENCE_TIME VideoClockNow() {
    // With the manual clock on, time stands still between AdvanceVideoClock calls.
    if (g_manualClock.load(std::memory_order_acquire)) return g_manualNow.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Converts steady_clock time to REFERENCE_TIME's 100-nanosecond ticks.
    return std::chrono::duration_cast<std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>>(now).count();
}

void UseManualVideoClock(bool manual) {
    // The manual clock restarts at zero on each switch, in either direction.
    g_manualNow.store(0, std::memory_order_release);
    g_manualClock.store(manual, std::memory_order_release);
}

bool IsManualVideoClock() { return g_manualClock.load(std::memory_order_acquire); }

bool AdvanceVideoClock(double seconds) {
    if (!IsManualVideoClock()) return false;
    // Rounds to the nearest tick. A zero or negative step moves nothing but still nudges and
    // settles every time line.
    if (seconds > 0) g_manualNow += static_cast<REFERENCE_TIME>(seconds * kReferenceTimePerSecond + 0.5);
    std::lock_guard<std::mutex> guard(g_timelinesMutex);
    for (CGraphTimeline* timeline : g_timelines) timeline->Nudge();
    bool settled = true;
    // Each time line is waited on even after an earlier one failed, because WaitSettled is called
    // before the && test. Each wait lasts up to 5 seconds, and the result is true only if all of
    // them settled.
    for (CGraphTimeline* timeline : g_timelines) settled = timeline->WaitSettled(5000) && settled;
    return settled;
}

CGraphTimeline::CGraphTimeline() {
    std::lock_guard<std::mutex> guard(g_timelinesMutex);
    g_timelines.push_back(this);
}

CGraphTimeline::~CGraphTimeline() {
    std::lock_guard<std::mutex> guard(g_timelinesMutex);
    std::erase(g_timelines, this);
}

REFERENCE_TIME CGraphTimeline::StreamTimeLocked() const {
    return m_state == State_Running ? VideoClockNow() - m_base : m_held;
}

REFERENCE_TIME CGraphTimeline::StreamTime() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return StreamTimeLocked();
}

FILTER_STATE CGraphTimeline::State() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_state;
}

std::uint64_t CGraphTimeline::Epoch() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_epoch;
}

void CGraphTimeline::Run() {
    std::lock_guard<std::mutex> guard(m_mutex);
    // A repeated Run keeps the running base; otherwise the base is chosen so stream time resumes
    // from m_held. For example, 2 s held at clock 10 s gives base 8 s.
    if (m_state != State_Running) m_base = VideoClockNow() - m_held;
    m_state = State_Running;
    ++m_generation;
    m_changed.notify_all();
}

void CGraphTimeline::Pause() {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Freezes stream time at the moment of the pause, so a later Run continues from there.
    m_held = StreamTimeLocked();
    m_state = State_Paused;
    ++m_generation;
    m_changed.notify_all();
}

void CGraphTimeline::Stop() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = StreamTimeLocked();
    m_state = State_Stopped;
    ++m_epoch;
    ++m_generation;
    m_changed.notify_all();
}

void CGraphTimeline::Seek(REFERENCE_TIME position) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_held = std::max<REFERENCE_TIME>(position, 0);
    // The base is reset as well, so a graph that is already running continues from the new
    // position at once.
    m_base = VideoClockNow() - m_held;
    ++m_epoch;
    ++m_generation;
    m_changed.notify_all();
}

void CGraphTimeline::StreamingStarted() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_streaming = true;
    m_blocked = false;
}

void CGraphTimeline::StreamingEnded() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_streaming = false;
    m_blocked = false;
    m_changed.notify_all();
}

void CGraphTimeline::Block(std::unique_lock<std::mutex>& lock, REFERENCE_TIME timeout) {
    m_blocked = true;
    m_blockedGeneration = m_generation;
    m_changed.notify_all();   // a settling test may be waiting for exactly this
    if (timeout == kNoTimeout)
        m_changed.wait(lock);
    else
        m_changed.wait_for(lock, std::chrono::microseconds(std::max<REFERENCE_TIME>(timeout / 10, 1)));
    m_blocked = false;
}

bool CGraphTimeline::WaitUntil(REFERENCE_TIME due, std::uint64_t epoch) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The epoch is checked on every wake-up before the state, so a stop or seek ends the wait
        // even while paused.
        if (m_epoch != epoch) return false;
        if (m_state == State_Running) {
            const REFERENCE_TIME left = due - StreamTimeLocked();
            if (left <= 0) return true;
            // The manual clock moves only with a nudge.
            Block(lock, IsManualVideoClock() ? kNoTimeout : std::min(left, kLongestSleep));
        } else {
            Block(lock, kNoTimeout);
        }
    }
}

void CGraphTimeline::WaitForNewEpoch(std::uint64_t epoch) {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_epoch == epoch) Block(lock, kNoTimeout);
}

void CGraphTimeline::Nudge() {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_generation;
    m_changed.notify_all();
}

bool CGraphTimeline::WaitSettled(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] {
        // Settled means the streaming thread has ended, or it is blocked and no command or nudge
        // has come since it blocked.
        return !m_streaming || (m_blocked && m_blockedGeneration == m_generation);
    });
}

}  // namespace vyxPlatform
