// The engine's one random generator. It reproduces the classic C runtime sequence so that seeded
// content (generated scenes, scripts using random) comes out as it was designed.
#pragma once

#include <cstdint>

namespace vyxPlatform {

class CRandom {
public:
    static constexpr int kMax = 0x7FFF;
    static void Seed(std::uint32_t seed) { s_state = seed; }
    // 0 .. 32767
    static int Next() {
        s_state = s_state * 214013u + 2531011u;
        return static_cast<int>((s_state >> 16) & 0x7FFF);
    }
    // rand() / 32767 as the scene and terrain generators have always computed it: a multiply by a
    // constant a little below 1/32767, in single precision.
    static constexpr float kFractionScale = 32769.0f / 1073741824.0f;
    static float Fraction() { return static_cast<float>(Next()) * kFractionScale; }

private:
    static inline std::uint32_t s_state = 1;
};

}  // namespace vyxPlatform
