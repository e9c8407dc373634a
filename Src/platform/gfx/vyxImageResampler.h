// Resizes B,G,R,A images (mip chains, D3DX filters). Every filter reads only inside the source.
#pragma once

#include <cstdint>

#include "platform/gfx/vyxD3D8Types.h"

namespace vyxPlatform::gfx {

class CImageResampler {
public:
    // Averages the source pixels each destination pixel covers (weighted by the area covered).
    static void Box(const std::uint8_t* bgraSrc, UINT srcWidth, UINT srcHeight, std::uint8_t* bgraDst, UINT dstWidth,
                    UINT dstHeight);
    // The source pixel under each destination pixel's centre.
    static void Point(const std::uint8_t* bgraSrc, UINT srcWidth, UINT srcHeight, std::uint8_t* bgraDst,
                      UINT dstWidth, UINT dstHeight);
    // Bilinear between the four source pixels around each destination pixel's centre (edges clamped).
    static void Linear(const std::uint8_t* bgraSrc, UINT srcWidth, UINT srcHeight, std::uint8_t* bgraDst,
                       UINT dstWidth, UINT dstHeight);
};

}  // namespace vyxPlatform::gfx
