/*
 * Creates and drives one SDL OpenGL context. Create asks SDL for a double-buffered 3.3
 * compatibility context, on the given window or on a 16x16 hidden window it then owns. It then
 * loads the GL entry points, reads the renderer and version strings and refuses versions below
 * 3.3. The strings live in file-level statics, so Renderer and Version report the last context
 * that got that far, shared by every instance. Create must succeed before MakeCurrent, Swap or the
 * other calls that use the window or context.
 */
#include "platform/gfx/vyxGLContext.h"

#include <cstdio>

#include "platform/window/vyxSdlVideo.h"

namespace vyxPlatform::gfx {

namespace {
// Shared by every context. Each Create that loads its functions overwrites them, and CheckVersion
// and HasClipControl read the version back from here.
std::string g_renderer;
std::string g_version;

// A driver may return null for a string; that reads as empty, which CheckVersion then refuses
// because no "%d.%d" can be read from it.
std::string GLText(const CGLFunctions& gl, GLenum name) {
    const auto* text = reinterpret_cast<const char*>(gl.glGetString(name));
    return text ? text : "";
}
}  // namespace

CGLContext::~CGLContext() {
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_ownWindow && m_window) SDL_DestroyWindow(m_window);
}

bool CGLContext::Create(SDL_Window* window, std::string* error) {
    if (!CSdlVideo::Acquire()) {
        *error = "no SDL video driver";
        return false;
    }
    // These attributes apply to the next context SDL makes, so they must be set before
    // SDL_GL_CreateContext below.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!window) {
        window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            *error = std::string("no hidden window for the context: ") + SDL_GetError();
            return false;
        }
        // Marks the hidden window for the destructor to destroy; a window the caller passed in is
        // never destroyed here.
        m_ownWindow = true;
    }
    m_window = window;
    m_context = SDL_GL_CreateContext(window);
    if (!m_context) {
        *error = std::string("no GL context: ") + SDL_GetError();
        return false;
    }
    // Load fills `missing` with the name of an absent function; the empty default keeps the
    // message well formed if it fills nothing.
    const char* missing = "";
    if (!m_gl.Load(&SDL_GL_GetProcAddress, &missing)) {
        *error = std::string("the GL driver lacks ") + missing;
        return false;
    }
    g_renderer = GLText(m_gl, GL_RENDERER);
    g_version = GLText(m_gl, GL_VERSION);
    if (!CheckVersion(error)) return false;
    // Rows of every pixel transfer are tightly packed.
    m_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return true;
}

bool CGLContext::CheckVersion(std::string* error) {
    const char* version = g_version.c_str();
    int major = 0, minor = 0;
    // Reads only the leading "major.minor": "3.3.0 ..." gives 3 and 3 and passes, "3.2.1 ..."
    // gives 3 and 2 and is refused below.
    if (std::sscanf(version, "%d.%d", &major, &minor) != 2) {
        *error = "the GL version cannot be read";
        return false;
    }
    // The programs are GLSL 3.30 with the compatibility profile's names.
    if (major < 3 || (major == 3 && minor < 3)) {
        *error = std::string("GL ") + version + " is too old (3.3 compatibility is needed)";
        return false;
    }
    return true;
}

const std::string& CGLContext::Renderer() { return g_renderer; }
const std::string& CGLContext::Version() { return g_version; }

bool CGLContext::MakeCurrent() {
    if (!m_context) return false;
    // MakeCurrent is reached through the device on every draw, so the SDL call is skipped when
    // this pair is already current.
    if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_window) return true;
    return SDL_GL_MakeCurrent(m_window, m_context) == 0;
}

void CGLContext::Swap() {
    SDL_GL_SwapWindow(m_window);
}

void CGLContext::SetSwapInterval(int interval) {
    if (MakeCurrent()) SDL_GL_SetSwapInterval(interval);
}

void CGLContext::DrawableSize(int* width, int* height) const {
    SDL_GL_GetDrawableSize(m_window, width, height);
}

// Needs both the loaded entry point and a version of 4.5 or later: "4.5" passes, while "4.4" fails
// even with the pointer loaded.
bool CGLContext::HasClipControl() const {
    int major = 0, minor = 0;
    return m_gl.glClipControl && std::sscanf(g_version.c_str(), "%d.%d", &major, &minor) == 2 &&
           (major > 4 || (major == 4 && minor >= 5));
}

CGLContext::SBits CGLContext::WindowBits() const {
    SBits bits;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &bits.red);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &bits.green);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &bits.blue);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &bits.alpha);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &bits.depth);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &bits.stencil);
    return bits;
}

}  // namespace vyxPlatform::gfx
