/*
 * Wraps one GL buffer object behind a Direct3D vertex or index buffer. The constructor takes a
 * device reference and counts default-pool buffers. Create allocates the storage, Lock maps a
 * range with access bits chosen from the lock flags, and Unlock unmaps it. The destructor unmaps a
 * buffer that is still locked before deleting it. Each GL step first makes the device's context
 * current and binds the name to GL_COPY_WRITE_BUFFER, and only one lock can be open at a time.
 */
#include "platform/gfx/vyxGLBuffer.h"

#include <string>

#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

HRESULT CGLBuffer::GetDevice(IDirect3DDevice8** device) const {
    if (!device) return D3DERR_INVALIDCALL;
    // The reference added here is the caller's to release.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

CGLBuffer::CGLBuffer(CGLDevice* device, UINT size, DWORD usage, D3DPOOL pool)
    : m_device(device), m_size(size), m_usage(usage), m_pool(pool) {
    m_device->AddRef();
    if (m_pool == D3DPOOL_DEFAULT) m_device->CountDefaultPoolResource(+1);
}

CGLBuffer::~CGLBuffer() {
    // GL cleanup needs both a name and a current context. The pool count and the device reference
    // are dropped in every case.
    if (m_name && m_device->MakeCurrent()) {
        const CGLFunctions& gl = m_device->GL();
        if (m_locked) {
            gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
            gl.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
        }
        m_device->ForgetBuffer(m_name);
        gl.glDeleteBuffers(1, &m_name);
    }
    if (m_pool == D3DPOOL_DEFAULT) m_device->CountDefaultPoolResource(-1);
    m_device->Release();
}

GLenum CGLBuffer::GLUsage() const {
    // DYNAMIC usage wins over the pool. System-memory buffers get GL_DYNAMIC_DRAW and all others
    // GL_STATIC_DRAW.
    if (m_usage & D3DUSAGE_DYNAMIC) return GL_STREAM_DRAW;
    return m_pool == D3DPOOL_SYSTEMMEM ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

bool CGLBuffer::Create() {
    if (!m_device->MakeCurrent()) return false;
    const CGLFunctions& gl = m_device->GL();
    gl.glGenBuffers(1, &m_name);
    // The copy target: binding it disturbs neither the vertex arrays nor the element buffer.
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    // Old errors are cleared first so the check below reflects only this allocation.
    gl.ClearErrors();
    gl.glBufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr, GLUsage());
    return gl.glGetError() == GL_NO_ERROR;
}

HRESULT CGLBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD flags, const char* what) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    // A size of 0 means "to the end": offset 16 of 64 locks 48 bytes.
    if (size == 0 && offset < m_size) size = m_size - offset;
    // Comparing size with m_size - offset avoids overflow in offset + size: offset 60 with size 8
    // of 64 is refused. An offset equal to m_size leaves size 0, which is refused too.
    if (m_locked || size == 0 || offset > m_size || size > m_size - offset) {
        GfxLog(std::string(what) + "::Lock: refused (offset " + std::to_string(offset) + ", size " +
               std::to_string(size) + " of " + std::to_string(m_size) + (m_locked ? ", already locked)" : ")"));
        return D3DERR_INVALIDCALL;
    }
    if (!m_device->MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = m_device->GL();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    GLbitfield access = 0;
    // Flags are tested in order, so READONLY wins over DISCARD and DISCARD wins over NOOVERWRITE.
    if (flags & D3DLOCK_READONLY) {
        access = GL_MAP_READ_BIT;
    } else if (flags & D3DLOCK_DISCARD) {
        // A new store for the coming writes; draws still reading the old one keep it.
        gl.glBufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr, GLUsage());
        access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    } else if (flags & D3DLOCK_NOOVERWRITE) {
        access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    } else {
        // Plain locks map for reading as well, unless the buffer was made write-only.
        access = GL_MAP_WRITE_BIT | ((m_usage & D3DUSAGE_WRITEONLY) ? 0 : GL_MAP_READ_BIT);
    }
    void* mapped = gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access);
    // On failure the buffer stays unlocked and *data stays null.
    if (!mapped) {
        GfxLog(std::string(what) + "::Lock: the GL driver cannot map the buffer");
        return D3DERR_INVALIDCALL;
    }
    m_locked = true;
    *data = static_cast<BYTE*>(mapped);
    return D3D_OK;
}

HRESULT CGLBuffer::Unlock(const char* what) {
    if (!m_locked) {
        GfxLog(std::string(what) + "::Unlock: the buffer is not locked");
        return D3DERR_INVALIDCALL;
    }
    if (!m_device->MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = m_device->GL();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, m_name);
    gl.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    // m_locked is cleared only after the context is made current; a lost device leaves the buffer
    // locked.
    m_locked = false;
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
