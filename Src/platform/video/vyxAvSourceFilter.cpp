/*
 * Opens a media file with libavformat, limited to a few container formats and to the file
 * protocol, then picks its best video stream and, when one decodes, its sound stream. It exposes
 * one output pin for each stream. Pause or Run starts a thread that runs Stream: each new
 * time-line epoch applies a pending seek and begins a segment, then packets are read, decoded for
 * connected pins, time-stamped and delivered until the file ends. Stop, joining a graph and
 * destruction all join that thread before anything it uses changes.
 */
#include "platform/video/vyxAvSourceFilter.h"

#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "platform/system/vyxPathResolver.h"
#include "platform/video/vyxFilterGraph.h"
#include "platform/video/vyxMediaSample.h"
#include "platform/video/vyxOutputPin.h"
#include "platform/video/vyxPcmConverter.h"

namespace vyxPlatform {

namespace {

// The containers a video may come in. Nothing else is probed: no playlists, no image sequences,
// nothing that names other files or places to read from.
constexpr const char* kContainers = "avi,matroska,webm,mov,mp4,ogg,mpeg";
// Sound with more channels than this gets no audio pin, so the file plays silent.
constexpr int kMaxChannels = 8;
// Length of one picture when the stream gives no usable frame rate: a 25th of a second.
constexpr REFERENCE_TIME kDefaultFrameTime = kReferenceTimePerSecond / 25;

// Turns a libav error code into text for the log lines and for `why`.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Time stamps of a damaged file can be anything: they are kept where sums of them cannot overflow.
constexpr REFERENCE_TIME kLatest = REFERENCE_TIME{1} << 60;
// Clamps to ±2^60, so a bounded start plus a bounded length stays far below the int64 limit of
// 2^63.
REFERENCE_TIME Bounded(REFERENCE_TIME time) { return std::clamp(time, -kLatest, kLatest); }

// Length of one picture, taken from the average rate or else the base rate. A rate with a zero or
// negative part is skipped.
REFERENCE_TIME FrameTimeOf(const AVStream& stream) {
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
        if (rate.num > 0 && rate.den > 0) {
            // One second divided by the rate. For 30000/1001 this is a second times 1001/30000,
            // just over a 30th of a second. av_rescale rounds the result and keeps the product
            // from overflowing.
            const REFERENCE_TIME time = av_rescale(kReferenceTimePerSecond, rate.den, rate.num);
            // A rate so high that the quotient rounds to zero falls through to the next rate or to
            // the default.
            if (time > 0) return Bounded(time);
        }
    return kDefaultFrameTime;
}

}  // namespace

HRESULT CAvSourceFilter::Create(const std::string& path, CAvSourceFilter** source, std::string& why) {
    if (!source) return E_POINTER;
    *source = nullptr;
    // Damaged files are reported once, by us; the libraries' own messages would only repeat it.
    static std::once_flag quiet;
    // The log level is process-wide, so it is set once and holds for every source created
    // afterwards.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    if (!CPathResolver::IsRegularFile(path)) {
        why = "no such file";
        return VFW_E_NOT_FOUND;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        why = "out of memory";
        return E_OUTOFMEMORY;
    }
    // Only these demuxers are tried when probing. The list is copied with av_strdup because the
    // context frees it when closed.
    format->format_whitelist = av_strdup(kContainers);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The "file:" protocol keeps a name holding ':' from being taken for another protocol.
    const std::string url = "file:" + CPathResolver::Resolve(path);
    // On failure avformat_open_input frees the context itself, so nothing is released on this
    // path.
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        why = "not a video file (" + AvError(opened) + ")";
        return VFW_E_UNKNOWN_FILE_TYPE;
    }
    // From here the filter owns `format`. A failed OpenStreams is undone by Release, and the
    // destructor closes the input.
    auto* made = new CAvSourceFilter(path, format);
    const HRESULT hr = made->OpenStreams(why);
    if (FAILED(hr)) {
        made->Release();
        return hr;
    }
    *source = made;
    return S_OK;
}

CAvSourceFilter::CAvSourceFilter(const std::string& path, AVFormatContext* format) : m_path(path), m_format(format) {}

