// A periodic patch of sea: a random initial spectrum evolved in time and turned into a height field
// by an inverse two-dimensional FFT.
#pragma once

#include <cstdint>
#include <vector>

#include "environment/vyxComplex.h"
#include "environment/vyxFFT2D.h"

class COcean {
public:
    // Sizes are powers of two; the wind's length is the wind speed, the patch size is in the same
    // units as the wave lengths.
    COcean(unsigned log2Columns, unsigned log2Rows, float amplitude, float windX, float windZ, float patchWidth,
           float patchDepth);
    virtual ~COcean() = default;
    COcean(const COcean&) = delete;
    COcean& operator=(const COcean&) = delete;

    // Evaluates the spectrum at time t (seconds) and transforms it; afterwards the real parts of the
    // grid hold the heights.
    void Update(float t);

    // `index` is where the transform reads the cell, not its place in the centred spectrum.
    virtual void SetSpectrumValue(std::uint32_t index, float kx, float kz, float kLength, SComplex value);
    virtual void Transform();

    std::uint32_t GetColumns() const { return m_columns; }
    std::uint32_t GetRows() const { return m_rows; }
    float GetAmplitude() const { return m_amplitude; }
    float GetDkx() const { return m_dkx; }
    float GetDkz() const { return m_dkz; }
    const SComplex* GetGrid() const { return m_grid.data(); }
    const SComplex* GetInitialSpectrum() const { return m_h0.data(); }

protected:
    void InitSpectrum();

    std::vector<SComplex> m_h0;
    std::vector<SComplex> m_grid;
    // Per cell |k| and the dispersion frequency: fixed by the grid, so worked out once.
    std::vector<float> m_kLength;
    std::vector<float> m_omega;
    float m_amplitude;
    float m_windX, m_windZ;
    float m_dkx, m_dkz;
    std::uint32_t m_columns, m_rows;
    CFFT2D m_fft;
};
