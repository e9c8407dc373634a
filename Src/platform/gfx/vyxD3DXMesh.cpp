/*
 * Implements a mesh behind the ID3DXMesh interface, built on device vertex and index buffers plus
 * one in-memory attribute per face. Create validates the request, builds the object, and makes
 * both buffers through PoolOf and UsageOf; a failure there releases the half-built object.
 * ReadIndices and WriteIndices convert between the buffer's 16- or 32-bit indices and DWORD
 * vectors, and GenerateAdjacency and OptimizeInplace work on those vectors. OptimizeInplace groups
 * faces by attribute so that DrawSubset can draw each attribute's faces in as few calls as
 * possible. The reference count starts at one, and the last Release deletes the mesh with its
 * buffers and its device reference.
 */
#include "platform/gfx/vyxD3DXMesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <tuple>

#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxVertexLayout.h"

namespace vyxPlatform::gfx {
namespace {

// Marks an edge with no face across it, both in generated adjacency and in adjacency remapped by
// OptimizeInplace.
constexpr DWORD kNoNeighbour = 0xFFFFFFFFu;

// Chooses a pool from the option word: system memory wins when both bits are set, and neither bit
// gives the default pool. The flags are passed in, so one helper serves both the vertex buffer and
// the index buffer bits.
D3DPOOL PoolOf(DWORD options, DWORD systemFlag, DWORD managedFlag) {
    if (options & systemFlag) return D3DPOOL_SYSTEMMEM;
    if (options & managedFlag) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// Combines the three per-buffer bits passed in with the points and no-clip options, which apply to
// both buffers.
DWORD UsageOf(DWORD options, DWORD writeOnly, DWORD dynamic, DWORD software) {
    DWORD usage = 0;
    if (options & writeOnly) usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamic) usage |= D3DUSAGE_DYNAMIC;
    if (options & software) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (options & D3DXMESH_POINTS) usage |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    return usage;
}

}  // namespace

// The null check on mesh comes first, so every later failure leaves *mesh null.
HRESULT CD3DXMesh::Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh) {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    CVertexLayout layout;
    // The layout only supplies the stride; zero faces or vertices, a missing device, or an FVF it
    // cannot describe are all refused.
    if (!device || numFaces == 0 || numVertices == 0 || !layout.FromFvf(fvf)) return D3DERR_INVALIDCALL;
    // 16-bit indices reach 65535 vertices at most.
    if (!(options & D3DXMESH_32BIT) && numVertices > 0xFFFF) {
        // For example, 70000 vertices without D3DXMESH_32BIT are refused, because index 69999 does
        // not fit in a WORD.
        GfxLog("D3DXCreateMeshFVF: " + std::to_string(numVertices) + " vertices need 32-bit indices");
        return D3DERR_INVALIDCALL;
    }
    // The new object holds one reference, which passes to the caller on success.
    auto* created = new CD3DXMesh(device, numFaces, numVertices, options, fvf, layout.VertexSize());
    const HRESULT hr = created->CreateBuffers();
    if (FAILED(hr)) {
        // This drops the count to zero and deletes the object; the destructor copes with a buffer
        // never created, since both pointers start null.
        created->Release();
        return hr;
    }
    *mesh = created;
    return D3D_OK;
}

// Gives one zero attribute per face, so every face starts in attribute 0 and DrawSubset(0) draws
// the whole mesh.
CD3DXMesh::CD3DXMesh(IDirect3DDevice8* device, DWORD faces, DWORD vertices, DWORD options, DWORD fvf, UINT stride)
    : m_device(device), m_faces(faces), m_vertices(vertices), m_options(options), m_fvf(fvf), m_stride(stride),
      m_attributes(faces, 0) {
    // The mesh keeps its own device reference, which the destructor drops.
    m_device->AddRef();
}

CD3DXMesh::~CD3DXMesh() {
    if (m_vb) m_vb->Release();
    if (m_ib) m_ib->Release();
    m_device->Release();
}

