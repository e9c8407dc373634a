// The ocean with its two horizontal displacement fields, which sharpen the crests.
#pragma once

#include "environment/water/vyxFFTWorker.h"
#include "environment/water/vyxOcean.h"

class COceanChoppy : public COcean {
public:
    COceanChoppy(float choppiness, unsigned log2Columns, unsigned log2Rows, float amplitude, float windX,
                 float windZ, float patchWidth, float patchDepth);

    void SetSpectrumValue(std::uint32_t index, float kx, float kz, float kLength, SComplex value) override;
    void Transform() override;

    float GetChoppiness() const { return m_choppiness; }
    const SComplex* GetDx() const { return m_dx.data(); }
    const SComplex* GetDz() const { return m_dz.data(); }

protected:
    void EvaluateSpectrum(float t) override;

private:
    std::vector<SComplex> m_dx;
    std::vector<SComplex> m_dz;
    float m_choppiness;
    // Per evaluated cell, the factors that turn h into the displacement spectra (see SDisplacementOutput).
    std::vector<float> m_xFactor, m_zFactor;
    // The displacements are transformed on two threads of their own while the heights are on this one.
    CFFT2D m_fftDx;
    CFFT2D m_fftDz;
    CFFTWorker m_workerDx;
    CFFTWorker m_workerDz;
};
