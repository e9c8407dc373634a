// Vertex and index buffers of the recording device: bytes in memory, locks checked as Direct3D
// checks them (range, nesting), their flags written to the call log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/vyxRecordingResource.h"

namespace vyxPlatform::gfx {

// What the device's log receives for a buffer lock.
void RecordBufferLock(CRecordingDevice* device, const std::string& label, UINT offset, UINT size, DWORD flags);

// One template serves both vertex and index buffers. Desc supplies Size, Pool and Type, and the
// contents live in m_bytes for the buffer's whole life.
template <typename Interface, typename Desc>
class CRecordingBuffer final : public Interface, public CRecordingResource {
public:
    // The bytes start zeroed and are exactly Size long.
    CRecordingBuffer(CRecordingDevice* device, const char* kind, const Desc& desc)
        : CRecordingResource(device, kind, desc.Pool), m_desc(desc), m_bytes(desc.Size, 0) {}

    ULONG AddRef() override { return AddReference(); }
    // The buffer deletes itself when DropReference reports that the last reference is gone; left
    // is the count the caller sees.
    ULONG Release() override {
        ULONG left = 0;
        if (DropReference(&left)) delete this;
        return left;
    }
    HRESULT GetDevice(IDirect3DDevice8** device) override { return Device(device); }
    D3DRESOURCETYPE GetType() override { return m_desc.Type; }
    HRESULT GetDesc(Desc* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = m_desc;
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = nullptr;
        // Size 0 means "to the end": with Size 100 and offset 40, the lock covers 60 bytes. An
        // offset past the end keeps size 0 and is refused by the next check.
        if (size == 0 && offset <= m_desc.Size) size = m_desc.Size - offset;
        // size > Size − offset cannot wrap, because offset ≤ Size already holds when it is
        // evaluated. A second Lock before Unlock is refused, and only accepted locks are logged.
        if (m_locked || offset > m_desc.Size || size > m_desc.Size - offset) return D3DERR_INVALIDCALL;
        RecordBufferLock(m_device, Label(), offset, size, flags);
        m_locked = true;
        *data = m_bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        if (!m_locked) return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    ~CRecordingBuffer() override = default;

    Desc m_desc;
    std::vector<std::uint8_t> m_bytes;
    bool m_locked = false;
};

using CRecordingVertexBuffer = CRecordingBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>;
using CRecordingIndexBuffer = CRecordingBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>;

}  // namespace vyxPlatform::gfx
