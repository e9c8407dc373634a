#include "platform/gfx/vyxGLDevice.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/gfx/vyxGLDirect3D.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxHeadlessFrames.h"
#include "platform/gfx/vyxPixelFormat.h"
#include "platform/gfx/vyxPresentParameters.h"

namespace vyxPlatform::gfx {

namespace {

constexpr UINT kMaxImageSize = 16384;
constexpr UINT kTextureMemory = 256u * 1024u * 1024u;

// Clears and blits must reach every pixel and channel asked for, whatever the render states hold:
// this opens the write masks and the scissor while alive and puts the previous values back.
class CWriteMaskScope {
public:
    explicit CWriteMaskScope(const CGLFunctions& gl) : m_gl(gl) {
        m_scissor = gl.glIsEnabled(GL_SCISSOR_TEST);
        gl.glGetIntegerv(GL_SCISSOR_BOX, m_box);
        gl.glGetBooleanv(GL_COLOR_WRITEMASK, m_color);
        gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &m_depth);
        gl.glGetIntegerv(GL_STENCIL_WRITEMASK, &m_stencilFront);
        gl.glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &m_stencilBack);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        gl.glStencilMask(0xFFFFFFFFu);
        gl.glDisable(GL_SCISSOR_TEST);
    }
    ~CWriteMaskScope() {
        m_gl.glColorMask(m_color[0], m_color[1], m_color[2], m_color[3]);
        m_gl.glDepthMask(m_depth);
        m_gl.glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(m_stencilFront));
        m_gl.glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(m_stencilBack));
        m_gl.glScissor(m_box[0], m_box[1], m_box[2], m_box[3]);
        if (m_scissor) m_gl.glEnable(GL_SCISSOR_TEST);
        else m_gl.glDisable(GL_SCISSOR_TEST);
    }
    CWriteMaskScope(const CWriteMaskScope&) = delete;
    CWriteMaskScope& operator=(const CWriteMaskScope&) = delete;

private:
    const CGLFunctions& m_gl;
    GLboolean m_scissor = GL_FALSE;
    GLint m_box[4] = {};
    GLboolean m_color[4] = {};
    GLboolean m_depth = GL_TRUE;
    GLint m_stencilFront = 0;
    GLint m_stencilBack = 0;
};

RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool Inside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<LONG>(width) && r.bottom <= static_cast<LONG>(height);
}

}  // namespace

CGLDevice::CGLDevice(CGLDirect3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                     const D3DPRESENT_PARAMETERS& pp)
    : m_d3d(d3d), m_creation(creation), m_pp(pp), m_window(pp.hDeviceWindow) {
    m_d3d->AddRef();
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<WORD>(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = level;
    }
}

CGLDevice::~CGLDevice() {
    if (MakeCurrent()) {
        const CGLFunctions& gl = GL();
        ReleaseDepth();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &m_framebuffer);
        if (m_madeFullscreen) SDL_SetWindowFullscreen(m_nativeWindow, 0);
    }
    // Without its window the context goes with all its objects.
    m_backBuffer.reset();
    m_d3d->Release();
}

HRESULT CGLDevice::Create(CGLDirect3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                          const D3DPRESENT_PARAMETERS& pp, CGLDevice** device) {
    auto* created = new (std::nothrow) CGLDevice(d3d, creation, pp);
    if (!created) return E_OUTOFMEMORY;
    const HRESULT result = created->Initialise();
    if (FAILED(result)) {
        created->Release();
        return result;
    }
    *device = created;
    return D3D_OK;
}

HRESULT CGLDevice::Initialise() {
    m_nativeWindow = static_cast<SDL_Window*>(vyxPlatform::GetNativeWindow(m_window));
    std::string error;
    if (!m_context.Create(m_nativeWindow, &error)) {
        GfxLog("CreateDevice: " + error);
        return D3DERR_NOTAVAILABLE;
    }
    ApplyPresentation();
    return BuildTargets();
}

bool CGLDevice::WindowAlive() const {
    // The engine may destroy the window before it releases the device: the window's SDL window
    // is gone then, and GL must not be made current on it.
    if (!HasDisplay()) return true;
    return vyxPlatform::GetNativeWindow(m_window) == m_nativeWindow;
}

bool CGLDevice::MakeCurrent() {
    return WindowAlive() && m_context.MakeCurrent();
}

