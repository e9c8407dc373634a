/*
 * Paces a renderer's samples on its graph's timeline. Join picks the graph, WaitFor blocks each
 * sample until its start minus the lead, and EndOfStream waits for the latest sample end seen in
 * the current segment before it reports completion.
 */
#include "platform/video/vyxRenderSchedule.h"

#include <algorithm>

#include "platform/video/vyxFilterGraph.h"

namespace vyxPlatform {

void CRenderSchedule::Join(IFilterGraph* graph) {
    // A graph that is not a CFilterGraph gives null here, so samples then pass at once.
    m_graph = dynamic_cast<CFilterGraph*>(graph);
    m_epoch = 0;
    m_lastEnd = 0;
}

std::uint64_t CRenderSchedule::Segment() const {
    return m_graph ? m_graph->Timeline().SegmentEpoch() : 0;
}

bool CRenderSchedule::WaitFor(REFERENCE_TIME start, REFERENCE_TIME end, REFERENCE_TIME lead) {
    if (!m_graph) return true;
    const std::uint64_t segment = Segment();
    // A seek or stop starts a new segment, so an end remembered from the old one must not delay
    // this one's completion.
    if (segment != m_epoch) {
        m_epoch = segment;
        m_lastEnd = 0;
    }
    if (!m_graph->Timeline().WaitUntil(start - lead, segment)) return false;
    m_lastEnd = std::max(m_lastEnd, end);
    return true;
}

void CRenderSchedule::EndOfStream() {
    if (!m_graph) return;
    const std::uint64_t segment = Segment();
    // If the segment changed after the last sample, no sample of it was seen; completion is then
    // due at 0, at once. Example: m_lastEnd 5 s in epoch 3 and segment now 4 gives due 0.
    const REFERENCE_TIME due = segment == m_epoch ? m_lastEnd : 0;
    if (m_graph->Timeline().WaitUntil(due, segment)) m_graph->NotifyComplete(segment);
}

}  // namespace vyxPlatform
