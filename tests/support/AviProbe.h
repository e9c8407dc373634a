// Reads an AVI file back for tests: its video stream's size, rate, codec, frames and key frames,
// whether the file was finished (index written), and the first frame decoded to 24-bit RGB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct SAviInfo {
    int width = 0;
    int height = 0;
    double frameRate = 0.0;         // frames per second from the stream header
    int frameCount = 0;             // video packets read; the reader passes over empty frames
    int keyFrameCount = 0;          // of those, the ones flagged as key frames
    std::int64_t headerFrameCount = 0;  // the length the stream header declares (0 until finished)
    bool hasIndex = false;          // the file carries its "idx1" index
    std::string codecName;          // FFmpeg's decoder name, e.g. "rawvideo", "mjpeg"
    std::string codecTag;           // the four stored characters; "" for BI_RGB
    // The first frame, top row first, 3 bytes (R, G, B) per pixel, no padding; empty when it was not
    // decoded.
    std::vector<std::uint8_t> firstFrame;

    // Pixel (x, y) of the first frame, y from the top; {0, 0, 0} outside.
    void Pixel(int x, int y, int& r, int& g, int& b) const;
};

// A 24-bit DIB frame as a capture hands it over: rows bottom-up, B, G, R bytes, each row padded to 4
// bytes. colour(x, y) gives 0xRRGGBB for pixel x, y counted from the top.
std::vector<std::uint8_t> MakeDibFrame(int width, int height, const std::function<std::uint32_t(int x, int y)>& colour);

// False when the file cannot be opened as AVI or has no video stream. With decodeFirstFrame the
// first frame is decoded too (false when that fails).
bool ProbeAvi(const std::string& path, SAviInfo& info, bool decodeFirstFrame = true);

}  // namespace testsupport
