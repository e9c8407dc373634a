// The random and spectral building blocks of the ocean height field.
#pragma once

namespace vyxLib {

// A standard normal number (polar Box-Muller over the engine's random generator; one value cached).
float GaussianRandom();

// Phillips spectrum of amplitude A at wave vector (kx, kz) for the wind (wx, wz); 0 at k = 0 and
// for a calm (zero) wind.
float PhillipsSpectrum(float amplitude, float kx, float kz, float windX, float windZ);

}  // namespace vyxLib
