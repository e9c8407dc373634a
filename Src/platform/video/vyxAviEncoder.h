// A video encoder for AVI capture: takes 24-bit bottom-up DIB frames, converts them to the
// encoder's pixel format and hands out the compressed packets.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/video/vyxVfw.h"

extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
}

namespace vyxPlatform {

class CAviEncoder {
public:
    using PacketSink = std::function<HRESULT(AVPacket* packet)>;

    CAviEncoder() = default;
    ~CAviEncoder();
    CAviEncoder(const CAviEncoder&) = delete;
    CAviEncoder& operator=(const CAviEncoder&) = delete;

    // The video encoder of that name that can be stored in AVI: AVIERR_NOCOMPRESSOR when there is
    // none, AVIERR_UNSUPPORTED when the name is that of an encoder for other data.
    static HRESULT Find(const char* name, const AVCodec*& codec);
    // The container's tag for the encoder's output; 0 when it has none.
    static DWORD AviTag(const AVCodec* codec);

    // Frames of width x height at rate / scale frames per second.
    HRESULT Open(const AVCodec* codec, int width, int height, DWORD scale, DWORD rate);
    const AVCodecContext* Context() const { return m_context; }

    // Encodes one frame (rows bottom-up, stride bytes apart) numbered frameNumber, always as a key
    // frame. Every packet the encoder has ready goes to the sink, timestamps in frames.
    HRESULT Encode(const std::uint8_t* bits, int stride, std::int64_t frameNumber, const PacketSink& sink);
    // Hands out the packets the encoder still holds.
    HRESULT Flush(const PacketSink& sink);

private:
    HRESULT Drain(const PacketSink& sink);

    AVCodecContext* m_context = nullptr;
    SwsContext* m_scaler = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_flushed = false;
};

}  // namespace vyxPlatform
