/*
 * Implements a Direct3D 8 device on OpenGL. Drawing goes into the device's framebuffer, whose
 * colour is the back buffer texture (rows top-down) and whose depth is the auto renderbuffer or a
 * set depth surface. When the window matches the back buffer in size and pixel bits, keeps frames
 * and offers glClipControl, the back buffer moves into the window and is drawn there, with clip
 * space turned over. Setters mark only changes on the pipeline, or fill the block being recorded.
 * Draws check their buffers, choose layout and shaders lazily and submit to the pipeline.
 */
#include "platform/gfx/vyxGLDevice.h"


#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLCubeTexture.h"
#include "platform/gfx/vyxGLDirect3D.h"
#include "platform/gfx/vyxGLIndexBuffer.h"
#include "platform/gfx/vyxGLTexture.h"
#include "platform/gfx/vyxGLTextureStorage.h"
#include "platform/gfx/vyxGLVertexBuffer.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxHeadlessFrames.h"
#include "platform/gfx/vyxHeldReference.h"
#include "platform/gfx/vyxPixelFormat.h"
#include "platform/gfx/vyxPresentParameters.h"
#include "platform/gfx/vyxRowOrder.h"
#include "platform/gfx/vyxShaderTranslator.h"
#include "platform/gfx/vyxShaderValidator.h"
#include "platform/window/vyxWindowRegistry.h"

namespace vyxPlatform::gfx {

namespace {

// Largest width or height CreateImageSurface accepts: 16384 passes, 16385 is refused.
constexpr UINT kMaxImageSize = 16384;
// Submit flushes after this many draws since the last flush or present.
constexpr int kDrawsPerFlush = 256;
// Texture memory reported as the total: GetAvailableTextureMem subtracts what texture storage
// reports in use.
constexpr UINT kTextureMemory = 256u * 1024u * 1024u;

// Clears and blits must reach every pixel and channel asked for, whatever the render states hold:
// this opens the write masks and the scissor while alive and puts the previous values back.
class CWriteMaskScope {
public:
    explicit CWriteMaskScope(const CGLFunctions& gl) : m_gl(gl) {
        // Every value is read before the masks are opened below, so the destructor puts back
        // exactly what the render states had set.
        m_scissor = gl.glIsEnabled(GL_SCISSOR_TEST);
        gl.glGetIntegerv(GL_SCISSOR_BOX, m_box);
        gl.glGetBooleanv(GL_COLOR_WRITEMASK, m_color);
        gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &m_depth);
        gl.glGetIntegerv(GL_STENCIL_WRITEMASK, &m_stencilFront);
        gl.glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &m_stencilBack);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        // All 32 bits, so a stencil of any depth is written fully by the clear.
        gl.glStencilMask(0xFFFFFFFFu);
        gl.glDisable(GL_SCISSOR_TEST);
    }
    ~CWriteMaskScope() {
        m_gl.glColorMask(m_color[0], m_color[1], m_color[2], m_color[3]);
        m_gl.glDepthMask(m_depth);
        // The front and back masks were read separately and may differ, so each is put back on its
        // own; glStencilMask above set both at once.
        m_gl.glStencilMaskSeparate(GL_FRONT, static_cast<GLuint>(m_stencilFront));
        m_gl.glStencilMaskSeparate(GL_BACK, static_cast<GLuint>(m_stencilBack));
        // The box is restored even when the test was off, so a later enable clips as it did before
        // this scope.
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

// Non-overlapping inputs give an empty or inverted rectangle: {0,0,10,10} with {20,0,30,10} gives
// left 20 and right 10, which ClearArea skips.
RECT Intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// A non-empty rectangle wholly inside the surface, with right and bottom exclusive: {0,0,640,480}
// fits 640x480, and {0,0,641,480} does not.
bool Inside(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<LONG>(width) && r.bottom <= static_cast<LONG>(height);
}

}  // namespace

CGLDevice::CGLDevice(CGLDirect3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                     const D3DPRESENT_PARAMETERS& pp)
    : m_d3d(d3d), m_creation(creation), m_pp(pp), m_window(pp.hDeviceWindow) {
    m_d3d->AddRef();
    // Identity ramp: i*257 spreads 0..255 over 0..65535, so 255 becomes 65535 and 128 becomes
    // 32896.
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<WORD>(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = level;
    }
}

CGLDevice::~CGLDevice() {
    // The references the state holds on textures, buffers and the render target are dropped first,
    // while the device is still whole.
    ReleaseStateObjects();
    m_stateBlocks.clear();
    m_recording.reset();
    // GL objects are deleted only with the context current; when the window is gone the pipeline
    // is told to Abandon instead of making GL calls.
    if (MakeCurrent()) {
        const CGLFunctions& gl = GL();
        m_pipeline.Destroy(gl);
        ReleaseDepth();
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &m_framebuffer);
        gl.glDeleteFramebuffers(1, &m_copyFramebuffer);
        // Only a full-screen switch that ApplyPresentation made succeed is undone here.
        if (m_madeFullscreen) SDL_SetWindowFullscreen(m_nativeWindow, 0);
    } else {
        m_pipeline.Abandon();
    }
    // Without its window the context goes with all its objects.
    m_backBuffer.reset();
    m_d3d->Release();
}

HRESULT CGLDevice::Create(CGLDirect3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                          const D3DPRESENT_PARAMETERS& pp, CGLDevice** device) {
    // Constructed before Initialise, so that a failed Initialise can be undone through Release
    // like any other device.
    auto* created = new (std::nothrow) CGLDevice(d3d, creation, pp);
    if (!created) return E_OUTOFMEMORY;
    // On failure the only reference is dropped, and the destructor cleans up whatever Initialise
    // managed to build.
    const HRESULT result = created->Initialise();
    if (FAILED(result)) {
        created->Release();
        return result;
    }
    *device = created;
    return D3D_OK;
}

HRESULT CGLDevice::Initialise() {
    // Null when the device window has no display; the context then creates a hidden window of its
    // own.
    m_nativeWindow = static_cast<SDL_Window*>(vyxPlatform::GetNativeWindow(m_window));
    std::string error;
    if (!m_context.Create(m_nativeWindow, &error)) {
        GfxLog("CreateDevice: " + error);
        return D3DERR_NOTAVAILABLE;
    }
    // Set after the context exists, because the swap interval is applied through it.
    ApplyPresentation();
    const HRESULT built = BuildTargets();
    if (FAILED(built)) return built;
    if (!m_pipeline.Create(GL())) {
        GfxLog("CreateDevice: the GL driver cannot hold vertex arrays");
        return D3DERR_NOTAVAILABLE;
    }
    // Direct3D's defaults are loaded and every pipeline state is marked, keeping the viewport that
    // BuildTargets just set.
    ResetStates();
    return D3D_OK;
}

bool CGLDevice::WindowAlive() const {
    // The engine may destroy the window before it releases the device: the window's SDL window
    // is gone then, and GL must not be made current on it.
    if (!HasDisplay()) return true;
    // Asked at every draw: the registry is searched again only once a window has gone.
    const std::uint64_t removals = vyxPlatform::CWindowRegistry::Get().Removals();
    // An unchanged removal count means no window has gone since the last check, so the native
    // window still stands.
    if (removals == m_windowSeenAt) return true;
    // The device window's native handle no longer matches the one the context was made on.
    if (vyxPlatform::GetNativeWindow(m_window) != m_nativeWindow) return false;
    // Remembered only once the window is found intact, so after a loss every call searches again
    // and keeps reporting false.
    m_windowSeenAt = removals;
    return true;
}

bool CGLDevice::MakeCurrent() {
    return WindowAlive() && m_context.MakeCurrent();
}

