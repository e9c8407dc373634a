/*
 * Wraps one libavcodec decoder for a stream of an open AVFormatContext. Open builds and opens the
 * codec context from the stream's parameters, Decode sends a packet and passes every frame that
 * comes out to a callback, and Flush clears the decoder's state after a seek. StartOf turns a
 * frame's time stamp into reference time measured from the stream's start. The codec context and
 * frame are owned and freed here; the stream pointer belongs to the format context and is read
 * again by StartOf.
 */
#include "platform/video/vyxStreamDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vyxPlatform {

namespace {
// A time base of one reference-time unit, so av_rescale_q gives its result in reference time.
constexpr AVRational kReferenceTimeBase{1, static_cast<int>(kReferenceTimePerSecond)};
}

CStreamDecoder::~CStreamDecoder() {
    // Both free calls accept null, so a decoder that was never opened is destroyed without
    // trouble.
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
}

bool CStreamDecoder::Open(AVFormatContext* format, int index) {
    // The index is checked against nb_streams before streams is indexed.
    if (!format || index < 0 || index >= static_cast<int>(format->nb_streams)) return false;
    AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    // On any failure both allocations are freed and no member is touched, so the object stays
    // closed.
    if (!context || !frame || avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        return false;
    }
    context->thread_count = 1;
    // pkt_timebase tells the decoder which time base the packet time stamps use.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        av_frame_free(&frame);
        return false;
    }
    m_context = context;
    m_frame = frame;
    m_stream = stream;
    m_index = index;
    return true;
}

bool CStreamDecoder::Decode(const AVPacket* packet, const std::function<void(const AVFrame&)>& take) {
    if (!m_context) return false;
    // A null packet puts the decoder into draining, after which it returns its remaining frames.
    int sent = avcodec_send_packet(m_context, packet);
    // A full decoder and a drained one refuse more; what they hold comes out below.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF && sent != AVERROR_INVALIDDATA) return false;
    for (;;) {
        const int received = avcodec_receive_frame(m_context, m_frame);
        // EAGAIN means it needs more input and EOF means it is fully drained; either ends this
        // call normally.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
        if (received < 0) {
            // A damaged frame: this packet's output is lost, the stream goes on.
            if (received == AVERROR_INVALIDDATA) break;
            return false;
        }
        // The frame is valid only during take; it is unreferenced before the next receive reuses
        // it.
        take(*m_frame);
        av_frame_unref(m_frame);
    }
    return true;
}

void CStreamDecoder::Flush() {
    if (m_context) avcodec_flush_buffers(m_context);
}

REFERENCE_TIME CStreamDecoder::StartOf(const AVFrame& frame) const {
    const std::int64_t stamp = frame.best_effort_timestamp;
    // Without a time stamp, the start set by SetNextStart is used.
    if (stamp == AV_NOPTS_VALUE || !m_stream) return m_next;
    const std::int64_t first = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
    std::int64_t since = 0;
    // A subtraction that would overflow also falls back to that start.
    if (__builtin_sub_overflow(stamp, first, &since)) return m_next;
    // Example: time_base 1/90000, start_time 9000 and stamp 99000 give since 90000, one second,
    // which is kReferenceTimePerSecond.
    return av_rescale_q(since, m_stream->time_base, kReferenceTimeBase);
}

}  // namespace vyxPlatform
