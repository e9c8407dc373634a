/*
 * Turns the 100 samples into CIE XYZ by weighting each value with the colour matching functions
 * that the shared tables keep at the same wavelengths.
 */
#include "environment/sky/vyxSpectrumSamples.h"

#include "environment/sky/vyxSpectrumTables.h"

void CSpectrumSamples::ToXYZ(float& x, float& y, float& z) const {
    const CSpectrumTables& tables = CSpectrumTables::Get();
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (int i = 0; i < kCount; ++i) {
        sx += values[i] * tables.xBarAtSample[i];
        sy += values[i] * tables.yBarAtSample[i];
        sz += values[i] * tables.zBarAtSample[i];
    }
    x = sx;
    y = sy;
    z = sz;
}
