/*
 * Creates and fills static vertex and index buffers and draws them as one indexed triangle strip.
 * CreateVertexBuffer also serves other objects that need only a filled vertex buffer. Create
 * records the counts, stride and format only after both buffers exist and are filled, and Draw
 * refuses to run until both exist.
 */
#include "environment/sky/vyxStripMesh.h"

#include <cstring>

#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"

namespace {
// A null engine means the default pool.
D3DPOOL Pool(CEngine* engine) { return engine && engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT; }

template <typename Buffer>
bool FillBuffer(Buffer* buffer, const void* data, UINT bytes) {
    BYTE* out = nullptr;
    // Locks exactly the bytes written, from offset 0; a null pointer from a successful lock still
    // counts as failure.
    if (FAILED(buffer->Lock(0, bytes, &out, 0)) || !out) return false;
    std::memcpy(out, data, bytes);
    return SUCCEEDED(buffer->Unlock());
}
}  // namespace

IDirect3DVertexBuffer8* CStripMesh::CreateVertexBuffer(IDirect3DDevice8* device, CEngine* engine, const void* data,
                                                      UINT bytes, DWORD usage, DWORD fvf) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    // Fails on a null device or on zero bytes. Write-only usage is always added to the caller's
    // usage.
    if (!device || bytes == 0 ||
        FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY | usage, fvf, Pool(engine), &buffer)) || !buffer)
        return nullptr;
    if (!FillBuffer(buffer, data, bytes)) vyxLib::ReleaseInterface(buffer);
    return buffer;
}

bool CStripMesh::Create(IDirect3DDevice8* device, CEngine* engine, const void* vertices, UINT vertexCount,
                        UINT stride, DWORD fvf, const std::vector<std::uint16_t>& indices) {
    // Clearing first means a failed Create leaves no old buffers behind.
    Release();
    // Fewer than three indices cannot make a strip triangle.
    if (indices.size() < 3) return false;
    m_vertexBuffer = CreateVertexBuffer(device, engine, vertices, vertexCount * stride, 0, fvf);
    const UINT indexBytes = static_cast<UINT>(indices.size() * sizeof(std::uint16_t));
    // The index buffer takes the engine's buffer usage flags, while the vertex buffer gets none
    // beyond write-only.
    const DWORD usage = (engine ? engine->GetVBUsage() : 0) | D3DUSAGE_WRITEONLY;
    if (!m_vertexBuffer ||
        FAILED(device->CreateIndexBuffer(indexBytes, usage, D3DFMT_INDEX16, Pool(engine), &m_indexBuffer)) ||
        !m_indexBuffer || !FillBuffer(m_indexBuffer, indices.data(), indexBytes)) {
        Release();
        return false;
    }
    m_vertexCount = vertexCount;
    // A strip of n indices makes n − 2 triangles; for example, 5 indices give 3.
    m_primitiveCount = static_cast<UINT>(indices.size() - 2);
    m_stride = stride;
    m_fvf = fvf;
    return true;
}

// The stride and format are left as they were; zero counts and null buffers are enough to make
// Exists and Draw refuse.
void CStripMesh::Release() {
    vyxLib::ReleaseInterface(m_indexBuffer);
    vyxLib::ReleaseInterface(m_vertexBuffer);
    m_vertexCount = 0;
    m_primitiveCount = 0;
}

int CStripMesh::Draw(IDirect3DDevice8* device) const {
    if (!Exists()) return 0;
    device->SetStreamSource(0, m_vertexBuffer, m_stride);
    device->SetIndices(m_indexBuffer, 0);
    device->SetVertexShader(m_fvf);
    // The whole vertex range is declared, starting at index 0.
    if (FAILED(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, m_vertexCount, 0, m_primitiveCount))) return 0;
    return static_cast<int>(m_primitiveCount);
}
