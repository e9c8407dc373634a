/*
 * Reads AVI files for tests with FFmpeg's libraries: ProbeAvi opens one with the avi demuxer,
 * takes the best video stream's size, frame rate, codec name and tag, counts that stream's packets
 * and key packets, and, when asked, decodes the first picture into top-down RGB24 through
 * CFirstFrameDecoder. SAviInfo::Pixel reads that picture back. MakeDibFrame builds the input side:
 * a bottom-up 24-bit frame in blue, green, red order with rows padded to four bytes.
 */
#include "support/AviProbe.h"

#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace testsupport {

namespace {

// The lowest byte becomes the first character, so a tag stored little-endian reads in its file
// order; a zero tag gives an empty string.
std::string TagText(std::uint32_t tag) {
    if (tag == 0) return std::string();
    std::string text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>((tag >> (8 * i)) & 0xFF);
    return text;
}

// Reads the whole file and reports whether the four bytes "idx1" appear anywhere in it.
bool FileHasIndex(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("idx1") != std::string::npos;
}

// Decodes packets until the first picture and turns it into top-down RGB24.
class CFirstFrameDecoder {
public:
    // Both free functions take a pointer to null, so a decoder that was never opened is destroyed
    // without effect.
    ~CFirstFrameDecoder() {
        avcodec_free_context(&m_context);
        av_frame_free(&m_frame);
    }
    // On failure the parts already allocated stay in the members and the destructor frees them.
    bool Open(const AVCodecParameters* par) {
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        m_context = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        return m_context && m_frame && avcodec_parameters_to_context(m_context, par) >= 0 &&
               avcodec_open2(m_context, codec, nullptr) >= 0;
    }
    // True once a picture was converted into out.
    bool Feed(const AVPacket* packet, std::vector<std::uint8_t>& out) {
        if (avcodec_send_packet(m_context, packet) < 0) return false;
        if (avcodec_receive_frame(m_context, m_frame) < 0) return false;
        return Convert(out);
    }

private:
    bool Convert(std::vector<std::uint8_t>& out) {
        const int w = m_frame->width, h = m_frame->height;
        AVPixelFormat format = static_cast<AVPixelFormat>(m_frame->format);
        bool fullRange = m_frame->color_range == AVCOL_RANGE_JPEG;
        // The scaler wants the deprecated full-range formats as their plain ones with a full range.
        if (format == AV_PIX_FMT_YUVJ420P) format = AV_PIX_FMT_YUV420P, fullRange = true;
        if (format == AV_PIX_FMT_YUVJ422P) format = AV_PIX_FMT_YUV422P, fullRange = true;
        if (format == AV_PIX_FMT_YUVJ444P) format = AV_PIX_FMT_YUV444P, fullRange = true;
        SwsContext* sws = sws_getContext(w, h, format, w, h, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        if (!sws) return false;
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        // Source range follows fullRange, destination is full range, brightness 0, contrast and
        // saturation 1 << 16, which is 1.0 in swscale's 16.16 fixed point.
        sws_setColorspaceDetails(sws, coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16, 1 << 16);
        out.assign(static_cast<size_t>(w) * h * 3, 0);
        std::uint8_t* dst[1] = {out.data()};
        // Output rows are packed: a 320-wide picture takes 960 bytes per row with no padding,
        // which Pixel relies on.
        const int dstStride[1] = {w * 3};
        sws_scale(sws, m_frame->data, m_frame->linesize, 0, h, dst, dstStride);
        sws_freeContext(sws);
        return true;
    }

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
};

}  // namespace

std::vector<std::uint8_t> MakeDibFrame(int width, int height, const std::function<std::uint32_t(int x, int y)>& colour) {
    // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (120 + 31) / 32 * 4 =
    // 16.
    const int stride = (width * 24 + 31) / 32 * 4;
    std::vector<std::uint8_t> bits(static_cast<size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Row y = 0 lands last in memory, giving the bottom-up order; each colour 0xRRGGBB is
        // stored as blue, green, red.
        std::uint8_t* row = &bits[static_cast<size_t>(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            row[x * 3 + 0] = static_cast<std::uint8_t>(c & 0xFF);
            row[x * 3 + 1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
            row[x * 3 + 2] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
        }
    }
    return bits;
}

void SAviInfo::Pixel(int x, int y, int& r, int& g, int& b) const {
    r = g = b = 0;
    // Outside the picture, or when no frame of the full size was decoded, the pixel reads as
    // black.
    if (x < 0 || y < 0 || x >= width || y >= height || firstFrame.size() < static_cast<size_t>(width) * height * 3)
        return;
    const std::uint8_t* p = &firstFrame[(static_cast<size_t>(y) * width + x) * 3];
    r = p[0], g = p[1], b = p[2];
}

bool ProbeAvi(const std::string& path, SAviInfo& info, bool decodeFirstFrame) {
    // info is reset first so no field from an earlier probe survives a failure.
    info = SAviInfo{};
    const AVInputFormat* avi = av_find_input_format("avi");
    AVFormatContext* context = nullptr;
    if (!avi || avformat_open_input(&context, path.c_str(), avi, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(context, nullptr) >= 0;
    const int index = ok ? av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    ok = index >= 0;
    CFirstFrameDecoder decoder;
    bool decoded = false;
    if (ok) {
        const AVStream* stream = context->streams[index];
        const AVCodecParameters* par = stream->codecpar;
        info.width = par->width;
        info.height = par->height;
        // A zero denominator leaves the rate at 0 instead of dividing by it.
        info.frameRate = stream->avg_frame_rate.den ? av_q2d(stream->avg_frame_rate) : 0.0;
        info.headerFrameCount = stream->nb_frames;
        info.codecName = avcodec_get_name(par->codec_id);
        info.codecTag = TagText(par->codec_tag);
        const bool decode = decodeFirstFrame && decoder.Open(par);
        AVPacket* packet = av_packet_alloc();
        // Every packet is read so the counts cover the whole stream; packets of other streams are
        // released uncounted.
        while (packet && av_read_frame(context, packet) >= 0) {
            if (packet->stream_index == index) {
                ++info.frameCount;
                if (packet->flags & AV_PKT_FLAG_KEY) ++info.keyFrameCount;
                // Only non-empty packets are fed, and only until a picture has come out.
                if (decode && !decoded && packet->size > 0) decoded = decoder.Feed(packet, info.firstFrame);
            }
            av_packet_unref(packet);
        }
        // A frame the decoder still holds after the last packet is fetched by draining it.
        if (decode && !decoded) decoded = decoder.Feed(nullptr, info.firstFrame);
        av_packet_free(&packet);
    }
    avformat_close_input(&context);
    // The index is looked for only when a video stream was found.
    info.hasIndex = ok && FileHasIndex(path);
    // True when a video stream was found and, if decoding was asked for, a picture was produced.
    return ok && (!decodeFirstFrame || decoded);
}

}  // namespace testsupport
