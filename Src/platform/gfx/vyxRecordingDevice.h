// A device without a context: every call is checked as Direct3D checks it, kept in a call log
// ("SetRenderState(ZENABLE, 1)", "DrawPrimitive(TRIANGLELIST, 0, 2)", ...) and answered from the
// Direct3D-side state, so tests check call orders and states without drawing. Resources hold
// their bytes in memory. CGLDirect3D makes these devices while UseRecordingDevices(true) is set.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/gfx/vyxDeviceState.h"
#include "platform/gfx/vyxStateBlock.h"

namespace vyxPlatform::gfx {

// Only pointers to CMemorySurface are kept (the device's own back buffer and depth surface), so a
// declaration is enough here.
class CMemorySurface;

// Every Direct3D8 device method is overridden. Set* calls go through Target(), so they land in a
// recording state block whenever one is open. The destructor is private, so the object can be
// deleted only from within its own members.
class CRecordingDevice final : public IDirect3DDevice8 {
public:
    // The creation and present parameters are copied into m_creation and m_pp, and the IDirect3D8
    // pointer is stored as given.
    CRecordingDevice(IDirect3D8* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& pp);

    // The call log since creation or the last ClearCalls.
    const std::vector<std::string>& Calls() const { return m_calls; }
    // Only the log is emptied; device state, state blocks and shaders are untouched.
    void ClearCalls() { m_calls.clear(); }
    // Adds a line to the log: the text, or a function that makes it. With the log off nothing is
    // made or kept, so that a benchmark on this device measures its caller, not the log's strings.
    template <typename Line>
    void Record(Line&& line) {
        // The early return comes before the line is evaluated, so with the log off a lambda passed
        // here is never called and its string is never built.
        if (!m_logCalls) return;
        // A callable, such as a lambda returning std::string, is called and its result pushed.
        // Anything else is forwarded to the std::string constructor, so Record("BeginScene()")
        // builds the string in place.
        if constexpr (std::is_invocable_v<Line>)
            m_calls.push_back(line());
        else
            m_calls.emplace_back(std::forward<Line>(line));
    }
    // Switching the log off keeps the lines already recorded; they stay until ClearCalls.
    void SetCallLog(bool on) { m_logCalls = on; }
    // This is always the device's own state, even while a state block is being recorded and Set*
    // calls write elsewhere.
    const CDeviceState& State() const { return m_state; }
    // Default-pool resources alive (those made by the caller; Reset is refused while any live).
    int DefaultPoolResources() const { return m_defaultPool; }
    // The delta may be negative; the count is a plain int that DefaultPoolResources reads back
    // unchanged.
    void CountDefaultPool(int delta) { m_defaultPool += delta; }

    // This counts only the caller's references in m_references; references from resources go
    // through AddResourceReference instead.
    ULONG AddRef() override;
    // At the caller's last reference the device lets go of what its states hold; it goes once its
    // resources have gone too.
    ULONG Release() override;
    // The references resources keep on their device, apart from the caller's: as in Direct3D, a
    // resource bound to the device does not keep the device alive.
    void AddResourceReference() { ++m_resourceReferences; }
    // This is paired with AddResourceReference. The two counts are kept apart so that the caller
    // releasing its last reference can be told apart from a resource letting go.
    void ReleaseResourceReference();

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

    // Between BeginStateBlock and EndStateBlock, m_recordingBlock is set, so Target() and
    // RecordingMask() send Set* writes and their mask into that block; tokens are the keys of
    // m_blocks.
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

    // The default functionSize here applies only to calls made through a CRecordingDevice. Calls
    // through an IDirect3DDevice8 pointer take the base declaration's default, since C++ binds
    // default arguments by static type.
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

private:
    // Because the destructor is private, code outside the class cannot delete the device directly
    // or create one on the stack.
    ~CRecordingDevice() override;
    void BuildTargets();
    void ReleaseTargets();
    void ReleaseHeld();
    // The state that Set* writes: a block being recorded, else the device's own.
    CDeviceState& Target() { return m_recordingBlock ? m_recordingBlock->State() : m_state; }
    // This is null when no block is being recorded, so a caller must check it before marking a
    // state as set.
    CStateMask* RecordingMask() { return m_recordingBlock ? &m_recordingBlock->Mask() : nullptr; }
    // Takes the log text already built by its caller, together with the primitive type and count.
    HRESULT Draw(const std::string& call, D3DPRIMITIVETYPE type, UINT primitiveCount);
    CStateBlock* Block(DWORD token);

    // Starts at 1, for the reference returned to the creator. It is atomic, so concurrent
    // increments and decrements are not lost.
    std::atomic<ULONG> m_references{1};
    // Starts at 0: no resource holds the device until one calls AddResourceReference.
    std::atomic<ULONG> m_resourceReferences{0};
    bool m_releasingHeld = false;
    IDirect3D8* m_d3d;
    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_pp;
    CDeviceState m_state;
    // Non-null only while a state block is being recorded; both Target() and RecordingMask() test
    // it.
    std::unique_ptr<CStateBlock> m_recordingBlock;
    std::map<DWORD, std::unique_ptr<CStateBlock>> m_blocks;
    // The next token for m_blocks, beginning at 1.
    DWORD m_nextBlock = 1;
    std::map<DWORD, std::vector<DWORD>> m_vertexShaders;  // handle -> declaration
    // Only which pixel shader handles exist is kept; unlike vertex shaders, no declaration is
    // stored.
    std::map<DWORD, bool> m_pixelShaders;
    DWORD m_nextShader = 0x10000;
    std::vector<std::string> m_calls;
    bool m_logCalls = true;
    int m_defaultPool = 0;
    // These two are the device's own memory surfaces. m_renderTarget and m_depth hold whichever
    // surfaces are bound, which may be any IDirect3DSurface8.
    CMemorySurface* m_backBuffer = nullptr;
    CMemorySurface* m_autoDepth = nullptr;
    IDirect3DSurface8* m_renderTarget = nullptr;
    IDirect3DSurface8* m_depth = nullptr;
    // Value-initialized, so all ramp entries start at zero.
    D3DGAMMARAMP m_gamma{};
    // Starts false: the device is created outside a scene.
    bool m_inScene = false;
};

}  // namespace vyxPlatform::gfx
