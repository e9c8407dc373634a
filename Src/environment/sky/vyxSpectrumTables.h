// The constant spectra of the daylight model, built once for the process: the sun outside the
// atmosphere, the absorption of ozone, mixed gases and water vapour, and the CIE 1931 colour matching
// functions (also kept at the 100 sample wavelengths, which never change).
#pragma once

#include "environment/sky/vyxTabulatedSpectrumCurve.h"
#include "environment/sky/vyxUniformSpectrumCurve.h"

class CSpectrumTables {
public:
    static const CSpectrumTables& Get();

    CUniformSpectrumCurve solar;
    CTabulatedSpectrumCurve ozone;
    CTabulatedSpectrumCurve mixedGas;
    CTabulatedSpectrumCurve waterVapour;
    CUniformSpectrumCurve xBar, yBar, zBar;
    float xBarAtSample[CSpectrumSamples::kCount];
    float yBarAtSample[CSpectrumSamples::kCount];
    float zBarAtSample[CSpectrumSamples::kCount];

private:
    CSpectrumTables();
};
