#include "support/TestWindow.h"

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
