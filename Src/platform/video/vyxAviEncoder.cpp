/*
 * Encodes bottom-up BGR24 pictures into packets of a video codec that the AVI container can store.
 * Find checks a codec by name. Open builds the codec context, an output frame and a scaler from
 * BGR24 to the codec's pixel format. Encode converts and sends one picture, Drain passes each
 * ready packet to the sink, and Flush ends the stream once. Open works only once per encoder, and
 * after Flush, Encode fails.
 */
#include "platform/video/vyxAviEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vyxPlatform {

namespace {

const AVOutputFormat* AviFormat() {
    return av_guess_format("avi", nullptr, nullptr);
}

// Full-range J formats, each paired with its plain equivalent; when the plain one is used, the
// full range moves into color_range.
const AVPixelFormat kFullRangeFormats[][2] = {
    {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
    {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P},
    {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P},
};

// Walks the codec's list up to AV_PIX_FMT_NONE; a codec that lists no formats matches nothing.
bool Supports(const AVCodec* codec, AVPixelFormat format) {
    for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (*f == format) return true;
    return false;
}

// Fixed quantiser for the codecs that take one: capture is for looking at, not for small files.
constexpr int kQuantiser = 3;

}  // namespace

HRESULT CAviEncoder::Find(const char* name, const AVCodec*& codec) {
    // A null or empty name finds no codec.
    codec = name && *name ? avcodec_find_encoder_by_name(name) : nullptr;
    if (!codec) return AVIERR_NOCOMPRESSOR;
    if (codec->type != AVMEDIA_TYPE_VIDEO) {
        codec = nullptr;
        return AVIERR_UNSUPPORTED;
    }
    const AVOutputFormat* avi = AviFormat();
    // Only codecs that the AVI muxer answers 1 for are allowed; 0 and negative answers refuse the
    // codec.
    if (!avi || avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
        codec = nullptr;
        return AVIERR_NOCOMPRESSOR;
    }
    return AVIERR_OK;
}

DWORD CAviEncoder::AviTag(const AVCodec* codec) {
    const AVOutputFormat* avi = AviFormat();
    if (!codec || !avi || !avi->codec_tag) return 0;
    // The FourCC the AVI muxer writes for the codec, or 0 when there is none.
    return av_codec_get_tag(avi->codec_tag, codec->id);
}

CAviEncoder::~CAviEncoder() {
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    sws_freeContext(m_scaler);
    avcodec_free_context(&m_context);
}

HRESULT CAviEncoder::Open(const AVCodec* codec, int width, int height, DWORD scale, DWORD rate) {
    // A second Open is refused even after a failed first one. Anything allocated before a failure
    // is freed by the destructor.
    if (m_context || !codec) return AVIERR_INTERNAL;
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_packet) return AVIERR_MEMORY;

    AVPixelFormat format = AV_PIX_FMT_BGR24;
    // The codec's format that loses least from BGR24; a codec listing no formats gets BGR24
    // itself.
    if (codec->pix_fmts) format = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
    if (format == AV_PIX_FMT_NONE) return AVIERR_NOCOMPRESSOR;
    // The full-range "J" formats are deprecated in the scaler: take the plain one with a full range.
    bool fullRange = false;
    for (const auto& pair : kFullRangeFormats)
        if (format == pair[0]) {
            fullRange = true;
            // When the plain format is not supported, the J format stays, still marked full range.
            if (Supports(codec, pair[1])) format = pair[1];
        }

    m_context->width = width;
    m_context->height = height;
    m_context->pix_fmt = format;
    // Frame numbers count in time_base units, so scale 1 and rate 30 gives 1/30 second per frame
    // number.
    m_context->time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
    m_context->framerate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
    m_context->max_b_frames = 0;  // one packet out per frame in, in order
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_QSCALE;
    // With the quality-scale flag set, the encoder holds the fixed quantiser, expressed in lambda
    // units.
    m_context->global_quality = FF_QP2LAMBDA * kQuantiser;
    m_context->gop_size = 1;      // every frame is stored as a key frame
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // The range is set only for non-RGB outputs; RGB formats keep the default.
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0)
        m_context->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (avcodec_open2(m_context, codec, nullptr) < 0) return AVIERR_COMPRESSOR;

    m_frame->format = format;
    m_frame->width = width;
    m_frame->height = height;
    if (av_frame_get_buffer(m_frame, 0) < 0) return AVIERR_MEMORY;
    // Input and output sizes are equal, so the scaler only converts the pixel format.
    m_scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, format, SWS_BICUBIC, nullptr, nullptr,
                              nullptr);
    if (!m_scaler) return AVIERR_COMPRESSOR;
    if (fullRange || (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0)) {
        // BGR input is full range; the output range follows the encoder's.
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        // Source range 1 is full range. Brightness is 0, and contrast and saturation are 1<<16,
        // which is 1.0 in this fixed-point form.
        sws_setColorspaceDetails(m_scaler, coefficients, 1, coefficients, fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
    }
    return AVIERR_OK;
}

HRESULT CAviEncoder::Encode(const std::uint8_t* bits, int stride, std::int64_t frameNumber, const PacketSink& sink) {
    if (!m_context || !m_scaler || m_flushed) return AVIERR_INTERNAL;
    // The encoder may still hold the previous frame's buffer, so a fresh one is made while it is
    // shared.
    if (av_frame_make_writable(m_frame) < 0) return AVIERR_MEMORY;
    // Bottom-up rows: start at the last row in memory (the top of the picture) and walk backwards.
    const std::uint8_t* top[1] = {bits + static_cast<std::ptrdiff_t>(stride) * (m_context->height - 1)};
    const int strides[1] = {-stride};
    sws_scale(m_scaler, top, strides, 0, m_context->height, m_frame->data, m_frame->linesize);
    // The frame number is the presentation time in time_base units.
    m_frame->pts = frameNumber;
    if (avcodec_send_frame(m_context, m_frame) < 0) return AVIERR_COMPRESSOR;
    return Drain(sink);
}

HRESULT CAviEncoder::Flush(const PacketSink& sink) {
    // A second Flush, or a Flush on an encoder never opened, does nothing.
    if (!m_context || m_flushed) return AVIERR_OK;
    m_flushed = true;
    if (avcodec_send_frame(m_context, nullptr) < 0) return AVIERR_COMPRESSOR;
    return Drain(sink);
}

HRESULT CAviEncoder::Drain(const PacketSink& sink) {
    for (;;) {
        const int got = avcodec_receive_packet(m_context, m_packet);
        // EAGAIN means the encoder wants more input, and EOF that a flush is complete; both end
        // the drain normally.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return AVIERR_OK;
        if (got < 0) return AVIERR_COMPRESSOR;
        const HRESULT hr = sink(m_packet);
        av_packet_unref(m_packet);
        // A sink error stops the drain and is returned; the packet is unreferenced first in every
        // case.
        if (hr != AVIERR_OK) return hr;
    }
}

}  // namespace vyxPlatform
