// A graph's time line: its state (stopped, paused, running), the stream time that its clock drives
// while it runs, and the waits of its streaming thread. Every command from the main thread (run,
// pause, stop, seek) starts a new epoch when it makes what is in flight stale (stop, seek), and
// wakes the streaming thread, which drops the samples of an old epoch instead of drawing them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/video/vyxDShow.h"

namespace vyxPlatform {

class CGraphTimeline {
public:
    CGraphTimeline();
    ~CGraphTimeline();
    CGraphTimeline(const CGraphTimeline&) = delete;
    CGraphTimeline& operator=(const CGraphTimeline&) = delete;

    // --- main thread ---
    void Run();
    void Pause();
    // Stream time is kept; the epoch changes.
    void Stop();
    // The stream time becomes `position`; the epoch changes.
    void Seek(REFERENCE_TIME position);

    FILTER_STATE State() const;
    REFERENCE_TIME StreamTime() const;
    std::uint64_t Epoch() const;

    // --- streaming thread ---
    // The thread's life, for the test clock's waits.
    void StreamingStarted();
    void StreamingEnded();
    // The source begins delivering the segment of `epoch` (after a seek or a start); renderers wait
    // with the segment's epoch, so that samples read before a newer seek are dropped.
    void BeginSegment(std::uint64_t epoch) { m_segment.store(epoch, std::memory_order_release); }
    std::uint64_t SegmentEpoch() const { return m_segment.load(std::memory_order_acquire); }
    // Blocks until the graph runs and its stream time reaches `due`. False as soon as the epoch is
    // no longer `epoch` (the sample is stale: drop it).
    bool WaitUntil(REFERENCE_TIME due, std::uint64_t epoch);
    // Blocks until the epoch is no longer `epoch` (after the end of the stream).
    void WaitForNewEpoch(std::uint64_t epoch);

    // The test clock's side: wakes the thread after the clock moved, and waits until it blocks again
    // with nothing due (or has ended). False after the deadline.
    void Nudge();
    bool WaitSettled(int milliseconds);

private:
    REFERENCE_TIME StreamTimeLocked() const;
    // Blocks once (the caller loops): until woken, or at most `timeout` of real time.
    void Block(std::unique_lock<std::mutex>& lock, REFERENCE_TIME timeout);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    FILTER_STATE m_state = State_Stopped;
    REFERENCE_TIME m_base = 0;          // clock time at stream time 0, while running
    REFERENCE_TIME m_held = 0;          // stream time while not running
    std::uint64_t m_epoch = 1;
    // The test clock's bookkeeping: every wake-up is a generation; the thread is settled when it
    // blocked in the current one.
    std::uint64_t m_generation = 0;
    std::uint64_t m_blockedGeneration = 0;
    bool m_blocked = false;
    bool m_streaming = false;
    std::atomic<std::uint64_t> m_segment{0};
};

// The clock the graphs run on, in REFERENCE_TIME: the steady real-time clock, or the manual one.
REFERENCE_TIME VideoClockNow();

}  // namespace vyxPlatform
