/*
 * Makes and splits the vertex and face records of a mesh. ComputeBox fits a record's box to its
 * vertex positions. Gather copies a list of faces into a new record whose vertices are renumbered
 * densely. AppendCountSplit walks the faces in order and gathers the run so far into its own
 * record whenever the next face would push that run past kMaxCount faces or distinct vertices.
 * NewVertices gives the split its per-face count of new vertices.
 */
#include "content/scenes/vyxSCNMeshRecord.h"

#include <algorithm>
#include <cfloat>
#include <unordered_map>

namespace {

// How many vertices `face` adds to the run marked `run`.
std::size_t NewVertices(const vyxSCN::SFace& face, const std::vector<std::uint32_t>& mark, std::uint32_t run) {
    // A corner counts as new unless its vertex is already marked with this run or an earlier
    // corner of the same face uses it: face (5, 5, 7) with neither vertex marked adds 2.
    std::size_t n = 0;
    for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = face.vertex[c];
        bool repeated = mark[v] == run;
        for (int d = 0; d < c && !repeated; ++d) repeated = face.vertex[d] == v;
        n += !repeated;
    }
    return n;
}

}  // namespace

void CSCNMeshRecord::ComputeBox() {
    boxMin = Vector3D(FLT_MAX, FLT_MAX, FLT_MAX);
    boxMax = Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const vyxSCN::SVertex& v : vertices) {
        boxMin = Vector3D(std::min(boxMin.x, v.position[0]), std::min(boxMin.y, v.position[1]),
                          std::min(boxMin.z, v.position[2]));
        boxMax = Vector3D(std::max(boxMax.x, v.position[0]), std::max(boxMax.y, v.position[1]),
                          std::max(boxMax.z, v.position[2]));
    }
}

CSCNMeshRecord CSCNMeshRecord::Gather(const std::vector<vyxSCN::SVertex>& vertices,
                                      const std::vector<vyxSCN::SFace>& faces, const std::vector<std::uint32_t>& which) {
    CSCNMeshRecord out;
    std::unordered_map<std::uint32_t, std::uint32_t> renumber;
    out.faces.reserve(which.size());
    for (std::uint32_t f : which) {
        vyxSCN::SFace face = faces[f];
        for (std::uint32_t& index : face.vertex) {
            // emplace keeps the first number an index was given, so a vertex shared by several
            // chosen faces is copied once; faces (9,4,7),(4,9,2) give vertices 9,4,7,2 as 0..3.
            auto [it, added] = renumber.emplace(index, static_cast<std::uint32_t>(out.vertices.size()));
            if (added) out.vertices.push_back(vertices[index]);
            index = it->second;
        }
        out.faces.push_back(face);
    }
    out.ComputeBox();
    return out;
}

void CSCNMeshRecord::AppendCountSplit(CSCNMeshRecord record, std::vector<CSCNMeshRecord>& out) {
    if (record.faces.size() <= kMaxCount && record.vertices.size() <= kMaxCount) {
        out.push_back(std::move(record));
        return;
    }
    // Marks start at 0 and runs at 1, so no vertex begins in the first run; bumping `run` empties
    // every mark at once without clearing the array.
    std::vector<std::uint32_t> mark(record.vertices.size(), 0);
    std::uint32_t run = 1;
    std::size_t used = 0;
    std::vector<std::uint32_t> which;
    for (std::uint32_t f = 0; f < record.faces.size(); ++f) {
        const vyxSCN::SFace& face = record.faces[f];
        // Tested before the face is added, so no run passes kMaxCount; a fresh run adds at most 3
        // vertices, so this never gathers an empty run.
        if (which.size() + 1 > kMaxCount || used + NewVertices(face, mark, run) > kMaxCount) {
            out.push_back(Gather(record.vertices, record.faces, which));
            which.clear();
            used = 0;
            ++run;
        }
        // Counted again because a run just started makes the count above, taken against the old
        // run's marks, stale.
        used += NewVertices(face, mark, run);
        for (std::uint32_t v : face.vertex) mark[v] = run;
        which.push_back(f);
    }
    if (!which.empty()) out.push_back(Gather(record.vertices, record.faces, which));
}
