// pelagon-tool video <output.avi> [size=WxH] [fps=N] [frames=N] [codec=NAME] [tone=HZ] [rate=N]
// [channels=N]: the test picture (red, green / blue, white quadrants with a black mark moving down
// the left edge a row a frame), uncompressed unless a codec is named, with a sine tone as its sound
// when one is asked for.
#include <cstdio>
#include <cstdlib>

#include "ToolCommand.h"
#include "VideoWriter.h"
#include "WriterUtil.h"

namespace {

// Accepts only a whole base-10 number from 0 to 1000000. A 0 passes here, but Write then refuses a
// zero size or fps.
bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < 0 || parsed > 1000000) return false;
    value = static_cast<int>(parsed);
    return true;
}

int VideoCommand(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: pelagon-tool video <output.avi> [size=WxH] [fps=N] [frames=N] [codec=NAME] "
                             "[tone=HZ] [rate=N] [channels=N]\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!vyxWriters::SplitPairs(args, 1, "video", pairs)) return 2;
    // By default this writes one second of 320x240 at 25 frames a second with no sound. Rate and
    // channels matter only when tone is above 0.
    int width = 320, height = 240, fps = 25, frames = 25, tone = 0, rate = 22050, channels = 1;
    std::string codec;
    for (const auto& [key, value] : pairs) {
        bool ok = true;
        if (key == "size") {
            const std::size_t x = value.find('x');
            // Splits at the first 'x': "640x480" gives 640 and 480, while "640" or "x480" fails.
            ok = x != std::string::npos && ParseInt(value.substr(0, x), width) && ParseInt(value.substr(x + 1), height);
        } else if (key == "fps") {
            ok = ParseInt(value, fps);
        } else if (key == "frames") {
            ok = ParseInt(value, frames);
        } else if (key == "codec") {
            codec = value;
        } else if (key == "tone") {
            ok = ParseInt(value, tone);
        } else if (key == "rate") {
            ok = ParseInt(value, rate);
        } else if (key == "channels") {
            // Channels are limited to 1 to 8 here, narrower than ParseInt's own range.
            ok = ParseInt(value, channels) && channels >= 1 && channels <= 8;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "video: bad %s=%s\n", key.c_str(), value.c_str());
            return 2;
        }
    }
    // The lambda copies width and height after parsing, so the picture matches the frame size
    // passed beside it.
    vyxWriters::CVideoWriter writer(width, height, fps, frames, [width, height](int frame, int x, int y) {
        return vyxWriters::CVideoWriter::Quadrants(width, height, frame, x, y);
    });
    writer.SetCodec(codec);
    // tone=0, the default, leaves the video without a sound track.
    if (tone > 0)
        writer.SetSound(rate, channels, [tone, rate](std::int64_t index, int) {
            return vyxWriters::CVideoWriter::Tone(tone, rate, index);
        });
    std::string error;
    const bool written = writer.Write(args[0], error);
    if (!written) std::fprintf(stderr, "video: %s\n", error.c_str());
    return vyxWriters::SavedStatus(written, "video", args[0]);
}

}  // namespace

PELAGON_TOOL_COMMAND(video, "video", "<output.avi> [size=WxH] [fps=N] [frames=N] [codec=NAME] [tone=HZ]", VideoCommand);
