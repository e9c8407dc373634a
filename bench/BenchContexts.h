// What the graphics benchmarks draw with: a headless device of the layer as the engine makes it,
// and a bare GL context of SDL's own for the baselines.
#pragma once

#include <SDL.h>

#include "platform/gfx/vyxD3D8.h"
#include "platform/window/vyxWindows.h"

class CBenchDevice {
public:
    CBenchDevice(UINT width, UINT height, bool depth) {
        vyxPlatform::SetHeadless(true);
        WNDCLASS wc;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = "PelagonBench";
        RegisterClass(&wc);
        m_window = CreateWindow("PelagonBench", "PelagonBench", 0x10CE0000, CW_USEDEFAULT, CW_USEDEFAULT,
                                static_cast<int>(width), static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!m_window || !m_d3d) return;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.hDeviceWindow = m_window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        if (FAILED(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, m_window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &m_device)))
            m_device = nullptr;
    }
    ~CBenchDevice() {
        if (m_device) m_device->Release();
        if (m_d3d) m_d3d->Release();
        if (m_window) DestroyWindow(m_window);
        vyxPlatform::SetHeadless(false);
    }
    CBenchDevice(const CBenchDevice&) = delete;
    CBenchDevice& operator=(const CBenchDevice&) = delete;

    IDirect3DDevice8* Device() const { return m_device; }

private:
    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    HWND m_window = nullptr;
    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
};

// A hidden SDL window with a GL 3.3 compatibility context, current while the object lives.
class CBareGLContext {
public:
    CBareGLContext(int width, int height) {
        SDL_Init(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        m_window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        m_context = m_window ? SDL_GL_CreateContext(m_window) : nullptr;
    }
    ~CBareGLContext() {
        if (m_context) SDL_GL_DeleteContext(m_context);
        if (m_window) SDL_DestroyWindow(m_window);
    }
    CBareGLContext(const CBareGLContext&) = delete;
    CBareGLContext& operator=(const CBareGLContext&) = delete;

    bool Ready() const { return m_context != nullptr; }
    SDL_Window* Window() const { return m_window; }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};
