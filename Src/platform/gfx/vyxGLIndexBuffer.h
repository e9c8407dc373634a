// An index buffer of the GL device (its storage and locks: CGLBuffer).
#pragma once

#include "platform/gfx/vyxGLBufferResource.h"

namespace vyxPlatform::gfx {

class CGLIndexBuffer final : public CGLBufferResource<IDirect3DIndexBuffer8> {
public:
    // One reference on success; null with a log line when GL cannot hold it.
    static CGLIndexBuffer* Create(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    // Bytes per index: 2 or 4.
    UINT IndexSize() const { return m_format == D3DFMT_INDEX32 ? 4u : 2u; }
    GLenum IndexType() const { return m_format == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }

private:
    friend class CGLBufferResource<IDirect3DIndexBuffer8>;
    CGLIndexBuffer(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : CGLBufferResource("IDirect3DIndexBuffer8", device, length, usage, pool), m_format(format) {}
    ~CGLIndexBuffer() override = default;

    D3DFORMAT m_format;
};

}  // namespace vyxPlatform::gfx