void CGLDevice::RestoreFramebuffers() {
    const CGLFunctions& gl = GL();
    // Drawing into the window uses the default framebuffer and its back buffer for both reads and
    // draws.
    if (m_drawsToWindow) {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDrawBuffer(GL_BACK);
        gl.glReadBuffer(GL_BACK);
        return;
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // While the device builds its targets its own framebuffer may not exist yet: the window's has
    // no colour attachment to name, and naming one leaves an error for the next GL check to find.
    if (!m_framebuffer) return;
    gl.glDrawBuffer(GL_COLOR_ATTACHMENT0);
    gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
}

void CGLDevice::ReleaseDepth() {
    if (!m_depth) return;
    // The window no longer stands for this renderbuffer, so SelectFramebuffer will not copy back
    // into a deleted name.
    if (m_windowDepthOf == m_depth) m_windowDepthOf = 0;
    GL().glDeleteRenderbuffers(1, &m_depth);
    m_depth = 0;
}

HRESULT CGLDevice::BuildTargets() {
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    const CGLFunctions& gl = GL();
    // The targets are built in the device's framebuffer; the window may take the back buffer after.
    DrawToWindow(false);
    // Nothing is in the window any more, so later selection neither copies colour nor depth back
    // out of it.
    m_inWindow = m_windowHolds = false;
    m_windowDepthOf = 0;
    HRESULT result = D3D_OK;
    // The first build creates the back buffer; later builds reallocate the same surface object, so
    // the pointer that the device and GetBackBuffer hand out stays the same.
    if (!m_backBuffer)
        m_backBuffer = CGLSurface::CreateRenderTarget(this, m_pp.BackBufferWidth, m_pp.BackBufferHeight,
                                                      m_pp.BackBufferFormat, &result);
    else
        result = m_backBuffer->Reallocate(m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pp.BackBufferFormat);
    if (FAILED(result)) return result;

    // Made once and kept across resets.
    if (!m_framebuffer) gl.glGenFramebuffers(1, &m_framebuffer);
    AttachColour(m_backBuffer.get());
    ReleaseDepth();
    m_depthSurface = nullptr;   // a reset drops a depth surface that was set; the caller sets it again
    if (m_pp.EnableAutoDepthStencil) {
        gl.glGenRenderbuffers(1, &m_depth);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        // Sized to the back buffer, e.g. 800x600 for an 800x600 back buffer, in the GL storage
        // that the depth format maps to.
        gl.glRenderbufferStorage(GL_RENDERBUFFER, CGLDepthSurface::Storage(m_pp.AutoDepthStencilFormat),
                                 static_cast<GLsizei>(m_pp.BackBufferWidth), static_cast<GLsizei>(m_pp.BackBufferHeight));
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    // Called even without an auto depth: renderbuffer 0 detaches both attachments and leaves
    // m_depthAttached false.
    AttachDepth(m_depth, m_pp.AutoDepthStencilFormat);
    RestoreFramebuffers();
    // Checked with the device framebuffer bound, which RestoreFramebuffers ensures because
    // DrawToWindow(false) ran above.
    if (gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        GfxLog("Direct3D: the GL driver cannot draw into a back buffer of this format");
        return D3DERR_NOTAVAILABLE;
    }

    // Every build gives a viewport over the whole new back buffer, e.g. 0,0,1024,768 with depths 0
    // to 1.
    m_state.viewport = D3DVIEWPORT8{0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
    ApplyViewport();
    m_pipeline.MarkViewport();
    {
        // A new back buffer starts black, with the depth buffer at its far value.
        CWriteMaskScope open(gl);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClearDepth(1.0);
        gl.glClearStencil(0);
        // Depth and stencil bits are added only when a depth buffer is attached.
        gl.glClear(GL_COLOR_BUFFER_BIT | (HasDepth() ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
    }
    // Decided after the clear, so the black back buffer is what moves into the window if
    // SelectFramebuffer picks it.
    m_windowHolds = WindowCanHold();
    SelectFramebuffer();
    return D3D_OK;
}

bool CGLDevice::WindowCanHold() {
    // Clip control is needed to turn the window's rows over without changing the programs; a
    // device without a display has no window to use.
    if (!HasDisplay() || !m_context.HasClipControl()) return false;
    int width = 0, height = 0;
    m_context.DrawableSize(&width, &height);
    // A 1280x720 back buffer in a window whose drawable is 2560x1440 cannot be held by the window.
    if (width != static_cast<int>(m_pp.BackBufferWidth) || height != static_cast<int>(m_pp.BackBufferHeight))
        return false;
    // The window's pixels must read back as the back buffer's texture would: 8 bits a colour, alpha
    // only where the format has it, and the depth surfaces' 24-bit depth with 8-bit stencil.
    const CGLContext::SBits bits = m_context.WindowBits();
    // A format without alpha needs 0 alpha bits in the window; one with alpha needs 8.
    const int alpha = CPixelFormat::HasAlpha(m_pp.BackBufferFormat) ? 8 : 0;
    if (bits.red != 8 || bits.green != 8 || bits.blue != 8 || bits.alpha != alpha || bits.depth != 24 ||
        bits.stencil != 8)
        return false;
    return WindowKeepsFrames();
}

bool CGLDevice::WindowKeepsFrames() {
    // Cached as -1 before the probe and 0 or 1 after it, so the window is cleared and swapped for
    // the probe only once per device.
    if (m_keepsFrames >= 0) return m_keepsFrames == 1;
    // Two nearly black frames told apart by their red: each must still be in the back buffer after
    // its swap (a driver that hands over another buffer at each swap would not keep the frame).
    const CGLFunctions& gl = GL();
    bool kept = true;
    {
        CWriteMaskScope open(gl);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDrawBuffer(GL_BACK);
        gl.glReadBuffer(GL_BACK);
        // Red 2/255 is cleared first and then 1/255, and each must read back right after its own
        // swap. A driver that hands out another buffer shows an older frame's value instead.
        for (int red : {2, 1}) {
            gl.glClearColor(static_cast<float>(red) / 255.0f, 0.0f, 0.0f, 1.0f);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            m_context.Swap();
            std::uint8_t pixel[4] = {};
            gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            // Green and blue must also read 0, so a frame of another colour fails too.
            kept = kept && pixel[0] == red && pixel[1] == 0 && pixel[2] == 0;
        }
    }
    m_keepsFrames = kept ? 1 : 0;
    // The probe bound the window's framebuffer; this puts back the one the device draws into.
    RestoreFramebuffers();
    return kept;
}

GLuint CGLDevice::CurrentDepth() const {
    // Zero when nothing is attached, even if an auto depth renderbuffer exists.
    if (!m_depthAttached) return 0;
    return m_depthSurface ? m_depthSurface->Renderbuffer() : m_depth;
}

bool CGLDevice::DepthFitsWindow() const {
    // The window's depth is 24-bit with 8-bit stencil, so only depth stored as GL_DEPTH24_STENCIL8
    // can trade places with it; a D16 depth keeps drawing in the device framebuffer.
    if (!m_depthAttached || CGLDepthSurface::Storage(CurrentDepthFormat()) != GL_DEPTH24_STENCIL8) return false;
    // The auto depth is made at the back buffer size. A set depth surface must match that size
    // exactly, though SetRenderTarget accepts larger ones.
    return !m_depthSurface ||
           (m_depthSurface->Width() == m_backBuffer->Width() && m_depthSurface->Height() == m_backBuffer->Height());
}

// Decides where the next draws go. The window is used only for the back buffer, when the window
// can hold it and the depth fits. Moving the back buffer in or out copies its colour. A depth
// renderbuffer is copied into the window's depth and copied back out before another takes its
// place or drawing leaves the window.
void CGLDevice::SelectFramebuffer() {
    const GLuint depth = CurrentDepth();
    const bool back = RenderTarget() == m_backBuffer.get();
    // When drawing into a texture level, `back` is false, so drawing stays in the device
    // framebuffer.
    bool window = back && m_windowHolds && DepthFitsWindow();
    if (window && !m_inWindow) MoveBackBuffer(true);
    if (window && m_windowDepthOf != depth) {
        // The depth previously copied into the window is written back to its renderbuffer before
        // another depth replaces it there.
        if (m_windowDepthOf) CopyDepth(m_windowDepthOf, false);
        m_windowDepthOf = 0;
        // A failed copy clears m_windowHolds inside CopyDepth, so `window` turns false here and
        // the device framebuffer is used from then on.
        window = CopyDepth(depth, true);
        if (window) m_windowDepthOf = depth;
    }
    if (!window) {
        if (back && m_inWindow) MoveBackBuffer(false);
        // A depth still living in the window goes back to its renderbuffer, so draws into the
        // device framebuffer see its values.
        if (depth && depth == m_windowDepthOf) {
            CopyDepth(depth, false);
            m_windowDepthOf = 0;
        }
    }
    // Clip control, bindings, viewport Y and the pipeline's viewport all depend on which
    // framebuffer is used, so they follow in this order.
    DrawToWindow(window);
    RestoreFramebuffers();
    ApplyViewport();
    m_pipeline.MarkViewport();
}

void CGLDevice::DrawToWindow(bool window) {
    // A call with the current value makes no GL call. `window` true is only asked for under
    // m_windowHolds, which WindowCanHold sets only when HasClipControl holds.
    if (window == m_drawsToWindow) return;
    // The window's rows run bottom-up: its clip space is turned over in the viewport transform, so
    // the programs stay as they are for top-down targets, and GL breaks ties on the edges of
    // primitives, and tells front from back, as it does there.
    GL().glClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    m_drawsToWindow = window;
}

void CGLDevice::CopyRows(const RECT& rect, bool intoWindow, int windowWidth, int windowHeight) {
    const CGLFunctions& gl = GL();
    CWriteMaskScope open(gl);
    // A framebuffer with the back buffer texture as colour attachment 0; it is the read side going
    // into the window and the draw side coming out.
    const GLuint texture = m_backBuffer->ReadFramebuffer();
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, intoWindow ? texture : 0);
    gl.glReadBuffer(intoWindow ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, intoWindow ? 0 : texture);
    gl.glDrawBuffer(intoWindow ? GL_BACK : GL_COLOR_ATTACHMENT0);
    // The back buffer's rows are top-down; the window's run bottom-up.
    const auto width = static_cast<GLint>(m_backBuffer->Width());
    const auto height = static_cast<GLint>(m_backBuffer->Height());
    // Only a drawable of another size scales, and then with linear filtering.
    const bool scaled = windowWidth != width || windowHeight != height;
    // A 640-wide back buffer blitted into a 1280-wide window maps x 320 to 640.
    const auto x = [&](LONG v) { return static_cast<GLint>(v * windowWidth / width); };
    // A 480-high back buffer blitted into a 960-high window maps y 0 to 960 and y 480 to 0, so the
    // top row lands at the window's top.
    const auto y = [&](LONG v) { return static_cast<GLint>(windowHeight - v * windowHeight / height); };
    // Going into the window the destination Y runs downward through y(); coming out, the source
    // rows are read from height-top to height-bottom at the same size. With height 480, a
    // whole-buffer rect reads rows 480 down to 0 into 0..480.
    if (intoWindow)
        gl.glBlitFramebuffer(rect.left, rect.top, rect.right, rect.bottom, x(rect.left), y(rect.top), x(rect.right),
                             y(rect.bottom), GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    else
        gl.glBlitFramebuffer(rect.left, height - rect.top, rect.right, height - rect.bottom, rect.left, rect.top,
                             rect.right, rect.bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

RECT CGLDevice::BackBufferRect() const {
    return RECT{0, 0, static_cast<LONG>(m_backBuffer->Width()), static_cast<LONG>(m_backBuffer->Height())};
}

void CGLDevice::MoveBackBuffer(bool intoWindow) {
    const RECT whole = BackBufferRect();
    // The whole back buffer at its own size: BuildTargets and Present only let the window hold it
    // when the drawable matches, so nothing is scaled.
    CopyRows(whole, intoWindow, whole.right, whole.bottom);
    m_inWindow = intoWindow;
}

// Copies depth and stencil between a renderbuffer and the window's default depth-stencil through a
// spare framebuffer that has only that renderbuffer attached.
bool CGLDevice::CopyDepth(GLuint renderbuffer, bool intoWindow) {
    const CGLFunctions& gl = GL();
    const auto width = static_cast<GLint>(m_backBuffer->Width());
    const auto height = static_cast<GLint>(m_backBuffer->Height());
    if (!m_copyFramebuffer) gl.glGenFramebuffers(1, &m_copyFramebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_copyFramebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    gl.glDrawBuffer(GL_NONE);
    gl.glReadBuffer(GL_NONE);
    // Errors left by earlier calls are cleared, so the glGetError after the blit reports only this
    // copy.
    gl.ClearErrors();
    {
        CWriteMaskScope open(gl);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, intoWindow ? m_copyFramebuffer : 0);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, intoWindow ? 0 : m_copyFramebuffer);
        // Rows flip: source Y 0..height goes to destination height..0, because the window runs
        // bottom-up and the renderbuffer top-down. GL allows only GL_NEAREST for depth and stencil
        // blits.
        gl.glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
                             GL_NEAREST);
    }
    const bool copied = gl.glGetError() == GL_NO_ERROR;
    // The renderbuffer is detached again, so the spare framebuffer holds no name that may later be
    // deleted.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_copyFramebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // One failed copy ends window drawing until the next BuildTargets runs WindowCanHold again,
    // and it is logged only that once.
    if (!copied && m_windowHolds) {
        GfxLog("Direct3D: the window's depth buffer cannot stand in for the depth surface; frames are copied to the window");
        m_windowHolds = false;
    }
    return copied;
}

// Reads the window's back buffer as BGRA, top-down after the turn; 640x480 gives 640*4*480 =
// 1,228,800 bytes.
bool CGLDevice::ReadWindow(std::vector<std::uint8_t>& bgra) {
    if (!MakeCurrent()) return false;
    const CGLFunctions& gl = GL();
    const UINT width = m_backBuffer->Width(), height = m_backBuffer->Height();
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    bgra.resize(row * height);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glReadBuffer(GL_BACK);
    gl.glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                    bgra.data());
    RestoreFramebuffers();
    TurnRowsOver(bgra.data(), row, height);   // the window's rows run bottom-up
    return true;
}

void CGLDevice::CopyToWindow(const RECT& rect) {
    // Both sides have the back buffer's size, so CopyRows copies the rectangle unscaled, flipping
    // only its rows.
    CopyRows(rect, true, static_cast<int>(m_backBuffer->Width()), static_cast<int>(m_backBuffer->Height()));
    RestoreFramebuffers();
}

void CGLDevice::ApplyPresentation() {
    // A windowed Direct3D 8 present never waits for the display; a full-screen one waits unless
    // the immediate interval was asked for.
    const bool wait = !m_pp.Windowed && m_pp.FullScreen_PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    m_context.SetSwapInterval(wait ? 1 : 0);
    if (!HasDisplay()) return;
    if (!m_pp.Windowed) {
        // Desktop full-screen keeps the desktop mode. The flag is set only when SDL succeeds, so a
        // later windowed reset undoes only what was done.
        if (SDL_SetWindowFullscreen(m_nativeWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) m_madeFullscreen = true;
    } else if (m_madeFullscreen) {
        SDL_SetWindowFullscreen(m_nativeWindow, 0);
        m_madeFullscreen = false;
    }
}

void CGLDevice::ApplyViewport() {
    // Render targets keep Direct3D's rows top-down, so Y needs no turning over there; the window's
    // rows run bottom-up.
    const D3DVIEWPORT8& v = m_state.viewport;
    // For a window target 600 high with viewport Y 100 and height 200, GL's y is 600-300 = 300,
    // the viewport's bottom edge counted from the window's bottom.
    const GLint y = m_drawsToWindow ? static_cast<GLint>(RenderTarget()->Height()) - static_cast<GLint>(v.Y + v.Height)
                                    : static_cast<GLint>(v.Y);
    GL().glViewport(static_cast<GLint>(v.X), y, static_cast<GLsizei>(v.Width), static_cast<GLsizei>(v.Height));
    // MinZ and MaxZ go to GL's depth range unchanged; SetViewport only accepts 0 <= MinZ <= MaxZ
    // <= 1.
    GL().glDepthRange(v.MinZ, v.MaxZ);
}

// --- IUnknown ---------------------------------------------------------------------------------

ULONG CGLDevice::AddRef() {
    return ++m_references;
}

ULONG CGLDevice::Release() {
    const ULONG left = --m_references;
    // The last Release deletes the device, which also runs its GL cleanup.
    if (left == 0) delete this;
    return left;
}

// --- Device state -----------------------------------------------------------------------------

HRESULT CGLDevice::TestCooperativeLevel() {
    // A level forced through ForceCooperativeLevel wins over the real window check.
    const HRESULT forced = ForcedCooperativeLevel();
    if (forced != D3D_OK) return forced;
    return WindowAlive() ? D3D_OK : D3DERR_DEVICELOST;
}

UINT CGLDevice::GetAvailableTextureMem() {
    const std::uint64_t used = CGLTextureStorage::VideoMemoryInUse();
    // Clamped at zero, so the UINT never wraps when storage in use exceeds the reported total.
    return used >= kTextureMemory ? 0u : kTextureMemory - static_cast<UINT>(used);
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
    // The mode comes from the Direct3D object, for the adapter the device was created on.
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
    // Only the flag is kept; no cursor is drawn, and the previous value is returned.
    const BOOL previous = m_cursorShown ? TRUE : FALSE;
    m_cursorShown = show != FALSE;
    return previous;
}

HRESULT CGLDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    const HRESULT forced = ForcedCooperativeLevel();
    // A forced DEVICENOTRESET still lets Reset go ahead; only a forced loss refuses it.
    if (forced == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS pp = *params;
    // The device stays on the window it was made for.
    const HRESULT checked = CPresentParameters::Normalise(pp, m_window, CGLDirect3D::DesktopMode().Format);
    if (FAILED(checked)) return checked;
    if (!WindowAlive()) return D3DERR_DEVICELOST;
    // Each default-pool resource counted itself in (depth surfaces do so in their constructor), so
    // Reset fails until the caller has released them all.
    if (m_defaultPoolResources > 0) {
        GfxLog("Reset: " + std::to_string(m_defaultPoolResources) + " default-pool resources are still alive");
        return D3DERR_INVALIDCALL;
    }
    // m_pp always names the device's own window, whatever window the caller passed.
    pp.hDeviceWindow = m_window;
    m_pp = pp;
    m_inScene = false;
    ApplyPresentation();
    // State objects, including a held render target, are released before the targets are rebuilt,
    // and recording stops because its block would refer to the old state.
    ReleaseStateObjects();
    if (m_recording) m_recording.reset();
    const HRESULT built = BuildTargets();
    if (FAILED(built)) return built;
    ResetStates();
    // A successful reset clears a forced DEVICENOTRESET back to OK.
    if (forced == D3DERR_DEVICENOTRESET) ForceCooperativeLevel(D3D_OK);
    // The caller gets its normalised parameters back, with its own window handle rather than the
    // device's.
    pp.hDeviceWindow = params->hDeviceWindow;
    *params = pp;
    return D3D_OK;
}

HRESULT CGLDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                           const void* dirtyRegion) {
    // The whole back buffer always goes to the whole window (the discard swap effect's rule).
    if (ForcedCooperativeLevel() == D3DERR_DEVICELOST || !MakeCurrent()) return D3DERR_DEVICELOST;
    CountPresent();
    m_drawsSinceFlush = 0;   // the swap hands the rest over
    // The frame was drawn straight into the window, so the swap alone presents it.
    if (HasDisplay() && m_inWindow) {
        int width = 0, height = 0;
        // The size is read before the swap and compared with the back buffer afterwards.
        m_context.DrawableSize(&width, &height);
        m_context.Swap();
        // A window sized anew no longer holds the back buffer: the texture takes it again.
        if (width != static_cast<int>(m_backBuffer->Width()) || height != static_cast<int>(m_backBuffer->Height())) {
            m_windowHolds = false;
            SelectFramebuffer();
        }
    } else if (HasDisplay()) {
        // The frame is in the texture, so it is copied into the window (scaled to the drawable)
        // and swapped.
        BlitToWindow();
        // The swap kept what the copy put into the window: the next frame is drawn there again.
        if (m_windowHolds) {
            // Marks the window as holding the back buffer without copying again, because
            // BlitToWindow just put the frame there.
            m_inWindow = true;
            SelectFramebuffer();
        }
    }
    // Headless frame capture runs after every present and reads the back buffer texture through
    // CaptureRgb.
    CHeadlessFrames::AfterPresent(
        [this](int& width, int& height, std::vector<std::uint8_t>& rgb) { return CaptureRgb(width, height, rgb); });
    return D3D_OK;
}

void CGLDevice::BlitToWindow() {
    int width = 0, height = 0;
    m_context.DrawableSize(&width, &height);
    CopyRows(BackBufferRect(), true, width, height);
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
    // BGRA to RGB with alpha dropped: bytes 10,20,30,255 become 30,20,10.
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
    // Both single attachments are cleared first, since a depth-stencil attachment fills both and a
    // depth-only attachment must not leave an old stencil behind.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    m_depthAttached = renderbuffer != 0;
    if (renderbuffer) {
        // Formats with stencil attach as depth-stencil; others attach as depth only.
        const GLenum attachment =
            CPresentParameters::HasStencil(format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, renderbuffer);
    }
}

D3DFORMAT CGLDevice::CurrentDepthFormat() const {
    if (m_depthSurface) return m_depthSurface->Format();
    // UNKNOWN when no depth is attached, so Clear's stencil check fails for it.
    return m_depthAttached ? m_pp.AutoDepthStencilFormat : D3DFMT_UNKNOWN;
}

HRESULT CGLDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                             IDirect3DSurface8** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    CGLDepthSurface* created = nullptr;
    const HRESULT result = CGLDepthSurface::Create(this, width, height, format, &created);
    *surface = created;
    return result;
}

void CGLDevice::AttachColour(CGLSurface* surface) {
    const CGLFunctions& gl = GL();
    const GLuint texture = surface->Texture();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface->TextureTarget(), texture, surface->Level());
}

HRESULT CGLDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    // A null render target keeps the current one, so only the depth changes.
    CGLSurface* colour = renderTarget ? AsOwnSurface(renderTarget) : RenderTarget();
    if (!colour || !colour->IsRenderTarget()) {
        GfxLog("SetRenderTarget: the surface cannot be drawn into");
        return D3DERR_INVALIDCALL;
    }
    // The cast also refuses surfaces that are not depth surfaces, such as an image surface passed
    // as depth.
    auto* depth = dynamic_cast<CGLDepthSurface*>(depthStencil);
    if (depthStencil && (!depth || depth->Device() != this)) return D3DERR_INVALIDCALL;
    // A depth at least as large as the target is accepted: a 1024x1024 depth passes with a 512x512
    // target.
    if (depth && (depth->Width() < colour->Width() || depth->Height() < colour->Height())) {
        GfxLog("SetRenderTarget: the depth surface is smaller than the render target");
        return D3DERR_INVALIDCALL;
    }
    // Argument checks come first, so an invalid call is refused even while the device is lost.
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    AttachColour(colour);
    if (depth)
        AttachDepth(depth->Renderbuffer(), depth->Format());
    else
        AttachDepth(0, D3DFMT_UNKNOWN);
    if (GL().glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        GfxLog("SetRenderTarget: the GL driver cannot draw into a surface of format " + std::to_string(colour->Format()));
        // The previous target and depth are attached again, so the framebuffer stays as complete
        // as it was.
        AttachColour(RenderTarget());
        if (m_depthSurface)
            AttachDepth(m_depthSurface->Renderbuffer(), m_depthSurface->Format());
        else
            AttachDepth(m_depth, m_pp.AutoDepthStencilFormat);
        RestoreFramebuffers();
        return D3DERR_INVALIDCALL;
    }
    // Not a counted reference: the surface calls ForgetDepthSurface from its destructor, and that
    // clears this pointer.
    m_depthSurface = depth;
    if (colour != RenderTarget()) {
        // The device holds a texture level it draws into, as Direct3D does.
        CGLSurface* previous = m_renderTarget;
        // Null stands for the back buffer, so the device takes no extra reference on its own back
        // buffer. Other targets are referenced here, and the previous one is released only after
        // the new one is held.
        m_renderTarget = colour == m_backBuffer.get() ? nullptr : colour;
        if (m_renderTarget) m_renderTarget->AddRef();
        if (previous) previous->Release();
    }
    // A new render target starts with a viewport over all of it.
    m_state.viewport = D3DVIEWPORT8{0, 0, colour->Width(), colour->Height(), 0.0f, 1.0f};
    // The window choice is made again for the new target and depth pair.
    SelectFramebuffer();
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
    // The window no longer stands for this renderbuffer, so nothing is later copied back into it.
    if (m_windowDepthOf == surface->Renderbuffer()) m_windowDepthOf = 0;
    if (m_depthSurface != surface) return;
    m_depthSurface = nullptr;
    if (MakeCurrent()) {
        // Falls back to the auto depth, or to no depth when there is none.
        AttachDepth(m_depth, m_pp.AutoDepthStencilFormat);
        SelectFramebuffer();
    }
}

HRESULT CGLDevice::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    if (!renderTarget) return D3DERR_INVALIDCALL;
    // The caller receives a reference it must release.
    RenderTarget()->AddRef();
    *renderTarget = RenderTarget();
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
    // Surfaces of other devices, or of other kinds, come back null and are refused by callers.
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
    // Null rectangles mean one copy of the whole source, to destPoints[0] if given or otherwise to
    // the same position.
    const UINT count = sourceRects ? rectCount : 1;
    for (UINT i = 0; i < count; ++i) {
        const RECT& r = sourceRects ? sourceRects[i] : whole;
        // Without points, each rectangle lands at its own position in the destination.
        const POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        const RECT target{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
        // Every rectangle is checked before any locking, so one bad rectangle copies nothing.
        if (!Inside(r, from->Width(), from->Height()) || !Inside(target, to->Width(), to->Height())) {
            GfxLog("CopyRects: a rectangle lies outside its surface");
            return D3DERR_INVALIDCALL;
        }
    }
    // A count of zero with rectangles given copies nothing and still succeeds.
    if (count == 0) return D3D_OK;

    D3DLOCKED_RECT src, dst;
    // Each surface is locked whole once; the source is locked read-only.
    if (FAILED(from->LockRect(&src, nullptr, D3DLOCK_READONLY))) return D3DERR_INVALIDCALL;
    if (FAILED(to->LockRect(&dst, nullptr, 0))) {
        from->UnlockRect();
        return D3DERR_INVALIDCALL;
    }
    const UINT bpp = CPixelFormat::BytesPerPixel(from->Format());
    for (UINT i = 0; i < count; ++i) {
        const RECT& r = sourceRects ? sourceRects[i] : whole;
        const POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        // A 10-pixel-wide rectangle at 4 bytes a pixel copies 40 bytes a row.
        const std::size_t rowBytes = static_cast<std::size_t>(r.right - r.left) * bpp;
        for (LONG y = r.top; y < r.bottom; ++y) {
            const auto* s = static_cast<const std::uint8_t*>(src.pBits) + static_cast<std::size_t>(y) * src.Pitch +
                            static_cast<std::size_t>(r.left) * bpp;
            auto* d = static_cast<std::uint8_t*>(dst.pBits) +
                      static_cast<std::size_t>(at.y + (y - r.top)) * dst.Pitch + static_cast<std::size_t>(at.x) * bpp;
            std::memcpy(d, s, rowBytes);
        }
    }
    // Unlocked in the reverse order of locking.
    to->UnlockRect();
    from->UnlockRect();
    return D3D_OK;
}

// --- Scenes, clears, viewport -----------------------------------------------------------------

HRESULT CGLDevice::BeginScene() {
    // Only the flag is tracked; draws made outside a scene are not refused.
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
    // Empty or inverted areas, such as an Intersect without overlap, clear nothing.
    if (area.left >= area.right || area.top >= area.bottom) return;
    // On a window target 600 high, an area with top 0 and bottom 100 gives scissor y 500, covering
    // the top 100 rows.
    const LONG y = m_drawsToWindow ? static_cast<LONG>(RenderTarget()->Height()) - area.bottom : area.top;
    GL().glScissor(area.left, y, area.right - area.left, area.bottom - area.top);
    GL().glClear(mask);
}

HRESULT CGLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // Flags must be non-zero and use only the three known bits, and rectangles must be given
    // whenever the count is non-zero.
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
        // D3DCOLOR is ARGB in a DWORD: 0xFF102030 clears to red 0x10/255, green 0x20/255, blue
        // 0x30/255 and alpha 1.
        gl.glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                        ((color >> 24) & 0xFF) / 255.0f);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        // Clamped to the 0..1 range GL clears depth with.
        gl.glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        gl.glClearStencil(static_cast<GLint>(stencil));
    }
    // The write masks open so every channel is cleared; the scissor is then enabled per area, and
    // all of it is put back when the scope ends on either return.
    CWriteMaskScope open(gl);
    gl.glEnable(GL_SCISSOR_TEST);
    // Only the viewport is cleared, and of the rectangles only their part inside it.
    const RECT viewport{static_cast<LONG>(m_state.viewport.X), static_cast<LONG>(m_state.viewport.Y),
                        static_cast<LONG>(m_state.viewport.X + m_state.viewport.Width),
                        static_cast<LONG>(m_state.viewport.Y + m_state.viewport.Height)};
    if (count == 0) {
        ClearArea(viewport, mask);
        return D3D_OK;
    }
    // Each rectangle is cut to the viewport: viewport x 0..640 with a rectangle x 600..700 clears
    // 600..640.
    for (DWORD i = 0; i < count; ++i)
        ClearArea(Intersect(viewport, RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}), mask);
    return D3D_OK;
}

