/*
 * Writes one AVI file through libavformat. Create opens the output file and hands it to a muxer
 * that owns the format context from then on. AddStream adds streams whose format is set afterwards
 * by one of the three Set*Format calls, each allowed once per stream and only before the header.
 * The first Write writes the header, which needs every stream to have a format, then rescales each
 * packet from the stream's scale/rate units to the stream time base and interleaves it. Any header
 * or write failure sets m_failed, which stops later writes. The destructor's Finish writes a
 * header if it still can, then the trailer, closes the file, and deletes it when no header was
 * ever written.
 */
#include "platform/video/vyxAviMuxer.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "platform/system/vyxPathResolver.h"

namespace vyxPlatform {

// out is cleared first so that every failing return leaves it empty.
HRESULT CAviMuxer::Create(const std::string& path, std::shared_ptr<CAviMuxer>& out) {
    out.reset();
    const AVOutputFormat* format = av_guess_format("avi", nullptr, nullptr);
    if (!format) return REGDB_E_CLASSNOTREG;
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, format, nullptr, nullptr) < 0 || !context) return AVIERR_MEMORY;
    // Uncompressed frames arrive as DIB rows, bottom-up; store them so instead of turning them over.
    av_opt_set_int(context->priv_data, "flipped_raw_rgb", 1, 0);
    // The "file:" protocol keeps a name holding ':' from being taken for another protocol.
    const std::string resolved = CPathResolver::Resolve(path);
    // An empty resolved path counts as unopenable; the context is freed here because no muxer owns
    // it yet.
    if (resolved.empty()) {
        avformat_free_context(context);
        return AVIERR_FILEOPEN;
    }
    const std::string url = "file:" + resolved;
    const int opened = avio_open(&context->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (opened < 0) {
        avformat_free_context(context);
        // Only ENOMEM is reported as a memory error; every other open failure becomes a file-open
        // error.
        return opened == AVERROR(ENOMEM) ? AVIERR_MEMORY : AVIERR_FILEOPEN;
    }
    // From here the muxer owns both the context and its open I/O handle, and Finish frees them.
    out.reset(new CAviMuxer(context, resolved));
    return AVIERR_OK;
}

CAviMuxer::~CAviMuxer() {
    Finish();
}

// Streams cannot be added once the header is written, because the AVI header lists them. The time
// base is scale/rate, so timestamp n means frame n: scale 1, rate 30 gives time_base 1/30 and
// avg_frame_rate 30/1. The returned index matches m_context->streams because both lists grow only
// here, and only on success.
int CAviMuxer::AddStream(DWORD scale, DWORD rate) {
    if (m_headerWritten || m_failed) return -1;
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream) return -1;
    stream->time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
    stream->avg_frame_rate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    m_streams.push_back(Stream{scale, rate, false});
    return static_cast<int>(m_streams.size()) - 1;
}

bool CAviMuxer::HasFormat(int stream) const {
    return stream >= 0 && stream < static_cast<int>(m_streams.size()) && m_streams[stream].hasFormat;
}

// Width and height are stored as given, with no check.
HRESULT CAviMuxer::SetRawFormat(int stream, int width, int height) {
    if (stream < 0 || stream >= static_cast<int>(m_streams.size())) return AVIERR_BADHANDLE;
    if (m_streams[stream].hasFormat || m_headerWritten) return AVIERR_UNSUPPORTED;
    AVCodecParameters* par = m_context->streams[stream]->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->codec_tag = 0;  // BI_RGB
    par->format = AV_PIX_FMT_BGR24;
    par->bits_per_coded_sample = 24;
    par->width = width;
    par->height = height;
    m_streams[stream].hasFormat = true;
    return AVIERR_OK;
}

