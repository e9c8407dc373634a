// Tick count, sleep and the performance counter, all read through the replaceable clock.
#include <atomic>

#include "platform/window/vyxRealClock.h"
#include "platform/window/vyxWindows.h"

namespace {

vyxPlatform::CRealClock g_realClock;
// An atomic pointer, so SetClock may swap clocks while other threads read them; it starts at the
// real clock, so it is never null.
std::atomic<vyxPlatform::IClock*> g_clock{&g_realClock};

}  // namespace

namespace vyxPlatform {

void SetClock(IClock* clock) {
    // A null argument restores the real clock, which keeps GetClock from ever returning nullptr.
    g_clock = clock ? clock : &g_realClock;
}

IClock* GetClock() {
    return g_clock;
}

}  // namespace vyxPlatform

DWORD GetTickCount() {
    return vyxPlatform::GetClock()->TickCount();
}

void Sleep(DWORD ms) {
    vyxPlatform::GetClock()->Sleep(ms);
}

BOOL QueryPerformanceCounter(std::int64_t* count) {
    vyxPlatform::IClock* clock = vyxPlatform::GetClock();
    // With no pointer or no counter the call fails and leaves *count untouched.
    if (!count || !clock->HasCounter()) return FALSE;
    *count = clock->Counter();
    return TRUE;
}

BOOL QueryPerformanceFrequency(std::int64_t* freq) {
    vyxPlatform::IClock* clock = vyxPlatform::GetClock();
    if (!freq || !clock->HasCounter()) return FALSE;
    *freq = clock->Frequency();
    return TRUE;
}
