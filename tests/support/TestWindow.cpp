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

DWORD BackBufferPixel(IDirect3DDevice8* device, int x, int y) {
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* image = nullptr;
    DWORD pixel = 0;
    D3DSURFACE_DESC desc{};
    if (SUCCEEDED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && SUCCEEDED(back->GetDesc(&desc)) &&
        SUCCEEDED(device->CreateImageSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, &image)) &&
        SUCCEEDED(device->CopyRects(back, nullptr, 0, image, nullptr))) {
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(image->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            std::memcpy(&pixel, static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            image->UnlockRect();
        }
    }
    if (image) image->Release();
    if (back) back->Release();
    return pixel;
}
