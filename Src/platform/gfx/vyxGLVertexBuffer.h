// A vertex buffer of the GL device (its storage and locks: CGLBuffer).
#pragma once

#include "platform/gfx/vyxGLBufferResource.h"

namespace vyxPlatform::gfx {

class CGLVertexBuffer final : public CGLBufferResource<IDirect3DVertexBuffer8> {
public:
    // One reference on success; null with a log line when GL cannot hold it.
    static CGLVertexBuffer* Create(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

private:
    friend class CGLBufferResource<IDirect3DVertexBuffer8>;
    CGLVertexBuffer(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : CGLBufferResource("IDirect3DVertexBuffer8", device, length, usage, pool), m_fvf(fvf) {}
    ~CGLVertexBuffer() override = default;

    DWORD m_fvf;
};

}  // namespace vyxPlatform::gfx
