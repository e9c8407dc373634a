// What vertex and index buffers of the GL device share: the reference count, the GL buffer with
// its lock rules, and the factory that logs when GL cannot hold the storage.
#pragma once

#include <new>
#include <string>
#include <utility>

#include "platform/gfx/vyxGLBuffer.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/system/vyxRefCountedInterface.h"

namespace vyxPlatform::gfx {

template <typename Interface>
class CGLBufferResource : public TRefCounted<Interface> {
public:
    HRESULT GetDevice(IDirect3DDevice8** device) override { return m_buffer.GetDevice(device); }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        return m_buffer.Lock(offset, size, data, flags, m_kind);
    }
    HRESULT Unlock() override { return m_buffer.Unlock(m_kind); }

    const CGLBuffer& Buffer() const { return m_buffer; }

protected:
    CGLBufferResource(const char* kind, CGLDevice* device, UINT length, DWORD usage, D3DPOOL pool)
        : m_buffer(device, length, usage, pool), m_kind(kind) {}
    ~CGLBufferResource() override = default;

    // One reference on success; null with a log line naming `caller` when GL cannot hold it.
    template <typename Buffer, typename... Args>
    static Buffer* Make(const char* caller, UINT length, Args&&... args) {
        auto* buffer = new (std::nothrow) Buffer(std::forward<Args>(args)...);
        if (buffer && !buffer->m_buffer.Create()) {
            GfxLog(std::string(caller) + ": the GL driver cannot hold " + std::to_string(length) + " bytes");
            buffer->Release();
            return nullptr;
        }
        return buffer;
    }

    CGLBuffer m_buffer;

private:
    const char* m_kind;
};

}  // namespace vyxPlatform::gfx
