// Writes AVI video files for the tests and the demo: pictures drawn by a function of the frame and
// the pixel, stored uncompressed (24-bit) or by a named FFmpeg encoder ("mjpeg", "mpeg4", ...), and
// optionally a 16-bit PCM sound track made by a function of the sample.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vyxWriters {

class CVideoWriter {
public:
    // 0xRRGGBB of pixel (x, y), y from the top, of frame `frame`.
    using Picture = std::function<std::uint32_t(int frame, int x, int y)>;
    // The value of sample `index` of channel `channel`.
    using Sound = std::function<std::int16_t(std::int64_t index, int channel)>;

    CVideoWriter(int width, int height, int framesPerSecond, int frames, Picture picture);

    // "" (the default) stores the pictures uncompressed.
    void SetCodec(const std::string& codec) { m_codec = codec; }
    // A sound track as long as the video.
    void SetSound(int samplesPerSecond, int channels, Sound sound);

    // False (with the reason in `error`) when the file could not be written whole.
    bool Write(const std::string& path, std::string& error) const;

    // A picture that shows whether it arrived whole and upright: red, green / blue, white quadrants,
    // with a bar moving down one row a frame (rows of x < width / 8).
    static std::uint32_t Quadrants(int width, int height, int frame, int x, int y);
    // A sine of `frequency` Hz at half the full scale.
    static std::int16_t Tone(double frequency, int samplesPerSecond, std::int64_t index);

private:
    int m_width;
    int m_height;
    int m_framesPerSecond;
    int m_frames;
    Picture m_picture;
    std::string m_codec;
    int m_samplesPerSecond = 0;
    int m_channels = 0;
    Sound m_sound;
};

}  // namespace vyxWriters