// Copies the codec parameters from the encoder's context, so the encoder must already be opened.
HRESULT CAviMuxer::SetEncodedFormat(int stream, const AVCodecContext* encoder) {
    if (stream < 0 || stream >= static_cast<int>(m_streams.size())) return AVIERR_BADHANDLE;
    if (m_streams[stream].hasFormat || m_headerWritten) return AVIERR_UNSUPPORTED;
    AVStream* st = m_context->streams[stream];
    if (avcodec_parameters_from_context(st->codecpar, encoder) < 0) return AVIERR_MEMORY;
    st->codecpar->codec_tag = 0;  // the container picks its own tag for the codec
    m_streams[stream].hasFormat = true;
    return AVIERR_OK;
}

// 8 bits selects unsigned PCM, and anything else selects signed 16-bit little-endian. For 44100
// Hz, 2 channels, 16 bits: block_align is 4 and bit_rate is 1411200. The stream entry is replaced
// with scale 1 and rate samplesPerSecond, so Write treats timestamps as sample counts.
HRESULT CAviMuxer::SetPcmFormat(int stream, int samplesPerSecond, int channels, int bitsPerSample) {
    if (stream < 0 || stream >= static_cast<int>(m_streams.size())) return AVIERR_BADHANDLE;
    if (m_streams[stream].hasFormat || m_headerWritten) return AVIERR_UNSUPPORTED;
    AVStream* st = m_context->streams[stream];
    AVCodecParameters* par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = bitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
    par->codec_tag = 0;
    par->sample_rate = samplesPerSecond;
    av_channel_layout_default(&par->ch_layout, channels);
    par->bits_per_coded_sample = bitsPerSample;
    par->block_align = channels * bitsPerSample / 8;
    par->bit_rate = static_cast<std::int64_t>(samplesPerSecond) * par->block_align * 8;
    st->time_base = AVRational{1, samplesPerSecond};
    st->avg_frame_rate = AVRational{0, 1};
    m_streams[stream] = Stream{1, static_cast<DWORD>(samplesPerSecond), true};
    return AVIERR_OK;
}

// A failed header write sets m_failed, so Finish does not try again and the file is removed.
HRESULT CAviMuxer::WriteHeader() {
    if (m_streams.empty()) return AVIERR_BADFORMAT;
    for (const Stream& stream : m_streams)
        if (!stream.hasFormat) return AVIERR_BADFORMAT;
    if (avformat_write_header(m_context, nullptr) < 0) {
        m_failed = true;
        return AVIERR_FILEWRITE;
    }
    m_headerWritten = true;
    return AVIERR_OK;
}

// The header is written lazily here. A BADFORMAT from a stream without a format does not set
// m_failed, so the caller can set the format and call again. Rescaling goes from frames to the
// stream's time base, which avformat_write_header may have changed.
HRESULT CAviMuxer::Write(int stream, AVPacket* packet) {
    if (stream < 0 || stream >= static_cast<int>(m_streams.size())) return AVIERR_BADHANDLE;
    if (m_failed) return AVIERR_FILEWRITE;
    if (!m_headerWritten) {
        const HRESULT hr = WriteHeader();
        if (hr != AVIERR_OK) return hr;
    }
    const Stream& s = m_streams[stream];
    packet->stream_index = stream;
    av_packet_rescale_ts(packet, AVRational{static_cast<int>(s.scale), static_cast<int>(s.rate)},
                         m_context->streams[stream]->time_base);
    // Any write error is latched, so every later Write returns AVIERR_FILEWRITE at once.
    if (av_interleaved_write_frame(m_context, packet) < 0) {
        m_failed = true;
        return AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

// m_context is null after the first call, so a second call does nothing.
void CAviMuxer::Finish() {
    if (!m_context) return;
    // A file whose frames were never written still gets a header when its format is known, so it
    // opens as an empty video.
    if (!m_headerWritten && !m_failed) WriteHeader();
    // The trailer, which writes the index, is only valid after a header.
    if (m_headerWritten) av_write_trailer(m_context);
    // The file is closed before it may be removed below.
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
    m_context = nullptr;
    // Without a header nothing can read it: an open that failed leaves no file behind.
    if (!m_headerWritten) std::remove(m_path.c_str());
}

}  // namespace vyxPlatform
