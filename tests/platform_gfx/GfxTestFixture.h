// A window (headless or on SDL's offscreen driver), the Direct3D object, and helpers that create a
// device and read its back buffer the way the engine does: GetBackBuffer, an image surface,
// CopyRects, LockRect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGfxTestHooks.h"

class GfxTest : public ::testing::Test {
protected:
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;

    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    void Open(bool headless) {
        vyxPlatform::SetHeadless(headless);
        vyxPlatform::ResetForTests();
        vyxPlatform::gfx::ResetHooks();
        WNDCLASS wc;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = "GfxTest";
        ASSERT_TRUE(RegisterClass(&wc));
        window = CreateWindow("GfxTest", "GfxTest", 0x10CE0000, CW_USEDEFAULT, CW_USEDEFAULT, 64, 48, nullptr,
                              nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }

    void SetUp() override { Open(true); }

    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        vyxPlatform::gfx::ResetHooks();
        vyxPlatform::ResetForTests();
        vyxPlatform::SetHeadless(false);
    }

    static D3DPRESENT_PARAMETERS Params(HWND hwnd, D3DFORMAT format, UINT width = 64, UINT height = 48) {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = format;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = hwnd;
        pp.Windowed = TRUE;
        return pp;
    }

    HRESULT Create(D3DFORMAT format = D3DFMT_A8R8G8B8, UINT width = 64, UINT height = 48, bool depth = false) {
        D3DPRESENT_PARAMETERS pp = Params(window, format, width, height);
        pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    }

    // The back buffer's pixels in its own format, rows top-down, read through an image surface.
    std::vector<std::uint8_t> ReadBack(D3DFORMAT format = D3DFMT_A8R8G8B8) {
        std::vector<std::uint8_t> pixels;
        IDirect3DSurface8* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        if (!back) return pixels;
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        IDirect3DSurface8* image = nullptr;
        EXPECT_EQ(device->CreateImageSurface(desc.Width, desc.Height, format, &image), D3D_OK);
        if (image) {
            EXPECT_EQ(device->CopyRects(back, nullptr, 0, image, nullptr), D3D_OK);
            D3DLOCKED_RECT locked;
            EXPECT_EQ(image->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            const std::size_t row = desc.Size / desc.Height;
            for (UINT y = 0; y < desc.Height; ++y) {
                const auto* src = static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch;
                pixels.insert(pixels.end(), src, src + row);
            }
            image->UnlockRect();
            image->Release();
        }
        back->Release();
        return pixels;
    }

    // B, G, R, A of one pixel of an A8R8G8B8 read-back of `width` pixels a row.
    static std::uint32_t PixelAt(const std::vector<std::uint8_t>& bgra, UINT width, UINT x, UINT y) {
        std::uint32_t v = 0;
        std::memcpy(&v, bgra.data() + (static_cast<std::size_t>(y) * width + x) * 4, 4);
        return v;   // little-endian: 0xAARRGGBB, as D3DCOLOR
    }

    // One pixel of a locked A8R8G8B8 surface or level, as 0xAARRGGBB.
    static std::uint32_t TexelAt(const D3DLOCKED_RECT& locked, UINT x, UINT y) {
        std::uint32_t v = 0;
        std::memcpy(&v, static_cast<const std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        return v;
    }
};
