/*
 * Converts an FFmpeg audio frame in any of the standard integer or floating sample formats, packed
 * or planar, into interleaved signed 16-bit samples. ConvertToPcm16 checks the channel count,
 * sizes the output to samples × channels, and picks a per-format conversion. Interleave then
 * applies it to each value read by Sample, all channels of one time step before the next.
 */
#include "platform/video/vyxPcmConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

namespace vyxPlatform {

namespace {

std::int16_t FromFloat(double v) {
    // Values at or below -1.0 map to -32767, the mirror of 32767. The negated test sends NaN there
    // too.
    if (!(v > -1.0)) return -32767;   // NaN too
    if (v >= 1.0) return 32767;
    return static_cast<std::int16_t>(std::lround(v * 32767.0));
}

// Sample i of channel c, whichever way the frame lays its channels out.
template <typename T>
T Sample(const AVFrame& frame, bool planar, int channels, int c, int i) {
    T value;
    // Planar frames keep each channel in its own plane. Packed frames hold a time step's channels
    // side by side, so sample i of channel c sits at index i × channels + c.
    const std::uint8_t* at = planar ? frame.extended_data[c] + static_cast<std::size_t>(i) * sizeof(T)
                                    : frame.extended_data[0] + (static_cast<std::size_t>(i) * channels + c) * sizeof(T);
    // memcpy reads the value whatever the buffer's alignment.
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T, typename Convert>
void Interleave(const AVFrame& frame, bool planar, int channels, std::int16_t* out, Convert convert) {
    for (int i = 0; i < frame.nb_samples; ++i)
        for (int c = 0; c < channels; ++c) *out++ = convert(Sample<T>(frame, planar, channels, c, i));
}

}  // namespace

bool ConvertToPcm16(const AVFrame& frame, int channels, std::vector<std::int16_t>& out) {
    if (channels <= 0 || frame.ch_layout.nb_channels != channels || frame.nb_samples < 0 || !frame.extended_data)
        return false;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // For example, 2 channels of 1024 samples give 2048 values, left and right alternating.
    out.resize(static_cast<std::size_t>(frame.nb_samples) * channels);
    std::int16_t* to = out.data();
    // The packed form names the element type, so the planar and packed variants of a format share
    // a case.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        // Unsigned 8-bit centres on 128: 0 becomes -32768 and 255 becomes 32512.
        Interleave<std::uint8_t>(frame, planar, channels, to,
                                 [](std::uint8_t v) { return static_cast<std::int16_t>((v - 128) * 256); });
        return true;
    case AV_SAMPLE_FMT_S16:
        Interleave<std::int16_t>(frame, planar, channels, to, [](std::int16_t v) { return v; });
        return true;
    case AV_SAMPLE_FMT_S32:
        // Keeps the top 16 bits: 0x12345678 becomes 0x1234.
        Interleave<std::int32_t>(frame, planar, channels, to,
                                 [](std::int32_t v) { return static_cast<std::int16_t>(v >> 16); });
        return true;
    case AV_SAMPLE_FMT_S64:
        Interleave<std::int64_t>(frame, planar, channels, to,
                                 [](std::int64_t v) { return static_cast<std::int16_t>(v >> 48); });
        return true;
    case AV_SAMPLE_FMT_FLT:
        Interleave<float>(frame, planar, channels, to, [](float v) { return FromFloat(v); });
        return true;
    case AV_SAMPLE_FMT_DBL:
        Interleave<double>(frame, planar, channels, to, [](double v) { return FromFloat(v); });
        return true;
    default:
        // Any other format leaves the output empty and fails.
        out.clear();
        return false;
    }
}

}  // namespace vyxPlatform
