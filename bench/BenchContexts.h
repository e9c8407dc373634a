// What the graphics benchmarks draw with: a headless device of the layer as the engine makes it,
// and a bare GL context of SDL's own for the baselines.
#pragma once

#include <SDL.h>

#include <memory>

#include "BenchFolder.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "platform/window/vyxWindows.h"

// A headless window of the window layer with the Direct3D object, for devices made by the benchmark
// or by an engine. `shown`: the window has an SDL window of the current video driver behind it (the
// offscreen driver's, headless), so presents reach it as they reach a player's window.
class CBenchWindow {
public:
    CBenchWindow(UINT width, UINT height, bool shown = false) : m_width(width), m_height(height) {
        vyxPlatform::SetHeadless(!shown);
        WNDCLASS wc;
        wc.lpfnWndProc = &Procedure;
        wc.lpszClassName = "PelagonBench";
        RegisterClass(&wc);
        m_window = CreateWindow("PelagonBench", "PelagonBench", 0x10CE0000, CW_USEDEFAULT, CW_USEDEFAULT,
                                static_cast<int>(width), static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    }
    ~CBenchWindow() {
        if (m_d3d) m_d3d->Release();
        if (m_window) DestroyWindow(m_window);
        vyxPlatform::SetHeadless(false);
    }
    CBenchWindow(const CBenchWindow&) = delete;
    CBenchWindow& operator=(const CBenchWindow&) = delete;

    bool IsOpen() const { return m_window && m_d3d; }
    IDirect3D8* D3D() const { return m_d3d; }
    // Windowed A8R8G8B8 with one back buffer, of the window's size.
    D3DPRESENT_PARAMETERS PresentParameters(bool depth) const {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = m_width;
        pp.BackBufferHeight = m_height;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.hDeviceWindow = m_window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }

private:
    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    UINT m_width, m_height;
    HWND m_window = nullptr;
    IDirect3D8* m_d3d = nullptr;
};

// An engine on a recording device (no GL, no call log: the engine's own work), or with `recording`
// false on the GL device (headless), with the empty level "sea" current.
class CBenchEngine {
public:
    explicit CBenchEngine(bool recording = true) : m_window(800, 600) {
        vyxPlatform::gfx::UseRecordingDevices(recording);
        engine = std::make_unique<CEngine>();
        const D3DPRESENT_PARAMETERS pp = m_window.PresentParameters(false);
        ready = m_window.IsOpen() &&
                engine->CreateDevice(m_window.D3D(), pp, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING) &&
                engine->RestoreAll();
        if (!ready) return;
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        recorder = dynamic_cast<vyxPlatform::gfx::CRecordingDevice*>(engine->GetDevice());
        // The engine's work is measured, not the building of the device's call log.
        if (recorder) recorder->SetCallLog(false);
    }
    ~CBenchEngine() {
        engine.reset();
        vyxPlatform::gfx::UseRecordingDevices(false);
    }
    CBenchEngine(const CBenchEngine&) = delete;
    CBenchEngine& operator=(const CBenchEngine&) = delete;

    std::unique_ptr<CEngine> engine;
    vyxPlatform::gfx::CRecordingDevice* recorder = nullptr;
    bool ready = false;

private:
    CBenchWindow m_window;
};

// The engine with a scratch folder made current for the benchmark's run: the engine writes its log
// there. The folder comes first, so the engine starts in it.
struct SWorkEngine {
    explicit SWorkEngine(bool recording = true) : bench(recording) {}
    bool Ready() const { return work.Ready() && bench.ready; }
    CEngine& Engine() const { return *bench.engine; }
    vyxPlatform::gfx::CRecordingDevice* Recorder() const { return bench.recorder; }

    CWorkFolder work;
    CBenchEngine bench;
};

class CBenchDevice {
public:
    CBenchDevice(UINT width, UINT height, bool depth, bool shown = false) : m_window(width, height, shown) {
        if (!m_window.IsOpen()) return;
        D3DPRESENT_PARAMETERS pp = m_window.PresentParameters(depth);
        if (FAILED(m_window.D3D()->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device)))
            m_device = nullptr;
    }
    ~CBenchDevice() {
        if (m_device) m_device->Release();
    }
    CBenchDevice(const CBenchDevice&) = delete;
    CBenchDevice& operator=(const CBenchDevice&) = delete;

    IDirect3DDevice8* Device() const { return m_device; }

private:
    CBenchWindow m_window;
    IDirect3DDevice8* m_device = nullptr;
};

// A hidden SDL window with a GL 3.3 compatibility context, current from its making on.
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
    // For benchmarks that switch between this context and a device's.
    bool MakeCurrent() const { return m_context && SDL_GL_MakeCurrent(m_window, m_context) == 0; }

private:
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};
