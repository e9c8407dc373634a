// A vertex buffer of the GL device (its storage and locks: CGLBuffer).
#pragma once

#include <atomic>

#include "platform/gfx/vyxGLBuffer.h"

namespace vyxPlatform::gfx {

class CGLVertexBuffer final : public IDirect3DVertexBuffer8 {
public:
    // One reference on success; null with a log line when GL cannot hold it.
    static CGLVertexBuffer* Create(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    const CGLBuffer& Buffer() const { return m_buffer; }

private:
    CGLVertexBuffer(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~CGLVertexBuffer() override = default;

    std::atomic<ULONG> m_references{1};
    CGLBuffer m_buffer;
    DWORD m_fvf;
};

}  // namespace vyxPlatform::gfx
