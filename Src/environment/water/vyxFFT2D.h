// One plan of the FFT library for a two-dimensional complex transform done in place.
#pragma once

#include "environment/water/vyxComplex.h"

class CFFT2D {
public:
    CFFT2D() = default;
    ~CFFT2D() { Destroy(); }
    CFFT2D(const CFFT2D&) = delete;
    CFFT2D& operator=(const CFFT2D&) = delete;

    // 2^log2Rows rows by 2^log2Columns columns; a negative direction is the forward transform,
    // anything else the backward, unnormalised one.
    void Create(unsigned log2Columns, unsigned log2Rows, int direction);
    void Destroy();
    void Execute(SComplex* data) const;

private:
    void* m_plan = nullptr;  // the library's plan; its type stays out of engine headers
};
