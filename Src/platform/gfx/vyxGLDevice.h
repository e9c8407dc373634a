// The Direct3D 8 device over an OpenGL context. The back buffer keeps its content: it is drawn
// straight into the window where the window can hold it as it is (same size, a depth buffer of the
// depth surface's format, a back buffer a swap leaves as it was), else into a framebuffer object
// that Present scales onto the window. A device whose window has no display renders into its own
// hidden context and only counts its presents. The Direct3D states live in a CDeviceState; draws
// reach GL through the CGLPipeline.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxDeviceState.h"
#include "platform/gfx/vyxGLContext.h"
#include "platform/gfx/vyxGLDepthSurface.h"
#include "platform/gfx/vyxGLPipeline.h"
#include "platform/gfx/vyxGLSurface.h"
#include "platform/gfx/vyxStateBlock.h"

namespace vyxPlatform::gfx {

class CGLDirect3D;

class CGLDevice final : public IDirect3DDevice8 {
public:
    // `pp` has passed CPresentParameters::Normalise. On success *device holds one reference.
    static HRESULT Create(CGLDirect3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                          const D3DPRESENT_PARAMETERS& pp, CGLDevice** device);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D8** d3d) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8* cursorBitmap) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                      IDirect3DSurface8* destination, const POINT* destPoints) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture8** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** buffer) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) override;

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;

    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* token) override;
    HRESULT ApplyStateBlock(DWORD token) override;
    HRESULT CaptureStateBlock(DWORD token) override;
    HRESULT DeleteStateBlock(DWORD token) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                   const void* indexData, D3DFORMAT indexFormat, const void* vertexData,
                                   UINT stride) override;

    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage,
                               UINT functionSize = 0) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle, UINT functionSize = 0) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) override;
    HRESULT GetPixelShaderConstant(DWORD reg, void* data, DWORD count) override;

    // For the device's surfaces.
    bool MakeCurrent();
    const CGLFunctions& GL() const { return m_context.GL(); }
    // Binds the current render target's framebuffer again after a surface used its own.
    void RestoreFramebuffers();
    // The back buffer's pixels are in the window now, not in its texture.
    bool BackBufferInWindow(const CGLSurface* surface) const { return surface == m_backBuffer.get() && m_inWindow; }
    // The back buffer read from the window as B, G, R, A bytes, rows top-down.
    bool ReadWindow(std::vector<std::uint8_t>& bgra);
    // A rectangle written into the back buffer's texture goes on to the window that holds it.
    void CopyToWindow(const RECT& rect);
    // A depth surface going away leaves the framebuffer without depth.
    void ForgetDepthSurface(CGLDepthSurface* surface);
    // Default-pool resources made by the caller: Reset is refused while any lives.
    void CountDefaultPoolResource(int delta) { m_defaultPoolResources += delta; }
    // A GL buffer going away: the draw bindings forget it.
    void ForgetBuffer(GLuint name) { m_pipeline.ForgetBuffer(name); }
    // GL state was changed behind the device's back: everything is sent again at the next draw.
    void InvalidateGLState() { m_pipeline.Invalidate(); }
    // Programs built so far (for tests of the cache).
    std::size_t ProgramCount() const { return m_pipeline.ProgramCount(); }

