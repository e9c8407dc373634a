// Single-precision complex numbers laid out as the FFT library takes them (real, imaginary).
#pragma once

struct SComplex {
    float re, im;
};

inline SComplex operator+(SComplex a, SComplex b) { return {a.re + b.re, a.im + b.im}; }
inline SComplex operator*(SComplex a, SComplex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline SComplex operator*(SComplex a, float s) { return {a.re * s, a.im * s}; }
inline SComplex Conj(SComplex a) { return {a.re, -a.im}; }