// The vertex buffer holds vertices times stride bytes; the index buffer holds three indices per
// face, so 100 faces take 600 bytes at 16 bits. If the vertex buffer fails, the index buffer is
// never attempted and m_ib stays null.
HRESULT CD3DXMesh::CreateBuffers() {
    HRESULT hr = m_device->CreateVertexBuffer(
        m_vertices * m_stride,
        UsageOf(m_options, D3DXMESH_VB_WRITEONLY, D3DXMESH_VB_DYNAMIC, D3DXMESH_VB_SOFTWAREPROCESSING), m_fvf,
        PoolOf(m_options, D3DXMESH_VB_SYSTEMMEM, D3DXMESH_VB_MANAGED), &m_vb);
    if (FAILED(hr)) return hr;
    return m_device->CreateIndexBuffer(
        m_faces * 3 * IndexSize(),
        UsageOf(m_options, D3DXMESH_IB_WRITEONLY, D3DXMESH_IB_DYNAMIC, D3DXMESH_IB_SOFTWAREPROCESSING),
        IndexSize() == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, PoolOf(m_options, D3DXMESH_IB_SYSTEMMEM, D3DXMESH_IB_MANAGED),
        &m_ib);
}

ULONG CD3DXMesh::AddRef() {
    return ++m_references;
}

// Returns the count after the decrement; at zero the object has deleted itself and the caller must
// not touch it again.
ULONG CD3DXMesh::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

// The caller gets an added reference and must release it.
HRESULT CD3DXMesh::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CD3DXMesh::GetVertexBuffer(IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    m_vb->AddRef();
    *buffer = m_vb;
    return D3D_OK;
}

HRESULT CD3DXMesh::GetIndexBuffer(IDirect3DIndexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    m_ib->AddRef();
    *buffer = m_ib;
    return D3D_OK;
}

// Offset 0 and size 0 are forwarded to Lock, so the whole buffer is locked.
HRESULT CD3DXMesh::LockVertexBuffer(DWORD flags, BYTE** data) {
    return m_vb->Lock(0, 0, data, flags);
}

HRESULT CD3DXMesh::UnlockVertexBuffer() {
    return m_vb->Unlock();
}

HRESULT CD3DXMesh::LockIndexBuffer(DWORD flags, BYTE** data) {
    return m_ib->Lock(0, 0, data, flags);
}

HRESULT CD3DXMesh::UnlockIndexBuffer() {
    return m_ib->Unlock();
}

// Hands out the attribute vector's storage directly, one DWORD per face, written in place; the
// flags are ignored and the unlock does nothing.
HRESULT CD3DXMesh::LockAttributeBuffer(DWORD, DWORD** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = m_attributes.data();
    return D3D_OK;
}

HRESULT CD3DXMesh::UnlockAttributeBuffer() {
    return D3D_OK;
}

// Copies three indices per face out of the read-only lock, widening 16-bit entries; memcpy reads
// from the byte pointer without assuming alignment. A failed lock returns false with the vector
// untouched.
bool CD3DXMesh::ReadIndices(std::vector<DWORD>& indices) {
    BYTE* data = nullptr;
    if (FAILED(m_ib->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data) return false;
    indices.resize(static_cast<std::size_t>(m_faces) * 3);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (IndexSize() == 4) {
            std::memcpy(&indices[i], data + i * 4, 4);
        } else {
            WORD index;
            std::memcpy(&index, data + i * 2, 2);
            indices[i] = index;
        }
    }
    m_ib->Unlock();
    return true;
}

// Writes as many entries as the vector holds, and callers pass three per face; a 16-bit buffer
// keeps only the low 16 bits of each value.
bool CD3DXMesh::WriteIndices(const std::vector<DWORD>& indices) {
    BYTE* data = nullptr;
    if (FAILED(m_ib->Lock(0, 0, &data, 0)) || !data) return false;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (IndexSize() == 4) {
            std::memcpy(data + i * 4, &indices[i], 4);
        } else {
            const auto index = static_cast<WORD>(indices[i]);
            std::memcpy(data + i * 2, &index, 2);
        }
    }
    m_ib->Unlock();
    return true;
}

