/*
 * Creates GL vertex buffers through the shared buffer-resource base and describes them. Usage,
 * pool and size come from the underlying buffer, and the vertex format comes from the FVF stored
 * at creation.
 */
#include "platform/gfx/vyxGLVertexBuffer.h"

namespace vyxPlatform::gfx {

CGLVertexBuffer* CGLVertexBuffer::Create(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
    return Make<CGLVertexBuffer>("CreateVertexBuffer", length, device, length, usage, fvf, pool);
}

HRESULT CGLVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    // A null pointer is refused before any field is written.
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = m_buffer.Usage();
    desc->Pool = m_buffer.Pool();
    desc->Size = m_buffer.Size();
    desc->FVF = m_fvf;
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
