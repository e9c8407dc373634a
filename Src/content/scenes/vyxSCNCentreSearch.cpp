/*
 * Builds a k-d tree once over the finite centres, splitting each cell at the median of its widest
 * axis until it holds at most eight points. Each cell keeps a live count, its earliest live
 * position and its smallest live weight, and Remove refreshes these from the point's leaf up to
 * the root. Nearest seeds its best with the earliest live position and walks the tree, dropping
 * cells that cannot win. It then scans the loose points, so it returns what an in-order scan with
 * the same tie rule would.
 */
#include "content/scenes/vyxSCNCentreSearch.h"

#include <algorithm>
#include <cmath>

#include "math/vyxMathFunctions.h"

namespace {

constexpr int kCellPoints = 8;   // a leaf cell holds up to this many points

// Axis 0 is x, 1 is y and anything else is z, the same numbering BuildCell uses when it picks the
// widest side.
float CentreCoordinate(const Vector3D& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool IsFiniteCentre(const Vector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// How far `p` lies outside [lo, hi] on one axis, as the difference of `p` and a point inside
// would round: never more than that difference's size.
float GapOutside(float p, float lo, float hi) {
    if (p < lo) return lo - p;
    if (p > hi) return p - hi;
    return 0.0f;
}

}  // namespace

CSCNCentreSearch::CSCNCentreSearch(const std::vector<SPoint>& points)
    : m_points(points), m_live(points.size(), 1), m_next(points.size()), m_previous(points.size()),
      m_cellOf(points.size(), -1) {
    const int count = static_cast<int>(points.size());
    // The list starts as 0, 1, …, count-1, so for three points next is {1, 2, -1} and previous is
    // {-1, 0, 1}.
    for (int i = 0; i < count; ++i) {
        m_next[i] = i + 1 < count ? i + 1 : -1;
        m_previous[i] = i - 1;
        if (IsFiniteCentre(points[i].centre))
            m_order.push_back(i);
        else
            m_loose.push_back(i);
    }
    m_first = count > 0 ? 0 : -1;
    if (!m_order.empty()) {
        // Median splits of n points into leaves of at most eight give about 2n/8 cells, so this
        // reserve usually covers every cell BuildCell appends.
        m_cells.reserve(2 * m_order.size() / kCellPoints + 2);
        // Only reached with at least one finite centre, because BuildCell reads m_order[begin] and
        // needs a non-empty range.
        BuildCell(0, static_cast<int>(m_order.size()), -1);
    }
}

int CSCNCentreSearch::BuildCell(int begin, int end, int parent) {
    const int index = static_cast<int>(m_cells.size());
    // The slot is taken before recursing, so the root is cell 0 and a parent's index is below its
    // children's. The cell is written back only at the end because the recursive calls may
    // reallocate m_cells.
    m_cells.emplace_back();
    SCell cell;
    cell.begin = begin;
    cell.end = end;
    cell.parent = parent;
    Vector3D& lo = cell.boxMin;
    Vector3D& hi = cell.boxMax;
    lo = hi = m_points[m_order[begin]].centre;
    for (int i = begin + 1; i < end; ++i) {
        const Vector3D& c = m_points[m_order[i]].centre;
        lo = Vector3D(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
        hi = Vector3D(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
    }
    if (end - begin > kCellPoints) {
        // Split at the median of the widest side.
        const Vector3D extent = cell.boxMax - cell.boxMin;
        // Ties go to x, then y, so extent (4, 4, 2) splits on x.
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
        const int middle = begin + (end - begin) / 2;
        // nth_element leaves the median at `middle` with no larger coordinate before it, so each
        // half stays a contiguous range of m_order. For example, 20 points become two ranges of
        // 10, and each is split again because 10 > 8.
        std::nth_element(m_order.begin() + begin, m_order.begin() + middle, m_order.begin() + end, [&](int a, int b) {
            return CentreCoordinate(m_points[a].centre, axis) < CentreCoordinate(m_points[b].centre, axis);
        });
        cell.left = BuildCell(begin, middle, index);
        cell.right = BuildCell(middle, end, index);
    } else {
        // A leaf records itself for each of its points, so Remove can start its upward refresh
        // there.
        for (int i = begin; i < end; ++i) m_cellOf[m_order[i]] = index;
    }
    m_cells[index] = cell;
    // The children were already refreshed by their own BuildCell calls, so the parent's summary is
    // combined from theirs.
    Refresh(index);
    return index;
}

void CSCNCentreSearch::Refresh(int index) {
    SCell& cell = m_cells[index];
    cell.live = 0;
    if (cell.left < 0) {
        for (int i = cell.begin; i < cell.end; ++i) {
            const int position = m_order[i];
            if (!m_live[position]) continue;
            const float weight = m_points[position].weight;
            // The first live point sets both fields, because their defaults mean nothing until
            // live is positive.
            if (cell.live == 0 || position < cell.firstLive) cell.firstLive = position;
            if (cell.live == 0 || weight < cell.minWeight) cell.minWeight = weight;
            ++cell.live;
        }
        return;
    }
    // An inner cell merges its children's summaries instead of rescanning, so a removal costs one
    // leaf scan plus one step per level.
    for (const int child : {cell.left, cell.right}) {
        const SCell& c = m_cells[child];
        if (c.live == 0) continue;
        if (cell.live == 0 || c.firstLive < cell.firstLive) cell.firstLive = c.firstLive;
        if (cell.live == 0 || c.minWeight < cell.minWeight) cell.minWeight = c.minWeight;
        cell.live += c.live;
    }
}

void CSCNCentreSearch::Remove(int position) {
    // An out-of-range or already removed position is ignored, so removing the same position twice
    // changes nothing.
    if (position < 0 || position >= static_cast<int>(m_points.size()) || !m_live[position]) return;
    m_live[position] = 0;
    const int next = m_next[position], previous = m_previous[position];
    if (previous >= 0) m_next[previous] = next;
    if (next >= 0) m_previous[next] = previous;
    if (m_first == position) m_first = next;
    // Non-finite points have m_cellOf -1 and touch no cell. For the others the loop ends at the
    // root, whose parent is -1.
    for (int cell = m_cellOf[position]; cell >= 0; cell = m_cells[cell].parent) Refresh(cell);
}

float CSCNCentreSearch::Distance(const Vector3D& from, const SPoint& to) {
    const Vector3D d = to.centre - from;
    // Worked example: from the origin to (3, 4, 0) with weight 2 gives 25 × 2 = 50.
    return kivMath::Dot(d, d) * to.weight;
}

float CSCNCentreSearch::LowerBound(const SCell& cell, const Vector3D& from) const {
    const Vector3D gap(GapOutside(from.x, cell.boxMin.x, cell.boxMax.x),
                       GapOutside(from.y, cell.boxMin.y, cell.boxMax.y),
                       GapOutside(from.z, cell.boxMin.z, cell.boxMax.z));
    // Worked example: from the origin, a box spanning x 2..5 that contains 0 on y and z gives gap
    // (2, 0, 0) and bound 4 × minWeight.
    return kivMath::Dot(gap, gap) * cell.minWeight;
}

void CSCNCentreSearch::Offer(int position, const Vector3D& from, SBest& best) const {
    const float distance = Distance(from, m_points[position]);
    // An equal distance goes to the smaller position, as an in-order scan that keeps its first
    // find would do.
    if (distance < best.distance || (distance == best.distance && position < best.position))
        best = SBest{distance, position};
}

void CSCNCentreSearch::Search(int index, const Vector3D& from, SBest& best) const {
    const SCell& cell = m_cells[index];
    if (cell.live == 0) return;
    const float bound = LowerBound(cell, from);
    // A cell is dropped when its bound is worse, or equal with its earliest live position after
    // the best, because then every point in it loses the tie too.
    if (bound > best.distance || (bound == best.distance && cell.firstLive > best.position)) return;
    if (cell.left < 0) {
        for (int i = cell.begin; i < cell.end; ++i)
            if (m_live[m_order[i]]) Offer(m_order[i], from, best);
        return;
    }
    // The nearer side first, so that the farther one is mostly cut off.
    int first = cell.left, second = cell.right;
    if (LowerBound(m_cells[second], from) < LowerBound(m_cells[first], from)) std::swap(first, second);
    Search(first, from, best);
    Search(second, from, best);
}

int CSCNCentreSearch::Nearest(const Vector3D& from) const {
    if (m_first < 0) return -1;
    // The scan starts with the earliest live node whatever its distance; a distance that is not
    // a number is never beaten.
    SBest best{Distance(from, m_points[m_first]), m_first};
    if (std::isnan(best.distance)) return m_first;
    // Cell 0 is the root, since BuildCell appends the root first.
    if (!m_cells.empty()) Search(0, from, best);
    // Centres that are not finite give infinite or not-a-number distances. Offer's comparisons are
    // false for the latter, so those can never replace the best here.
    for (const int position : m_loose)
        if (m_live[position]) Offer(position, from, best);
    return best.position;
}
