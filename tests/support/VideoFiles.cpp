/*
 * Writes test videos through CVideoWriter and exposes the same colour and sample functions the
 * writer is given, so tests compare what they read back against the exact values written.
 */
#include "support/VideoFiles.h"

#include <gtest/gtest.h>

#include "VideoWriter.h"

namespace testsupport {

std::uint32_t TestVideoColour(const SVideoSpec& spec, int frame, int x, int y) {
    return vyxWriters::CVideoWriter::Quadrants(spec.width, spec.height, frame, x, y);
}

std::int16_t TestVideoSample(const SVideoSpec& spec, std::int64_t index) {
    return vyxWriters::CVideoWriter::Tone(spec.toneHz, spec.samplesPerSecond, index);
}

bool WriteTestVideo(const std::string& path, const SVideoSpec& spec) {
    vyxWriters::CVideoWriter writer(spec.width, spec.height, spec.framesPerSecond, spec.frames,
                                    [spec](int frame, int x, int y) { return TestVideoColour(spec, frame, x, y); });
    writer.SetCodec(spec.codec);
    // The channel argument is ignored, so each channel carries the same tone sample.
    if (spec.toneHz > 0)
        writer.SetSound(spec.samplesPerSecond, spec.channels,
                        [spec](std::int64_t index, int) { return TestVideoSample(spec, index); });
    std::string error;
    const bool written = writer.Write(path, error);
    // The failure carries the writer's error text, and false is still returned so the caller can
    // stop.
    EXPECT_TRUE(written) << path << ": " << error;
    return written;
}

}  // namespace testsupport
