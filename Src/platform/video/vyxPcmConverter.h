// Decoded sound of any sample format as 16-bit signed PCM, channels interleaved.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
struct AVFrame;
}

namespace vyxPlatform {

// False (nothing written) when the frame's channel count is not `channels` or its sample format is
// not one of the plain integer or float formats.
bool ConvertToPcm16(const AVFrame& frame, int channels, std::vector<std::int16_t>& out);

}  // namespace vyxPlatform
