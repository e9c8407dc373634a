// An OpenGL compatibility context (3.3 or later) for one device: on the
// device window's SDL window, or on a hidden window of its own when the device window has no display.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLContext {
public:
    CGLContext() = default;
    CGLContext(const CGLContext&) = delete;
    CGLContext& operator=(const CGLContext&) = delete;
    ~CGLContext();

    // `window` null: a hidden window of the context's own. False with `error` filled on failure.
    bool Create(SDL_Window* window, std::string* error);
    bool MakeCurrent();
    void Swap();
    // 0 lets presents run free, 1 waits for the display's refresh.
    void SetSwapInterval(int interval);
    void DrawableSize(int* width, int* height) const;
    // The bits of the window's own framebuffer.
    struct SBits {
        int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    };
    SBits WindowBits() const;
    // GL 4.5's glClipControl can be called.
    bool HasClipControl() const;
    bool OwnsWindow() const { return m_ownWindow; }
    SDL_Window* Window() const { return m_window; }
    const CGLFunctions& GL() const { return m_gl; }
    // GL_RENDERER and GL_VERSION of the last context made; empty before the first.
    static const std::string& Renderer();
    static const std::string& Version();

private:
    // Of the version just read into Version().
    static bool CheckVersion(std::string* error);

    SDL_Window* m_window = nullptr;
    bool m_ownWindow = false;
    SDL_GLContext m_context = nullptr;
    CGLFunctions m_gl;
};

}  // namespace vyxPlatform::gfx
