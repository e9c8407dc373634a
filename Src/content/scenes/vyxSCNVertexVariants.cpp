/*
 * Builds the scene's vertex buffer bytes from the loaded sub-meshes in two passes that must run in
 * order. Number walks each vertex's face corners and gives the vertex one buffer slot per distinct
 * set of four texture coordinates. It writes those slots into each sub-mesh's faceIndex and
 * records in sources the corner that made each slot; slot numbers keep counting across sub-meshes,
 * so they index one shared buffer. Fill then writes one vertex per source, in the 32-byte or the
 * 60-byte tangent layout chosen by options.tangents, with its colour baked by BakeColour.
 */
#include "content/scenes/vyxSCNVertexVariants.h"

#include <cmath>
#include <cstring>

namespace {

struct SCoords {
    float u, v, u2, v2;
    // Corners match only when all four coordinates are strictly within kShareTolerance; a new
    // corner is tested against each stored variant in turn and joins the first near one.
    bool Near(const SCoords& o) const {
        const float t = CSCNVertexVariants::kShareTolerance;
        return std::fabs(u - o.u) < t && std::fabs(v - o.v) < t && std::fabs(u2 - o.u2) < t &&
               std::fabs(v2 - o.v2) < t;
    }
};

// The four coordinates a face corner gives its vertex.
SCoords CornerCoords(const CSCNSubMesh& sub, std::uint32_t corner, const CSCNVertexVariants::SOptions& options) {
    // corner packs the face times 3 plus the corner, as in SSource.
    const vyxSCN::SFace& face = sub.faces[corner / 3];
    const std::uint32_t c = corner % 3;
    // The stored v is negated for drawing; with light maps, the second pair is the light-map
    // coordinates with lv negated.
    if (options.lightmaps) return SCoords{face.u[c], -face.v[c], face.lu[c], -face.lv[c]};
    // Otherwise the second pair projects world x and z: with a scale of 512, a position at x 1024
    // and z 256 gives (2, 0.5); a zero scale gives (0, 0) at every vertex.
    const float inverse = options.causticScale != 0.0f ? 1.0f / options.causticScale : 0.0f;
    const float* p = sub.vertices[face.vertex[c]].position;
    return SCoords{face.u[c], -face.v[c], p[0] * inverse, p[2] * inverse};
}

void Put(float* to, const Vector3D& v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

// The sub-mesh and vertex number are unused here; they keep the signature the same as the tangent
// overload, so FillAll can call either.
void Fill(CSCNVertexVariants::SVertex& out, const vyxSCN::SVertex& in, const CSCNSubMesh&, std::uint32_t,
          const SCoords& c, D3DCOLOR colour) {
    std::memcpy(out.position, in.position, sizeof out.position);
    out.colour = colour;
    out.u = c.u;
    out.v = c.v;
    out.u2 = c.u2;
    out.v2 = c.v2;
}

void Fill(CSCNVertexVariants::STangentVertex& out, const vyxSCN::SVertex& in, const CSCNSubMesh& sub,
          std::uint32_t vertex, const SCoords& c, D3DCOLOR colour) {
    std::memcpy(out.position, in.position, sizeof out.position);
    // Without a frame for this vertex, a fixed frame is used: normal +y, tangent +x, binormal +z.
    const CSCNSubMesh::STangentFrame frame =
        vertex < sub.frames.size() ? sub.frames[vertex]
                                   : CSCNSubMesh::STangentFrame{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    Put(out.normal, frame.normal);
    Put(out.tangent, frame.tangent);
    Put(out.binormal, frame.binormal);
    // The tangent layout carries only the base coordinates; the second pair is dropped.
    out.u = c.u;
    out.v = c.v;
    out.colour = colour;
}

template <typename Vertex>
void FillAll(const std::vector<CSCNSubMesh>& subMeshes, const CSCNVertexVariants::SOptions& options,
             const std::vector<CSCNVertexVariants::SSource>& sources, void* out) {
    // out must hold sources.size() vertices of this type; vertex i is written from sources[i].
    auto* vertices = static_cast<Vertex*>(out);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const CSCNSubMesh& sub = subMeshes[sources[i].subMesh];
        const std::uint32_t v = sub.faces[sources[i].corner / 3].vertex[sources[i].corner % 3];
        const vyxSCN::SVertex& vertex = sub.vertices[v];
        Fill(vertices[i], vertex, sub, v, CornerCoords(sub, sources[i].corner, options),
             CSCNVertexVariants::BakeColour(vertex.colour, options));
    }
}

}  // namespace

D3DCOLOR CSCNVertexVariants::BakeColour(std::uint32_t colour, const SOptions& options) {
    // Alpha passes through unchanged.
    std::uint32_t baked = colour & 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - channel * 8;   // red, green, blue
        const int c = static_cast<int>((colour >> shift) & 0xFF);
        // For a channel of 100 with add 10.5 and multiply 2: trunc(110.5) is 110, and times 2
        // gives 220; with light 1.5, 330 is held to 255. Each stage clamps on its own, so an
        // overflow after the colour factors is cut before light scales it.
        const int c1 = ByteOf(std::trunc(static_cast<float>(c) + options.add[channel]) * options.multiply[channel]);
        const int c2 = ByteOf(static_cast<float>(c1) * options.light[channel]);
        baked |= static_cast<std::uint32_t>(c2) << shift;
    }
    return baked;
}