// Entry f*3+e names the face across the edge from corner e to corner e+1 of face f, or
// kNoNeighbour.
HRESULT CD3DXMesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
    if (!adjacency) return D3DERR_INVALIDCALL;
    std::vector<DWORD> indices;
    BYTE* vertices = nullptr;
    if (!ReadIndices(indices) || FAILED(m_vb->Lock(0, 0, &vertices, D3DLOCK_READONLY)) || !vertices)
        return D3DERR_INVALIDCALL;
    // Vertices at one position (within epsilon) share an edge: each maps to the first such vertex.
    std::vector<DWORD> representative(m_vertices);
    // The first 12 bytes of each vertex are read as its x, y and z floats.
    std::vector<std::array<float, 3>> positions(m_vertices);
    for (DWORD v = 0; v < m_vertices; ++v) std::memcpy(positions[v].data(), vertices + v * m_stride, 12);
    // Unlocks here because the positions are already copied out.
    m_vb->Unlock();
    std::map<std::tuple<float, float, float>, DWORD> exact;
    for (DWORD v = 0; v < m_vertices; ++v) {
        representative[v] = v;
        const auto& p = positions[v];
        // With epsilon zero or below, only exactly equal positions merge; emplace keeps the first
        // vertex seen at a position and returns it for later duplicates.
        if (epsilon <= 0.0f) {
            representative[v] = exact.emplace(std::make_tuple(p[0], p[1], p[2]), v).first->second;
            continue;
        }
        // Compares only against earlier vertices that are their own representative. With epsilon
        // 0.1 and x values 0, 0.08 and 0.16, the second vertex maps to 0, while the third is 0.16
        // from vertex 0 and stays its own representative.
        for (DWORD u = 0; u < v; ++u) {
            const auto& q = positions[u];
            if (representative[u] == u && std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                std::fabs(p[2] - q[2]) <= epsilon) {
                representative[v] = u;
                break;
            }
        }
    }
    // Each directed edge (a, b) of a face meets the face holding (b, a).
    std::map<std::pair<DWORD, DWORD>, DWORD> edges;
    // Records, for each directed edge between representatives, the first face that owns it;
    // emplace keeps the earliest face when two faces share a direction.
    for (DWORD f = 0; f < m_faces; ++f)
        for (int e = 0; e < 3; ++e) {
            const DWORD a = indices[f * 3 + e], b = indices[f * 3 + (e + 1) % 3];
            // An out-of-range index aborts before any adjacency entry is written.
            if (a >= m_vertices || b >= m_vertices) return D3DERR_INVALIDCALL;
            edges.emplace(std::make_pair(representative[a], representative[b]), f);
        }
    // Looks up the reversed edge. Faces (0,1,2) and (2,1,3) share 1-2, so entry 1 of face 0
    // becomes 1 and entry 0 of face 1 becomes 0.
    for (DWORD f = 0; f < m_faces; ++f)
        for (int e = 0; e < 3; ++e) {
            const DWORD a = representative[indices[f * 3 + e]], b = representative[indices[f * 3 + (e + 1) % 3]];
            const auto found = edges.find(std::make_pair(b, a));
            // A face that finds itself, as a degenerate edge with a equal to b does, gets no
            // neighbour.
            adjacency[f * 3 + e] = found != edges.end() && found->second != f ? found->second : kNoNeighbour;
        }
    return D3D_OK;
}

HRESULT CD3DXMesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                   ID3DXBuffer** vertexRemap) {
    // Faces in attribute order, stable within an attribute; other orderings keep the faces as they are.
    std::vector<DWORD> order(m_faces);
    // order[f] is the old index of the face that ends up at position f; it starts as the identity.
    std::iota(order.begin(), order.end(), 0u);
    // Any of the three ordering flags sorts by attribute, and stable_sort keeps equal attributes
    // in their old order: attributes [1,0,1,0] give order [1,3,0,2].
    if (flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER))
        std::stable_sort(order.begin(), order.end(),
                         [this](DWORD a, DWORD b) { return m_attributes[a] < m_attributes[b]; });
    std::vector<DWORD> indices, sorted(static_cast<std::size_t>(m_faces) * 3);
    if (!ReadIndices(indices)) return D3DERR_INVALIDCALL;
    // newPlace inverts order, mapping old index to new: for order [1,3,0,2] it is [2,0,3,1].
    std::vector<DWORD> attributes(m_faces), newPlace(m_faces);
    for (DWORD f = 0; f < m_faces; ++f) {
        std::copy_n(&indices[order[f] * 3], 3, &sorted[f * 3]);
        attributes[f] = m_attributes[order[f]];
        newPlace[order[f]] = f;
    }
    // If the write fails, the attributes are not touched, so they still match the unchanged index
    // buffer.
    if (!WriteIndices(sorted)) return D3DERR_INVALIDCALL;
    m_attributes = attributes;
    // faceRemap receives the new-to-old mapping.
    if (faceRemap) std::copy(order.begin(), order.end(), faceRemap);
    if (adjacencyOut) {
        std::vector<DWORD> adjacency(static_cast<std::size_t>(m_faces) * 3, kNoNeighbour);
        // Without input adjacency every output entry stays kNoNeighbour.
        if (adjacencyIn)
            for (DWORD f = 0; f < m_faces; ++f)
                for (int e = 0; e < 3; ++e) {
                    const DWORD neighbour = adjacencyIn[order[f] * 3 + e];
                    // Entries move with their face and each neighbour is renumbered; values at or
                    // beyond the face count become kNoNeighbour.
                    adjacency[f * 3 + e] = neighbour < m_faces ? newPlace[neighbour] : kNoNeighbour;
                }
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    }
    if (vertexRemap) {
        // Vertices keep their places.
        if (FAILED(D3DXCreateBuffer(m_vertices * sizeof(DWORD), vertexRemap))) return E_OUTOFMEMORY;
        // The remap is the identity because vertices never move.
        auto* remap = static_cast<DWORD*>((*vertexRemap)->GetBufferPointer());
        std::iota(remap, remap + m_vertices, 0u);
    }
    return D3D_OK;
}

