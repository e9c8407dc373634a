// A spectrum sampled at evenly spaced wavelengths, linearly interpolated; 0 outside its range.
#pragma once

#include "environment/sky/vyxSpectrumCurve.h"
#include "environment/sky/vyxSpectrumSamples.h"

class CUniformSpectrumCurve : public CSpectrumCurve {
public:
    // The samples are not copied; they must outlive the curve.
    CUniformSpectrumCurve(const float* samples, float first, float last, int count);

    float Evaluate(float wavelength) const override;
    CSpectrumSamples ToSamples() const;

private:
    const float* m_samples;
    float m_first, m_last;
    int m_count;
    float m_step;
};