HRESULT CGLDevice::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    // While recording, the viewport is stored without the fit check and without any GL call.
    if (m_recording) {
        m_recording->State().viewport = *viewport;
        m_recording->Mask().viewport = true;
        return D3D_OK;
    }
    // 64-bit sums so X+Width cannot wrap: X 0xFFFFFFFF with Width 2 is refused rather than seen as
    // 1.
    const std::uint64_t right = std::uint64_t(viewport->X) + viewport->Width;
    const std::uint64_t bottom = std::uint64_t(viewport->Y) + viewport->Height;
    if (right > RenderTarget()->Width() || bottom > RenderTarget()->Height() || viewport->MinZ < 0.0f ||
        viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ) {
        GfxLog("SetViewport: the viewport does not fit the render target");
        return D3DERR_INVALIDCALL;
    }
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    m_state.viewport = *viewport;
    ApplyViewport();
    // The pipeline takes the new viewport at the next draw.
    m_pipeline.MarkViewport();
    return D3D_OK;
}

HRESULT CGLDevice::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_state.viewport;
    return D3D_OK;
}


// --- Resources --------------------------------------------------------------------------------

HRESULT CGLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture8** texture) {
    return CGLTexture::Create(this, width, height, levels, usage, format, pool, texture);
}

HRESULT CGLDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DCubeTexture8** texture) {
    return CGLCubeTexture::Create(this, edgeLength, levels, usage, format, pool, texture);
}

