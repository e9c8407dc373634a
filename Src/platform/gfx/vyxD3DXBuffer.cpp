/*
 * Implements the reference-counted byte block behind ID3DXBuffer and the D3DXCreateBuffer factory
 * that returns one. A new buffer holds one reference for the caller and deletes itself when
 * Release brings the count to zero.
 */
#include "platform/gfx/vyxD3DXBuffer.h"

#include <new>

#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

CD3DXBuffer::CD3DXBuffer(DWORD size) : m_bytes(size) {}

ULONG CD3DXBuffer::AddRef() { return ++m_references; }

ULONG CD3DXBuffer::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

// A zero-size buffer reports a null pointer.
void* CD3DXBuffer::GetBufferPointer() { return m_bytes.empty() ? nullptr : m_bytes.data(); }

DWORD CD3DXBuffer::GetBufferSize() { return static_cast<DWORD>(m_bytes.size()); }

}  // namespace vyxPlatform::gfx

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    try {
        *buffer = new vyxPlatform::gfx::CD3DXBuffer(size);
    } catch (const std::bad_alloc&) {
        vyxPlatform::gfx::GfxLog("D3DXCreateBuffer: no memory for " + std::to_string(size) + " bytes");
        return E_OUTOFMEMORY;
    }
    return D3D_OK;
}
