/*
 * Builds face-to-face adjacency for an indexed triangle list. Each face's three edges are listed
 * as sorted vertex pairs, and the pairs are radix sorted so that equal edges sit next to each
 * other in the ranks. The two faces that share each edge are then linked. Each link packs the
 * neighbour face with the edge number on the neighbour's side, and the static helpers read that
 * layout for the strip builder.
 */
#include "environment/water/vyxStripAdjacency.h"

#include <algorithm>

#include "environment/water/vyxRadixSort.h"

int CStripAdjacency::FindEdge(const SStripFace& face, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t p = face.vertex[0], q = face.vertex[1], r = face.vertex[2];
    auto is = [a, b](std::uint32_t u, std::uint32_t v) { return (u == a && v == b) || (u == b && v == a); };
    if (is(p, q)) return 0;
    if (is(p, r)) return 1;
    if (is(q, r)) return 2;
    return -1;
}

std::uint32_t CStripAdjacency::OppositeVertex(const SStripFace& face, std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t v : face.vertex)
        if (v != a && v != b) return v;
    return face.vertex[2];  // a degenerate face has no third vertex of its own
}

std::uint32_t CStripAdjacency::CountNeighbours(const SStripFace& face) {
    return static_cast<std::uint32_t>(std::count_if(face.link, face.link + 3, [](std::uint32_t l) { return l != kNoLink; }));
}

bool CStripAdjacency::Build(std::uint32_t faceCount, const std::uint32_t* indices32, const std::uint16_t* indices16) {
    m_faces.clear();
    // The count limit lets a face number fit the low 30 bits of a link, which leaves the top two
    // bits for the edge number.
    if ((!indices32 && !indices16) || faceCount > kFaceMask) return false;

    const std::uint32_t edgeCount = faceCount * 3;
    std::vector<SStripFace> faces(faceCount);
    std::vector<std::uint32_t> smaller(edgeCount), larger(edgeCount), owner(edgeCount);
    for (std::uint32_t i = 0; i < faceCount; ++i) {
        SStripFace& face = faces[i];
        for (int c = 0; c < 3; ++c) face.vertex[c] = indices32 ? indices32[i * 3 + c] : indices16[i * 3 + c];
        std::fill(face.link, face.link + 3, kNoLink);
        const std::uint32_t p = face.vertex[0], q = face.vertex[1], r = face.vertex[2];
        const std::uint32_t pairs[3][2] = {{p, q}, {p, r}, {q, r}};
        for (int e = 0; e < 3; ++e) {
            smaller[i * 3 + e] = std::min(pairs[e][0], pairs[e][1]);
            larger[i * 3 + e] = std::max(pairs[e][0], pairs[e][1]);
            owner[i * 3 + e] = i;
        }
    }

    CRadixSort sorter;
    // Three stable passes (owner, then smaller vertex, then larger vertex) group the edges by
    // (larger, smaller), with the owning faces in ascending order inside each group.
    const std::uint32_t* sorted =
        sorter.Sort(owner.data(), edgeCount, false).Sort(smaller.data(), edgeCount, false).Sort(larger.data(), edgeCount, false).GetRanks();

    for (std::uint32_t at = 0; at < edgeCount;) {
        const std::uint32_t first = sorted[at];
        std::uint32_t end = at + 1;
        while (end < edgeCount && smaller[sorted[end]] == smaller[first] && larger[sorted[end]] == larger[first]) ++end;
        if (end - at > 2) return false;  // an edge of three or more faces
        if (end - at == 2) {
            const std::uint32_t f0 = owner[first], f1 = owner[sorted[at + 1]];
            const int e0 = FindEdge(faces[f0], smaller[first], larger[first]);
            const int e1 = FindEdge(faces[f1], smaller[first], larger[first]);
            // Each side stores the other face together with that face's edge number. Example: face
            // 7 across its edge 2 is stored as 7 | (2 << 30).
            faces[f0].link[e0] = f1 | (static_cast<std::uint32_t>(e1) << 30);
            faces[f1].link[e1] = f0 | (static_cast<std::uint32_t>(e0) << 30);
        }
        at = end;
    }
    m_faces = std::move(faces);
    return true;
}
