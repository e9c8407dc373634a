/*
 * Turns triangle adjacency into strips greedily. Init builds the adjacency and copies the flags.
 * Compute visits faces in start order, and for each face not yet taken BuildBestStrip tracks three
 * candidate strips, one from each edge, and keeps the longest. The shared m_tags mark taken faces;
 * candidates tag faces only while they track, so the three tries don't see each other. Strips are
 * appended to chunk arrays, and JoinStrips may merge them into one.
 */
#include "environment/water/vyxStripBuilder.h"

#include <algorithm>
#include <numeric>

#include "environment/water/vyxRadixSort.h"

bool CStripBuilder::Init(const CStripBuildParams& params) {
    m_hasAdjacency = m_adjacency.Build(params.faceCount, params.indices32, params.indices16);
    m_output16 = params.output16 != 0;
    m_oneSided = params.oneSided != 0;
    m_leastConnected = params.leastConnectedStart != 0;
    m_join = params.join != 0;
    return m_hasAdjacency;
}

void CStripBuilder::StoreIndex(CChunkArray& array, std::uint32_t value) const {
    if (m_output16)
        array.Store(static_cast<std::uint16_t>(value));
    else
        array.Store(value);
}

bool CStripBuilder::Compute(STRIPERRESULT& result) {
    if (!m_hasAdjacency) return false;
    const std::uint32_t faceCount = m_adjacency.GetFaceCount();
    m_lengths.Clear();
    m_indices.Clear();
    m_joined.Clear();
    m_stripCount = 0;
    m_joinedLength = 0;
    m_tags.assign(faceCount, 0);
    for (SCandidate& candidate : m_candidates) {
        // A strip over every face has faceCount + 2 vertices, and the extra slack leaves room for
        // the one-sided shift in BuildBestStrip.
        candidate.vertices.assign(faceCount + 5, 0);
        candidate.faces.assign(faceCount + 2, 0);
    }

    std::vector<std::uint32_t> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    CRadixSort sorter;
    if (m_leastConnected) {
        std::vector<std::uint32_t> neighbours(faceCount);
        for (std::uint32_t f = 0; f < faceCount; ++f)
            neighbours[f] = CStripAdjacency::CountNeighbours(m_adjacency.GetFace(f));
        // A signed sort of neighbour counts 0..3 puts the least connected faces first, and ties
        // keep their face order because the sort is stable.
        const std::uint32_t* ranks = sorter.Sort(neighbours.data(), faceCount, true).GetRanks();
        order.assign(ranks, ranks + faceCount);
    }

    std::uint32_t done = 0;
    for (std::uint32_t next = 0; done < faceCount; ++next) {
        const std::uint32_t face = order[next];
        if (m_tags[face]) continue;
        // A strip of L vertices covers L - 2 faces, so done counts the faces taken and the loop
        // ends once every face is in a strip.
        done += BuildBestStrip(face) - 2;
        ++m_stripCount;
    }

    result.stripCount = m_stripCount;
    result.stripLengths = reinterpret_cast<const std::uint32_t*>(m_lengths.Collapse());
    result.stripIndices = m_indices.Collapse();
    if (m_join) JoinStrips(result);
    return true;
}

// Returns the number of vertices it wrote from `vertices` on; the start face is taken even when tagged.
std::uint32_t CStripBuilder::Track(std::uint32_t face, std::uint32_t a, std::uint32_t b, std::uint32_t* vertices,
                                   std::uint32_t* faces) {
    std::uint32_t count = 0;
    vertices[count++] = a;
    vertices[count++] = b;
    for (;;) {
        const SStripFace& current = m_adjacency.GetFace(face);
        const std::uint32_t c = CStripAdjacency::OppositeVertex(current, a, b);
        vertices[count++] = c;
        *faces++ = face;
        m_tags[face] = 1;
        // The next face lies across edge (b, c), and then the window slides on by one vertex.
        const int edge = CStripAdjacency::FindEdge(current, b, c);
        const std::uint32_t link = edge < 0 ? CStripAdjacency::kNoLink : current.link[edge];
        if (link == CStripAdjacency::kNoLink) break;
        face = link & CStripAdjacency::kFaceMask;
        if (m_tags[face]) break;
        a = b;
        b = c;
    }
    return count;
}