private:
    CGLDevice(CGLDirect3D* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& pp);
    ~CGLDevice() override;

    HRESULT Initialise();
    HRESULT BuildTargets();
    void ReleaseDepth();
    void AttachDepth(GLuint renderbuffer, D3DFORMAT format);
    D3DFORMAT CurrentDepthFormat() const;
    bool HasDepth() const { return m_depthAttached; }
    bool WindowAlive() const;
    bool HasDisplay() const { return m_nativeWindow != nullptr; }
    void ApplyViewport();
    void ApplyPresentation();
    void BlitToWindow();
    // Whether the window may hold the back buffer; probes once whether a swap keeps the window's
    // back buffer as it was.
    bool WindowCanHold();
    bool WindowKeepsFrames();
    // Binds the window or the device's framebuffer for the current target and depth, moving the
    // back buffer's pixels and depth content to where they are drawn.
    void SelectFramebuffer();
    void DrawToWindow(bool window);
    GLuint CurrentDepth() const;
    bool DepthFitsWindow() const;
    // A rectangle of the back buffer between its texture and the window, rows turned over; into a
    // window of another size the whole back buffer is scaled onto it.
    void CopyRows(const RECT& rect, bool intoWindow, int windowWidth, int windowHeight);
    RECT BackBufferRect() const;
    void MoveBackBuffer(bool intoWindow);
    bool CopyDepth(GLuint renderbuffer, bool intoWindow);
    bool CaptureRgb(int& width, int& height, std::vector<std::uint8_t>& rgb);
    void ClearArea(const RECT& area, GLbitfield mask);
    CGLSurface* AsOwnSurface(IDirect3DSurface8* surface) const;
    CGLSurface* RenderTarget() const { return m_renderTarget ? m_renderTarget : m_backBuffer.get(); }
    void AttachColour(CGLSurface* surface);
    void ResetStates();
    void ReleaseStateObjects();
    bool SelectLayout();
    HRESULT PrepareDraw(const char* what);
    HRESULT Submit(const CGLPipeline::Draw& draw, const char* what);
    CStateBlock* Block(DWORD token) const;

    // A vertex shader object: its vertex layout and translated body.
    struct VertexShader {
        CVertexLayout layout;
        std::string body;
        std::uint32_t id = 0;
    };
    // A pixel shader object: its decoded program, translated per set of bound texture kinds.
    struct PixelShader {
        SShaderProgram program;
        std::uint32_t id = 0;
    };

    std::atomic<ULONG> m_references{1};
    CGLDirect3D* m_d3d;
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_pp;
    HWND m_window;
    SDL_Window* m_nativeWindow = nullptr;        // null: the device has no display
    mutable std::uint64_t m_windowSeenAt = ~0ull;   // the window registry's removals when last found
    bool m_madeFullscreen = false;
    CGLContext m_context;
    std::unique_ptr<CGLSurface> m_backBuffer;
    GLuint m_framebuffer = 0;                    // the render target and depth buffer drawn into
    GLuint m_depth = 0;                          // the automatic depth buffer
    CGLDepthSurface* m_depthSurface = nullptr;   // a depth surface set in its place (not owned)
    bool m_depthAttached = false;                // the framebuffer draws with a depth buffer
    D3DGAMMARAMP m_gamma;
    bool m_inScene = false;
    bool m_cursorShown = false;
    int m_keepsFrames = -1;                      // -1: not probed yet
    bool m_windowHolds = false;                  // the window may hold the back buffer
    bool m_inWindow = false;                     // the back buffer's pixels are in the window
    bool m_drawsToWindow = false;                // the window's framebuffer is bound for drawing
    GLuint m_windowDepthOf = 0;                  // the depth renderbuffer the window's depth buffer stands in for
    GLuint m_copyFramebuffer = 0;                // depth copies between a renderbuffer and the window
    int m_drawsSinceFlush = 0;

    CGLSurface* m_renderTarget = nullptr;        // a texture level drawn into (held), null: the back buffer
    CDeviceState m_state;
    int m_defaultPoolResources = 0;
    std::unique_ptr<CStateBlock> m_recording;    // between BeginStateBlock and EndStateBlock
    std::vector<std::unique_ptr<CStateBlock>> m_stateBlocks;   // token = index + 1
    std::unordered_map<DWORD, std::unique_ptr<VertexShader>> m_vertexShaders;
    std::unordered_map<DWORD, std::unique_ptr<PixelShader>> m_pixelShaders;
    std::uint32_t m_nextShaderId = 1;
    CVertexLayout m_fvfLayout;                   // the layout of the FVF code set as vertex shader
    CGLPipeline::Shaders m_shaders;              // what the next draw runs
    bool m_shadersDirty = true;
    CGLPipeline m_pipeline;
};

}  // namespace vyxPlatform::gfx