HRESULT CGLDevice::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    return CGLTextureStorage::UpdateTexture(source, destination);
}

namespace {

// Largest buffer accepted: 256 MiB.
constexpr UINT kMaxBufferSize = 256u * 1024u * 1024u;

bool BufferArgumentsValid(const char* what, UINT length, D3DPOOL pool) {
    // Zero length, lengths over the limit and pools above SYSTEMMEM are refused.
    if (length == 0 || length > kMaxBufferSize || pool > D3DPOOL_SYSTEMMEM) {
        GfxLog(std::string(what) + ": refused a buffer of " + std::to_string(length) + " bytes in pool " +
               std::to_string(pool));
        return false;
    }
    return true;
}

}  // namespace

HRESULT CGLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (!BufferArgumentsValid("CreateVertexBuffer", length, pool)) return D3DERR_INVALIDCALL;
    *buffer = CGLVertexBuffer::Create(this, length, usage, fvf, pool);
    // A null buffer means GL could not hold the storage; the buffer factory has already logged it.
    return *buffer ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

HRESULT CGLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (!BufferArgumentsValid("CreateIndexBuffer", length, pool)) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) {
        GfxLog("CreateIndexBuffer: the format is neither INDEX16 nor INDEX32");
        return D3DERR_INVALIDCALL;
    }
    *buffer = CGLIndexBuffer::Create(this, length, usage, format, pool);
    return *buffer ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