HRESULT CD3DXMesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) {
    if (!clone || !device) return D3DERR_INVALIDCALL;
    *clone = nullptr;
    // Only clones that keep the mesh's own vertex format are made; the device may differ.
    if (fvf != m_fvf) {
        GfxLog("CloneMeshFVF: only clones with the mesh's own vertex format are made");
        return E_NOTIMPL;
    }
    // The clone keeps the source's index size.
    options = (options & ~D3DXMESH_32BIT) | (m_options & D3DXMESH_32BIT);
    ID3DXMesh* made = nullptr;
    // Create applies its usual checks and makes fresh buffers from the caller's pool and usage
    // options.
    HRESULT hr = Create(m_faces, m_vertices, options, fvf, device, &made);
    if (FAILED(hr)) return hr;
    // The static_cast holds because Create only ever produces a CD3DXMesh.
    auto* target = static_cast<CD3DXMesh*>(made);
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    // Locks the source read-only, then the destination; if the destination lock fails, the source
    // is still unlocked.
    const auto copy = [&](auto* source, auto* destination, UINT bytes) {
        if (FAILED(source->Lock(0, 0, &from, D3DLOCK_READONLY))) return false;
        const bool ok = SUCCEEDED(destination->Lock(0, 0, &to, 0));
        if (ok) std::memcpy(to, from, bytes), destination->Unlock();
        source->Unlock();
        return ok;
    };
    // The byte counts are valid for both meshes because the clone was forced to the source's index
    // size.
    if (!copy(m_vb, target->m_vb, m_vertices * m_stride) || !copy(m_ib, target->m_ib, m_faces * 3 * IndexSize())) {
        made->Release();
        return D3DERR_INVALIDCALL;
    }
    // Copies the attributes so that subsets draw the same faces in the clone.
    target->m_attributes = m_attributes;
    *clone = made;
    return D3D_OK;
}

HRESULT CD3DXMesh::DrawSubset(DWORD attribute) {
    // Binds the FVF, stream 0 and the indices with base 0 on every call, replacing whatever the
    // device had bound.
    m_device->SetVertexShader(m_fvf);
    m_device->SetStreamSource(0, m_vb, m_stride);
    m_device->SetIndices(m_ib, 0);
    // Every run of faces with the attribute: after an attribute sort, one run.
    HRESULT result = D3D_OK;
    // Each maximal run of the attribute gets one indexed draw. Attributes [0,1,1,0,1] drawing 1
    // give start index 3 with 2 triangles, then start index 12 with 1 triangle.
    for (DWORD f = 0; f < m_faces;) {
        if (m_attributes[f] != attribute) {
            ++f;
            continue;
        }
        DWORD end = f;
        while (end < m_faces && m_attributes[end] == attribute) ++end;
        const HRESULT hr = m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_vertices, f * 3, end - f);
        // Drawing continues after a failure, and the last failure is returned.
        if (FAILED(hr)) result = hr;
        f = end;
    }
    return result;
}

}  // namespace vyxPlatform::gfx

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh) {
    // The exported creation function forwards to the factory unchanged.
    return vyxPlatform::gfx::CD3DXMesh::Create(numFaces, numVertices, options, fvf, device, mesh);
}
