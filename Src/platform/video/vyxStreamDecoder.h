// The decoder of one stream of an open media file, with the stream's clock: frames come out with
// their start on the stream time line (the stream's first time stamp is 0).
#pragma once

#include <functional>

#include "platform/video/vyxDShow.h"

extern "C" {
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
}

namespace vyxPlatform {

class CStreamDecoder {
public:
    CStreamDecoder() = default;
    ~CStreamDecoder();
    CStreamDecoder(const CStreamDecoder&) = delete;
    CStreamDecoder& operator=(const CStreamDecoder&) = delete;

    // The decoder of stream `index`, on one thread; false (and closed) when there is none or it
    // does not open.
    bool Open(AVFormatContext* format, int index);
    bool IsOpen() const { return m_context != nullptr; }
    int Index() const { return m_index; }
    const AVCodecContext* Context() const { return m_context; }
    const AVStream* Stream() const { return m_stream; }

    // Sends a packet (null: the stream ended, drain what is held) and hands every frame that comes
    // out to `take`. Damaged packets are passed over; false only when the decoder failed for good.
    bool Decode(const AVPacket* packet, const std::function<void(const AVFrame&)>& take);
    // Forgets what it holds (after a seek).
    void Flush();

    // Where a frame starts on the stream time line; a frame without a time stamp follows the last.
    REFERENCE_TIME StartOf(const AVFrame& frame) const;
    // Where the next frame starts when it has no time stamp.
    void SetNextStart(REFERENCE_TIME next) { m_next = next; }

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVStream* m_stream = nullptr;
    int m_index = -1;
    REFERENCE_TIME m_next = 0;
};

}  // namespace vyxPlatform
