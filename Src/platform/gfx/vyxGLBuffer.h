// The GL buffer behind a vertex or index buffer, with Direct3D's lock rules: DISCARD orphans the
// storage (also on buffers made without the dynamic usage), NOOVERWRITE maps without waiting for
// draws, READONLY maps for reading, a size of 0 locks to the end.
#pragma once

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLDevice;

class CGLBuffer {
public:
    // Holds a reference on the device; default-pool buffers are counted by the device.
    CGLBuffer(CGLDevice* device, UINT size, DWORD usage, D3DPOOL pool);
    ~CGLBuffer();
    CGLBuffer(const CGLBuffer&) = delete;
    CGLBuffer& operator=(const CGLBuffer&) = delete;

    // The GL storage; false when it cannot be made.
    bool Create();
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags, const char* what);
    HRESULT Unlock(const char* what);

    CGLDevice* Device() const { return m_device; }
    // The device with a reference for the caller (IDirect3DResource8::GetDevice).
    HRESULT GetDevice(IDirect3DDevice8** device) const;
    GLuint Name() const { return m_name; }
    UINT Size() const { return m_size; }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    bool Locked() const { return m_locked; }

private:
    GLenum GLUsage() const;

    CGLDevice* m_device;
    UINT m_size;
    DWORD m_usage;
    D3DPOOL m_pool;
    GLuint m_name = 0;
    bool m_locked = false;
};

}  // namespace vyxPlatform::gfx
