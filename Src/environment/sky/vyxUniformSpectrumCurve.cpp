#include "environment/sky/vyxUniformSpectrumCurve.h"

// Finds a wavelength's place by dividing its offset from the first sample by the fixed step, then
// interpolates between neighbours; ToSamples resamples onto the 100 shared wavelengths.
CUniformSpectrumCurve::CUniformSpectrumCurve(const float* samples, float first, float last, int count)
    : m_samples(samples),
      m_first(first),
      m_last(last),
      m_count(count),
      m_step(count > 1 ? (last - first) / static_cast<float>(count - 1) : 1.0f) {}

float CUniformSpectrumCurve::Evaluate(float wavelength) const {
    if (m_count <= 0 || !(wavelength >= m_first && wavelength <= m_last)) return 0.0f;
    const float u = (wavelength - m_first) / m_step;
    const int i = static_cast<int>(u);
    // At m_last this returns the last sample, so the i + 1 read below stays inside the array.
    if (i >= m_count - 1) return m_samples[m_count - 1];
    const float f = u - static_cast<float>(i);
    if (f > 1e-8f) return m_samples[i] + f * (m_samples[i + 1] - m_samples[i]);
    return m_samples[i];
}

CSpectrumSamples CUniformSpectrumCurve::ToSamples() const {
    CSpectrumSamples samples;
    // Sample wavelengths outside the curve's range come out as 0.
    for (int i = 0; i < CSpectrumSamples::kCount; ++i) samples.values[i] = Evaluate(CSpectrumSamples::Wavelength(i));
    return samples;
}
