// Test videos written through the tools' video writer: the quadrant picture with a black mark on
// the left edge at the row of the frame's number, uncompressed unless a codec is named, with an
// optional sine tone.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

struct SVideoSpec {
    int width = 64;
    int height = 48;
    int framesPerSecond = 10;
    int frames = 5;
    std::string codec;          // "" stores the pictures uncompressed
    int toneHz = 0;             // 0: no sound
    int samplesPerSecond = 8000;
    int channels = 1;
};

// False (with a test failure) when the file could not be written.
bool WriteTestVideo(const std::string& path, const SVideoSpec& spec);

// The colour (0xRRGGBB) of pixel (x, y), y from the top, of frame `frame` of such a video.
std::uint32_t TestVideoColour(const SVideoSpec& spec, int frame, int x, int y);
// Its sample `index` of the tone.
std::int16_t TestVideoSample(const SVideoSpec& spec, std::int64_t index);

}  // namespace testsupport
