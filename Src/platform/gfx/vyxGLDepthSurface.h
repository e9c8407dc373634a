// A depth-stencil surface of the GL device: a renderbuffer that SetRenderTarget attaches to the
// device's framebuffer. It cannot be locked, as on Direct3D 8 hardware.
#pragma once

#include <atomic>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLDevice;

class CGLDepthSurface final : public IDirect3DSurface8 {
public:
    // One reference; the surface holds one on the device.
    static HRESULT Create(CGLDevice* device, UINT width, UINT height, D3DFORMAT format, CGLDepthSurface** surface);
    // The GL storage of a depth format.
    static GLenum Storage(D3DFORMAT format);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    CGLDevice* Device() const { return m_device; }
    GLuint Renderbuffer() const { return m_renderbuffer; }
    UINT Width() const { return m_width; }
    UINT Height() const { return m_height; }
    D3DFORMAT Format() const { return m_format; }

private:
    CGLDepthSurface(CGLDevice* device, UINT width, UINT height, D3DFORMAT format);
    ~CGLDepthSurface() override;

    CGLDevice* m_device;
    std::atomic<ULONG> m_references{1};
    UINT m_width;
    UINT m_height;
    D3DFORMAT m_format;
    GLuint m_renderbuffer = 0;
};

}  // namespace vyxPlatform::gfx
