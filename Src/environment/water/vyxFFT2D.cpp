/*
 * Holds one FFTW plan for an in-place 2D complex transform of a fixed size and direction, run on
 * SComplex arrays.
 */
#include "environment/water/vyxFFT2D.h"

#include <sfftw.h>

static_assert(sizeof(SComplex) == sizeof(fftw_complex), "complex arrays go to the FFT library as they are");

void CFFT2D::Create(unsigned log2Columns, unsigned log2Rows, int direction) {
    Destroy();
    // Rows are passed before columns because the row is the slower-varying index in the array.
    // FFTW_ESTIMATE builds the plan without timing trial runs.
    m_plan = fftw2d_create_plan(1 << log2Rows, 1 << log2Columns, direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
                                FFTW_ESTIMATE | FFTW_IN_PLACE);
}

void CFFT2D::Destroy() {
    if (m_plan) fftwnd_destroy_plan(static_cast<fftwnd_plan>(m_plan));
    m_plan = nullptr;
}

void CFFT2D::Execute(SComplex* data) const {
    // Without a plan, this does nothing.
    if (m_plan) fftwnd_one(static_cast<fftwnd_plan>(m_plan), reinterpret_cast<fftw_complex*>(data), nullptr);
}
