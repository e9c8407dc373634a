/*
 * Keeps the filters of one playback graph, each with a reference, connects their pins directly,
 * and drives them together with the shared timeline. When the graph leaves the stopped state it
 * counts the renderers, then pauses every filter in reverse order of addition before running or
 * pausing. Renderers report the end of their stream through NotifyComplete, tagged with the
 * timeline epoch. EC_COMPLETE is queued once per epoch, after every counted renderer has reported.
 * Events and queued log lines share m_eventMutex. Lines queued through QueueLog reach the system
 * log only when a control, event or destructor call flushes them.
 */
#include "platform/video/vyxFilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/system/vyxSystem.h"
#include "platform/video/vyxAvSourceFilter.h"
#include "platform/video/vyxRefCounted.h"
#include "platform/video/vyxSoundRenderer.h"
#include "platform/video/vyxVideoSoundSink.h"

namespace vyxPlatform {

namespace {

// Every pin of a filter, each with a reference the caller releases.
std::vector<IPin*> PinsOf(IBaseFilter* filter) {
    // A filter that cannot enumerate its pins yields an empty list.
    std::vector<IPin*> pins;
    IEnumPins* list = nullptr;
    if (FAILED(filter->EnumPins(&list))) return pins;
    IPin* pin = nullptr;
    while (list->Next(1, &pin, nullptr) == S_OK) pins.push_back(pin);
    list->Release();
    return pins;
}

void ReleaseAll(std::vector<IPin*>& pins) {
    for (IPin* pin : pins) pin->Release();
    pins.clear();
}

PIN_DIRECTION DirectionOf(IPin* pin) {
    PIN_DIRECTION direction = PINDIR_INPUT;
    // The query's result is ignored, so a pin whose query fails counts as an input.
    pin->QueryDirection(&direction);
    return direction;
}

bool IsConnected(IPin* pin) {
    IPin* peer = nullptr;
    // ConnectedTo hands over a reference, which is dropped at once.
    if (pin->ConnectedTo(&peer) != S_OK) return false;
    peer->Release();
    return true;
}

// Breaks the connections of a filter's pins, both ends of each.
void DisconnectAll(IBaseFilter* filter) {
    std::vector<IPin*> pins = PinsOf(filter);
    for (IPin* pin : pins) {
        IPin* peer = nullptr;
        if (pin->ConnectedTo(&peer) == S_OK) {
            // The peer is disconnected first, then the pin itself, so neither end keeps the other.
            peer->Disconnect();
            peer->Release();
        }
        pin->Disconnect();
    }
    ReleaseAll(pins);
}

}  // namespace

// Stops first so that no streaming delivery runs during teardown. Every filter is disconnected
// before any leaves the graph or is released, so no disconnect reaches a released peer.
CFilterGraph::~CFilterGraph() {
    Stop();
    for (const SFilter& entry : m_filters) DisconnectAll(entry.filter);
    for (const SFilter& entry : m_filters) {
        entry.filter->JoinFilterGraph(nullptr, nullptr);
        entry.filter->Release();
    }
    m_filters.clear();
    FlushLog();
}

ULONG CFilterGraph::AddRef() { return ++m_references; }

ULONG CFilterGraph::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CFilterGraph::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IGraphBuilder)
        *object = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
        *object = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaPosition)
        *object = static_cast<IMediaPosition*>(this);
    else if (iid == IID_IMediaEvent)
        *object = static_cast<IMediaEvent*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Each interface handed out points at the same object and carries its own reference.
    AddRef();
    return S_OK;
}

// --- building -------------------------------------------------------------------------------

