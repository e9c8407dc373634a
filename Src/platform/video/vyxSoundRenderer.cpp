/*
 * Accepts only 16-bit PCM wave types and opens the sound sink with the type's rate and channel
 * count when the connection's type is set. Each sample's bytes go to the sink as whole frames.
 * State changes pause, resume or flush the sink, and the first sample of a new segment flushes
 * what the sink still holds. m_sinkMutex is held around every sink call and every use of m_open.
 */
#include "platform/video/vyxSoundRenderer.h"

#include <cstring>
#include <vector>

namespace vyxPlatform {

namespace {

constexpr GUID kSoundRendererId = MakeMediaGuid(MediaFourCC('S', 'N', 'D', 'R'));

// The type's wave format, when it is 16-bit PCM.
bool Pcm16Of(const CMediaType& type, WAVEFORMATEX& format) {
    // The length check comes before the memcpy, which reads a full WAVEFORMATEX from the format
    // block.
    if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM ||
        type.formattype != FORMAT_WaveFormatEx || type.FormatLength() < sizeof(WAVEFORMATEX))
        return false;
    std::memcpy(&format, type.Format(), sizeof format);
    // The block must be exactly two bytes per channel, e.g. 4 for stereo, so dividing a sample's
    // length by it gives whole frames.
    return format.wBitsPerSample == 16 && format.nChannels > 0 && format.nSamplesPerSec > 0 &&
           format.nBlockAlign == format.nChannels * 2;
}
}  // namespace

CSoundRenderer::CSoundRenderer(IVideoSoundSink& sink)
    : CBaseRenderer(kSoundRendererId, "Sound Renderer", nullptr, nullptr), m_sink(sink) {}

HRESULT CSoundRenderer::CheckMediaType(const CMediaType* type) {
    WAVEFORMATEX format;
    return type && Pcm16Of(*type, format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSoundRenderer::SetMediaType(const CMediaType* type) {
    WAVEFORMATEX format;
    if (!type || !Pcm16Of(*type, format)) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    m_open = m_sink.Open(static_cast<int>(format.nSamplesPerSec), format.nChannels);
    if (!m_open) return VFW_E_TYPE_NOT_ACCEPTED;
    m_frameBytes = format.nBlockAlign;
    // The sink starts paused; only OnStateChange with State_Running lets it play.
    m_sink.SetPaused(true);
    return S_OK;
}

void CSoundRenderer::BreakConnect() {
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    // Close is called only after a successful Open.
    if (m_open) m_sink.Close();
    m_open = false;
}

void CSoundRenderer::OnStateChange(FILTER_STATE state) {
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (!m_open) return;
    m_sink.SetPaused(state != State_Running);
    // Stopping also drops queued sound, so the next run does not play samples from before the
    // stop.
    if (state == State_Stopped) m_sink.Flush();
}

HRESULT CSoundRenderer::DoRenderSample(IMediaSample* sample) {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const long length = sample->GetActualDataLength();
    const std::uint64_t segment = Segment();
    std::lock_guard<std::mutex> guard(m_sinkMutex);
    if (!m_open || !bytes || length <= 0) return S_OK;
    // The first samples after a jump: what the sink still holds belongs to the old place.
    if (segment != m_segment) {
        // m_segment is 0 before the first sample, when the sink holds nothing to drop.
        if (m_segment != 0) m_sink.Flush();
        m_segment = segment;
    }
    // The bytes are copied into an int16 buffer before they reach the sink; an odd trailing byte
    // is left out. Example: 4096 bytes of stereo give 2048 values and 4096 / 4 = 1024 frames
    // queued.
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(length) / sizeof(std::int16_t));
    std::memcpy(pcm.data(), bytes, pcm.size() * sizeof(std::int16_t));
    m_sink.Queue(pcm.data(), static_cast<std::size_t>(length) / m_frameBytes);
    return S_OK;
}

}  // namespace vyxPlatform