// --- States -----------------------------------------------------------------------------------

void CGLDevice::ReleaseStateObjects() {
    m_state.ReleaseObjects();
    // Every stage is marked empty, so the pipeline keeps no texture of the released state.
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage) m_pipeline.MarkTexture(stage, nullptr);
    if (m_renderTarget) {
        m_renderTarget->Release();
        m_renderTarget = nullptr;
    }
}

void CGLDevice::ResetStates() {
    // Direct3D's defaults; the viewport stays the one the targets were built with.
    const D3DVIEWPORT8 viewport = m_state.viewport;
    m_state = CDeviceState(CGLDirect3D::ReportedCaps().MaxPointSize);
    m_state.viewport = viewport;
    // Z is enabled by default only when the device has its auto depth buffer.
    m_state.renderStates[D3DRS_ZENABLE] = m_pp.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_state.renderStates[D3DRS_SOFTWAREVERTEXPROCESSING] =
        (m_creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    // Everything is marked after Invalidate, so the next draw sends the whole state rather than
    // just differences.
    m_pipeline.Invalidate();
    for (DWORD s = 0; s < D3DRS_COUNT; ++s) m_pipeline.MarkRenderState(s, m_state.renderStates[s]);
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage)
        for (DWORD t = 0; t < D3DTSS_COUNT; ++t) m_pipeline.MarkStage(stage, t, m_state.stageStates[stage][t]);
    for (int slot = 0; slot < CDeviceState::kTransforms; ++slot) m_pipeline.MarkTransform(slot);
    m_pipeline.MarkLights();
    m_pipeline.MarkMaterial();
    m_pipeline.MarkClipPlanes();
    m_pipeline.MarkViewport();
    m_pipeline.MarkShaders();
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage) m_pipeline.MarkTexture(stage, nullptr);
    m_pipeline.MarkVertexConstants();
    m_pipeline.MarkPixelConstants();
    // Layout and shaders are chosen again at the next draw.
    m_shadersDirty = true;
}

HRESULT CGLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // Negative for transform types the state has no slot for.
    const int slot = CDeviceState::TransformSlot(state);
    if (!matrix || slot < 0) {
        GfxLog("SetTransform: refused transform " + std::to_string(state));
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->State().transforms[slot] = *matrix;
        m_recording->Mask().transforms.set(slot);
        return D3D_OK;
    }
    // The engine sets its view and projection with every object: an equal matrix changes nothing
    // (lights, clip planes and fog depend on them).
    if (std::memcmp(&m_state.transforms[slot], matrix, sizeof *matrix) == 0) return D3D_OK;
    m_state.transforms[slot] = *matrix;
    m_pipeline.MarkTransform(slot);
    return D3D_OK;
}

HRESULT CGLDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    const int slot = CDeviceState::TransformSlot(state);
    if (!matrix || slot < 0) return D3DERR_INVALIDCALL;
    *matrix = m_state.transforms[slot];
    return D3D_OK;
}

HRESULT CGLDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const int slot = CDeviceState::TransformSlot(state);
    if (!matrix || slot < 0) return D3DERR_INVALIDCALL;
    const D3DMATRIX& current = m_state.transforms[slot];
    // Sums matrix[i][k]*current[k][j], so the product is matrix times current; for row vectors the
    // new matrix applies first, then the current one.
    D3DMATRIX product{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) product.m[i][j] += matrix->m[i][k] * current.m[k][j];
    // SetTransform stores or records the product and marks it only if it changed.
    return SetTransform(state, &product);
}

HRESULT CGLDevice::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    if (m_recording) {
        m_recording->State().material = *material;
        m_recording->Mask().material = true;
        return D3D_OK;
    }
    // Bytewise comparison: an equal material marks nothing.
    if (std::memcmp(&m_state.material, material, sizeof *material) == 0) return D3D_OK;
    m_state.material = *material;
    m_pipeline.MarkMaterial();
    return D3D_OK;
}

HRESULT CGLDevice::GetMaterial(D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = m_state.material;
    return D3D_OK;
}

HRESULT CGLDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    // Types outside point to directional are refused, as are indices of kLights and above.
    if (!light || index >= CDeviceState::kLights || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) {
        GfxLog("SetLight: refused light " + std::to_string(index));
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->SetLight(index, *light);
        return D3D_OK;
    }
    // Light slots grow on demand, never past kLights.
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    auto& slot = m_state.lights[index];
    if (slot.set && std::memcmp(&slot.light, light, sizeof *light) == 0) return D3D_OK;
    slot.light = *light;
    slot.set = true;
    // Only enabled lights affect drawing, so changing a disabled light marks nothing.
    if (slot.enabled) m_pipeline.MarkLights();
    return D3D_OK;
}

HRESULT CGLDevice::GetLight(DWORD index, D3DLIGHT8* light) {
    // A slot that was never set, or lies beyond the list, is refused.
    if (!light || index >= m_state.lights.size() || !m_state.lights[index].set) return D3DERR_INVALIDCALL;
    *light = m_state.lights[index].light;
    return D3D_OK;
}

