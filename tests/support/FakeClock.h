// A clock for tests: the counter moves only when the test or a Sleep moves it.
#pragma once

#include <cstdint>

#include "platform/window/vyxWindows.h"

namespace testsupport {

class FakeClock : public vyxPlatform::IClock {
public:
    static constexpr std::int64_t kFrequency = 1000000;   // microseconds

    bool HasCounter() override { return hasCounter; }
    std::int64_t Counter() override {
        now += perRead;
        return now;
    }
    std::int64_t Frequency() override { return kFrequency; }
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(now / 1000); }
    void Sleep(std::uint32_t ms) override {
        slept += ms;
        ++sleeps;
        if (sleepAdvances) now += static_cast<std::int64_t>(ms) * 1000;
    }

    std::int64_t now = 0;
    std::int64_t perRead = 0;     // time that passes between two counter reads
    bool hasCounter = true;
    bool sleepAdvances = true;
    std::uint64_t slept = 0;
    int sleeps = 0;
};

// Installs a fake clock and the headless window mode for the life of the object.
class HeadlessPlatform {
public:
    HeadlessPlatform() {
        vyxPlatform::ResetForTests();
        vyxPlatform::SetHeadless(true);
        vyxPlatform::SetClock(&clock);
    }
    ~HeadlessPlatform() {
        vyxPlatform::SetClock(nullptr);
        vyxPlatform::ResetForTests();
        vyxPlatform::SetHeadless(false);
    }
    FakeClock clock;
};

}  // namespace testsupport