CAvSourceFilter::~CAvSourceFilter() {
    StopStreaming();
    ReleaseHeld(m_videoSample);
    ReleaseHeld(m_audioSample);
    av_packet_free(&m_packet);
    avformat_close_input(&m_format);
}

HRESULT CAvSourceFilter::OpenStreams(std::string& why) {
    // Reads ahead to fill in codec parameters, rates and durations that the header alone may not
    // give.
    if (avformat_find_stream_info(m_format, nullptr) < 0) {
        why = "damaged: its streams cannot be read";
        return VFW_E_INVALID_FILE_FORMAT;
    }
    const int video = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) {
        why = "it holds no video";
        return VFW_E_INVALID_FILE_FORMAT;
    }
    const AVCodecParameters* par = m_format->streams[video]->codecpar;
    // Absurd sizes from a damaged header are refused here, before any decoder is opened.
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide) {
        why = "its pictures of " + std::to_string(par->width) + "x" + std::to_string(par->height) +
              " cannot be shown";
        return VFW_E_INVALID_FILE_FORMAT;
    }
    if (!m_video.Open(m_format, video)) {
        why = std::string("its video (") + avcodec_get_name(par->codec_id) + ") cannot be decoded";
        return VFW_E_INVALID_FILE_FORMAT;
    }
    m_packet = av_packet_alloc();
    m_videoSample = new CMediaSample;
    m_audioSample = new CMediaSample;
    if (!m_packet) {
        why = "out of memory";
        return E_OUTOFMEMORY;
    }
    const AVStream& stream = *m_format->streams[video];
    m_frameTime = FrameTimeOf(stream);
    // The container's duration is in AV_TIME_BASE units and the stream's in its own time base;
    // both are rescaled to reference time. A file that gives neither keeps 0.
    if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        m_duration = av_rescale(m_format->duration, kReferenceTimePerSecond, AV_TIME_BASE);
    else if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        m_duration = av_rescale_q(stream.duration, stream.time_base, AVRational{1, static_cast<int>(kReferenceTimePerSecond)});
    // The pictures as the renderer may take them, 32-bit first.
    std::vector<CMediaType> types;
    for (const GUID& subtype : {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24})
        types.push_back(CMediaType::RgbVideo(subtype, par->width, par->height, m_frameTime));
    m_videoPin = std::make_unique<COutputPin>(*this, "Output", std::move(types));

    // Sound is optional: a stream that cannot be decoded is left out.
    const int audio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    // Passing the video stream as the related stream makes libav prefer the sound that belongs
    // with it.
    if (audio >= 0 && m_audio.Open(m_format, audio)) {
        const int rate = m_audio.Context()->sample_rate;
        const int channels = m_audio.Context()->ch_layout.nb_channels;
        // A decodable stream with an unknown rate, no channels or too many channels also gets no
        // pin.
        if (rate > 0 && channels > 0 && channels <= kMaxChannels)
            m_audioPin = std::make_unique<COutputPin>(
                *this, "Audio",
                std::vector<CMediaType>{CMediaType::Pcm16Audio(static_cast<DWORD>(rate), static_cast<WORD>(channels))});
    }
    return S_OK;
}

HRESULT CAvSourceFilter::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    std::vector<IPin*> list;
    // The list holds only the pins that exist, video first; the enumerator keeps its own snapshot.
    if (m_videoPin) list.push_back(m_videoPin.get());
    if (m_audioPin) list.push_back(m_audioPin.get());
    *pins = new TSnapshotEnum<IEnumPins, IPin>(std::move(list));
    return S_OK;
}

