#include "platform/gfx/vyxGLVertexBuffer.h"

#include <new>

#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

CGLVertexBuffer::CGLVertexBuffer(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : m_buffer(device, length, usage, pool), m_fvf(fvf) {}

CGLVertexBuffer* CGLVertexBuffer::Create(CGLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
    auto* buffer = new (std::nothrow) CGLVertexBuffer(device, length, usage, fvf, pool);
    if (buffer && !buffer->m_buffer.Create()) {
        GfxLog("CreateVertexBuffer: the GL driver cannot hold " + std::to_string(length) + " bytes");
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

ULONG CGLVertexBuffer::AddRef() {
    return ++m_references;
}

ULONG CGLVertexBuffer::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CGLVertexBuffer::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_buffer.Device()->AddRef();
    *device = m_buffer.Device();
    return D3D_OK;
}

HRESULT CGLVertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    return m_buffer.Lock(offset, size, data, flags, "IDirect3DVertexBuffer8");
}

HRESULT CGLVertexBuffer::Unlock() {
    return m_buffer.Unlock("IDirect3DVertexBuffer8");
}

HRESULT CGLVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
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
