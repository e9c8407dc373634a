// A static mesh of the sky and weather: a write-only vertex buffer and a 16-bit index buffer drawn as
// one indexed triangle strip. Both live in the managed pool when the engine runs in compatibility
// mode, else in the default pool, and are rebuilt at every device restore.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/vyxD3D8.h"

class CEngine;

class CStripMesh {
public:
    CStripMesh() = default;
    ~CStripMesh() { Release(); }
    CStripMesh(const CStripMesh&) = delete;
    CStripMesh& operator=(const CStripMesh&) = delete;

    // `vertexCount` vertices of `stride` bytes and the strip's indices (at least three); false, with
    // nothing kept, when a buffer cannot be created or filled.
    bool Create(IDirect3DDevice8* device, CEngine* engine, const void* vertices, UINT vertexCount, UINT stride,
                DWORD fvf, const std::vector<std::uint16_t>& indices);
    void Release();
    bool Exists() const { return m_vertexBuffer && m_indexBuffer; }
    // Stream, indices and vertex format set, then the strip drawn; its primitive count, 0 when the
    // draw fails.
    int Draw(IDirect3DDevice8* device) const;

    IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_vertexBuffer; }
    UINT GetVertexCount() const { return m_vertexCount; }
    UINT GetPrimitiveCount() const { return m_primitiveCount; }

    // A write-only vertex buffer (`usage` added) filled with `bytes` bytes; null when it cannot be
    // created or filled.
    static IDirect3DVertexBuffer8* CreateVertexBuffer(IDirect3DDevice8* device, CEngine* engine, const void* data,
                                                      UINT bytes, DWORD usage, DWORD fvf);

private:
    IDirect3DVertexBuffer8* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* m_indexBuffer = nullptr;
    UINT m_vertexCount = 0;
    UINT m_primitiveCount = 0;
    UINT m_stride = 0;
    DWORD m_fvf = 0;
};
