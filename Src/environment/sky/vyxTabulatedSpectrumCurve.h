// A spectrum given at arbitrary increasing wavelengths, linearly interpolated; the end values hold
// beyond the table.
#pragma once

#include "environment/sky/vyxSpectrumCurve.h"

class CTabulatedSpectrumCurve : public CSpectrumCurve {
public:
    // The arrays are not copied; they must outlive the curve.
    CTabulatedSpectrumCurve(const float* amplitudes, const float* wavelengths, int count)
        : m_amplitudes(amplitudes), m_wavelengths(wavelengths), m_count(count) {}

    float Evaluate(float wavelength) const override;

private:
    const float* m_amplitudes;
    const float* m_wavelengths;
    int m_count;
};
