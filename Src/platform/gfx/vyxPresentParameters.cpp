/*
 * Checks and completes a Direct3D present-parameter block for device creation and reset. Normalise
 * first fills the defaults Direct3D fills, then refuses sizes and formats outside what is
 * accepted, logging the reason through Refuse. The three format predicates hold the lists
 * Normalise checks against, and they can also be called on their own.
 */
#include "platform/gfx/vyxPresentParameters.h"

#include <string>

#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

namespace {

// Every refusal logs its reason and gives D3DERR_INVALIDCALL.
HRESULT Refuse(const std::string& why) {
    GfxLog("Direct3D: present parameters refused: " + why);
    return D3DERR_INVALIDCALL;
}

}  // namespace

bool CPresentParameters::IsBackBufferFormat(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5;
}

bool CPresentParameters::IsDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16 || format == D3DFMT_D32;
}

bool CPresentParameters::HasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8;
}

HRESULT CPresentParameters::Normalise(D3DPRESENT_PARAMETERS& pp, HWND window, D3DFORMAT displayFormat) {
    if (!IsWindow(window)) return Refuse("no device window");
    // Defaults are filled before the checks, so a filled-in value is checked too. A windowed 0x0
    // request in a 640x480 client becomes 640x480 and passes, while a full-screen 0x0 is refused.
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
    if (pp.BackBufferCount > 3) return Refuse("more than three back buffers");
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) return Refuse("multisampling is not offered");
    // The range test relies on the swap effects being numbered in sequence from DISCARD to
    // COPY_VSYNC.
    if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return Refuse("unknown swap effect");
    if (pp.Windowed) {
        RECT client;
        GetClientRect(window, &client);
        // GetClientRect's origin is 0,0, so right and bottom are the client's width and height.
        if (pp.BackBufferWidth == 0) pp.BackBufferWidth = static_cast<UINT>(client.right);
        if (pp.BackBufferHeight == 0) pp.BackBufferHeight = static_cast<UINT>(client.bottom);
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = displayFormat;
    }
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0 || pp.BackBufferWidth > kMaxSize ||
        pp.BackBufferHeight > kMaxSize)
        return Refuse("back buffer size " + std::to_string(pp.BackBufferWidth) + "x" +
                      std::to_string(pp.BackBufferHeight));
    if (!IsBackBufferFormat(pp.BackBufferFormat))
        return Refuse("back buffer format " + std::to_string(pp.BackBufferFormat));
    if (pp.EnableAutoDepthStencil && !IsDepthFormat(pp.AutoDepthStencilFormat))
        return Refuse("depth format " + std::to_string(pp.AutoDepthStencilFormat));
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
