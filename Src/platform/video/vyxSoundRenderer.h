// The renderer the graph puts on a video's audio pin while a sound sink is installed: it hands the
// PCM samples to the sink a little ahead of their time and tells it when the video pauses, runs,
// jumps or closes. Every call into the sink is made under one lock.
#pragma once

#include <mutex>

#include "platform/video/vyxInputPin.h"
#include "platform/video/vyxRefCounted.h"
#include "platform/video/vyxRenderSchedule.h"
#include "platform/video/vyxVideoSoundSink.h"

namespace vyxPlatform {

class CSoundRenderer final : public TRefCounted<IBaseFilter>, private CInputPin::IOwner {
public:
    // How far ahead of their time samples reach the sink.
    static constexpr REFERENCE_TIME kLead = kReferenceTimePerSecond / 5;

    explicit CSoundRenderer(IVideoSoundSink& sink) : m_sink(sink), m_pin(*this, *this) {}

    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const char* id, IPin** pin) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const char* name) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

private:
    ~CSoundRenderer() override = default;

    HRESULT CheckConnectType(const CMediaType& type) override;
    HRESULT CompleteConnect(const CMediaType& type) override;
    void BreakConnect() override;
    HRESULT ReceiveSample(IMediaSample* sample) override;
    HRESULT ReceiveEndOfStream() override;

    IVideoSoundSink& m_sink;
    std::mutex m_sinkMutex;
    bool m_open = false;
    CInputPin m_pin;
    CRenderSchedule m_schedule;
    FILTER_STATE m_state = State_Stopped;
    std::uint64_t m_segment = 0;     // of the samples the sink holds
};

}  // namespace vyxPlatform