HRESULT CAvSourceFilter::FindPin(const char* id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    // The pin is AddRef'd for the caller, who must Release it.
    for (COutputPin* candidate : {m_videoPin.get(), m_audioPin.get()})
        if (candidate && candidate->Id() == id) {
            candidate->AddRef();
            *pin = candidate;
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

// A running thread is joined first because it uses the old graph's time line. Only a CFilterGraph
// is accepted, and a null graph, which means leaving the graph, succeeds.
HRESULT CAvSourceFilter::JoinFilterGraph(IFilterGraph* graph, const char*) {
    StopStreaming();
    m_graph = dynamic_cast<CFilterGraph*>(graph);
    return graph && !m_graph ? E_NOINTERFACE : S_OK;
}

HRESULT CAvSourceFilter::Stop() {
    StopStreaming();
    m_state = State_Stopped;
    return S_OK;
}

// Paused and Running both start the thread; here they differ only in the recorded state.
HRESULT CAvSourceFilter::Pause() {
    StartStreaming();
    m_state = State_Paused;
    return S_OK;
}

HRESULT CAvSourceFilter::Run(REFERENCE_TIME) {
    StartStreaming();
    m_state = State_Running;
    return S_OK;
}

HRESULT CAvSourceFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_state;
    return S_OK;
}

void CAvSourceFilter::StartStreaming() {
    // A running thread is left alone, and without a graph there is no time line to stream against.
    if (m_thread.joinable() || !m_graph) return;
    CGraphTimeline& timeline = m_graph->Timeline();
    // After a stop the file is read again from where the time line stands.
    if (m_everStreamed && m_seekTarget.load() < 0) m_seekTarget.store(timeline.StreamTime());
    m_everStreamed = true;
    if (m_videoPin->IsConnected()) {
        // The connected type's format block is a VIDEOINFOHEADER. Its size and subtype set what
        // the converter writes into each sample.
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_videoPin->Type().Format());
        m_converter.SetTarget(m_videoPin->Type().subtype, info->bmiHeader.biWidth, info->bmiHeader.biHeight);
    }
    // Cleared before the thread starts, so a previous stop does not end it at once.
    m_stopRequested = false;
    timeline.StreamingStarted();
    m_thread = std::thread(&CAvSourceFilter::Stream, this);
}

void CAvSourceFilter::StopStreaming() {
    if (!m_thread.joinable()) return;
    // Set before waking the thread, so that when it sees the new epoch it leaves its loop instead
    // of streaming on.
    m_stopRequested = true;
    // A new epoch wakes the thread from any wait.
    m_graph->Timeline().Stop();
    m_thread.join();
}

// Runs on the streaming thread. Each epoch change takes any pending seek target exactly once
// (exchange resets it to -1) and begins a segment. After the file ends, the thread only waits for
// the next epoch, which may rewind it.
void CAvSourceFilter::Stream() {
    CGraphTimeline& timeline = m_graph->Timeline();
    std::uint64_t epoch = 0;
    bool ended = false;
    while (!m_stopRequested.load()) {
        const std::uint64_t current = timeline.Epoch();
        if (current != epoch) {
            epoch = current;
            const REFERENCE_TIME target = m_seekTarget.exchange(-1);
            if (target >= 0) {
                Seek(target);
                // A seek makes the file readable again after its end.
                ended = false;
            }
            timeline.BeginSegment(epoch);
        }
        if (ended) {
            timeline.WaitForNewEpoch(epoch);
            continue;
        }
        if (!StreamPacket()) {
            EndStreams();
            ended = true;
        }
    }
    timeline.StreamingEnded();
}

bool CAvSourceFilter::StreamPacket() {
    // A negative result is either the end of the file or a read error; both end the streams.
    const int read = av_read_frame(m_format, m_packet);
    if (read < 0) {
        // A read error other than the normal end is logged once for the filter's whole life.
        if (read != AVERROR_EOF && !m_loggedDamage) {
            m_loggedDamage = true;
            m_graph->QueueLog("Video: \"" + m_path + "\" is damaged and ends early (" + AvError(read) + ")");
        }
        return false;
    }
    // Packets of unconnected pins, and of any other stream, are dropped without decoding.
    if (m_packet->stream_index == m_video.Index() && m_videoPin->IsConnected())
        m_video.Decode(m_packet, [this](const AVFrame& frame) { DeliverVideo(frame); });
    else if (m_audioPin && m_packet->stream_index == m_audio.Index() && m_audioPin->IsConnected())
        m_audio.Decode(m_packet, [this](const AVFrame& frame) { DeliverAudio(frame); });
    // The decoder has taken what it needs, and the packet is reused for the next read.
    av_packet_unref(m_packet);
    return true;
}