HRESULT CGLDevice::LightEnable(DWORD index, BOOL enable) {
    if (index >= CDeviceState::kLights) {
        GfxLog("LightEnable: refused light " + std::to_string(index));
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->EnableLight(index, enable != FALSE);
        return D3D_OK;
    }
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    auto& slot = m_state.lights[index];
    // Enabling a light never set turns on Direct3D's default light.
    if (!slot.set) {
        slot.light = CDeviceState::DefaultLight();
        slot.set = true;
    }
    if (slot.enabled == (enable != FALSE)) return D3D_OK;
    slot.enabled = enable != FALSE;
    m_pipeline.MarkLights();
    return D3D_OK;
}

HRESULT CGLDevice::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable || index >= m_state.lights.size() || !m_state.lights[index].set) return D3DERR_INVALIDCALL;
    *enable = m_state.lights[index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT CGLDevice::SetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= D3DMAXUSERCLIPPLANES) return D3DERR_INVALIDCALL;
    if (m_recording) {
        std::copy(plane, plane + 4, m_recording->State().clipPlanes[index].begin());
        m_recording->Mask().clipPlanes.set(index);
        return D3D_OK;
    }
    // An equal plane marks nothing.
    if (std::equal(plane, plane + 4, m_state.clipPlanes[index].begin())) return D3D_OK;
    std::copy(plane, plane + 4, m_state.clipPlanes[index].begin());
    m_pipeline.MarkClipPlanes();
    return D3D_OK;
}

HRESULT CGLDevice::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= D3DMAXUSERCLIPPLANES) return D3DERR_INVALIDCALL;
    std::copy(m_state.clipPlanes[index].begin(), m_state.clipPlanes[index].end(), plane);
    return D3D_OK;
}

namespace {

// Out of line, so the state calls the engine makes by the dozen per object stay small.
[[gnu::cold, gnu::noinline]] HRESULT RefuseRenderState(DWORD state) {
    GfxLog("SetRenderState: unknown state " + std::to_string(state));
    return D3DERR_INVALIDCALL;
}

[[gnu::cold, gnu::noinline]] HRESULT RefuseStageState(DWORD stage, DWORD type) {
    GfxLog("SetTextureStageState: unknown stage " + std::to_string(stage) + " or state " + std::to_string(type));
    return D3DERR_INVALIDCALL;
}

}  // namespace

HRESULT CGLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Invalid states go out of line to the cold logger.
    if (!CDeviceState::ValidRenderState(state)) return RefuseRenderState(state);
    if (m_recording) {
        m_recording->State().renderStates[state] = value;
        m_recording->Mask().renderStates.set(state);
        return D3D_OK;
    }
    // An equal value returns at once; nothing is marked.
    if (m_state.renderStates[state] == value) return D3D_OK;
    m_state.renderStates[state] = value;
    m_pipeline.MarkRenderState(state, value);
    return D3D_OK;
}

HRESULT CGLDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !CDeviceState::ValidRenderState(state)) return D3DERR_INVALIDCALL;
    *value = m_state.renderStates[state];
    return D3D_OK;
}

HRESULT CGLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3DTSS_MAXSTAGES || !CDeviceState::ValidStageState(type)) return RefuseStageState(stage, type);
    if (m_recording) {
        m_recording->State().stageStates[stage][type] = value;
        m_recording->Mask().stageStates[stage].set(type);
        return D3D_OK;
    }
    if (m_state.stageStates[stage][type] == value) return D3D_OK;
    m_state.stageStates[stage][type] = value;
    m_pipeline.MarkStage(stage, type, value);
    return D3D_OK;
}

HRESULT CGLDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= D3DTSS_MAXSTAGES || !CDeviceState::ValidStageState(type)) return D3DERR_INVALIDCALL;
    *value = m_state.stageStates[stage][type];
    return D3D_OK;
}

HRESULT CGLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    // A texture already bound skips even the validity check, but never while recording, since the
    // block must still record it.
    if (stage < D3DTSS_MAXSTAGES && m_state.textures[stage] == texture && !m_recording) return D3D_OK;
    // From gives null for a texture this device cannot use; that is refused below.
    CGLBaseTexture* gl = texture ? CGLBaseTexture::From(texture) : nullptr;
    if (stage >= D3DTSS_MAXSTAGES || (texture && !gl)) {
        GfxLog("SetTexture: refused stage " + std::to_string(stage) + " or a texture of another device");
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->HoldTexture(stage, texture);
        return D3D_OK;
    }
    // The stage's binding goes through HoldReference, as for the stream, so the state keeps its
    // texture referenced.
    HoldReference(m_state.textures[stage], texture);
    m_pipeline.MarkTexture(stage, gl);
    return D3D_OK;
}

HRESULT CGLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (!texture || stage >= D3DTSS_MAXSTAGES) return D3DERR_INVALIDCALL;
    *texture = m_state.textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

// --- State blocks -----------------------------------------------------------------------------

CStateBlock* CGLDevice::Block(DWORD token) const {
    // Tokens count from 1: token 0 is never valid, and token 3 reads slot 2. A deleted slot yields
    // null.
    if (token == 0 || token > m_stateBlocks.size()) return nullptr;
    return m_stateBlocks[token - 1].get();
}

namespace {

// A token for a new block: the first free slot, counted from 1.
DWORD Keep(std::vector<std::unique_ptr<CStateBlock>>& blocks, std::unique_ptr<CStateBlock> block) {
    // Emptied slots are reused: after token 2 of 3 is deleted, the next block gets 2.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (!blocks[i]) {
            blocks[i] = std::move(block);
            return static_cast<DWORD>(i + 1);
        }
    blocks.push_back(std::move(block));
    return static_cast<DWORD>(blocks.size());
}

}  // namespace

HRESULT CGLDevice::BeginStateBlock() {
    if (m_recording) {
        GfxLog("BeginStateBlock: a block is already being recorded");
        return D3DERR_INVALIDCALL;
    }
    m_recording = std::make_unique<CStateBlock>();
    return D3D_OK;
}

HRESULT CGLDevice::EndStateBlock(DWORD* token) {
    if (!token || !m_recording) {
        GfxLog("EndStateBlock: no block is being recorded");
        return D3DERR_INVALIDCALL;
    }
    *token = Keep(m_stateBlocks, std::move(m_recording));
    return D3D_OK;
}

HRESULT CGLDevice::ApplyStateBlock(DWORD token) {
    CStateBlock* block = Block(token);
    if (!block || m_recording) return D3DERR_INVALIDCALL;
    block->Apply(this);
    return D3D_OK;
}

HRESULT CGLDevice::CaptureStateBlock(DWORD token) {
    CStateBlock* block = Block(token);
    if (!block || m_recording) return D3DERR_INVALIDCALL;
    block->Capture(this);
    return D3D_OK;
}

HRESULT CGLDevice::DeleteStateBlock(DWORD token) {
    if (!Block(token) || m_recording) return D3DERR_INVALIDCALL;
    // Only the slot is emptied, so the other tokens keep their indices.
    m_stateBlocks[token - 1].reset();
    return D3D_OK;
}

HRESULT CGLDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    if (!token || m_recording || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE) return D3DERR_INVALIDCALL;
    // The mask for the type chooses which states Capture copies now and Apply sets later.
    auto block = std::make_unique<CStateBlock>(CStateMask::ForType(type));
    block->Capture(this);
    *token = Keep(m_stateBlocks, std::move(block));
    return D3D_OK;
}

// --- Streams and drawing ----------------------------------------------------------------------

HRESULT CGLDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    // The buffer the stream holds already was checked when it was set (and is kept alive by it).
    if (stream < CDeviceState::kStreams && buffer == m_state.stream && stride == m_state.streamStride && !m_recording)
        return D3D_OK;
    // Only this device's vertex buffer class passes, because the draws static_cast the stream on
    // that basis.
    if (stream >= CDeviceState::kStreams || (buffer && !dynamic_cast<CGLVertexBuffer*>(buffer))) {
        GfxLog("SetStreamSource: refused stream " + std::to_string(stream));
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->HoldStream(buffer, stride);
        return D3D_OK;
    }
    HoldReference(m_state.stream, buffer);
    m_state.streamStride = stride;
    return D3D_OK;
}

HRESULT CGLDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
    if (!buffer || !stride || stream >= CDeviceState::kStreams) return D3DERR_INVALIDCALL;
    *buffer = m_state.stream;
    if (*buffer) (*buffer)->AddRef();
    *stride = m_state.streamStride;
    return D3D_OK;
}

HRESULT CGLDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    if (buffer == m_state.indices && baseVertexIndex == m_state.baseVertexIndex && !m_recording) return D3D_OK;
    // Only this device's index buffer class passes, because indexed draws static_cast it.
    if (buffer && !dynamic_cast<CGLIndexBuffer*>(buffer)) return D3DERR_INVALIDCALL;
    if (m_recording) {
        m_recording->HoldIndices(buffer, baseVertexIndex);
        return D3D_OK;
    }
    HoldReference(m_state.indices, buffer);
    m_state.baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

HRESULT CGLDevice::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
    if (!buffer || !baseVertexIndex) return D3DERR_INVALIDCALL;
    *buffer = m_state.indices;
    if (*buffer) (*buffer)->AddRef();
    *baseVertexIndex = m_state.baseVertexIndex;
    return D3D_OK;
}