void CGLDevice::RestoreFramebuffers() {
    const CGLFunctions& gl = GL();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.glDrawBuffer(GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void CGLDevice::ReleaseDepth() {
    if (!m_depth) return;
    GL().glDeleteRenderbuffers(1, &m_depth);
    m_depth = 0;
}

HRESULT CGLDevice::BuildTargets() {
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = GL();
    HRESULT result = D3D_OK;
    if (!m_backBuffer)
        m_backBuffer = CGLSurface::CreateRenderTarget(this, m_pp.BackBufferWidth, m_pp.BackBufferHeight,
                                                      m_pp.BackBufferFormat, &result);
    else
        result = m_backBuffer->Reallocate(m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pp.BackBufferFormat);
    if (FAILED(result)) return result;

    if (!m_framebuffer) gl.glGenFramebuffers(1, &m_framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->Texture(), 0);
    ReleaseDepth();
    m_depthSurface = nullptr;   // a reset drops a depth surface that was set; the caller sets it again
    if (m_pp.EnableAutoDepthStencil) {
        gl.glGenRenderbuffers(1, &m_depth);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, CGLDepthSurface::Storage(m_pp.AutoDepthStencilFormat),
                                 static_cast<GLsizei>(m_pp.BackBufferWidth), static_cast<GLsizei>(m_pp.BackBufferHeight));
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    AttachDepth(m_depth, m_pp.AutoDepthStencilFormat);
    RestoreFramebuffers();
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        GfxLog("Direct3D: the GL driver cannot draw into a back buffer of this format");
        return D3DERR_NOTAVAILABLE;
    }

    m_viewport = D3DVIEWPORT8{0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
    ApplyViewport();
    // A new back buffer starts black, with the depth buffer at its far value.
    CWriteMaskScope open(gl);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.glClearDepth(1.0);
    gl.glClearStencil(0);
    gl.glClear(GL_COLOR_BUFFER_BIT | (HasDepth() ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    return D3D_OK;
}

void CGLDevice::ApplyPresentation() {
    // A windowed Direct3D 8 present never waits for the display; a full-screen one waits unless
    // the immediate interval was asked for.
    const bool wait = !m_pp.Windowed && m_pp.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    m_context.SetSwapInterval(wait ? 1 : 0);
    if (!HasDisplay()) return;
    if (!m_pp.Windowed) {
        if (SDL_SetWindowFullscreen(m_nativeWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) m_madeFullscreen = true;
    } else if (m_madeFullscreen) {
        SDL_SetWindowFullscreen(m_nativeWindow, 0);
        m_madeFullscreen = false;
    }
}

void CGLDevice::ApplyViewport() {
    // Render targets keep Direct3D's rows top-down, so Y needs no turning over.
    GL().glViewport(static_cast<GLint>(m_viewport.X), static_cast<GLint>(m_viewport.Y),
                    static_cast<GLsizei>(m_viewport.Width), static_cast<GLsizei>(m_viewport.Height));
    GL().glDepthRange(m_viewport.MinZ, m_viewport.MaxZ);
}

// --- IUnknown ---------------------------------------------------------------------------------

ULONG CGLDevice::AddRef() {
    return ++m_references;
}

ULONG CGLDevice::Release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

// --- Device state -----------------------------------------------------------------------------

HRESULT CGLDevice::TestCooperativeLevel() {
    const HRESULT forced = ForcedCooperativeLevel();
    if (forced != D3D_OK) return forced;
    return WindowAlive() ? D3D_OK : D3DERR_DEVICELOST;
}

UINT CGLDevice::GetAvailableTextureMem() {
    return kTextureMemory;
}

HRESULT CGLDevice::GetDirect3D(IDirect3D8** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    m_d3d->AddRef();
    *d3d = m_d3d;
    return D3D_OK;
}

HRESULT CGLDevice::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = CGLDirect3D::ReportedCaps();
    return D3D_OK;
}

HRESULT CGLDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
    return m_d3d->GetAdapterDisplayMode(m_creation.AdapterOrdinal, mode);
}

HRESULT CGLDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    *params = m_creation;
    return D3D_OK;
}

HRESULT CGLDevice::SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8* cursorBitmap) {
    // The window layer's cursor is the only one; the device's own cursor image is not drawn.
    return cursorBitmap ? D3D_OK : D3DERR_INVALIDCALL;
}

BOOL CGLDevice::ShowCursor(BOOL show) {
    const BOOL previous = m_cursorShown ? TRUE : FALSE;
    m_cursorShown = show != FALSE;
    return previous;
}

HRESULT CGLDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    const HRESULT forced = ForcedCooperativeLevel();
    if (forced == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS pp = *params;
    // The device stays on the window it was made for.
    const HRESULT checked = CPresentParameters::Normalise(pp, m_window, CGLDirect3D::DesktopMode().Format);
    if (FAILED(checked)) return checked;
    if (!WindowAlive()) return D3DERR_DEVICELOST;
    pp.hDeviceWindow = m_window;
    m_pp = pp;
    m_inScene = false;
    ApplyPresentation();
    const HRESULT built = BuildTargets();
    if (FAILED(built)) return built;
    if (forced == D3DERR_DEVICENOTRESET) ForceCooperativeLevel(D3D_OK);
    pp.hDeviceWindow = params->hDeviceWindow;
    *params = pp;
    return D3D_OK;
}

HRESULT CGLDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                           const void* dirtyRegion) {
    // The whole back buffer always goes to the whole window (the discard swap effect's rule).
    if (ForcedCooperativeLevel() == D3DERR_DEVICELOST || !MakeCurrent()) return D3DERR_DEVICELOST;
    CountPresent();
    if (HasDisplay()) BlitToWindow();
    CHeadlessFrames::AfterPresent(
        [this](int& width, int& height, std::vector<std::uint8_t>& rgb) { return CaptureRgb(width, height, rgb); });
    return D3D_OK;
}

