/*
 * Implements the GL device's surfaces in three modes, fixed at creation. An image surface keeps
 * its pixels in m_pixels and counts its own references. A render target owns a GL texture and a
 * read framebuffer, and fills m_pixels only between LockRect and UnlockRect. A texture level
 * forwards locks, descriptions and references to its CGLTextureStorage and container. Each GL step
 * first makes the device's context current and afterwards puts back the texture binding or
 * framebuffers the device expects.
 */
#include "platform/gfx/vyxGLSurface.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxGLTextureStorage.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxPixelFormat.h"
#include "platform/gfx/vyxSurfaceTransfer.h"

namespace vyxPlatform::gfx {

namespace {

// Reallocate passes no pixels, so only the internal format depends on the Direct3D format. The
// upload format stays BGRA bytes.
GLint InternalFormat(D3DFORMAT format) {
    // Formats without alpha read back opaque and blend with a destination alpha of one.
    return CPixelFormat::HasAlpha(format) ? GL_RGBA8 : GL_RGB8;
}

}  // namespace

CGLSurface::CGLSurface(CGLDevice* device, UINT width, UINT height, D3DFORMAT format, bool ownedByDevice)
    : m_device(device), m_ownedByDevice(ownedByDevice), m_width(width), m_height(height), m_format(format) {
    // Device-owned surfaces (render targets and texture levels) take no device reference here,
    // because their AddRef and Release go to the device or the container. The destructor releases
    // only the reference taken here.
    if (!m_ownedByDevice) m_device->AddRef();
}

CGLSurface::~CGLSurface() {
    // Only Reallocate makes these names, so image surfaces and levels skip the context switch.
    // Deletion happens only when the context can be made current.
    if (m_texture || m_readFramebuffer) {
        if (m_device->MakeCurrent()) {
            const CGLFunctions& gl = m_device->GL();
            gl.glDeleteFramebuffers(1, &m_readFramebuffer);
            gl.glDeleteTextures(1, &m_texture);
        }
    }
    if (!m_ownedByDevice) m_device->Release();
}

CGLSurface* CGLSurface::CreateImage(CGLDevice* device, UINT width, UINT height, D3DFORMAT format) {
    // With nothrow, an allocation failure gives a null result instead of an exception. The pixel
    // buffer below gets the same treatment.
    auto* surface = new (std::nothrow) CGLSurface(device, width, height, format, false);
    if (!surface) return nullptr;
    try {
        // Rows are Pitch() bytes, which is width times bytes per pixel. For example, a 640x480
        // surface at 4 bytes per pixel gets 2560-byte rows and 1,228,800 zeroed bytes.
        surface->m_pixels.assign(static_cast<std::size_t>(surface->Pitch()) * height, 0);
    } catch (const std::bad_alloc&) {
        // Releasing the single initial reference deletes the surface, and the destructor then
        // drops its device reference.
        surface->Release();
        return nullptr;
    }
    return surface;
}

std::unique_ptr<CGLSurface> CGLSurface::CreateLevel(CGLTextureStorage* storage, IDirect3DBaseTexture8* container,
                                                    UINT face, UINT level) {
    // Passes ownedByDevice as true, so no device reference is taken. The level's size and format
    // come from the storage.
    std::unique_ptr<CGLSurface> surface(new CGLSurface(storage->Device(), storage->Width(level),
                                                       storage->Height(level), storage->Format(), true));
    surface->m_storage = storage;
    surface->m_container = container;
    surface->m_face = face;
    surface->m_level = level;
    return surface;
}

bool CGLSurface::IsRenderTarget() const {
    // For a level, this means the storage made a GL name, which Allocate skips for the
    // system-memory pool. For other surfaces, it means Reallocate has made a texture.
    return m_storage ? m_storage->Name() != 0 : m_texture != 0;
}

GLuint CGLSurface::Texture() const {
    if (!m_storage) return m_texture;
    m_storage->PrepareRenderTarget(m_face, m_level);
    return m_storage->Name();
}

GLenum CGLSurface::TextureTarget() const {
    return m_storage ? m_storage->FaceTarget(m_face) : GL_TEXTURE_2D;
}

std::unique_ptr<CGLSurface> CGLSurface::CreateRenderTarget(CGLDevice* device, UINT width, UINT height,
                                                           D3DFORMAT format, HRESULT* result) {
    // *result is written in every case. On failure the unique_ptr deletes the surface directly and
    // null is returned.
    std::unique_ptr<CGLSurface> surface(new CGLSurface(device, width, height, format, true));
    *result = surface->Reallocate(width, height, format);
    if (FAILED(*result)) surface.reset();
    return surface;
}

HRESULT CGLSurface::Reallocate(UINT width, UINT height, D3DFORMAT format) {
    // Names are generated only on the first call, and later calls reuse them for the new size. The
    // size and format fields change before the allocation is known to succeed.
    if (!m_device->MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = m_device->GL();
    if (!m_texture) gl.glGenTextures(1, &m_texture);
    if (!m_readFramebuffer) gl.glGenFramebuffers(1, &m_readFramebuffer);
    m_width = width;
    m_height = height;
    m_format = format;

    GLint previous = 0;
    // The current 2D binding is saved and restored on both the success path and the error path.
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Clears older errors so that the glGetError below reports only this allocation.
    gl.ClearErrors();
    gl.glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat(format), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    const GLenum error = gl.glGetError();
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // Any GL error here, not only out-of-memory, is returned as D3DERR_OUTOFVIDEOMEMORY.
    if (error != GL_NO_ERROR) {
        GfxLog("Direct3D: no video memory for a " + std::to_string(width) + "x" + std::to_string(height) +
               " render target");
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    // Attaches level 0 to the surface's own read framebuffer, which ReadBgra uses. The
    // completeness check rejects formats the driver cannot render to.
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    const GLenum status = gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    // The device's framebuffers are restored before the status is acted on, so they come back on
    // both outcomes.
    m_device->RestoreFramebuffers();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        GfxLog("Direct3D: the GL driver cannot render to this render target");
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

ULONG CGLSurface::AddRef() {
    // The order matters. Levels defer to their texture, render targets to the device, and only
    // image surfaces use m_references.
    if (m_container) return m_container->AddRef();
    if (m_ownedByDevice) return m_device->AddRef();
    return ++m_references;
}

ULONG CGLSurface::Release() {
    if (m_container) return m_container->Release();
    if (m_ownedByDevice) return m_device->Release();
    const ULONG left = --m_references;
    // Only image surfaces can reach this delete.
    if (left == 0) delete this;
    return left;
}

HRESULT CGLSurface::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    // The caller receives an added reference and must release it.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CGLSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    // A level reports its texture's usage and pool instead of the render-target or system-memory
    // values below.
    if (m_storage) return m_storage->LevelDesc(m_face, m_level, desc);
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = IsRenderTarget() ? D3DUSAGE_RENDERTARGET : 0;
    desc->Pool = IsRenderTarget() ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    desc->Size = Pitch() * m_height;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = m_width;
    desc->Height = m_height;
    return D3D_OK;
}

UINT CGLSurface::Pitch() const {
    return m_width * CPixelFormat::BytesPerPixel(m_format);
}

bool CGLSurface::ReadBgra(std::vector<std::uint8_t>& bgra) {
    if (m_storage) {
        UINT width = 0, height = 0;
        // Levels are read through CSurfaceTransfer, and the width and height it reports are not
        // used here.
        return CSurfaceTransfer::ReadBgra(this, bgra, &width, &height);
    }
    // The output always holds 4 bytes per pixel, packed row after row, whatever the surface
    // format. A 640x480 surface gives 1,228,800 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    bgra.resize(rowBytes * m_height);
    // An image surface converts each row from its own pitch into the packed BGRA rows.
    if (!IsRenderTarget()) {
        for (UINT y = 0; y < m_height; ++y)
            CPixelFormat::ToBgra(m_format, m_pixels.data() + static_cast<std::size_t>(y) * Pitch(),
                                 bgra.data() + y * rowBytes, m_width);
        return true;
    }
    // A back buffer shown in the window is read from the window, not from the texture.
    if (m_device->BackBufferInWindow(this)) return m_device->ReadWindow(bgra);
    if (!m_device->MakeCurrent()) return false;
    const CGLFunctions& gl = m_device->GL();
    // Reads through the surface's own read framebuffer, then restores the device's framebuffers.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFramebuffer);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.glReadPixels(0, 0, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), GL_BGRA,
                    GL_UNSIGNED_BYTE, bgra.data());
    m_device->RestoreFramebuffers();
    return true;
}

HRESULT CGLSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // A level forwards the whole call, including its own argument checks.
    if (m_storage) return m_storage->Lock(m_face, m_level, locked, rect, flags);
    if (!locked) return D3DERR_INVALIDCALL;
    if (m_locked) {
        GfxLog("Direct3D: LockRect on a surface that is already locked");
        return D3DERR_INVALIDCALL;
    }
    const RECT whole{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
    const RECT area = rect ? *rect : whole;
    // right and bottom are exclusive. On a 640x480 surface, {0,0,640,480} passes, while
    // {0,0,641,480} and an empty {5,5,5,9} are refused.
    if (area.left < 0 || area.top < 0 || area.left >= area.right || area.top >= area.bottom ||
        area.right > whole.right || area.bottom > whole.bottom) {
        GfxLog("Direct3D: LockRect outside the surface");
        return D3DERR_INVALIDCALL;
    }
    // The whole render target is read back and converted into the Direct3D format, not just the
    // rectangle. A failed read returns D3DERR_DEVICELOST.
    if (IsRenderTarget()) {
        std::vector<std::uint8_t> bgra;
        if (!ReadBgra(bgra)) return D3DERR_DEVICELOST;
        m_pixels.resize(static_cast<std::size_t>(Pitch()) * m_height);
        for (UINT y = 0; y < m_height; ++y)
            CPixelFormat::FromBgra(m_format, bgra.data() + static_cast<std::size_t>(y) * m_width * 4,
                                   m_pixels.data() + static_cast<std::size_t>(y) * Pitch(), m_width);
    }
    const UINT bpp = CPixelFormat::BytesPerPixel(m_format);
    locked->Pitch = static_cast<INT>(Pitch());
    // pBits points at the rectangle's corner inside the whole-surface copy, and Pitch is the full
    // row. For left 10, top 2, 4 bytes per pixel and a pitch of 2560, the offset is 2*2560+40 =
    // 5160.
    locked->pBits = m_pixels.data() + static_cast<std::size_t>(area.top) * Pitch() + static_cast<std::size_t>(area.left) * bpp;
    m_locked = true;
    // Kept so that UnlockRect knows which rows to write back and whether the lock was read-only.
    m_lockRect = area;
    m_lockFlags = flags;
    return D3D_OK;
}

HRESULT CGLSurface::UnlockRect() {
    if (m_storage) return m_storage->Unlock(m_face, m_level);
    if (!m_locked) {
        GfxLog("Direct3D: UnlockRect on a surface that is not locked");
        return D3DERR_INVALIDCALL;
    }
    m_locked = false;
    if (IsRenderTarget()) {
        // Only writable locks go back to GL, and only the locked rectangle.
        if (!(m_lockFlags & D3DLOCK_READONLY)) WriteBack(m_lockRect);
        // The copy is only valid while locked; the render target is the truth.
        m_pixels.clear();
        // Frees the buffer's capacity too, not just its contents.
        m_pixels.shrink_to_fit();
    }
    return D3D_OK;
}

void CGLSurface::WriteBack(const RECT& rect) {
    // If the context cannot be made current, returns without writing anything.
    if (!m_device->MakeCurrent()) return;
    const auto width = static_cast<UINT>(rect.right - rect.left);
    const auto height = static_cast<UINT>(rect.bottom - rect.top);
    const UINT bpp = CPixelFormat::BytesPerPixel(m_format);
    // The staging rows are packed at 4 bytes per pixel across the rectangle's width.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bgra(rowBytes * height);
    for (UINT row = 0; row < height; ++row) {
        // Source rows start at (top + row) * Pitch() plus left * bytes per pixel inside the
        // whole-surface copy.
        const std::uint8_t* src = m_pixels.data() + static_cast<std::size_t>(rect.top + row) * Pitch() +
                                  static_cast<std::size_t>(rect.left) * bpp;
        CPixelFormat::ToBgra(m_format, src, bgra.data() + row * rowBytes, width);
    }
    const CGLFunctions& gl = m_device->GL();
    GLint previous = 0;
    gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, rect.left, rect.top, static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    gl.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    // When the window shows this back buffer, the same rectangle is also copied to the window.
    if (m_device->BackBufferInWindow(this)) m_device->CopyToWindow(rect);
}

}  // namespace vyxPlatform::gfx
