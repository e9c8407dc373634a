#include "platform/video/vyxSoundRenderer.h"

#include <cstring>
#include <vector>

namespace vyxPlatform {

namespace {
std::atomic<IVideoSoundSink*> g_sink{nullptr};
}

void SetVideoSoundSink(IVideoSoundSink* sink) { g_sink.store(sink); }
IVideoSoundSink* GetVideoSoundSink() { return g_sink.load(); }

HRESULT CSoundRenderer::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    *pins = new TSnapshotEnum<IEnumPins, IPin>({&m_pin});
    return S_OK;
}

HRESULT CSoundRenderer::FindPin(const char* id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    if (m_pin.Id() != id) return VFW_E_NOT_FOUND;
    m_pin.AddRef();
    *pin = &m_pin;
    return S_OK;
}

HRESULT CSoundRenderer::JoinFilterGraph(IFilterGraph* graph, const char*) {
    m_schedule.Join(graph);
    return S_OK;
}

HRESULT CSoundRenderer::Stop() {
    m_state = State_Stopped;
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (!m_open) return S_OK;
    m_sink.SetPaused(true);
    m_sink.Flush();
    return S_OK;
}

HRESULT CSoundRenderer::Pause() {
    m_state = State_Paused;
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (m_open) m_sink.SetPaused(true);
    return S_OK;
}

HRESULT CSoundRenderer::Run(REFERENCE_TIME) {
    m_state = State_Running;
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (m_open) m_sink.SetPaused(false);
    return S_OK;
}

HRESULT CSoundRenderer::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_state;
    return S_OK;
}

HRESULT CSoundRenderer::CheckConnectType(const CMediaType& type) {
    if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
        type.formattype != FORMAT_WaveFormatEx || type.FormatLength() < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX format;
    std::memcpy(&format, type.Format(), sizeof format);
    return format.wBitsPerSample == 16 && format.nChannels > 0 && format.nSamplesPerSec > 0 ? S_OK
                                                                                             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSoundRenderer::CompleteConnect(const CMediaType& type) {
    WAVEFORMATEX format;
    std::memcpy(&format, type.Format(), sizeof format);
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    m_open = m_sink.Open(static_cast<int>(format.nSamplesPerSec), format.nChannels);
    if (m_open) m_sink.SetPaused(true);
    return m_open ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void CSoundRenderer::BreakConnect() {
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (m_open) m_sink.Close();
    m_open = false;
}

HRESULT CSoundRenderer::ReceiveSample(IMediaSample* sample) {
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    const std::uint64_t segment = m_schedule.Segment();
    if (!m_schedule.WaitFor(start, end, kLead)) return S_FALSE;
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const long length = sample->GetActualDataLength();
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (!m_open || !bytes || length <= 0) return S_OK;
    // The first samples after a jump: what the sink still holds belongs to the old place.
    if (segment != m_segment) {
        if (m_segment != 0) m_sink.Flush();
        m_segment = segment;
    }
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(length) / sizeof(std::int16_t));
    std::memcpy(pcm.data(), bytes, pcm.size() * sizeof(std::int16_t));
    const std::size_t frameBytes = m_pin.Type().lSampleSize;   // every channel's sample
    m_sink.Queue(pcm.data(), static_cast<std::size_t>(length) / frameBytes);
    return S_OK;
}

HRESULT CSoundRenderer::ReceiveEndOfStream() {
    m_schedule.EndOfStream();
    return S_OK;
}

}  // namespace vyxPlatform
