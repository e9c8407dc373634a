/*
 * Implements CBaseRenderer through a private Impl, which is both the input pin's owner and the
 * holder of the renderer's state. The pin forwards type checks, connects, breaks and samples to
 * Impl, which calls the renderer's virtuals. Each sample first waits on the CRenderSchedule, given
 * its times and RenderLead, before it reaches DoRenderSample. The reference count and the drawn
 * counter are atomic because samples arrive on the streaming thread. State changes are only
 * recorded and passed on to OnStateChange.
 */
#include <atomic>

#include "platform/video/vyxDShow.h"
#include "platform/video/vyxInputPin.h"
#include "platform/video/vyxRefCounted.h"
#include "platform/video/vyxRenderSchedule.h"

struct CBaseRenderer::Impl final : vyxPlatform::CInputPin::IOwner {
    Impl(CBaseRenderer& renderer) : self(renderer), pin(renderer, *this) {}

    HRESULT CheckConnectType(const CMediaType& type) override { return self.CheckMediaType(&type); }
    HRESULT CompleteConnect(const CMediaType& type) override {
        const HRESULT hr = self.SetMediaType(&type);
        // The counter is reset only when a connection succeeds, so FramesDrawn counts from that
        // connection.
        if (SUCCEEDED(hr)) drawn = 0;
        return hr;
    }
    void BreakConnect() override { self.BreakConnect(); }
    HRESULT ReceiveSample(IMediaSample* sample) override {
        REFERENCE_TIME start = 0, end = 0;
        sample->GetTime(&start, &end);
        // When the schedule says no, the sample is dropped: it is not rendered, not counted, and
        // S_FALSE goes back to the pin.
        if (!schedule.WaitFor(start, end, self.RenderLead())) return S_FALSE;
        const HRESULT hr = self.DoRenderSample(sample);
        // The sample is counted even when DoRenderSample failed.
        ++drawn;
        return hr;
    }
    HRESULT ReceiveEndOfStream() override {
        schedule.EndOfStream();
        return S_OK;
    }
    HRESULT SetState(FILTER_STATE next) {
        state = next;
        self.OnStateChange(next);
        return S_OK;
    }

    CBaseRenderer& self;
    vyxPlatform::CInputPin pin;
    vyxPlatform::CRenderSchedule schedule;
    // Starts at 1 for the maker's reference.
    std::atomic<ULONG> references{1};
    std::atomic<long> drawn{0};
    FILTER_STATE state = State_Stopped;
};

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char*, IUnknown*, HRESULT* result)
    : m_clsid(clsid), m_impl(std::make_unique<Impl>(*this)) {
    if (result) *result = S_OK;
}

CBaseRenderer::~CBaseRenderer() = default;

ULONG CBaseRenderer::AddRef() { return ++m_impl->references; }

// At zero the renderer deletes itself, and the Impl and its pin go with it.
ULONG CBaseRenderer::Release() {
    const ULONG left = --m_impl->references;
    if (left == 0) delete this;
    return left;
}

HRESULT CBaseRenderer::EnumPins(IEnumPins** pins) {
    if (!pins) return E_POINTER;
    *pins = new vyxPlatform::TSnapshotEnum<IEnumPins, IPin>({&m_impl->pin});
    return S_OK;
}

HRESULT CBaseRenderer::FindPin(const char* id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    *pin = nullptr;
    if (m_impl->pin.Id() != id) return VFW_E_NOT_FOUND;
    // The caller receives a reference it must release.
    m_impl->pin.AddRef();
    *pin = &m_impl->pin;
    return S_OK;
}

HRESULT CBaseRenderer::JoinFilterGraph(IFilterGraph* graph, const char*) {
    // Passes the graph, or null when the renderer leaves it, on to the schedule.
    m_impl->schedule.Join(graph);
    return S_OK;
}

HRESULT CBaseRenderer::Stop() { return m_impl->SetState(State_Stopped); }

HRESULT CBaseRenderer::Pause() { return m_impl->SetState(State_Paused); }

HRESULT CBaseRenderer::Run(REFERENCE_TIME) { return m_impl->SetState(State_Running); }

HRESULT CBaseRenderer::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_impl->state;
    return S_OK;
}

long CBaseRenderer::FramesDrawn() const { return m_impl->drawn.load(); }

HRESULT CBaseRenderer::SetMediaType(const CMediaType*) { return S_OK; }

std::uint64_t CBaseRenderer::Segment() const { return m_impl->schedule.Segment(); }
