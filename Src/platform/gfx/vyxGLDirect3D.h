// The Direct3D 8 object over OpenGL: one adapter, its display mode, the capabilities the GL
// device offers, format checks, and device creation.
#pragma once

#include <atomic>
#include <vector>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CGLDirect3D final : public IDirect3D8 {
public:
    CGLDirect3D() = default;

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    // The GL renderer and "OpenGL <version>" of the last device made; empty before the first.
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

    // What the GL device offers: vertex and pixel shaders 1.1, hardware transform and lighting,
    // every texture operation, 8 stages and lights, power-of-two textures up to 2048.
    static D3DCAPS8 DefaultCaps();
    // The default capabilities, or the ones a test set.
    static D3DCAPS8 ReportedCaps();
    // The desktop's mode; 1024x768 X8R8G8B8 without a display.
    static D3DDISPLAYMODE DesktopMode();
    // The display's modes in the display's order; the desktop mode alone without a display.
    static std::vector<D3DDISPLAYMODE> DisplayModes();

private:
    ~CGLDirect3D() override = default;
    static bool IsAdapter(UINT adapter, D3DDEVTYPE type);

    std::atomic<ULONG> m_references{1};
};

}  // namespace vyxPlatform::gfx