void CGLDevice::BlitToWindow() {
    const CGLFunctions& gl = GL();
    int width = 0, height = 0;
    m_context.DrawableSize(&width, &height);
    {
        CWriteMaskScope open(gl);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backBuffer->ReadFramebuffer());
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.glDrawBuffer(GL_BACK);
        const auto sourceWidth = static_cast<GLint>(m_backBuffer->Width());
        const auto sourceHeight = static_cast<GLint>(m_backBuffer->Height());
        const bool scaled = sourceWidth != width || sourceHeight != height;
        // The back buffer's rows are top-down; the window's run bottom-up.
        gl.glBlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                             scaled ? GL_LINEAR : GL_NEAREST);
    }
    m_context.Swap();
    RestoreFramebuffers();
}

bool CGLDevice::CaptureRgb(int& width, int& height, std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> bgra;
    if (!m_backBuffer->ReadBgra(bgra)) return false;
    width = static_cast<int>(m_backBuffer->Width());
    height = static_cast<int>(m_backBuffer->Height());
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    rgb.resize(pixels * 3);
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[3 * i + 0] = bgra[4 * i + 2];
        rgb[3 * i + 1] = bgra[4 * i + 1];
        rgb[3 * i + 2] = bgra[4 * i + 0];
    }
    return true;
}

HRESULT CGLDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer) {
    if (!backBuffer) return D3DERR_INVALIDCALL;
    *backBuffer = nullptr;
    // Every back buffer of the chain is the one framebuffer that keeps its content.
    if (index >= m_pp.BackBufferCount) {
        GfxLog("GetBackBuffer: there is no back buffer " + std::to_string(index));
        return D3DERR_INVALIDCALL;
    }
    m_backBuffer->AddRef();
    *backBuffer = m_backBuffer.get();
    return D3D_OK;
}

void CGLDevice::AttachDepth(GLuint renderbuffer, D3DFORMAT format) {
    const CGLFunctions& gl = GL();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (renderbuffer) {
        const GLenum attachment =
            CPresentParameters::HasStencil(format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
    }
}

D3DFORMAT CGLDevice::CurrentDepthFormat() const {
    if (m_depthSurface) return m_depthSurface->Format();
    return m_depth ? m_pp.AutoDepthStencilFormat : D3DFMT_UNKNOWN;
}

HRESULT CGLDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                             IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    CGLDepthSurface* created = nullptr;
    const HRESULT result = CGLDepthSurface::Create(this, width, height, format, &created);
    *surface = created;
    return result;
}

