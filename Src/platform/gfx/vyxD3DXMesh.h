// ID3DXMesh over the device interfaces: a vertex buffer, an index buffer (16- or 32-bit) and one
// attribute a face. After an attribute sort each attribute's faces form one range, which
// DrawSubset draws with a single call.
#pragma once

#include <atomic>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"

namespace vyxPlatform::gfx {

class CD3DXMesh final : public ID3DXMesh {
public:
    static HRESULT Create(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf, IDirect3DDevice8* device,
                          ID3DXMesh** mesh);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    DWORD GetNumFaces() override { return m_faces; }
    DWORD GetNumVertices() override { return m_vertices; }
    DWORD GetFVF() override { return m_fvf; }
    DWORD GetOptions() override { return m_options; }
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) override;
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) override;
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockVertexBuffer() override;
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockIndexBuffer() override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override;
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                            ID3DXBuffer** vertexRemap) override;
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) override;
    HRESULT DrawSubset(DWORD attribute) override;

private:
    CD3DXMesh(IDirect3DDevice8* device, DWORD faces, DWORD vertices, DWORD options, DWORD fvf, UINT stride);
    ~CD3DXMesh() override;
    HRESULT CreateBuffers();
    // The three indices of every face, read from the index buffer.
    bool ReadIndices(std::vector<DWORD>& indices);
    bool WriteIndices(const std::vector<DWORD>& indices);
    UINT IndexSize() const { return (m_options & D3DXMESH_32BIT) ? 4 : 2; }

    std::atomic<ULONG> m_references{1};
    IDirect3DDevice8* m_device;
    DWORD m_faces, m_vertices, m_options, m_fvf;
    UINT m_stride;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    std::vector<DWORD> m_attributes;
};

}  // namespace vyxPlatform::gfx
