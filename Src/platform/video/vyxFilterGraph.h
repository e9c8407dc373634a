// The filter graph: its filters by name, its time line, and the events and log lines its streaming
// thread leaves for the main thread. One object answers as the graph builder, the media control, the
// media position and the media event interface.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/video/vyxDShow.h"
#include "platform/video/vyxGraphTimeline.h"

namespace vyxPlatform {

class CAvSourceFilter;

class CFilterGraph final : public IGraphBuilder, public IMediaControl, public IMediaPosition, public IMediaEvent {
public:
    CFilterGraph() = default;
    CFilterGraph(const CFilterGraph&) = delete;
    CFilterGraph& operator=(const CFilterGraph&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;

    // IFilterGraph, IGraphBuilder
    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT AddFilter(IBaseFilter* filter, const char* name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT EnumFilters(IEnumFilters** filters) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const CMediaType* type) override;
    HRESULT Connect(IPin* output, IPin* input) override;
    HRESULT Render(IPin* output) override;
    HRESULT AddSourceFilter(const char* file, const char* name, IBaseFilter** filter) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(long milliseconds, FILTER_STATE* state) override;

    // IMediaPosition
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;

    // IMediaEvent
    HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long milliseconds) override;
    HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override;

    // --- the filters' side ---
    CGraphTimeline& Timeline() { return m_timeline; }
    // A renderer has played its stream to the end of the segment `epoch`; EC_COMPLETE follows once
    // every renderer has.
    void NotifyComplete(std::uint64_t epoch);
    // A line for the log, written by the main thread at its next call into the graph.
    void QueueLog(std::string line);

private:
    ~CFilterGraph() override;

    struct SFilter {
        IBaseFilter* filter;
        std::string name;
    };
    struct SEvent {
        long code;
        LONG_PTR param1;
        LONG_PTR param2;
    };

    // Pauses or runs the filters, starting the streaming when the graph was stopped.
    void StartFilters(FILTER_STATE target);
    void PostEvent(long code, LONG_PTR param1 = 0, LONG_PTR param2 = 0);
    void FlushLog();
    std::vector<CAvSourceFilter*> Sources() const;
    // Filters with a connected input pin and no output pin.
    int CountRenderers() const;

    std::atomic<ULONG> m_references{1};
    std::vector<SFilter> m_filters;
    CGraphTimeline m_timeline;

    std::mutex m_eventMutex;
    std::condition_variable m_eventArrived;
    std::deque<SEvent> m_events;
    std::vector<std::string> m_log;
    int m_renderers = 0;
    int m_completed = 0;
    std::uint64_t m_completeEpoch = 0;
};

}  // namespace vyxPlatform