HRESULT CGLDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    // The back buffer is the one colour target so far.
    if (renderTarget && renderTarget != m_backBuffer.get()) return D3DERR_INVALIDCALL;
    auto* depth = dynamic_cast<CGLDepthSurface*>(depthStencil);
    if (depthStencil && (!depth || depth->Device() != this)) return D3DERR_INVALIDCALL;
    if (depth && (depth->Width() < m_backBuffer->Width() || depth->Height() < m_backBuffer->Height()))
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    m_depthSurface = depth;
    if (depth)
        AttachDepth(depth->Renderbuffer(), depth->Format());
    else
        AttachDepth(0, D3DFMT_UNKNOWN);
    RestoreFramebuffers();
    return D3D_OK;
}

HRESULT CGLDevice::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
    if (!depthStencil) return D3DERR_INVALIDCALL;
    *depthStencil = m_depthSurface;
    if (!m_depthSurface) return D3DERR_NOTFOUND;
    m_depthSurface->AddRef();
    return D3D_OK;
}

void CGLDevice::ForgetDepthSurface(CGLDepthSurface* surface) {
    if (m_depthSurface != surface) return;
    m_depthSurface = nullptr;
    if (MakeCurrent()) {
        AttachDepth(m_depth, m_pp.AutoDepthStencilFormat);
        RestoreFramebuffers();
    }
}

HRESULT CGLDevice::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *renderTarget = m_backBuffer.get();
    return D3D_OK;
}

void CGLDevice::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) {
    // Kept for GetGammaRamp; the window's gamma stays the desktop's.
    if (ramp) m_gamma = *ramp;
}

void CGLDevice::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = m_gamma;
}

// --- Surfaces ---------------------------------------------------------------------------------

HRESULT CGLDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxImageSize || height > kMaxImageSize ||
        !CPixelFormat::IsSurfaceFormat(format)) {
        GfxLog("CreateImageSurface: refused " + std::to_string(width) + "x" + std::to_string(height) + " format " +
               std::to_string(format));
        return D3DERR_INVALIDCALL;
    }
    CGLSurface* created = CGLSurface::CreateImage(this, width, height, format);
    if (!created) return E_OUTOFMEMORY;
    *surface = created;
    return D3D_OK;
}

CGLSurface* CGLDevice::AsOwnSurface(IDirect3DSurface8* surface) const {
    auto* own = dynamic_cast<CGLSurface*>(surface);
    return own && own->Device() == this ? own : nullptr;
}

