// A spectral quantity as a function of the wavelength in nanometres.
#pragma once

class CSpectrumCurve {
public:
    virtual ~CSpectrumCurve() = default;
    virtual float Evaluate(float wavelength) const = 0;
    // The mean value from 350 nm up to x, times (x - 350), summed at whole nanometres.
    virtual float Integral(float wavelength) const;
    // The largest value at the whole nanometres 350..800.
    virtual float GetMax() const;
};
