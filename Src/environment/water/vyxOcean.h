// A periodic patch of sea: a random initial spectrum evolved in time and turned into a height field
// by an inverse two-dimensional FFT.
#pragma once

#include <cstdint>
#include <vector>

#include "environment/water/vyxComplex.h"
#include "environment/water/vyxFFT2D.h"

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

    // One cell of the frame's spectrum. `index` is where the transform reads the cell, not its place
    // in the centred spectrum. Update writes whole frames at once with the same values.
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
    // Where the choppy ocean wants its displacement spectra: per evaluated cell the factors applied
    // to i x h (-choppiness kx / |k| and -choppiness kz / |k|, 0 where |k| is 0).
    struct SDisplacementOutput {
        SComplex* dx;
        SComplex* dz;
        const float* xFactor;
        const float* zFactor;
    };

    // Fills the working arrays with the spectrum at time t; one call per frame.
    virtual void EvaluateSpectrum(float t);
    // The frame's spectrum into the grid and, when `displacement` is given, the displacement spectra.
    void Evolve(float t, const SDisplacementOutput* displacement);
    // Evaluated cells: rows 0 .. M/2 of the centred spectrum (the rest are their mirrors' conjugates).
    std::uint32_t GetEvaluatedCells() const { return static_cast<std::uint32_t>(m_kLength.size()); }
    float GetKx(std::uint32_t column) const;
    float GetKz(std::uint32_t row) const;
    float GetKLength(std::uint32_t cell) const { return m_kLength[cell]; }
    // The frame's spectrum cell by cell through SetSpectrumValue: what Evolve gives, bit for bit.
    void EvolveByCell(float t);

    std::vector<SComplex> m_grid;

private:
    void InitSpectrum();
    void EvolveByRows(float t, const SDisplacementOutput* displacement);
    void MirrorRow(std::uint32_t row, const SDisplacementOutput* displacement);
    std::uint32_t Stored(std::uint32_t row, std::uint32_t column) const;

    std::vector<SComplex> m_h0;
    // Per evaluated cell, fixed by the grid and worked out once: |k|, the dispersion frequency and,
    // in separate planes for the vector loop, h0(k) and conj(h0(-k)).
    std::vector<float> m_kLength;
    std::vector<float> m_omega;
    std::vector<float> m_h0Re, m_h0Im, m_mirrorRe, m_mirrorIm;
    // Evaluated cells with |k| = 0, whose displacements are 0.
    std::vector<std::uint32_t> m_still;
    float m_amplitude;
    float m_windX, m_windZ;
    float m_dkx, m_dkz;
    std::uint32_t m_columns, m_rows;
    CFFT2D m_fft;
};