// The tags stand for the candidate's own copy while it tracks; the faces it took are untagged after.
void CStripBuilder::TrackCandidate(std::uint32_t face, std::uint32_t a, std::uint32_t b, SCandidate& candidate) {
    std::uint32_t* vertices = candidate.vertices.data();
    std::uint32_t* faces = candidate.faces.data();
    const std::uint32_t forward = Track(face, a, b, vertices, faces);
    // The forward run is reversed so the start face comes last. The backward Track then rewrites
    // the start face's three vertices and carries on past them, which gives a length of forward +
    // backward - 3. Example: 5 and 4 give 6 vertices and 4 faces.
    std::reverse(vertices, vertices + forward);
    std::reverse(faces, faces + (forward - 2));
    const std::uint32_t backward =
        Track(face, vertices[forward - 3], vertices[forward - 2], vertices + forward - 3, faces + forward - 3);
    candidate.forwardLength = forward;
    candidate.length = forward + backward - 3;
    for (std::uint32_t i = 0; i < candidate.length - 2; ++i) m_tags[faces[i]] = 0;
}

std::uint32_t CStripBuilder::BuildBestStrip(std::uint32_t face) {
    const SStripFace& start = m_adjacency.GetFace(face);
    const std::uint32_t p = start.vertex[0], q = start.vertex[1], r = start.vertex[2];
    TrackCandidate(face, p, q, m_candidates[0]);
    TrackCandidate(face, r, p, m_candidates[1]);
    TrackCandidate(face, q, r, m_candidates[2]);
    SCandidate* best = &m_candidates[0];
    for (SCandidate& candidate : m_candidates)
        if (candidate.length > best->length) best = &candidate;

    std::uint32_t length = best->length;
    for (std::uint32_t i = 0; i < length - 2; ++i) m_tags[best->faces[i]] = 1;

    std::uint32_t* v = best->vertices.data();
    // When winding is kept and the forward run is odd, a strip of up to four vertices swaps its
    // second and third vertex. A longer strip is reversed, and if its backward part is odd too, it
    // is shifted one place so that v[0] is repeated.
    if (m_oneSided && (best->forwardLength & 1)) {
        if (length <= 4) {
            std::swap(v[1], v[2]);
        } else {
            std::reverse(v, v + length);
            if ((length - best->forwardLength) & 1) {
                std::copy_backward(v, v + length, v + length + 1);  // room: the buffer holds faces + 5
                ++length;
            }
        }
    }
    for (std::uint32_t i = 0; i < length; ++i) StoreIndex(m_indices, v[i]);
    m_lengths.Store(length);
    // The candidate's own length is returned, not the shifted one, so Compute still counts length
    // - 2 faces.
    return best->length;
}

void CStripBuilder::JoinStrips(STRIPERRESULT& result) {
    auto index = [&](std::uint32_t i) -> std::uint32_t {
        return m_output16 ? static_cast<const std::uint16_t*>(result.stripIndices)[i]
                          : static_cast<const std::uint32_t*>(result.stripIndices)[i];
    };
    std::uint32_t total = 0, at = 0, previousLast = 0;
    for (std::uint32_t s = 0; s < result.stripCount; ++s) {
        std::uint32_t first = at, length = result.stripLengths[s];
        if (s > 0) {
            // The previous strip's last index and the next strip's first index are repeated to
            // form degenerate triangles. With one-sided output and an odd total, one more index
            // restores parity, unless the next strip already starts with a repeated index; that
            // duplicate is then dropped instead.
            const bool odd = (total & 1) != 0;
            StoreIndex(m_joined, previousLast);
            StoreIndex(m_joined, index(first));
            total += 2;
            if (m_oneSided && odd) {
                if (length > 1 && index(first) == index(first + 1)) {
                    ++first;
                    --length;
                } else {
                    StoreIndex(m_joined, index(first));
                    ++total;
                }
            }
        }
        for (std::uint32_t i = 0; i < length; ++i) StoreIndex(m_joined, index(first + i));
        total += length;
        at += result.stripLengths[s];
        previousLast = index(at - 1);
    }
    m_joinedLength = total;
    result.stripCount = 1;
    result.stripLengths = &m_joinedLength;
    result.stripIndices = m_joined.Collapse();
}
