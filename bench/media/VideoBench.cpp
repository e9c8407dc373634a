// One 640 x 480 video frame through the playback graph (read, decoded, converted to 24-bit RGB on
// the streaming thread, copied upright into the texture by the texture renderer, uploaded to GL)
// beside the bare work on the same file: FFmpeg's read and decode and one sws_scale of the frame to
// 24-bit RGB. The "ratio" counter is ours over the bare figure.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "BenchContexts.h"
#include "BenchFolder.h"
#include "VideoWriter.h"
#include "media/video/vyxDShowGraph.h"
#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/system/vyxPathScope.h"
#include "platform/video/vyxVideoTestHooks.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kVideoWidth = 640, kVideoHeight = 480, kFrames = 50, kRate = 25;

// Motion JPEG frames with smooth areas and detail, moving from frame to frame.
class CBenchVideo {
public:
    CBenchVideo() {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("pelagon-video-bench-" + std::to_string(::getpid()));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        path = (folder / "clip.avi").string();
        vyxWriters::CVideoWriter writer(kVideoWidth, kVideoHeight, kRate, kFrames, [](int frame, int x, int y) {
            const int r = (x + frame * 4) & 0xFF, g = (y * 2) & 0xFF;
            const int b = static_cast<int>(127.5 + 127.5 * std::sin((x * y + frame * 97) * 0.001));
            return static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        });
        writer.SetCodec("mjpeg");
        std::string why;
        // The benchmark's own file, made where its user keeps scratch files.
        const auto user = vyxPlatform::CPathScope::User();
        ready = writer.Write(path, why);
    }
    ~CBenchVideo() {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(path).parent_path(), error);
    }
    CBenchVideo(const CBenchVideo&) = delete;
    CBenchVideo& operator=(const CBenchVideo&) = delete;

    std::string path;
    bool ready = false;
};

// The bare work: the file read round and round, each frame decoded and converted to 24-bit RGB.
class CBareDecoder {
public:
    explicit CBareDecoder(const std::string& path) : m_image(static_cast<std::size_t>(kStride) * kVideoHeight) {
        if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0) return;
        avformat_find_stream_info(m_format, nullptr);
        m_index = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_index < 0) return;
        const AVCodec* codec = avcodec_find_decoder(m_format->streams[m_index]->codecpar->codec_id);
        m_decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(m_decoder, m_format->streams[m_index]->codecpar);
        m_decoder->thread_count = 1;
        if (avcodec_open2(m_decoder, codec, nullptr) < 0) return;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        ready = m_packet && m_frame;
    }
    ~CBareDecoder() {
        sws_freeContext(m_scaler);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_format);
    }
    CBareDecoder(const CBareDecoder&) = delete;
    CBareDecoder& operator=(const CBareDecoder&) = delete;

    // Decodes and converts the next frame.
    void NextFrame() {
        for (;;) {
            if (av_read_frame(m_format, m_packet) < 0) {
                av_seek_frame(m_format, m_index, 0, AVSEEK_FLAG_BACKWARD);
                avcodec_flush_buffers(m_decoder);
                continue;
            }
            const bool ours = m_packet->stream_index == m_index && avcodec_send_packet(m_decoder, m_packet) == 0;
            av_packet_unref(m_packet);
            if (ours && avcodec_receive_frame(m_decoder, m_frame) == 0) break;
        }
        m_scaler = sws_getCachedContext(m_scaler, m_frame->width, m_frame->height,
                                        static_cast<AVPixelFormat>(m_frame->format), kVideoWidth, kVideoHeight,
                                        AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::uint8_t* rows[4] = {m_image.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {kStride, 0, 0, 0};
        sws_scale(m_scaler, m_frame->data, m_frame->linesize, 0, m_frame->height, rows, strides);
        benchmark::DoNotOptimize(m_image.data());
    }

    bool ready = false;

private:
    static constexpr int kStride = (kVideoWidth * 3 + 3) & ~3;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scaler = nullptr;
    int m_index = -1;
    std::vector<std::uint8_t> m_image;
};

void BM_VideoFrameThroughGraph(benchmark::State& state) {
    CBenchVideo video;
    CBenchDevice bench(kVideoWidth, kVideoHeight, false);
    if (!video.ready || !bench.Device()) {
        state.SkipWithError("no video file or no device");
        return;
    }
    vyxPlatform::UseManualVideoClock(true);
    {
        // Opened by its name from inside its folder, as the engine opens a game's files.
        const CCurrentFolder here(std::filesystem::path(video.path).parent_path());
        CDShowGraph graph;
        IDirect3DTexture8* texture = graph.Open(bench.Device(), "clip.avi", false);
        auto* uploaded = vyxPlatform::gfx::CGLBaseTexture::From(texture);
        CBareDecoder bare(video.path);
        if (!texture || !uploaded || !bare.ready || !vyxPlatform::SettleVideo()) {
            state.SkipWithError("the video does not play");
        } else {
            // One frame of each in turn, so that both see the same load of the machine.
            double ours = 0, bareSeconds = 0;
            for (auto _ : state) {
                const auto start = Clock::now();
                graph.CheckEnd(true);
                vyxPlatform::AdvanceVideoClock(1.0 / kRate);
                benchmark::DoNotOptimize(uploaded->BindableName());
                const auto middle = Clock::now();
                bare.NextFrame();
                const double mine = std::chrono::duration<double>(middle - start).count();
                ours += mine;
                bareSeconds += std::chrono::duration<double>(Clock::now() - middle).count();
                state.SetIterationTime(mine);
            }
            state.counters["bare_us"] = bareSeconds * 1e6 / static_cast<double>(state.iterations());
            state.counters["ratio"] = bareSeconds > 0 ? ours / bareSeconds : 0;
        }
    }
    vyxPlatform::UseManualVideoClock(false);
}
BENCHMARK(BM_VideoFrameThroughGraph)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
