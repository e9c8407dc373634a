/*
 * Implements render-to-surface drawing through the device. Create checks the size, can make a
 * private depth-stencil surface at that size, and keeps a device reference. BeginScene saves the
 * device's render target, depth surface and viewport, then targets the caller's surface with the
 * private depth buffer and a viewport. EndScene puts the saved state back, and ForgetSaved drops
 * the references taken while saving. Begin and End must alternate; the destructor closes a scene
 * left open.
 */
#include "platform/gfx/vyxD3DXRenderToSurface.h"

#include <new>
#include <string>

#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

HRESULT CD3DXRenderToSurface::Create(IDirect3DDevice8* device, const D3DXRTS_DESC& desc, ID3DXRenderToSurface** rts) {
    if (!rts) return D3DERR_INVALIDCALL;
    *rts = nullptr;
    if (!device || desc.Width == 0 || desc.Height == 0) {
        GfxLog("D3DXCreateRenderToSurface: needs a device and a size");
        return D3DERR_INVALIDCALL;
    }
    // The nothrow allocation turns a failed allocation into E_OUTOFMEMORY instead of an exception.
    auto* created = new (std::nothrow) CD3DXRenderToSurface(device, desc);
    if (!created) return E_OUTOFMEMORY;
    if (desc.DepthStencil) {
        const HRESULT result = device->CreateDepthStencilSurface(desc.Width, desc.Height, desc.DepthStencilFormat,
                                                                 D3DMULTISAMPLE_NONE, &created->m_depth);
        if (FAILED(result)) {
            GfxLog("D3DXCreateRenderToSurface: no depth buffer of format " + std::to_string(desc.DepthStencilFormat));
            // This deletes the object, whose destructor drops the device reference.
            created->Release();
            return result;
        }
    }
    *rts = created;
    return D3D_OK;
}

CD3DXRenderToSurface::CD3DXRenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc)
    : m_device(device), m_desc(desc) {
    m_device->AddRef();
}

CD3DXRenderToSurface::~CD3DXRenderToSurface() {
    // Closes an open scene first, so the device is pointed back at its saved target before this
    // object's depth surface is released.
    if (m_inScene) EndScene();
    if (m_depth) m_depth->Release();
    m_device->Release();
}

ULONG CD3DXRenderToSurface::AddRef() {
    return ++m_references;
}

ULONG CD3DXRenderToSurface::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT CD3DXRenderToSurface::GetDevice(IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT CD3DXRenderToSurface::GetDesc(D3DXRTS_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

// Releases the references added by GetRenderTarget and GetDepthStencilSurface and nulls both, so a
// second call does nothing.
void CD3DXRenderToSurface::ForgetSaved() {
    if (m_savedTarget) m_savedTarget->Release();
    if (m_savedDepth) m_savedDepth->Release();
    m_savedTarget = nullptr;
    m_savedDepth = nullptr;
}

HRESULT CD3DXRenderToSurface::BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) {
    if (!surface) return D3DERR_INVALIDCALL;
    if (m_inScene) {
        GfxLog("ID3DXRenderToSurface::BeginScene: a scene is already open");
        return D3DERR_INVALIDCALL;
    }
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    // A failed query leaves a null slot, which EndScene later hands back to SetRenderTarget.
    if (FAILED(m_device->GetRenderTarget(&m_savedTarget))) m_savedTarget = nullptr;
    if (FAILED(m_device->GetDepthStencilSurface(&m_savedDepth))) m_savedDepth = nullptr;
    m_device->GetViewport(&m_savedViewport);

    // m_depth is null when no depth buffer was requested.
    HRESULT result = m_device->SetRenderTarget(surface, m_depth);
    if (FAILED(result)) {
        GfxLog("ID3DXRenderToSurface::BeginScene: the device cannot draw into the surface");
        ForgetSaved();
        return result;
    }
    // The default viewport covers the whole surface at depths 0 to 1, so a 512x256 surface gets a
    // 512x256 viewport at the origin.
    D3DVIEWPORT8 whole;
    whole.X = 0;
    whole.Y = 0;
    whole.Width = desc.Width;
    whole.Height = desc.Height;
    whole.MinZ = 0.0f;
    whole.MaxZ = 1.0f;
    result = m_device->SetViewport(viewport ? viewport : &whole);
    if (FAILED(result)) {
        // Restores the previous target before the saved references are dropped.
        m_device->SetRenderTarget(m_savedTarget, m_savedDepth);
        ForgetSaved();
        return result;
    }
    // Inside an open device scene the scene simply goes on.
    m_begunDeviceScene = SUCCEEDED(m_device->BeginScene());
    m_inScene = true;
    return D3D_OK;
}

HRESULT CD3DXRenderToSurface::EndScene() {
    if (!m_inScene) {
        GfxLog("ID3DXRenderToSurface::EndScene: no scene is open");
        return D3DERR_INVALIDCALL;
    }
    m_inScene = false;
    // Ends the device scene only if this object began it.
    if (m_begunDeviceScene) m_device->EndScene();
    m_begunDeviceScene = false;
    // Returns the result of restoring the target; the viewport is restored either way.
    const HRESULT result = m_device->SetRenderTarget(m_savedTarget, m_savedDepth);
    m_device->SetViewport(&m_savedViewport);
    ForgetSaved();
    return result;
}

}  // namespace vyxPlatform::gfx

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                  BOOL depthStencil, D3DFORMAT depthStencilFormat, ID3DXRenderToSurface** rts) {
    // Packs the arguments into a description; Create checks only the size, while Format is kept
    // for GetDesc.
    D3DXRTS_DESC desc;
    desc.Width = width;
    desc.Height = height;
    desc.Format = format;
    desc.DepthStencil = depthStencil;
    desc.DepthStencilFormat = depthStencilFormat;
    return vyxPlatform::gfx::CD3DXRenderToSurface::Create(device, desc, rts);
}
