#include "platform/window/vyxRealClock.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace vyxPlatform {

std::int64_t CRealClock::Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::uint32_t CRealClock::TickCount() {
    // Wraps after 49.7 days, as the Windows tick count does.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void CRealClock::Sleep(std::uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal must not cut the sleep short: the frame pacing relies on its length.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

}  // namespace vyxPlatform
