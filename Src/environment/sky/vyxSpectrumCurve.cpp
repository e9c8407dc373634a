/*
 * Gives every curve a default integral and maximum, both built only from Evaluate at whole
 * nanometres from 350.
 */
#include "environment/sky/vyxSpectrumCurve.h"

float CSpectrumCurve::Integral(float x) const {
    if (!(x > 350.0f)) return 0.0f;
    float sum = 0.0f;
    int count = 0;
    for (float v = 350.0f;; v += 1.0f) {
        sum += Evaluate(v);
        ++count;
        if (v + 1.0f >= x) break;
    }
    // Example: x = 352.5 samples 350, 351 and 352, and their mean is multiplied by 2.5.
    return sum * (x - 350.0f) / static_cast<float>(count);
}

float CSpectrumCurve::GetMax() const {
    float m = Evaluate(350.0f);
    for (int w = 351; w <= 800; ++w) {
        const float v = Evaluate(static_cast<float>(w));
        if (v > m) m = v;
    }
    return m;
}
