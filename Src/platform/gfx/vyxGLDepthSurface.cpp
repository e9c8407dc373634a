/*
 * Makes a depth-stencil surface that can never be locked. Create checks the size and format, makes
 * a GL renderbuffer with the storage that Storage picks, and returns the surface with one
 * reference. Each surface holds a device reference and counts itself among the device's
 * default-pool resources for its whole life, so Reset refuses while any is alive. The destructor
 * tells the device to forget the surface before deleting the renderbuffer, and releases the device
 * last.
 */
#include "platform/gfx/vyxGLDepthSurface.h"

#include <new>

#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxPresentParameters.h"

namespace vyxPlatform::gfx {

CGLDepthSurface::CGLDepthSurface(CGLDevice* device, UINT width, UINT height, D3DFORMAT format)
    : m_device(device), m_width(width), m_height(height), m_format(format) {
    // Held so the device outlives the surface, since the destructor still calls into it.
    m_device->AddRef();
    // Depth surfaces live in video memory: Reset waits until the caller has let them go.
    m_device->CountDefaultPoolResource(+1);
}

CGLDepthSurface::~CGLDepthSurface() {
    m_device->CountDefaultPoolResource(-1);
    // Done before the renderbuffer is deleted, so the device stops attaching or copying a name
    // about to go away and falls back to its own depth.
    m_device->ForgetDepthSurface(this);
    // No GL call is made unless the device's context can be made current.
    if (m_renderbuffer && m_device->MakeCurrent()) m_device->GL().glDeleteRenderbuffers(1, &m_renderbuffer);
    m_device->Release();
}

GLenum CGLDepthSurface::Storage(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D24S8: return GL_DEPTH24_STENCIL8;
    case D3DFMT_D16: return GL_DEPTH_COMPONENT16;
    default: return GL_DEPTH_COMPONENT24;       // D24X8, and D32 at the precision every GL offers
    }
}

HRESULT CGLDepthSurface::Create(CGLDevice* device, UINT width, UINT height, D3DFORMAT format,
                                CGLDepthSurface** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || !CPresentParameters::IsDepthFormat(format)) return D3DERR_INVALIDCALL;
    // The renderbuffer is made in the device's context, so a lost window fails here before
    // anything is allocated.
    if (!device->MakeCurrent()) return D3DERR_DEVICELOST;
    auto* created = new (std::nothrow) CGLDepthSurface(device, width, height, format);
    if (!created) return E_OUTOFMEMORY;
    const CGLFunctions& gl = device->GL();
    gl.glGenRenderbuffers(1, &created->m_renderbuffer);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, created->m_renderbuffer);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, Storage(format), static_cast<GLsizei>(width),
                             static_cast<GLsizei>(height));
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    *surface = created;
    return D3D_OK;
}

ULONG CGLDepthSurface::AddRef() { return ++m_references; }

ULONG CGLDepthSurface::Release() {
    // The decrement and the zero test use the single value the atomic returns, so only one Release
    // can see 0 and delete.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CGLDepthSurface::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CGLDepthSurface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = D3DUSAGE_DEPTHSTENCIL;
    desc->Pool = D3DPOOL_DEFAULT;
    desc->Width = m_width;
    desc->Height = m_height;
    return D3D_OK;
}

// Depth contents never reach memory: both lock calls fail whatever their arguments.
HRESULT CGLDepthSurface::LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) { return D3DERR_INVALIDCALL; }
HRESULT CGLDepthSurface::UnlockRect() { return D3DERR_INVALIDCALL; }

}  // namespace vyxPlatform::gfx
