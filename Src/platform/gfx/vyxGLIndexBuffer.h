// A index buffer of the GL device (its storage and locks: CGLBuffer).
#pragma once

#include <atomic>

#include "platform/gfx/vyxGLBuffer.h"

namespace vyxPlatform::gfx {

class CGLIndexBuffer final : public IDirect3DIndexBuffer8 {
public:
    // One reference on success; null with a log line when GL cannot hold it.
    static CGLIndexBuffer* Create(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    const CGLBuffer& Buffer() const { return m_buffer; }
    // Bytes per index: 2 or 4.
    UINT IndexSize() const { return m_format == D3DFMT_INDEX32 ? 4u : 2u; }
    GLenum IndexType() const { return m_format == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT; }

private:
    CGLIndexBuffer(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~CGLIndexBuffer() override = default;

    std::atomic<ULONG> m_references{1};
    CGLBuffer m_buffer;
    D3DFORMAT m_format;
};

}  // namespace vyxPlatform::gfx