namespace {

// Vertices or indices needed by n primitives: 10 triangles take 30 in a list and 12 in a strip or
// fan; 10 lines take 20 in a list and 11 in a strip.
bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, UINT* vertices) {
    switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS; *vertices = primitives; return true;
    case D3DPT_LINELIST: *mode = GL_LINES; *vertices = primitives * 2; return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP; *vertices = primitives + 1; return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES; *vertices = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP; *vertices = primitives + 2; return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN; *vertices = primitives + 2; return true;
    default: return false;
    }
}

// Whether `count` vertices of `stride` bytes from vertex `first` lie inside `size` bytes.
bool VerticesFit(std::uint64_t first, std::uint64_t count, std::uint64_t stride, std::uint64_t vertexSize,
                 std::uint64_t size) {
    // The start of the last vertex plus one vertex must fit: first 2, count 3, stride 32 and
    // vertex 24 need (2+3-1)*32+24 = 152 bytes.
    return count == 0 || (first + count - 1) * stride + vertexSize <= size;
}

// Largest primitive count accepted; at three vertices each, the count still fits a UINT.
constexpr UINT kMaxPrimitives = 0xFFFFFFu;

}  // namespace

bool CGLDevice::SelectLayout() {
    if (!m_shadersDirty) return true;
    const DWORD handle = m_state.vertexShader;
    m_shaders = CGLPipeline::Shaders{};
    // Handles below 0x10000 are FVF codes; higher handles name vertex shaders.
    if (handle < 0x10000) {
        // The FVF layout is rebuilt only when the code changes or the layout is still empty.
        if (m_fvfLayout.Fvf() != handle || m_fvfLayout.Count() == 0)
            if (!m_fvfLayout.FromFvf(handle)) return false;
        m_shaders.layout = &m_fvfLayout;
        m_shaders.layoutId = handle;
    } else {
        const auto found = m_vertexShaders.find(handle);
        if (found == m_vertexShaders.end()) return false;
        m_shaders.layout = &found->second->layout;
        // Shader layouts get ids with bit 32 set, so they never equal an FVF code.
        m_shaders.layoutId = (std::uint64_t(1) << 32) | found->second->id;
        m_shaders.vertexShader = found->second->id;
        m_shaders.vertexBody = &found->second->body;
    }
    if (m_state.pixelShader) {
        const auto found = m_pixelShaders.find(m_state.pixelShader);
        if (found == m_pixelShaders.end()) return false;
        m_shaders.pixelShader = found->second->id;
        m_shaders.pixelProgram = &found->second->program;
    }
    // Cleared only on success, so a failed choice is tried again at the next draw.
    m_shadersDirty = false;
    return true;
}

HRESULT CGLDevice::PrepareDraw(const char* what) {
    if (!MakeCurrent()) return D3DERR_DEVICELOST;
    if (!SelectLayout()) {
        GfxLog(std::string(what) + ": no vertex format or shader is set");
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT CGLDevice::Submit(const CGLPipeline::Draw& draw, const char* what) {
    const HRESULT result = m_pipeline.Execute(GL(), m_state, m_shaders, draw);
    if (FAILED(result)) GfxLog(std::string(what) + ": the draw's program could not be made");
    // A driver that rasterises on threads of its own starts only on what was handed over: batches
    // of draws let it work on the frame's first draws while later ones are still being submitted.
    if (++m_drawsSinceFlush >= kDrawsPerFlush) {
        GL().glFlush();
        m_drawsSinceFlush = 0;
    }
    return result;
}

HRESULT CGLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    CGLPipeline::Draw draw;
    UINT vertices = 0;
    if (!PrimitiveMode(type, primitiveCount, &draw.mode, &vertices) || primitiveCount > kMaxPrimitives) {
        GfxLog("DrawPrimitive: bad primitive type or count");
        return D3DERR_INVALIDCALL;
    }
    // Zero primitives draw nothing once the arguments have passed their checks.
    if (primitiveCount == 0) return D3D_OK;
    const HRESULT ready = PrepareDraw("DrawPrimitive");
    if (FAILED(ready)) return ready;
    auto* buffer = static_cast<CGLVertexBuffer*>(m_state.stream);
    const UINT stride = m_state.streamStride;
    // A locked buffer cannot be drawn from, and the stride must cover one vertex of the layout.
    if (!buffer || buffer->Buffer().Locked() || stride < m_shaders.layout->VertexSize() ||
        !VerticesFit(startVertex, vertices, stride, m_shaders.layout->VertexSize(), buffer->Buffer().Size())) {
        GfxLog("DrawPrimitive: the stream is missing, locked, too narrow for the vertex format or too short");
        return D3DERR_INVALIDCALL;
    }
    draw.count = static_cast<GLsizei>(vertices);
    draw.vertexBuffer = buffer->Buffer().Name();
    draw.stride = stride;
    draw.first = static_cast<GLint>(startVertex);
    return Submit(draw, "DrawPrimitive");
}

HRESULT CGLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                        UINT primitiveCount) {
    CGLPipeline::Draw draw;
    UINT indices = 0;
    if (!PrimitiveMode(type, primitiveCount, &draw.mode, &indices) || primitiveCount > kMaxPrimitives) {
        GfxLog("DrawIndexedPrimitive: bad primitive type or count");
        return D3DERR_INVALIDCALL;
    }
    if (primitiveCount == 0) return D3D_OK;
    const HRESULT ready = PrepareDraw("DrawIndexedPrimitive");
    if (FAILED(ready)) return ready;
    auto* buffer = static_cast<CGLVertexBuffer*>(m_state.stream);
    auto* indexBuffer = static_cast<CGLIndexBuffer*>(m_state.indices);
    const UINT stride = m_state.streamStride;
    // With base 100 and stride 32, vertices start 3200 bytes into the buffer and indices count
    // from there.
    const std::uint64_t base = m_state.baseVertexIndex;
    if (!buffer || !indexBuffer || buffer->Buffer().Locked() || indexBuffer->Buffer().Locked() ||
        numVertices == 0 || stride < m_shaders.layout->VertexSize() ||
        !VerticesFit(base + minIndex, numVertices, stride, m_shaders.layout->VertexSize(), buffer->Buffer().Size()) ||
        (std::uint64_t(startIndex) + indices) * indexBuffer->IndexSize() > indexBuffer->Buffer().Size()) {
        GfxLog("DrawIndexedPrimitive: the stream or indices are missing, locked, or too short for the draw");
        return D3DERR_INVALIDCALL;
    }
    draw.count = static_cast<GLsizei>(indices);
    draw.vertexBuffer = buffer->Buffer().Name();
    draw.vertexOffset = static_cast<std::size_t>(base * stride);
    draw.stride = stride;
    draw.indexBuffer = indexBuffer->Buffer().Name();
    draw.indexType = indexBuffer->IndexType();
    draw.indexOffset = static_cast<std::size_t>(startIndex) * indexBuffer->IndexSize();
    draw.minIndex = minIndex;
    // minIndex 0 with numVertices 4 gives a maximum index of 3.
    draw.maxIndex = minIndex + numVertices - 1;
    return Submit(draw, "DrawIndexedPrimitive");
}

HRESULT CGLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData, UINT stride) {
    CGLPipeline::Draw draw;
    UINT vertices = 0;
    if (!vertexData || !PrimitiveMode(type, primitiveCount, &draw.mode, &vertices) || primitiveCount > kMaxPrimitives) {
        GfxLog("DrawPrimitiveUP: bad data, primitive type or count");
        return D3DERR_INVALIDCALL;
    }
    // Direct3D leaves stream 0 unset after a draw from user memory (a block being recorded
    // does not see it).
    HoldReference<IDirect3DVertexBuffer8>(m_state.stream, nullptr);
    m_state.streamStride = 0;
    if (primitiveCount == 0) return D3D_OK;
    const HRESULT ready = PrepareDraw("DrawPrimitiveUP");
    if (FAILED(ready)) return ready;
    if (stride < m_shaders.layout->VertexSize()) {
        GfxLog("DrawPrimitiveUP: the stride is narrower than the vertex format");
        return D3DERR_INVALIDCALL;
    }
    // Only the bytes reached are copied: 3 vertices at stride 32 with 24-byte vertices copy
    // 2*32+24 = 88 bytes.
    const std::size_t bytes = static_cast<std::size_t>(vertices - 1) * stride + m_shaders.layout->VertexSize();
    // The pipeline copies the data into its streaming buffer and returns the offset the draw
    // starts at.
    if (!m_pipeline.Stream(GL(), vertexData, bytes, nullptr, 0, &draw.vertexOffset, nullptr))
        return D3DERR_OUTOFVIDEOMEMORY;
    draw.count = static_cast<GLsizei>(vertices);
    draw.vertexBuffer = m_pipeline.StreamVertexBuffer();
    draw.stride = stride;
    return Submit(draw, "DrawPrimitiveUP");
}

