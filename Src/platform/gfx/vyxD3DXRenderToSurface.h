// ID3DXRenderToSurface through the device interface: a scene drawn into a surface (a texture level
// or any surface the device can draw into), with its own depth buffer when asked for, and the
// device's target, depth buffer and viewport put back afterwards.
#pragma once

#include <atomic>

#include "platform/gfx/vyxD3DX8.h"

namespace vyxPlatform::gfx {

class CD3DXRenderToSurface final : public ID3DXRenderToSurface {
public:
    static HRESULT Create(IDirect3DDevice8* device, const D3DXRTS_DESC& desc, ID3DXRenderToSurface** rts);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DXRTS_DESC* desc) override;
    HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) override;
    HRESULT EndScene() override;

private:
    CD3DXRenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc);
    ~CD3DXRenderToSurface() override;
    void ForgetSaved();

    std::atomic<ULONG> m_references{1};
    IDirect3DDevice8* m_device;
    D3DXRTS_DESC m_desc;
    IDirect3DSurface8* m_depth = nullptr;          // own depth buffer, when the description asks for one
    bool m_inScene = false;
    bool m_begunDeviceScene = false;
    IDirect3DSurface8* m_savedTarget = nullptr;
    IDirect3DSurface8* m_savedDepth = nullptr;
    D3DVIEWPORT8 m_savedViewport{};
};

}  // namespace vyxPlatform::gfx