HRESULT CGLDevice::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                             IDirect3DSurface8* destination, const POINT* destPoints) {
    CGLSurface* from = AsOwnSurface(source);
    CGLSurface* to = AsOwnSurface(destination);
    if (!from || !to || from == to) {
        GfxLog("CopyRects: needs two different surfaces of this device");
        return D3DERR_INVALIDCALL;
    }
    if (from->Format() != to->Format()) {
        GfxLog("CopyRects: the surfaces' formats differ");
        return D3DERR_INVALIDCALL;
    }
    const RECT whole{0, 0, static_cast<LONG>(from->Width()), static_cast<LONG>(from->Height())};
    const UINT count = sourceRects ? rectCount : 1;
    for (UINT i = 0; i < count; ++i) {
        const RECT& r = sourceRects ? sourceRects[i] : whole;
        const POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        const RECT target{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
        if (!Inside(r, from->Width(), from->Height()) || !Inside(target, to->Width(), to->Height())) {
            GfxLog("CopyRects: a rectangle lies outside its surface");
            return D3DERR_INVALIDCALL;
        }
    }
    if (count == 0) return D3D_OK;

    D3DLOCKED_RECT src, dst;
    if (FAILED(from->LockRect(&src, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    if (FAILED(to->LockRect(&dst, nullptr, 0))) {
        from->UnlockRect();
        return D3DERR_INVALIDCALL;
    }
    const UINT bpp = CPixelFormat::BytesPerPixel(from->Format());
    for (UINT i = 0; i < count; ++i) {
        const RECT& r = sourceRects ? sourceRects[i] : whole;
        const POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * bpp;
        for (LONG y = r.top; y < r.bottom; ++y) {
            const auto* s = static_cast<const std::uint8_t*>(src.pBits) + static_cast<std::size_t>(y) * src.Pitch +
                            static_cast<std::size_t>(r.left) * bpp;
            auto* d = static_cast<std::uint8_t*>(dst.pBits) +
                      static_cast<std::size_t>(at.y + (y - r.top)) * dst.Pitch + static_cast<std::size_t>(at.x) * bpp;
            std::memcpy(d, s, rowBytes);
        }
    }
    to->UnlockRect();
    from->UnlockRect();
    return D3D_OK;
}

// --- Scenes, clears, viewport -----------------------------------------------------------------

HRESULT CGLDevice::BeginScene() {
    if (m_inScene) {
        GfxLog("BeginScene: a scene is already open");
        return D3DERR_INVALIDCALL;
    }
    m_inScene = true;
    return D3D_OK;
}

HRESULT CGLDevice::EndScene() {
    if (!m_inScene) {
        GfxLog("EndScene: no scene is open");
        return D3DERR_INVALIDCALL;
    }
    m_inScene = false;
    return D3D_OK;
}

void CGLDevice::ClearArea(const RECT& area, GLbitfield mask) {
    if (area.left >= area.right || area.top >= area.bottom) return;
    GL().glScissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    GL().glClear(mask);
}

HRESULT CGLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (count && !rects)) {
        GfxLog("Clear: bad flags or rectangles");
        return D3DERR_INVALIDCALL;
    }
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !HasDepth()) {
        GfxLog("Clear: there is no depth buffer to clear");
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCLEAR_STENCIL) && !CPresentParameters::HasStencil(CurrentDepthFormat())) {
        GfxLog("Clear: the depth buffer has no stencil");
        return D3DERR_INVALIDCALL;
    }
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = GL();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        gl.glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                        ((color >> 24) & 0xFF) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        gl.glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        gl.glClearStencil(static_cast<GLint>(stencil));
    }
    CWriteMaskScope open(gl);
    gl.glEnable(GL_SCISSOR_TEST);
    // Only the viewport is cleared, and of the rectangles only their part inside it.
    const RECT viewport{static_cast<LONG>(m_viewport.X), static_cast<LONG>(m_viewport.Y),
                        static_cast<LONG>(m_viewport.X + m_viewport.Width),
                        static_cast<LONG>(m_viewport.Y + m_viewport.Height)};
    if (count == 0) {
        ClearArea(viewport, mask);
        return D3D_OK;
    }
    for (DWORD i = 0; i < count; ++i)
        ClearArea(Intersect(viewport, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}), mask);
    return D3D_OK;
}

HRESULT CGLDevice::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    const std::uint64_t right = std::uint64_t(viewport->X) + viewport->Width;
    const std::uint64_t bottom = std::uint64_t(viewport->Y) + viewport->Height;
    if (right > m_backBuffer->Width() || bottom > m_backBuffer->Height() || viewport->MinZ < 0.0f ||
        viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ) {
        GfxLog("SetViewport: the viewport does not fit the render target");
        return D3DERR_INVALIDCALL;
    }
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    m_viewport = *viewport;
    ApplyViewport();
    return D3D_OK;
}

HRESULT CGLDevice::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}


// --- Not built yet: states, resources, drawing and shaders ---------------------------------------

HRESULT CGLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture8** texture) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer8** buffer) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetMaterial(const D3DMATERIAL8* material) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetMaterial(D3DMATERIAL8* material) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetLight(DWORD index, D3DLIGHT8* light) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::LightEnable(DWORD index, BOOL enable) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetLightEnable(DWORD index, BOOL* enable) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetClipPlane(DWORD index, const float* plane) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetClipPlane(DWORD index, float* plane) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::BeginStateBlock() {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::EndStateBlock(DWORD* token) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::ApplyStateBlock(DWORD token) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CaptureStateBlock(DWORD token) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DeleteStateBlock(DWORD token) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex, UINT primitiveCount) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT stride) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat, const void* vertexData, UINT stride) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetVertexShader(DWORD handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetVertexShader(DWORD* handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DeleteVertexShader(DWORD handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::CreatePixelShader(const DWORD* function, DWORD* handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetPixelShader(DWORD handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetPixelShader(DWORD* handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::DeletePixelShader(DWORD handle) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    return D3DERR_NOTAVAILABLE;
}

HRESULT CGLDevice::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
    return D3DERR_NOTAVAILABLE;
}

}  // namespace vyxPlatform::gfx