// A null packet drains each connected decoder of the frames it still holds before end of stream is
// sent downstream.
void CAvSourceFilter::EndStreams() {
    if (m_videoPin->IsConnected()) {
        m_video.Decode(nullptr, [this](const AVFrame& frame) { DeliverVideo(frame); });
        m_videoPin->DeliverEndOfStream();
    }
    if (m_audioPin && m_audioPin->IsConnected()) {
        m_audio.Decode(nullptr, [this](const AVFrame& frame) { DeliverAudio(frame); });
        m_audioPin->DeliverEndOfStream();
    }
}

void CAvSourceFilter::Seek(REFERENCE_TIME position) {
    // On the video stream's own time line, rounded down: the picture showing at `position` is the
    // last one that starts before it.
    const AVStream& stream = *m_video.Stream();
    // Stream positions count from the stream's start time, which is taken as 0 when unknown.
    const std::int64_t first = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    // Converts reference time to stream ticks: with a 1/90000 time base, one second becomes 90000
    // ticks, rounded down. A bad time base seeks to the start.
    const std::int64_t since = stream.time_base.num > 0 && stream.time_base.den > 0
                                   ? av_rescale_rnd(position, stream.time_base.den,
                                                    stream.time_base.num * kReferenceTimePerSecond, AV_ROUND_DOWN)
                                   : 0;
    std::int64_t target = first;
    // An overflowing sum falls back to the stream's start.
    if (__builtin_add_overflow(since, first, &target)) target = first;
    // Tries first the last seek point at or before the target, then any point from it onward. If
    // neither works a line is logged, and the decoders are still flushed.
    if (avformat_seek_file(m_format, m_video.Index(), INT64_MIN, target, target, 0) < 0 &&
        avformat_seek_file(m_format, m_video.Index(), INT64_MIN, target, INT64_MAX, 0) < 0)
        m_graph->QueueLog("Video: \"" + m_path + "\" cannot be wound to " + std::to_string(position / 10000) + " ms");
    // Flushing drops the frames decoded before the seek. The next start lets frames without a time
    // stamp continue from the sought position.
    m_video.Flush();
    m_audio.Flush();
    m_video.SetNextStart(position);
    m_audio.SetNextStart(position);
    // Frames decoded from the seek point up to `position` are then dropped rather than delivered.
    m_skipBefore = position;
}

void CAvSourceFilter::DeliverVideo(const AVFrame& frame) {
    // The start comes from the decoder and the end adds the fixed frame time. That end becomes the
    // start of a following frame that has no stamp.
    const REFERENCE_TIME start = Bounded(m_video.StartOf(frame));
    const REFERENCE_TIME end = start + m_frameTime;
    m_video.SetNextStart(end);
    // Frames that end before the seek point are dropped; a frame that overlaps it is still shown.
    if (end <= m_skipBefore) return;
    BYTE* image = m_videoSample->Prepare(m_converter.ImageSize());
    // A frame the converter cannot handle is dropped without delivering a sample.
    if (!m_converter.Convert(frame, image)) return;
    m_videoSample->SetTime(start, end);
    m_videoPin->Deliver(m_videoSample);
}

void CAvSourceFilter::DeliverAudio(const AVFrame& frame) {
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(m_audioPin->Type().Format());
    // Sound at a different rate than the pin agreed is dropped, not resampled. The PCM is
    // converted to the pin's channel count.
    if (frame.sample_rate != static_cast<int>(format->nSamplesPerSec) || !ConvertToPcm16(frame, format->nChannels, m_pcm))
        return;
    const REFERENCE_TIME start = Bounded(m_audio.StartOf(frame));
    // The length follows from the sample count: 1024 samples at 48000 Hz last 1024/48000 of a
    // second, about 21.3 ms.
    const REFERENCE_TIME end = start + av_rescale(frame.nb_samples, kReferenceTimePerSecond, frame.sample_rate);
    m_audio.SetNextStart(end);
    if (end <= m_skipBefore) return;
    // m_pcm holds 16-bit samples, and the sample is sized to their bytes.
    const long bytes = static_cast<long>(m_pcm.size() * sizeof(std::int16_t));
    std::memcpy(m_audioSample->Prepare(bytes), m_pcm.data(), static_cast<std::size_t>(bytes));
    m_audioSample->SetTime(start, end);
    m_audioPin->Deliver(m_audioSample);
}

}  // namespace vyxPlatform
