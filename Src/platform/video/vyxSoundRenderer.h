// The renderer the graph puts on a video's audio pin while a sound sink is installed: it hands the
// PCM samples to the sink a little ahead of their time and tells it when the video pauses, runs,
// jumps or closes. Every call into the sink is made under one lock.
#pragma once

#include <mutex>

#include "platform/video/vyxDShow.h"
#include "platform/video/vyxVideoSoundSink.h"

namespace vyxPlatform {

class CSoundRenderer final : public CBaseRenderer {
public:
    // How far ahead of their time samples reach the sink.
    static constexpr REFERENCE_TIME kLead = kReferenceTimePerSecond / 5;

    explicit CSoundRenderer(IVideoSoundSink& sink);

    // 16-bit PCM in a WAVEFORMATEX.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Opens the sink; refused when the sink refuses the sound.
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

private:
    ~CSoundRenderer() override = default;
    void BreakConnect() override;
    void OnStateChange(FILTER_STATE state) override;
    REFERENCE_TIME RenderLead() const override { return kLead; }

    IVideoSoundSink& m_sink;
    std::mutex m_sinkMutex;
    bool m_open = false;
    std::size_t m_frameBytes = 0;    // one sample of every channel
    std::uint64_t m_segment = 0;     // of the samples the sink holds
};

}  // namespace vyxPlatform
