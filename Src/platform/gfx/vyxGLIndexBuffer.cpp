/*
 * Creates the GL device's index buffers and reports their description. Usage, pool and size come
 * from the shared buffer storage; the index format is held by the object itself.
 */
#include "platform/gfx/vyxGLIndexBuffer.h"

namespace vyxPlatform::gfx {

CGLIndexBuffer* CGLIndexBuffer::Create(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return Make<CGLIndexBuffer>("CreateIndexBuffer", length, device, length, usage, format, pool);
}

HRESULT CGLIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = m_format;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = m_buffer.Usage();
    desc->Pool = m_buffer.Pool();
    desc->Size = m_buffer.Size();
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
