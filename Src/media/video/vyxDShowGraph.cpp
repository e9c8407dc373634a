/*
 * Builds and drives a DirectShow filter graph that plays one video file into a Direct3D 8 texture.
 * Open first closes any earlier graph, then creates the graph and a CTextureRenderer and connects
 * the file's "Output" pin to the renderer's "In" pin, which makes the renderer create its texture.
 * It optionally renders the remaining output pins and then runs the graph. The control, position
 * and event interfaces are all taken from the graph and released before it in Close. While they
 * are null, the other methods do nothing or answer defaults.
 */
#include "media/video/vyxDShowGraph.h"

#include <cstdio>
#include <vector>

#include "engine/vyxLog.h"
#include "media/video/vyxTextureRenderer.h"
#include "platform/window/vyxWindows.h"

namespace {

// Releases a held COM reference and nulls the slot; a null slot is left as it is.
template <typename T>
void ReleaseAndClear(T*& held) {
    if (held) held->Release();
    held = nullptr;
}

// Failures to build the graph itself are shown, as they mean the player is missing.
void ShowFailure(const char* text, HRESULT hr) {
    char message[512];
    // text is the format string, and hr is printed into it as hex.
    std::snprintf(message, sizeof message, text, static_cast<unsigned>(hr));
    MessageBox(nullptr, message, "AVIRendering", MB_ICONERROR);
}

// Every pin of every filter of the graph, each holding a reference.
std::vector<IPin*> AllPins(IGraphBuilder* graph) {
    std::vector<IPin*> pins;
    IEnumFilters* filters = nullptr;
    if (FAILED(graph->EnumFilters(&filters))) return pins;
    IBaseFilter* filter = nullptr;
    // Next hands back each filter with a reference, released once its pins are taken; the pins
    // keep their references for the caller.
    while (filters->Next(1, &filter, nullptr) == S_OK) {
        IEnumPins* list = nullptr;
        if (SUCCEEDED(filter->EnumPins(&list))) {
            IPin* pin = nullptr;
            while (list->Next(1, &pin, nullptr) == S_OK) pins.push_back(pin);
            list->Release();
        }
        filter->Release();
    }
    filters->Release();
    return pins;
}

}  // namespace

CDShowGraph::~CDShowGraph() {
    Close();
}

IDirect3DTexture8* CDShowGraph::Open(IDirect3DDevice8* device, const std::string& file, bool renderOtherPins) {
    // One video at a time: the one playing stops and goes.
    Close();
    m_device = device;
    if (!device) {
        vyxLib::LogPrint("Video: can't play \"%s\" without a device", file.c_str());
        return nullptr;
    }
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_graph));
    // Cleared on failure so that Close and IsOpen see no graph.
    if (FAILED(hr)) {
        m_graph = nullptr;
        ShowFailure("Could not create CoCreateInstance CLSID_FilterGraph!  hr=0x%x", hr);
        return nullptr;
    }
    m_renderer = new CTextureRenderer(device, nullptr, &hr);
    if (FAILED(hr)) {
        ShowFailure("Could not create CTextureRenderer!  hr=0x%x", hr);
        Close();
        return nullptr;
    }

    IBaseFilter* source = nullptr;
    IPin* input = nullptr;
    IPin* output = nullptr;
    // Each step runs only when every step before it succeeded, so hr ends up holding the first
    // failure; only a failing Connect is logged here.
    hr = m_graph->AddFilter(m_renderer, "TEXTURERENDERER");
    if (SUCCEEDED(hr)) hr = m_graph->AddSourceFilter(file.c_str(), "SOURCE", &source);
    if (SUCCEEDED(hr)) hr = m_renderer->FindPin("In", &input);
    if (SUCCEEDED(hr)) hr = source->FindPin("Output", &output);
    if (SUCCEEDED(hr)) {
        hr = m_graph->Connect(output, input);
        if (FAILED(hr)) vyxLib::LogPrint("Video: the pictures of \"%s\" can't be shown (0x%x)", file.c_str(),
                                         static_cast<unsigned>(hr));
    }
    // The local references are released on success and failure alike; ReleaseAndClear skips any
    // that were never set.
    ReleaseAndClear(input);
    ReleaseAndClear(output);
    ReleaseAndClear(source);
    if (FAILED(hr)) {
        Close();
        return nullptr;
    }
    // Runs after Connect so that the pins of filters it added are included.
    if (renderOtherPins) RenderOtherPins();

    m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
    m_graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_position));
    m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_event));
    // A graph that lacks any of the three interfaces, or refuses to run, is closed, so an open
    // graph always holds all three.
    if (!m_control || !m_position || !m_event || FAILED(m_control->Run())) {
        Close();
        return nullptr;
    }
    return m_renderer->GetTexture();
}

void CDShowGraph::RenderOtherPins() {
    // Pins are collected before any Render because Render adds filters to the graph being walked;
    // pins of filters added here are not visited.
    std::vector<IPin*> pins = AllPins(m_graph);
    for (IPin* pin : pins) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        IPin* peer = nullptr;
        // ConnectedTo hands back the peer with a reference, which is released at once. Render
        // failures are ignored, so a stream nothing can play stays silent.
        if (pin->ConnectedTo(&peer) == S_OK)
            peer->Release();
        else if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
            m_graph->Render(pin);
        pin->Release();
    }
}

void CDShowGraph::Close() {
    // Stopped before any release so that the streaming thread no longer delivers samples to the
    // renderer.
    if (m_control) m_control->Stop();
    ReleaseAndClear(m_control);
    ReleaseAndClear(m_event);
    ReleaseAndClear(m_position);
    // The graph's last reference stops its streaming thread and lets its filters go.
    ReleaseAndClear(m_graph);
    ReleaseAndClear(m_renderer);
}

bool CDShowGraph::CheckEnd(bool loop) {
    if (!m_event) return true;
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    // A zero timeout answers at once: with no pending event GetEvent fails and the answer is
    // false, meaning not ended.
    if (FAILED(m_event->GetEvent(&code, &param1, &param2, 0))) return false;
    const bool ended = code == EC_COMPLETE;
    // Rewinding the position makes the still-running graph play again from the start.
    if (ended && loop && m_position) m_position->put_CurrentPosition(0);
    // Every event taken must have its parameters freed, whether it was the end or not.
    m_event->FreeEventParams(code, param1, param2);
    return ended;
}

void CDShowGraph::Run() {
    if (m_control) m_control->Run();
}

void CDShowGraph::Pause() {
    if (m_control) m_control->Pause();
}

double CDShowGraph::GetPosition() const {
    REFTIME position = 0;
    if (!m_position || FAILED(m_position->get_CurrentPosition(&position))) return 0.0;
    return position;
}

IDirect3DTexture8* CDShowGraph::GetTexture() const {
    return m_graph && m_renderer ? m_renderer->GetTexture() : nullptr;
}
