// The clock behind GetTickCount, Sleep and the performance counter when no test replaced it:
// the monotonic clock in nanoseconds.
#pragma once

#include "platform/window/vyxWindows.h"

namespace vyxPlatform {

class CRealClock : public IClock {
public:
    bool HasCounter() override { return true; }
    std::int64_t Counter() override;
    std::int64_t Frequency() override { return 1000000000; }
    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
};

}  // namespace vyxPlatform
