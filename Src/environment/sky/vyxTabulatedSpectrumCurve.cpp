/*
 * Evaluates a table by finding the first entry above the wavelength and interpolating from the
 * entry before it; an empty table gives 0.
 */
#include "environment/sky/vyxTabulatedSpectrumCurve.h"

float CTabulatedSpectrumCurve::Evaluate(float wavelength) const {
    if (m_count <= 0) return 0.0f;
    if (m_count == 1 || wavelength < m_wavelengths[0]) return m_amplitudes[0];
    for (int i = 1; i < m_count; ++i) {
        if (wavelength < m_wavelengths[i]) {
            // Example: amplitudes 1 at 400 nm and 3 at 500 nm give 2 at 450 nm.
            const float f = (wavelength - m_wavelengths[i - 1]) / (m_wavelengths[i] - m_wavelengths[i - 1]);
            return m_amplitudes[i - 1] + f * (m_amplitudes[i] - m_amplitudes[i - 1]);
        }
    }
    return m_amplitudes[m_count - 1];
}
