// The numbers that name things to scripts: engine objects and physics bodies. Each is drawn once
// from one counter and never given again in the run, so a number a script kept after its thing died
// names nothing, never the next thing made (the allocator hands a freed address straight to the next
// object of its size). They stay below 2^53, where a script number holds every whole number.
#pragma once

#include <cstdint>

namespace vyxPlatform {

class CHandleIds {
public:
    // 2^53 is out of reach of a run: a billion ids a second would take a hundred days.
    static constexpr double kLimit = 9007199254740992.0;

    // A new id, never 0 (0 names nothing).
    static std::uint64_t Next() { return ++s_last; }
    // The id a script number stands for: 0 unless it is a whole number from 1 below the limit.
    static std::uint64_t FromNumber(double number) {
        if (!(number >= 1 && number < kLimit)) return 0;
        const auto id = static_cast<std::uint64_t>(number);
        return static_cast<double>(id) == number ? id : 0;
    }

private:
    static inline std::uint64_t s_last = 0;
};

}  // namespace vyxPlatform
