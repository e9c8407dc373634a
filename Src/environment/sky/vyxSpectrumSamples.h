// A spectrum as 100 samples over 350..800 nm, sample i standing for 350 + 4.5 (i + 0.5) nm.
#pragma once

#include <array>

class CSpectrumSamples {
public:
    static constexpr int kCount = 100;
    static constexpr float Wavelength(int i) { return 350.0f + 4.5f * (static_cast<float>(i) + 0.5f); }

    // Sums against the CIE 1931 colour matching functions (no wavelength-step factor).
    void ToXYZ(float& x, float& y, float& z) const;

    std::array<float, kCount> values{};
};
