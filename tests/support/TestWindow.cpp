/*
 * Helpers for device tests: a window whose procedure hands every message to the default one,
 * windowed present parameters, back buffer readback into A8R8G8B8 values with the top row first,
 * and a linear fog setup.
 */
#include "support/TestWindow.h"

#include <cstring>

#include "platform/window/vyxWindows.h"

namespace {

LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

HWND CreateTestWindow(const char* name, int width, int height) {
    WNDCLASS wc;
    wc.lpfnWndProc = &Procedure;
    wc.lpszClassName = name;
    RegisterClass(&wc);
    return CreateWindow(name, name, 0x10CE0000, CW_USEDEFAULT, CW_USEDEFAULT, width, height, nullptr, nullptr,
                        nullptr, nullptr);
}

D3DPRESENT_PARAMETERS WindowedParams(HWND window, UINT width, UINT height) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    return pp;
}

std::vector<DWORD> BackBufferPixels(IDirect3DDevice8* device, UINT* width) {
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    std::vector<DWORD> pixels;
    D3DSURFACE_DESC desc{};
    // The back buffer is copied into an image surface of a known format and that copy is locked;
    // each step runs only if the one before succeeded, and whatever was acquired is released
    // below.
    if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && SUCCEEDED(back->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &image)) &&
        SUCCEEDED(device->CopyRects(back, nullptr, 0, image, nullptr))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(image->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
            // Rows are copied one by one because the locked Pitch may be wider than Width * 4
            // bytes.
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(&pixels[y * desc.Width], static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch,
                            desc.Width * 4);
            image->UnlockRect();
        }
    }
    if (image) image->Release();
    if (back) back->Release();
    if (width) *width = pixels.empty() ? 0 : desc.Width;
    return pixels;
}

DWORD BackBufferPixel(IDirect3DDevice8* device, int x, int y) {
    UINT width = 0;
    const std::vector<DWORD> pixels = BackBufferPixels(device, &width);
    // Example: on a 640-wide buffer pixel (3, 2) sits at 2 * 640 + 3 = 1283; x past the width or y
    // past the height falls outside and gives 0, and the whole buffer is read for every call.
    const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
    return x >= 0 && y >= 0 && static_cast<UINT>(x) < width && at < pixels.size() ? pixels[at] : 0;
}

void SetLinearFog(IDirect3DDevice8* device, float start, float end) {
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(start));
    device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(end));
}