HRESULT CFilterGraph::AddFilter(IBaseFilter* filter, const char* name) {
    // Adding the same filter twice gives VFW_E_WRONG_STATE. The reference is taken only after
    // JoinFilterGraph succeeds, so a refused filter is not held. A null name is stored as "".
    if (!filter) return E_POINTER;
    for (const SFilter& entry : m_filters)
        if (entry.filter == filter) return VFW_E_WRONG_STATE;
    const HRESULT hr = filter->JoinFilterGraph(this, name);
    if (FAILED(hr)) return hr;
    filter->AddRef();
    m_filters.push_back(SFilter{filter, name ? name : ""});
    return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* filter) {
    const auto it = std::find_if(m_filters.begin(), m_filters.end(),
                                 [filter](const SFilter& entry) { return entry.filter == filter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    // Removal is only allowed while stopped, and it breaks both ends of every connection first.
    if (m_timeline.State() != State_Stopped) return VFW_E_WRONG_STATE;
    DisconnectAll(filter);
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->Release();
    m_filters.erase(it);
    return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** filters) {
    if (!filters) return E_POINTER;
    std::vector<IBaseFilter*> list;
    for (const SFilter& entry : m_filters) list.push_back(entry.filter);
    *filters = new TSnapshotEnum<IEnumFilters, IBaseFilter>(std::move(list));
    return S_OK;
}

HRESULT CFilterGraph::ConnectDirect(IPin* output, IPin* input, const CMediaType* type) {
    if (!output || !input) return E_POINTER;
    // Connections are made only while stopped. The direction check catches output and input passed
    // in the wrong order.
    if (m_timeline.State() != State_Stopped) return VFW_E_WRONG_STATE;
    if (DirectionOf(output) != PINDIR_OUTPUT || DirectionOf(input) != PINDIR_INPUT) return E_INVALIDARG;
    return output->Connect(input, type);
}

HRESULT CFilterGraph::Connect(IPin* output, IPin* input) {
    // The source converts its pictures to any type it offers, so a direct connection is the only one
    // to try: no converter needs inserting.
    return ConnectDirect(output, input, nullptr);
}

// Only an output whose first offered type is audio can be rendered, and only while a sound sink is
// installed. On failure the new renderer is removed again. The local reference is dropped either
// way, leaving the graph's own. Every failure is reported as VFW_E_CANNOT_RENDER.
HRESULT CFilterGraph::Render(IPin* output) {
    if (!output) return E_POINTER;
    if (DirectionOf(output) != PINDIR_OUTPUT || IsConnected(output)) return VFW_E_ALREADY_CONNECTED;
    std::vector<CMediaType> types;
    output->EnumMediaTypes(&types);
    IVideoSoundSink* sink = GetVideoSoundSink();
    if (types.empty() || types.front().majortype != MEDIATYPE_Audio || !sink) return VFW_E_CANNOT_RENDER;
    auto* renderer = new CSoundRenderer(*sink);
    HRESULT hr = AddFilter(renderer, "Sound Renderer");
    if (SUCCEEDED(hr)) {
        IPin* input = nullptr;
        hr = renderer->FindPin("In", &input);
        if (SUCCEEDED(hr)) {
            hr = Connect(output, input);
            input->Release();
        }
        if (FAILED(hr)) RemoveFilter(renderer);
    }
    renderer->Release();
    return FAILED(hr) ? VFW_E_CANNOT_RENDER : S_OK;
}

HRESULT CFilterGraph::AddSourceFilter(const char* file, const char* name, IBaseFilter** filter) {
    if (!file || !filter) return E_POINTER;
    *filter = nullptr;
    CAvSourceFilter* source = nullptr;
    std::string why;
    // On failure, why holds the reason, which is logged with the file name.
    HRESULT hr = CAvSourceFilter::Create(file, &source, why);
    if (FAILED(hr)) {
        SystemLog(std::string("Video: can't play \"") + file + "\": " + why);
        return hr;
    }
    hr = AddFilter(source, name);
    if (FAILED(hr)) {
        // Drops the source's only reference, which destroys it.
        source->Release();
        return hr;
    }
    *filter = source;
    return S_OK;
}

std::vector<CAvSourceFilter*> CFilterGraph::Sources() const {
    std::vector<CAvSourceFilter*> sources;
    for (const SFilter& entry : m_filters)
        if (auto* source = dynamic_cast<CAvSourceFilter*>(entry.filter)) sources.push_back(source);
    return sources;
}

// A renderer is any filter with a connected input pin and no output pin. The source has outputs,
// and an unconnected renderer has no connected input, so neither is counted. The result is how
// many completion notices make up EC_COMPLETE.
int CFilterGraph::CountRenderers() const {
    int renderers = 0;
    for (const SFilter& entry : m_filters) {
        std::vector<IPin*> pins = PinsOf(entry.filter);
        const bool hasOutput = std::any_of(pins.begin(), pins.end(), [](IPin* p) { return DirectionOf(p) == PINDIR_OUTPUT; });
        const bool fed = std::any_of(pins.begin(), pins.end(),
                                     [](IPin* p) { return DirectionOf(p) == PINDIR_INPUT && IsConnected(p); });
        if (fed && !hasOutput) ++renderers;
        ReleaseAll(pins);
    }
    return renderers;
}

// --- control --------------------------------------------------------------------------------

void CFilterGraph::StartFilters(FILTER_STATE target) {
    FlushLog();
    const FILTER_STATE was = m_timeline.State();
    // Only when leaving the stopped state are the renderer count and the completion count reset
    // and all filters paused.
    if (was == State_Stopped) {
        {
            std::lock_guard<std::mutex> guard(m_eventMutex);
            m_renderers = CountRenderers();
            m_completed = 0;
        }
        // Renderers first, so that they are ready when the source starts handing out.
        for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) it->filter->Pause();
    }
    // Running starts the timeline, then each filter. A pause from running pauses the filters here;
    // coming from stopped they were paused above. EC_PAUSED is posted on every pause request, even
    // when already paused.
    if (target == State_Running) {
        m_timeline.Run();
        for (const SFilter& entry : m_filters) entry.filter->Run(0);
    } else {
        m_timeline.Pause();
        if (was == State_Running)
            for (const SFilter& entry : m_filters) entry.filter->Pause();
        PostEvent(EC_PAUSED);
    }
}

HRESULT CFilterGraph::Run() {
    StartFilters(State_Running);
    return S_OK;
}

HRESULT CFilterGraph::Pause() {
    StartFilters(State_Paused);
    return S_OK;
}

HRESULT CFilterGraph::Stop() {
    // Stopping while stopped does nothing. The timeline stops before the filters.
    if (m_timeline.State() == State_Stopped) return S_OK;
    m_timeline.Stop();
    for (const SFilter& entry : m_filters) entry.filter->Stop();
    FlushLog();
    return S_OK;
}

HRESULT CFilterGraph::GetState(long, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = m_timeline.State();
    return S_OK;
}

// --- position -------------------------------------------------------------------------------

HRESULT CFilterGraph::get_Duration(REFTIME* length) {
    if (!length) return E_POINTER;
    // With no sources the duration is 0.
    REFERENCE_TIME longest = 0;
    for (const CAvSourceFilter* source : Sources()) longest = std::max(longest, source->Duration());
    *length = static_cast<REFTIME>(longest) / kReferenceTimePerSecond;
    return S_OK;
}

HRESULT CFilterGraph::put_CurrentPosition(REFTIME time) {
    // A day is further than any video goes, and keeps the conversion defined.
    if (!(time >= 0)) time = 0;
    time = std::min(time, 86400.0);
    const auto position = static_cast<REFERENCE_TIME>(std::llround(time * kReferenceTimePerSecond));
    // The sources are asked to seek before the timeline moves to the new position.
    for (CAvSourceFilter* source : Sources()) source->RequestSeek(position);
    m_timeline.Seek(position);
    return S_OK;
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    REFTIME length = 0;
    get_Duration(&length);
    const REFTIME now = static_cast<REFTIME>(m_timeline.StreamTime()) / kReferenceTimePerSecond;
    *time = std::clamp(now, 0.0, length > 0 ? length : std::max(now, 0.0));
    return S_OK;
}

// --- events ---------------------------------------------------------------------------------

void CFilterGraph::PostEvent(long code, LONG_PTR param1, LONG_PTR param2) {
    std::lock_guard<std::mutex> guard(m_eventMutex);
    m_events.push_back(SEvent{code, param1, param2});
    m_eventArrived.notify_all();
}

void CFilterGraph::NotifyComplete(std::uint64_t epoch) {
    // After a reset of the counter for a new epoch, EC_COMPLETE is posted when the count reaches
    // m_renderers. With 2 renderers the second notice posts it and a third does not, since the
    // count becomes 3. With 0 renderers it is never posted.
    if (epoch != m_timeline.Epoch()) return;   // a segment since left behind
    std::lock_guard<std::mutex> guard(m_eventMutex);
    if (epoch != m_completeEpoch) {
        m_completeEpoch = epoch;
        m_completed = 0;
    }
    if (++m_completed != m_renderers) return;
    m_events.push_back(SEvent{EC_COMPLETE, S_OK, 0});
    m_eventArrived.notify_all();
}

HRESULT CFilterGraph::GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long milliseconds) {
    if (!code || !param1 || !param2) return E_POINTER;
    FlushLog();
    std::unique_lock<std::mutex> lock(m_eventMutex);
    // The wait happens only for a positive timeout; 0 or less just checks the queue once.
    if (milliseconds > 0)
        m_eventArrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !m_events.empty(); });
    if (m_events.empty()) return E_ABORT;
    const SEvent event = m_events.front();
    m_events.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(long, LONG_PTR, LONG_PTR) {
    return S_OK;   // no event carries anything allocated
}

void CFilterGraph::QueueLog(std::string line) {
    std::lock_guard<std::mutex> guard(m_eventMutex);
    m_log.push_back(std::move(line));
}

void CFilterGraph::FlushLog() {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> guard(m_eventMutex);
        // Swapping under the lock and logging outside it keeps SystemLog from running while
        // m_eventMutex is held.
        lines.swap(m_log);
    }
    for (const std::string& line : lines) SystemLog(line);
}

}  // namespace vyxPlatform

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused.
    if (clsid != CLSID_FilterGraph || outer) return E_NOINTERFACE;
    auto* graph = new vyxPlatform::CFilterGraph;
    // QueryInterface adds a reference and Release drops the creation one, so the caller holds the
    // only reference. For an unknown iid the count reaches zero and the graph is deleted.
    const HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
}
