// The checks and defaults that CreateDevice and Reset apply to present parameters.
#pragma once

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CPresentParameters {
public:
    // Fills in what Direct3D fills in (no back-buffer count means one; a windowed device without a
    // size takes the window's client size; a windowed device without a format takes the display's)
    // and refuses what no device can have. D3D_OK, or the error with a log line.
    static HRESULT Normalise(D3DPRESENT_PARAMETERS& pp, HWND window, D3DFORMAT displayFormat);
    static bool IsBackBufferFormat(D3DFORMAT format);
    static bool IsDepthFormat(D3DFORMAT format);
    static bool HasStencil(D3DFORMAT format);

    // The largest back buffer accepted on either side.
    static constexpr UINT kMaxSize = 8192;
};

}  // namespace vyxPlatform::gfx
