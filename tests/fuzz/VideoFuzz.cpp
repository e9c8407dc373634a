// Video files opened through the playback graph and played to their end: the source's reading,
// decoding and converting, the renderers' timing and the sound handed to a sink.
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "platform/video/vyxDShow.h"
#include "platform/video/vyxVideoSoundSink.h"
#include "platform/video/vyxVideoTestHooks.h"

namespace {

// Reads every byte of every picture, so that a short or misplaced one shows.
class TouchingRenderer final : public CBaseVideoRenderer {
public:
    TouchingRenderer() : CBaseVideoRenderer(MakeMediaGuid(MediaFourCC('F', 'U', 'Z', 'Z')), "fuzz", nullptr, nullptr) {}
    // Accepts only RGB24 with a format block at least as large as VIDEOINFOHEADER, so the source
    // has to convert to that before it can connect.
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->subtype == MEDIASUBTYPE_RGB24 && type->FormatLength() >= sizeof(VIDEOINFOHEADER) ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* bytes = nullptr;
        sample->GetPointer(&bytes);
        // Every byte the sample claims to hold is summed, so a length larger than its buffer shows
        // up under a sanitizer.
        for (long i = 0; i < sample->GetActualDataLength(); ++i) sum += bytes[i];
        return S_OK;
    }
    unsigned sum = 0;
};

// Sound sink that reads every sample the graph queues; Open records the channel count, which Queue
// multiplies by frames to get how many values it reads.
class CountingSink final : public vyxPlatform::IVideoSoundSink {
public:
    bool Open(int, int channels) override {
        m_channels = static_cast<std::size_t>(channels);
        return true;
    }
    void Queue(const std::int16_t* samples, std::size_t frames) override {
        for (std::size_t i = 0; i < frames * m_channels; ++i) sum += static_cast<unsigned>(samples[i]);
    }
    void SetPaused(bool) override {}
    void Flush() override {}
    void Close() override {}
    unsigned sum = 0;

private:
    std::size_t m_channels = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzsupport::InputFile file(data, size, "avi");
    CountingSink sink;
    // The sink and the manual clock are set before the graph is built and undone in reverse at the
    // end, so the next input starts from the defaults.
    vyxPlatform::SetVideoSoundSink(&sink);
    // Time is then stepped by AdvanceVideoClock below, a quarter second per step for at most 40
    // steps, so at most 10 seconds.
    vyxPlatform::UseManualVideoClock(true);
    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
    auto* renderer = new TouchingRenderer;
    IBaseFilter* source = nullptr;
    // The renderer joins the graph before the source, so that Connect can join the source's Output
    // pin to the renderer's In pin.
    graph->AddFilter(renderer, "render");
    if (SUCCEEDED(graph->AddSourceFilter(file.Path().c_str(), "SOURCE", &source))) {
        IPin* in = nullptr;
        IPin* out = nullptr;
        IPin* audio = nullptr;
        renderer->FindPin("In", &in);
        // A source with no Output pin leaves the renderer unconnected, and an Audio pin, when
        // there is one, is left to Render.
        if (SUCCEEDED(source->FindPin("Output", &out))) {
            graph->Connect(out, in);
            out->Release();
        }
        if (SUCCEEDED(source->FindPin("Audio", &audio))) {
            graph->Render(audio);
            audio->Release();
        }
        in->Release();
        IMediaControl* control = nullptr;
        IMediaPosition* position = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        // Control, position and events are all used below without a null check.
        control->Run();
        // Played to its end (or for a while), wound back once, paused and played again.
        for (int step = 0; step < 40; ++step) {
            vyxPlatform::AdvanceVideoClock(0.25);
            long code = 0;
            LONG_PTR p1 = 0, p2 = 0;
            // Events are polled without waiting, and EC_COMPLETE ends playback before the 40 steps
            // run out.
            if (events->GetEvent(&code, &p1, &p2, 0) == S_OK && code == EC_COMPLETE) break;
            // Step 3 seeks to 0.1 seconds, step 5 pauses and step 6 resumes, so the renderers'
            // timing runs after a seek and after a pause.
            if (step == 3) position->put_CurrentPosition(0.1);
            if (step == 5) control->Pause();
            if (step == 6) control->Run();
        }
        // Playback is stopped before the interfaces are released.
        control->Stop();
        control->Release();
        position->Release();
        events->Release();
        source->Release();
    }
    graph->Release();
    // The renderer made with new is released after the graph that held it.
    renderer->Release();
    vyxPlatform::UseManualVideoClock(false);
    vyxPlatform::SetVideoSoundSink(nullptr);
    return 0;
}
