// What every renderer does with time: it holds each sample until its start comes on the graph's
// clock, and at the end of its stream it waits for the last sample's end before it tells the graph
// that it is done. Used on the streaming thread only, after the renderer joined its graph.
#pragma once

#include <cstdint>

#include "platform/video/vyxDShow.h"

namespace vyxPlatform {

class CFilterGraph;

class CRenderSchedule {
public:
    // The graph the renderer joined (null: none; samples then pass at once).
    void Join(IFilterGraph* graph);
    bool HasGraph() const { return m_graph != nullptr; }

    // Waits until `start - lead` comes; false when the sample belongs to a segment a newer seek or
    // a stop left behind, and must be dropped. `end` is remembered for the end of the stream.
    bool WaitFor(REFERENCE_TIME start, REFERENCE_TIME end, REFERENCE_TIME lead = 0);
    // The stream ended: waits for the last sample's end and tells the graph, unless the segment is
    // left behind first.
    void EndOfStream();
    // The segment the samples now arriving belong to.
    std::uint64_t Segment() const;

private:
    CFilterGraph* m_graph = nullptr;
    std::uint64_t m_epoch = 0;       // of m_lastEnd
    REFERENCE_TIME m_lastEnd = 0;
};

}  // namespace vyxPlatform
