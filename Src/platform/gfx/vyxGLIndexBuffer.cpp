#include "platform/gfx/vyxGLIndexBuffer.h"

#include <new>

#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

CGLIndexBuffer::CGLIndexBuffer(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_buffer(device, length, usage, pool), m_format(format) {}

CGLIndexBuffer* CGLIndexBuffer::Create(CGLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    auto* buffer = new (std::nothrow) CGLIndexBuffer(device, length, usage, format, pool);
    if (buffer && !buffer->m_buffer.Create()) {
        GfxLog("CreateIndexBuffer: the GL driver cannot hold " + std::to_string(length) + " bytes");
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

ULONG CGLIndexBuffer::AddRef() {
    return ++m_references;
}

ULONG CGLIndexBuffer::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CGLIndexBuffer::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_buffer.Device()->AddRef();
    *device = m_buffer.Device();
    return D3D_OK;
}

HRESULT CGLIndexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags) {
    return m_buffer.Lock(offset, size, data, flags, "IDirect3DIndexBuffer8");
}

HRESULT CGLIndexBuffer::Unlock() {
    return m_buffer.Unlock("IDirect3DIndexBuffer8");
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