HRESULT CGLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                          const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                          UINT stride) {
    CGLPipeline::Draw draw;
    UINT indices = 0;
    if (!vertexData || !indexData || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) ||
        !PrimitiveMode(type, primitiveCount, &draw.mode, &indices) || primitiveCount > kMaxPrimitives) {
        GfxLog("DrawIndexedPrimitiveUP: bad data, index format, primitive type or count");
        return D3DERR_INVALIDCALL;
    }
    HoldReference<IDirect3DVertexBuffer8>(m_state.stream, nullptr);
    m_state.streamStride = 0;
    HoldReference<IDirect3DIndexBuffer8>(m_state.indices, nullptr);
    m_state.baseVertexIndex = 0;
    if (primitiveCount == 0) return D3D_OK;
    const HRESULT ready = PrepareDraw("DrawIndexedPrimitiveUP");
    if (FAILED(ready)) return ready;
    if (stride < m_shaders.layout->VertexSize() || numVertices == 0) {
        GfxLog("DrawIndexedPrimitiveUP: the stride is narrower than the vertex format");
        return D3DERR_INVALIDCALL;
    }
    // INDEX32 indices take 4 bytes, INDEX16 indices take 2.
    const std::size_t indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Indices count from the first vertex, so the copy does too, up to the last vertex reached.
    const std::size_t bytes =
        static_cast<std::size_t>(minIndex + numVertices - 1) * stride + m_shaders.layout->VertexSize();
    // 30 INDEX16 indices copy 60 index bytes.
    if (!m_pipeline.Stream(GL(), vertexData, bytes, indexData, indices * indexSize, &draw.vertexOffset,
                           &draw.indexOffset))
        return D3DERR_OUTOFVIDEOMEMORY;
    draw.count = static_cast<GLsizei>(indices);
    draw.vertexBuffer = m_pipeline.StreamVertexBuffer();
    draw.stride = stride;
    draw.indexBuffer = m_pipeline.StreamIndexBuffer();
    draw.indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    draw.minIndex = minIndex;
    draw.maxIndex = minIndex + numVertices - 1;
    return Submit(draw, "DrawIndexedPrimitiveUP");
}

// --- Shaders ----------------------------------------------------------------------------------

namespace {

constexpr DWORD kFirstVertexShaderHandle = 0x10000;
// A caller that does not give the stream's size is trusted this far.
constexpr UINT kMaxShaderTokens = 65536;

// Decodes the stream from its real length when the caller gives one.
bool DecodeShader(const DWORD* function, UINT functionSize, ShaderKind kind, SShaderProgram* program,
                  std::string* error) {
    // A functionSize of 400 bytes gives a limit of 100 tokens.
    const std::size_t limit = functionSize ? functionSize / sizeof(DWORD) : kMaxShaderTokens;
    return CShaderValidator::Decode(function, limit, kind, program, nullptr, error);
}

}  // namespace

HRESULT CGLDevice::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage,
                                      UINT functionSize) {
    if (!declaration || !function || !handle) return D3DERR_INVALIDCALL;
    auto shader = std::make_unique<VertexShader>();
    // A declaration the layout cannot read is refused before the function is decoded.
    if (!shader->layout.FromDeclaration(declaration)) return D3DERR_INVALIDCALL;
    std::string error;
    SShaderProgram program;
    if (!DecodeShader(function, functionSize, ShaderKind::Vertex, &program, &error)) {
        GfxLog("CreateVertexShader: " + error);
        return D3DERR_INVALIDCALL;
    }
    CShaderTranslator::TranslateVertex(program, &shader->body);
    // Vertex and pixel shaders draw ids from one counter, so an id names a single shader.
    shader->id = m_nextShaderId++;
    *handle = kFirstVertexShaderHandle + shader->id;
    // Constants in the declaration are loaded now, one register each, into the current state or
    // the block being recorded.
    for (int i = 0; i < shader->layout.ConstantCount(); ++i) {
        const CVertexLayout::Constant& c = shader->layout.ConstantAt(i);
        SetVertexShaderConstant(c.reg, c.values, 1);
    }
    m_vertexShaders[*handle] = std::move(shader);
    return D3D_OK;
}

HRESULT CGLDevice::SetVertexShader(DWORD handle) {
    // Handles below 0x10000 are FVF codes and pass without a lookup.
    if (handle >= kFirstVertexShaderHandle && !m_vertexShaders.count(handle)) {
        GfxLog("SetVertexShader: unknown shader " + std::to_string(handle));
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->State().vertexShader = handle;
        m_recording->Mask().vertexShader = true;
        return D3D_OK;
    }
    if (m_state.vertexShader == handle) return D3D_OK;
    m_state.vertexShader = handle;
    m_shadersDirty = true;
    m_pipeline.MarkShaders();
    return D3D_OK;
}

HRESULT CGLDevice::GetVertexShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_state.vertexShader;
    return D3D_OK;
}

HRESULT CGLDevice::DeleteVertexShader(DWORD handle) {
    const auto found = m_vertexShaders.find(handle);
    if (found == m_vertexShaders.end()) return D3DERR_INVALIDCALL;
    // Programs built with this shader are forgotten only when the context can be made current.
    if (MakeCurrent()) m_pipeline.ForgetShader(found->second->id, 0);
    m_vertexShaders.erase(found);
    // A deleted current shader is unset, so the next draw chooses a layout again.
    if (m_state.vertexShader == handle) {
        m_state.vertexShader = 0;
        m_shadersDirty = true;
    }
    return D3D_OK;
}

HRESULT CGLDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    // Written so that reg+count cannot overflow: with N registers, reg N-2 accepts a count of at
    // most 2.
    if (!data || reg >= CDeviceState::kVertexConstants || count > CDeviceState::kVertexConstants - reg) {
        GfxLog("SetVertexShaderConstant: registers " + std::to_string(reg) + "+" + std::to_string(count) + " refused");
        return D3DERR_INVALIDCALL;
    }
    CDeviceState& target = m_recording ? m_recording->State() : m_state;
    // 16 bytes a register, which is four floats.
    std::memcpy(target.vertexConstants[reg].data(), data, count * 16u);
    // Recording marks each register written, so the block later sets just those.
    if (m_recording)
        for (DWORD r = reg; r < reg + count; ++r) m_recording->Mask().vertexConstants.set(r);
    else
        m_pipeline.MarkVertexConstants();
    return D3D_OK;
}

HRESULT CGLDevice::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
    if (!data || reg >= CDeviceState::kVertexConstants || count > CDeviceState::kVertexConstants - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_state.vertexConstants[reg].data(), count * 16u);
    return D3D_OK;
}

HRESULT CGLDevice::CreatePixelShader(const DWORD* function, DWORD* handle, UINT functionSize) {
    if (!function || !handle) return D3DERR_INVALIDCALL;
    auto shader = std::make_unique<PixelShader>();
    // Decoded and checked once now, so a draw never meets a stream that cannot be translated.
    std::string error;
    if (!DecodeShader(function, functionSize, ShaderKind::Pixel, &shader->program, &error)) {
        GfxLog("CreatePixelShader: " + error);
        return D3DERR_INVALIDCALL;
    }
    shader->id = m_nextShaderId++;
    *handle = shader->id;
    m_pixelShaders[*handle] = std::move(shader);
    return D3D_OK;
}

HRESULT CGLDevice::SetPixelShader(DWORD handle) {
    // Handle 0 unsets the pixel shader without a lookup.
    if (handle && !m_pixelShaders.count(handle)) {
        GfxLog("SetPixelShader: unknown shader " + std::to_string(handle));
        return D3DERR_INVALIDCALL;
    }
    if (m_recording) {
        m_recording->State().pixelShader = handle;
        m_recording->Mask().pixelShader = true;
        return D3D_OK;
    }
    if (m_state.pixelShader == handle) return D3D_OK;
    m_state.pixelShader = handle;
    m_shadersDirty = true;
    m_pipeline.MarkShaders();
    return D3D_OK;
}

HRESULT CGLDevice::GetPixelShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_state.pixelShader;
    return D3D_OK;
}

HRESULT CGLDevice::DeletePixelShader(DWORD handle) {
    const auto found = m_pixelShaders.find(handle);
    if (found == m_pixelShaders.end()) return D3DERR_INVALIDCALL;
    if (MakeCurrent()) m_pipeline.ForgetShader(0, found->second->id);
    m_pixelShaders.erase(found);
    if (m_state.pixelShader == handle) {
        m_state.pixelShader = 0;
        m_shadersDirty = true;
    }
    return D3D_OK;
}

HRESULT CGLDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    if (!data || reg >= CDeviceState::kPixelConstants || count > CDeviceState::kPixelConstants - reg) {
        GfxLog("SetPixelShaderConstant: registers " + std::to_string(reg) + "+" + std::to_string(count) + " refused");
        return D3DERR_INVALIDCALL;
    }
    CDeviceState& target = m_recording ? m_recording->State() : m_state;
    std::memcpy(target.pixelConstants[reg].data(), data, count * 16u);
    if (m_recording)
        for (DWORD r = reg; r < reg + count; ++r) m_recording->Mask().pixelConstants.set(r);
    else
        m_pipeline.MarkPixelConstants();
    return D3D_OK;
}

HRESULT CGLDevice::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
    if (!data || reg >= CDeviceState::kPixelConstants || count > CDeviceState::kPixelConstants - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_state.pixelConstants[reg].data(), count * 16u);
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
