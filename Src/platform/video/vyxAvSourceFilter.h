// The file source of the graph: a media file opened with libavformat, the decoders of its video
// and (when there is one) its sound stream, and the streaming thread that reads the file, decodes
// what a connected pin needs and hands it on, each picture converted to the type its pin agreed.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/vyxFrameConverter.h"
#include "platform/video/vyxRefCounted.h"
#include "platform/video/vyxStreamDecoder.h"

extern "C" {
struct AVFormatContext;
struct AVPacket;
}

namespace vyxPlatform {

class CFilterGraph;
class CMediaSample;
class COutputPin;

class CAvSourceFilter final : public TRefCounted<IBaseFilter> {
public:
    // Files larger than this on either side are refused.
    static constexpr int kMaxSide = 16384;

    // Opens `path` (through the path resolver). On failure: the result of IGraphBuilder's
    // AddSourceFilter, and `why` tells it for the log.
    static HRESULT Create(const std::string& path, CAvSourceFilter** source, std::string& why);

    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const char* id, IPin** pin) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

    // The stream's length; 0 when the file does not tell.
    REFERENCE_TIME Duration() const { return m_duration; }
    // The next segment starts at `position`: the graph asks before it moves its time line there.
    void RequestSeek(REFERENCE_TIME position) { m_seekTarget.store(position, std::memory_order_release); }

private:
    CAvSourceFilter(const std::string& path, AVFormatContext* format);
    ~CAvSourceFilter() override;
    HRESULT OpenStreams(std::string& why);

    void StartStreaming();
    void StopStreaming();
    void Stream();
    // Reads and delivers one packet; false at the end of the file.
    bool StreamPacket();
    void Seek(REFERENCE_TIME position);
    void DeliverVideo(const AVFrame& frame);
    void DeliverAudio(const AVFrame& frame);
    void EndStreams();

    std::string m_path;
    AVFormatContext* m_format;
    AVPacket* m_packet = nullptr;
    CStreamDecoder m_video;
    CStreamDecoder m_audio;
    REFERENCE_TIME m_frameTime = 0;    // a picture's length when the stream does not give it
    REFERENCE_TIME m_duration = 0;
    std::unique_ptr<COutputPin> m_videoPin;
    std::unique_ptr<COutputPin> m_audioPin;

    CFilterGraph* m_graph = nullptr;
    FILTER_STATE m_state = State_Stopped;
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<REFERENCE_TIME> m_seekTarget{-1};

    // The streaming thread's own.
    CFrameConverter m_converter;
    CMediaSample* m_videoSample = nullptr;
    CMediaSample* m_audioSample = nullptr;
    std::vector<std::int16_t> m_pcm;
    REFERENCE_TIME m_skipBefore = 0;   // after a seek: what ends before this is not delivered
    bool m_loggedDamage = false;
    bool m_everStreamed = false;
};

}  // namespace vyxPlatform