std::uint32_t CSCNVertexVariants::Number(std::vector<CSCNSubMesh>& subMeshes, const SOptions& options,
                                         std::vector<SSource>& sources) {
    sources.clear();
    std::size_t corners = 0;
    for (const CSCNSubMesh& sub : subMeshes) corners += sub.faces.size() * 3;
    // The reserve is only an estimate; sources grows past it as needed.
    sources.reserve(corners / 2 + 16);
    std::vector<std::uint32_t> start, list;
    std::vector<SCoords> found;   // the coordinates of the current vertex's variants
    for (std::uint32_t s = 0; s < subMeshes.size(); ++s) {
        CSCNSubMesh& sub = subMeshes[s];
        const std::size_t n = sub.vertices.size();
        // Only corner numbers are written below: existing entries keep their attributes, and new
        // entries start at 0.
        sub.faceIndex.resize(sub.faces.size());
        // The corners of each vertex, face by face.
        start.assign(n + 1, 0);
        for (const vyxSCN::SFace& face : sub.faces)
            for (std::uint32_t v : face.vertex) ++start[v + 1];
        for (std::size_t i = 0; i < n; ++i) start[i + 1] += start[i];
        list.resize(start[n]);
        // Filling with start[v]++ moves each entry to the end of its vertex's slice, so the walk
        // below reads each slice as begin up to start[v].
        for (std::uint32_t f = 0; f < sub.faces.size(); ++f)
            for (int c = 0; c < 3; ++c) list[start[sub.faces[f].vertex[c]]++] = f * 3 + static_cast<std::uint32_t>(c);
        // `start` now holds each vertex's end; the previous end is its start.
        std::uint32_t begin = 0;
        // A vertex that no corner uses gets no buffer slot.
        for (std::uint32_t v = 0; v < n; ++v) {
            const std::uint32_t end = start[v];
            // first is numbered across all sub-meshes, because sources is shared.
            const std::uint32_t first = static_cast<std::uint32_t>(sources.size());
            found.clear();
            for (std::uint32_t k = begin; k < end; ++k) {
                const SCoords coords = CornerCoords(sub, list[k], options);
                std::size_t match = 0;
                while (match < found.size() && !found[match].Near(coords)) ++match;
                if (match == found.size()) {
                    found.push_back(coords);
                    sources.push_back({s, list[k]});
                }
                // For corners with coordinates A, A' (within tolerance of A) and B, the indices
                // are first, first and first + 1.
                sub.faceIndex[list[k] / 3].index[list[k] % 3] = first + static_cast<std::uint32_t>(match);
            }
            begin = end;
        }
    }
    return static_cast<std::uint32_t>(sources.size());
}

void CSCNVertexVariants::Fill(const std::vector<CSCNSubMesh>& subMeshes, const SOptions& options,
                              const std::vector<SSource>& sources, void* out) {
    if (options.tangents) FillAll<STangentVertex>(subMeshes, options, sources, out);
    else FillAll<SVertex>(subMeshes, options, sources, out);
}

std::uint32_t CSCNVertexVariants::Build(std::vector<CSCNSubMesh>& subMeshes, const SOptions& options,
                                        std::vector<std::uint8_t>& bytes) {
    std::vector<SSource> sources;
    const std::uint32_t count = Number(subMeshes, options, sources);
    // The byte size uses the stride that the options pick, which matches what Fill writes.
    bytes.resize(static_cast<std::size_t>(count) * Stride(options));
    Fill(subMeshes, options, sources, bytes.data());
    return count;
}
