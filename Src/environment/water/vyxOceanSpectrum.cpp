/*
 * Supplies the random and spectral inputs of the ocean: standard normal samples drawn by the polar
 * method, and the Phillips spectrum weight of a wave vector under a wind. GaussianRandom keeps its
 * second sample in file-level state, so successive calls alternate between drawing a new pair and
 * returning the cached value.
 */
#include "environment/water/vyxOceanSpectrum.h"

#include <cmath>

#include "platform/system/vyxRandom.h"

namespace vyxLib {
namespace {
bool s_haveCached = false;
float s_cached = 0.0f;
}  // namespace

float GaussianRandom() {
    if (s_haveCached) {
        s_haveCached = false;
        return s_cached;
    }
    constexpr float kScale = 1.0f / 32767.0f;
    float x1, x2, s;
    do {
        x1 = 2.0f * static_cast<float>(vyxPlatform::CRandom::Next()) * kScale - 1.0f;
        x2 = 2.0f * static_cast<float>(vyxPlatform::CRandom::Next()) * kScale - 1.0f;
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0f);
    const float f = std::sqrt(-2.0f * std::log(s) / s);
    s_cached = x2 * f;
    s_haveCached = true;
    return x1 * f;
}

float PhillipsSpectrum(float amplitude, float kx, float kz, float windX, float windZ) {
    const float k2 = kx * kx + kz * kz;
    const float v2 = windX * windX + windZ * windZ;
    // Without wind there are no waves: the directional factor would be 0/0.
    if (k2 == 0.0f || v2 == 0.0f) return 0.0f;
    const float l = v2 * 0.101936795f;  // V^2 / g
    const float kw = kx * windX + kz * windZ;
    // The factor (k·w)^2 / (|k|^2 |w|^2) is the squared cosine between the wave and the wind, so
    // waves running across the wind get zero.
    return amplitude * std::exp(-1.0f / (k2 * l * l)) / (k2 * k2) * (kw * kw) / (k2 * v2);
}

}  // namespace vyxLib
