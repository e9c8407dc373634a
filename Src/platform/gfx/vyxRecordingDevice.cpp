/*
 * Implements a Direct3D 8 device that draws nothing. Each call is checked much as Direct3D checks
 * it and written to the device's call log through Record. Values are kept in a CDeviceState so
 * that Get calls return what Set calls stored. Each resource created here derives from
 * CRecordingResource, which labels it and counts it against the device, so the device object lives
 * on past its COM count until the last resource goes. While BeginStateBlock has a block open,
 * setters store through Target() and mark RecordingMask(); light, texture, stream and index
 * setters hand their values to the open block instead, and draws and block applies are refused.
 */
#include "platform/gfx/vyxRecordingDevice.h"


#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/gfx/vyxD3DNames.h"
#include "platform/gfx/vyxGLDirect3D.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxHeldReference.h"
#include "platform/gfx/vyxMemorySurface.h"
#include "platform/gfx/vyxPresentParameters.h"
#include "platform/gfx/vyxRecordingBuffer.h"
#include "platform/gfx/vyxRecordingSurface.h"
#include "platform/gfx/vyxRecordingTexture.h"
#include "platform/gfx/vyxTextureFormat.h"

namespace vyxPlatform::gfx {
namespace {

// Formats as 0x plus eight upper-case hex digits, e.g. 0xFF0000 gives "0x00FF0000". Ten characters
// and the terminator fit the 16-byte buffer.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// %g keeps the log short: 1.0f prints as "1" and 0.5f as "0.5".
std::string NumberText(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}


// Vertices a draw of `count` primitives reads; 0 for an unknown type.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT count) {
    // List types read a fixed number of vertices per primitive, while strips and fans share
    // vertices. Two triangles read 6 vertices as a list but 4 as a strip or fan, and a line strip
    // of 3 lines reads 4. A zero count gives 0 only for points and the list types, since strips
    // and fans still add their start vertices.
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

// Sets only the five fields the device's surfaces are described by here: format, usage, pool,
// width and height.
D3DSURFACE_DESC SurfaceDesc(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool) {
    D3DSURFACE_DESC desc;
    desc.Format = format;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    return desc;
}

}  // namespace

// --- Resources ----------------------------------------------------------------------------------

namespace {
// The counter is shared by every device in the process and is atomic, so each resource gets its
// own number even across threads. Labels read like "vb#3".
std::atomic<unsigned> g_nextLabel{1};
}  // namespace

// Each resource counts against its device, and a default-pool resource also counts toward the
// total Reset checks. As a result the device is never deleted while a resource still points at it.
CRecordingResource::CRecordingResource(CRecordingDevice* device, const char* kind, D3DPOOL pool)
    : m_device(device), m_pool(pool), m_label(std::string(kind) + "#" + std::to_string(g_nextLabel++)) {
    m_device->AddResourceReference();
    if (m_pool == D3DPOOL_DEFAULT) m_device->CountDefaultPool(+1);
}

// The pool count drops before the device reference, because dropping the last reference may delete
// the device.
CRecordingResource::~CRecordingResource() {
    if (m_pool == D3DPOOL_DEFAULT) m_device->CountDefaultPool(-1);
    m_device->ReleaseResourceReference();
}

// Following the COM rule, the returned device pointer carries a reference that the caller must
// release.
HRESULT CRecordingResource::Device(IDirect3DDevice8** device) const {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

// Names any object for the log. Recording resources use their own label, and memory surfaces use
// the label of the recording surface that owns them, or "surface" when they have no such owner.
// Anything else is "foreign", and null is "null".
std::string RecordingLabel(IUnknown* resource) {
    if (!resource) return "null";
    if (auto* r = dynamic_cast<const CRecordingResource*>(resource)) return r->Label();
    if (auto* surface = dynamic_cast<const CMemorySurface*>(resource)) {
        if (auto* own = dynamic_cast<const CRecordingSurface*>(surface->Owner())) return own->Label();
        return "surface";
    }
    return "foreign";
}

// Buffer locks go through this free function so the buffer template writes to the same log as the
// device's own calls, with the flags spelled out by CD3DNames.
void RecordBufferLock(CRecordingDevice* device, const std::string& label, UINT offset, UINT size, DWORD flags) {
    device->Record([&] {
        return "Lock(" + label + ", " + std::to_string(offset) + ", " + std::to_string(size) + ", " +
               CD3DNames::LockFlags(flags) + ")";
    });
}

// --- Device -------------------------------------------------------------------------------------

CRecordingDevice::CRecordingDevice(IDirect3D8* d3d, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                   const D3DPRESENT_PARAMETERS& pp)
    : m_d3d(d3d), m_creation(creation), m_pp(pp), m_state(CGLDirect3D::ReportedCaps().MaxPointSize) {
    // The Direct3D object is held for the device's whole life and is released in the destructor.
    m_d3d->AddRef();
    // Builds an identity gamma ramp: entry i is i*257, so 0 maps to 0 and 255 to 65535, spreading
    // the 8-bit steps over the 16-bit range.
    for (int i = 0; i < 256; ++i) m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = static_cast<WORD>(i * 257);
    // A new device starts with a back buffer, an optional depth surface and a full viewport.
    BuildTargets();
}

CRecordingDevice::~CRecordingDevice() {
    // Held objects go first; the Direct3D reference is the last thing the device drops.
    ReleaseHeld();
    m_d3d->Release();
}

// The open and stored state blocks go first, since they may hold textures and buffers. The live
// state's objects follow, and the render targets go last.
void CRecordingDevice::ReleaseHeld() {
    m_recordingBlock.reset();
    m_blocks.clear();
    m_state.ReleaseObjects();
    ReleaseTargets();
}

// Starts with ReleaseTargets, so a repeated call replaces the surfaces. The back buffer and the
// auto depth surface are owner-less CMemorySurface objects sized from m_pp. The device keeps its
// creation reference in m_backBuffer and m_autoDepth and binds the surfaces as render target and
// depth through HoldReference. The viewport is reset to the whole back buffer, with depth 0 to 1.
void CRecordingDevice::BuildTargets() {
    ReleaseTargets();
    m_backBuffer = new CMemorySurface(this, nullptr,
                                      SurfaceDesc(m_pp.BackBufferWidth, m_pp.BackBufferHeight, m_pp.BackBufferFormat,
                                                  D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
    HoldReference<IDirect3DSurface8>(m_renderTarget, m_backBuffer);
    if (m_pp.EnableAutoDepthStencil) {
        m_autoDepth = new CMemorySurface(this, nullptr,
                                         SurfaceDesc(m_pp.BackBufferWidth, m_pp.BackBufferHeight,
                                                     m_pp.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT));
        HoldReference<IDirect3DSurface8>(m_depth, m_autoDepth);
    }
    m_state.viewport = D3DVIEWPORT8{0, 0, m_pp.BackBufferWidth, m_pp.BackBufferHeight, 0.0f, 1.0f};
}

// Unbinds the surfaces before dropping the device's own references from BuildTargets. Clearing the
// pointers makes a second call do nothing.
void CRecordingDevice::ReleaseTargets() {
    HoldReference<IDirect3DSurface8>(m_renderTarget, nullptr);
    HoldReference<IDirect3DSurface8>(m_depth, nullptr);
    if (m_backBuffer) m_backBuffer->Release();
    if (m_autoDepth) m_autoDepth->Release();
    m_backBuffer = m_autoDepth = nullptr;
}

ULONG CRecordingDevice::AddRef() {
    return ++m_references;
}

// The device is deleted only when both its COM count and its resource count are zero.
// m_releasingHeld stops ReleaseResourceReference from deleting the device while ReleaseHeld is
// still running; the check that follows then decides. If resources remain, the last one to go
// deletes the device.
ULONG CRecordingDevice::Release() {
    const ULONG left = --m_references;
    if (left != 0) return left;
    // The resources let go here may be the last ones; the device goes after them, not during.
    m_releasingHeld = true;
    ReleaseHeld();
    m_releasingHeld = false;
    if (m_resourceReferences == 0) delete this;
    return 0;
}

// This is the other half of the two-count rule: a resource leaving after the caller's last Release
// deletes the device.
void CRecordingDevice::ReleaseResourceReference() {
    if (--m_resourceReferences == 0 && m_references == 0 && !m_releasingHeld) delete this;
}

// Reports the level set through ForceCooperativeLevel; Reset and Present read the same value.
HRESULT CRecordingDevice::TestCooperativeLevel() {
    return ForcedCooperativeLevel();
}

// Reports a fixed 64 MiB (64 << 20 = 67108864 bytes), not tied to the textures created.
UINT CRecordingDevice::GetAvailableTextureMem() {
    return 64u << 20;
}

HRESULT CRecordingDevice::GetDirect3D(IDirect3D8** d3d) {
    if (!d3d) return D3DERR_INVALIDCALL;
    m_d3d->AddRef();
    *d3d = m_d3d;
    return D3D_OK;
}

// Caps come from CGLDirect3D::ReportedCaps, the same source the constructor uses for the
// point-size limit.
HRESULT CRecordingDevice::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = CGLDirect3D::ReportedCaps();
    return D3D_OK;
}

// Asks the Direct3D object for the mode of the adapter this device was created on.
HRESULT CRecordingDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
    return m_d3d->GetAdapterDisplayMode(m_creation.AdapterOrdinal, mode);
}

HRESULT CRecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    *params = m_creation;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetCursorProperties(UINT, UINT, IDirect3DSurface8*) {
    Record("SetCursorProperties");
    return D3D_OK;
}

// Logs the request and returns FALSE whatever was asked.
BOOL CRecordingDevice::ShowCursor(BOOL show) {
    Record([&] { return "ShowCursor(" + std::to_string(show) + ")"; });
    return FALSE;
}

// The call is logged before any check, so refused resets appear in the log too. A lost device
// refuses outright. A not-reset device proceeds and, on success, is forced back to D3D_OK.
HRESULT CRecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    Record("Reset");
    if (!params) return D3DERR_INVALIDCALL;
    const HRESULT forced = ForcedCooperativeLevel();
    if (forced == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    D3DPRESENT_PARAMETERS pp = *params;
    // Normalised against the desktop format and the device's current window, not any window named
    // in params.
    const HRESULT checked = CPresentParameters::Normalise(pp, m_pp.hDeviceWindow, CGLDirect3D::DesktopMode().Format);
    if (FAILED(checked)) return checked;
    // Every state returns to its default; what the old states held is let go first, since only the
    // caller's own references keep a default-pool resource alive in Direct3D's eyes.
    m_state.ReleaseObjects();
    ReleaseTargets();
    // A fresh CDeviceState holds every default, with the point-size limit taken from the reported
    // caps as at creation.
    m_state = CDeviceState(CGLDirect3D::ReportedCaps().MaxPointSize);
    m_inScene = false;
    // On refusal the old m_pp is still in place, so BuildTargets recreates the old back buffer
    // while the states stay at their defaults.
    if (m_defaultPool > 0) {
        GfxLog("Reset: " + std::to_string(m_defaultPool) + " default-pool resources are still alive");
        BuildTargets();   // the device stays usable until the caller lets go and resets again
        return D3DERR_INVALIDCALL;
    }
    // Only now does the new size take effect. The normalised parameters are written back so the
    // caller sees the filled-in width, height and format, e.g. a windowed 0x0 request comes back
    // as the client size.
    m_pp = pp;
    BuildTargets();
    if (forced == D3DERR_DEVICENOTRESET) ForceCooperativeLevel(D3D_OK);
    *params = pp;
    return D3D_OK;
}

// The rectangles and window are ignored. A lost device refuses; at any other level the present is
// counted.
HRESULT CRecordingDevice::Present(const RECT*, const RECT*, HWND, const void*) {
    Record("Present");
    if (ForcedCooperativeLevel() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
    CountPresent();
    return D3D_OK;
}

// Only back buffer 0 exists, and the caller gets a reference of its own.
HRESULT CRecordingDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** backBuffer) {
    if (!backBuffer || index != 0) return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *backBuffer = m_backBuffer;
    return D3D_OK;
}

// A null ramp is logged and ignored; otherwise the whole ramp is stored for GetGammaRamp.
void CRecordingDevice::SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) {
    Record([&] { return "SetGammaRamp(" + std::to_string(flags) + ")"; });
    if (ramp) m_gamma = *ramp;
}

void CRecordingDevice::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (ramp) *ramp = m_gamma;
}

// Image surfaces are owner-less system-memory CMemorySurface objects, so RecordingLabel names them
// "surface". The format is not checked.
HRESULT CRecordingDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    if (!surface || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    *surface = new CMemorySurface(this, nullptr, SurfaceDesc(width, height, format, 0, D3DPOOL_SYSTEMMEM));
    Record([&] {
        return "CreateImageSurface(" + std::to_string(width) + "x" + std::to_string(height) + ", " +
               CD3DNames::Format(format) + ")";
    });
    return D3D_OK;
}

// Nothing is copied: the call is logged, and then only null pointers and a format mismatch are
// refused. The rectangle and point arrays are not read.
HRESULT CRecordingDevice::CopyRects(IDirect3DSurface8* source, const RECT*, UINT rectCount,
                                    IDirect3DSurface8* destination, const POINT*) {
    Record([&] { return "CopyRects(" + std::to_string(rectCount) + ")"; });
    if (!source || !destination) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC from, to;
    source->GetDesc(&from);
    destination->GetDesc(&to);
    // Copies keep the format: surfaces of different formats are refused.
    return from.Format == to.Format ? D3D_OK : D3DERR_INVALIDCALL;
}

// Fails when no render target is bound; otherwise adds a reference for the caller.
HRESULT CRecordingDevice::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    if (!renderTarget || !m_renderTarget) return D3DERR_INVALIDCALL;
    m_renderTarget->AddRef();
    *renderTarget = m_renderTarget;
    return D3D_OK;
}

// Accepts only the formats IsDepthFormat allows and ignores the multisample type. The surface is
// created through CRecordingSurface::Create with the label kind "ds" in the default pool.
HRESULT CRecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                                    IDirect3DSurface8** surface) {
    if (!surface || width == 0 || height == 0 || !CPresentParameters::IsDepthFormat(format)) return D3DERR_INVALIDCALL;
    *surface = CRecordingSurface::Create(this, "ds",
                                         SurfaceDesc(width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT));
    Record([&] {
        return "CreateDepthStencilSurface(" + std::to_string(width) + "x" + std::to_string(height) + ", " +
               CD3DNames::Format(format) + ") -> " + RecordingLabel(*surface);
    });
    return D3D_OK;
}

// A null render target keeps the current one, but a null depth surface unbinds depth. The viewport
// is then reset to cover the whole current target.
HRESULT CRecordingDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
    // The device's own surfaces carry no recording label, so they are named here for the log.
    const auto label = [this](IDirect3DSurface8* surface) {
        if (surface && surface == m_backBuffer) return std::string("backbuffer");
        if (surface && surface == m_autoDepth) return std::string("autodepth");
        return RecordingLabel(surface);
    };
    Record([&] { return "SetRenderTarget(" + label(renderTarget) + ", " + label(depthStencil) + ")"; });
    if (renderTarget) HoldReference(m_renderTarget, renderTarget);
    HoldReference(m_depth, depthStencil);
    D3DSURFACE_DESC desc;
    m_renderTarget->GetDesc(&desc);
    m_state.viewport = D3DVIEWPORT8{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    return D3D_OK;
}

// With no depth surface bound, the out pointer is set to null and D3DERR_NOTFOUND is returned.
HRESULT CRecordingDevice::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
    if (!depthStencil) return D3DERR_INVALIDCALL;
    *depthStencil = m_depth;
    if (!m_depth) return D3DERR_NOTFOUND;
    m_depth->AddRef();
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene, or an EndScene without one, is logged and then refused.
HRESULT CRecordingDevice::BeginScene() {
    Record("BeginScene");
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT CRecordingDevice::EndScene() {
    Record("EndScene");
    if (!m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// The raw values are logged first. The flags must then be non-zero and limited to TARGET, ZBUFFER
// and STENCIL, and a non-zero count needs a rect array. Clearing depth or stencil needs a depth
// surface, so TARGET|ZBUFFER with none bound is refused. Nothing is actually cleared.
HRESULT CRecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
    Record([&] {
        return "Clear(" + std::to_string(count) + ", " + std::to_string(flags) + ", " + Hex(color) + ", " + NumberText(z) +
               ", " + std::to_string(stencil) + ")";
    });
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || (count && !rects))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depth) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The viewport is stored through Target(), and while a block records, the mask marks it as carried
// by the block. GetViewport reads the live m_state.
HRESULT CRecordingDevice::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    Record([&] {
        return "SetViewport(" + std::to_string(viewport->X) + ", " + std::to_string(viewport->Y) + ", " +
               std::to_string(viewport->Width) + ", " + std::to_string(viewport->Height) + ")";
    });
    Target().viewport = *viewport;
    if (CStateMask* mask = RecordingMask()) mask->viewport = true;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_state.viewport;
    return D3D_OK;
}

// --- Resources ----------------------------------------------------------------------------------

HRESULT CRecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture8** texture) {
    // The out pointer is nulled first, so every failure leaves it null.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The format must be one that CTextureFormat knows.
    const CTextureFormat* layout = CTextureFormat::Find(format);
    if (!layout || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    // A level count of 0 asks for the full chain, and a larger request is cut to FullChain. The
    // log shows the requested count (after the 0 is replaced), not the cut one.
    if (levels == 0) levels = CTextureFormat::FullChain(width, height);
    auto* created = new CRecordingTexture(this, width, height, std::min(levels, CTextureFormat::FullChain(width, height)),
                                          usage, format, pool);
    Record([&] {
        return "CreateTexture(" + std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(levels) +
               ", " + std::to_string(usage) + ", " + CD3DNames::Format(format) + ", " + CD3DNames::Pool(pool) +
               ") -> " + created->Label();
    });
    *texture = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, IDirect3DCubeTexture8** texture) {
    // The level rule is the same as in CreateTexture, applied to a square of the given edge; the
    // log leaves the level count out.
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!CTextureFormat::Find(format) || edgeLength == 0) return D3DERR_INVALIDCALL;
    const UINT full = CTextureFormat::FullChain(edgeLength, edgeLength);
    auto* created = new CRecordingCubeTexture(this, edgeLength, levels == 0 ? full : std::min(levels, full), usage,
                                              format, pool);
    Record([&] {
        return "CreateCubeTexture(" + std::to_string(edgeLength) + ", " + CD3DNames::Format(format) + ", " +
               CD3DNames::Pool(pool) + ") -> " + created->Label();
    });
    *texture = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Any length above zero is accepted. The FVF is stored in the description as given, without
    // being checked against the length.
    if (length == 0) return D3DERR_INVALIDCALL;
    D3DVERTEXBUFFER_DESC desc;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    desc.FVF = fvf;
    auto* created = new CRecordingVertexBuffer(this, "vb", desc);
    Record([&] {
        return "CreateVertexBuffer(" + std::to_string(length) + ", " + std::to_string(usage) + ", " + Hex(fvf) + ", " +
               CD3DNames::Pool(pool) + ") -> " + created->Label();
    });
    *buffer = created;
    return D3D_OK;
}

HRESULT CRecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer8** buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16- and 32-bit index formats are accepted.
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc;
    desc.Format = format;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Size = length;
    auto* created = new CRecordingIndexBuffer(this, "ib", desc);
    Record([&] {
        return "CreateIndexBuffer(" + std::to_string(length) + ", " + std::to_string(usage) + ", " +
               CD3DNames::Format(format) + ", " + CD3DNames::Pool(pool) + ") -> " + created->Label();
    });
    *buffer = created;
    return D3D_OK;
}

// No data moves; the only check is that both pointers are non-null.
HRESULT CRecordingDevice::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    Record([&] { return "UpdateTexture(" + RecordingLabel(source) + ", " + RecordingLabel(destination) + ")"; });
    return source && destination ? D3D_OK : D3DERR_INVALIDCALL;
}

// --- States -------------------------------------------------------------------------------------

HRESULT CRecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // TransformSlot maps the state to an index, negative for a state the device does not keep. The
    // check comes before logging, so refused calls leave no log line.
    const int slot = CDeviceState::TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    Record([&] { return "SetTransform(" + CD3DNames::Transform(state) + ")"; });
    Target().transforms[slot] = *matrix;
    if (CStateMask* mask = RecordingMask()) mask->transforms.set(slot);
    return D3D_OK;
}

HRESULT CRecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    const int slot = CDeviceState::TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    *matrix = m_state.transforms[slot];
    return D3D_OK;
}

// Computes product = current × matrix, each cell being row r of the current matrix times column c
// of the argument; an identity current matrix gives back the argument. The current matrix is read
// from m_state, and the result goes through SetTransform, so it is logged and reaches the block
// while one records.
HRESULT CRecordingDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const int slot = CDeviceState::TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    const D3DMATRIX a = m_state.transforms[slot];
    D3DMATRIX product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * matrix->m[k][c];
            product.m[r][c] = sum;
        }
    return SetTransform(state, &product);
}

HRESULT CRecordingDevice::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    Record("SetMaterial");
    Target().material = *material;
    if (CStateMask* mask = RecordingMask()) mask->material = true;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetMaterial(D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = m_state.material;
    return D3D_OK;
}

// While a block records, the light goes only to the block. Otherwise the list grows to index + 1:
// index 5 on an empty list makes six slots, with slots 0 to 4 still unset, so GetLight refuses
// them.
HRESULT CRecordingDevice::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (!light || index >= CDeviceState::kLights) return D3DERR_INVALIDCALL;
    Record([&] { return "SetLight(" + std::to_string(index) + ")"; });
    if (m_recordingBlock) {
        m_recordingBlock->SetLight(index, *light);
        return D3D_OK;
    }
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    m_state.lights[index].light = *light;
    m_state.lights[index].set = true;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetLight(DWORD index, D3DLIGHT8* light) {
    if (!light || index >= m_state.lights.size() || !m_state.lights[index].set) return D3DERR_INVALIDCALL;
    *light = m_state.lights[index].light;
    return D3D_OK;
}

// Routing is the same as in SetLight, and the flag is stored on disable as well as enable.
HRESULT CRecordingDevice::LightEnable(DWORD index, BOOL enable) {
    if (index >= CDeviceState::kLights) return D3DERR_INVALIDCALL;
    Record([&] { return "LightEnable(" + std::to_string(index) + ", " + std::to_string(enable ? 1 : 0) + ")"; });
    if (m_recordingBlock) {
        m_recordingBlock->EnableLight(index, enable != FALSE);
        return D3D_OK;
    }
    if (m_state.lights.size() <= index) m_state.lights.resize(index + 1);
    auto& slot = m_state.lights[index];
    // Enabling a light never set gives it Direct3D's default light.
    if (!slot.set) slot.light = CDeviceState::DefaultLight(), slot.set = true;
    slot.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable || index >= m_state.lights.size() || !m_state.lights[index].set) return D3DERR_INVALIDCALL;
    *enable = m_state.lights[index].enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetClipPlane(DWORD index, const float* plane) {
    // A plane is four floats.
    if (!plane || index >= D3DMAXUSERCLIPPLANES) return D3DERR_INVALIDCALL;
    Record([&] { return "SetClipPlane(" + std::to_string(index) + ")"; });
    std::memcpy(Target().clipPlanes[index].data(), plane, 4 * sizeof(float));
    if (CStateMask* mask = RecordingMask()) mask->clipPlanes.set(index);
    return D3D_OK;
}

HRESULT CRecordingDevice::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= D3DMAXUSERCLIPPLANES) return D3DERR_INVALIDCALL;
    std::memcpy(plane, m_state.clipPlanes[index].data(), 4 * sizeof(float));
    return D3D_OK;
}

// renderStates is indexed by the raw state value, which is why ValidRenderState must pass first.
HRESULT CRecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (!CDeviceState::ValidRenderState(state)) return D3DERR_INVALIDCALL;
    Record([&] { return "SetRenderState(" + CD3DNames::RenderState(state) + ", " + std::to_string(value) + ")"; });
    Target().renderStates[state] = value;
    if (CStateMask* mask = RecordingMask()) mask->renderStates.set(state);
    return D3D_OK;
}

HRESULT CRecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !CDeviceState::ValidRenderState(state)) return D3DERR_INVALIDCALL;
    *value = m_state.renderStates[state];
    return D3D_OK;
}

// The stage must be below D3DTSS_MAXSTAGES and the type a valid stage state; values are stored by
// [stage][type].
HRESULT CRecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= D3DTSS_MAXSTAGES || !CDeviceState::ValidStageState(type)) return D3DERR_INVALIDCALL;
    Record([&] {
        return "SetTextureStageState(" + std::to_string(stage) + ", " + CD3DNames::StageState(type) + ", " +
               std::to_string(value) + ")";
    });
    Target().stageStates[stage][type] = value;
    if (CStateMask* mask = RecordingMask()) mask->stageStates[stage].set(type);
    return D3D_OK;
}

HRESULT CRecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= D3DTSS_MAXSTAGES || !CDeviceState::ValidStageState(type)) return D3DERR_INVALIDCALL;
    *value = m_state.stageStates[stage][type];
    return D3D_OK;
}

// While a block records, the texture goes only to the block; otherwise the stage slot takes it
// through HoldReference.
HRESULT CRecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= D3DTSS_MAXSTAGES) return D3DERR_INVALIDCALL;
    Record([&] { return "SetTexture(" + std::to_string(stage) + ", " + RecordingLabel(texture) + ")"; });
    if (m_recordingBlock)
        m_recordingBlock->HoldTexture(stage, texture);
    else
        HoldReference(m_state.textures[stage], texture);
    return D3D_OK;
}

// Reads the live state and adds a reference for the caller when a texture is bound. An empty stage
// gives null with D3D_OK.
HRESULT CRecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (!texture || stage >= D3DTSS_MAXSTAGES) return D3DERR_INVALIDCALL;
    *texture = m_state.textures[stage];
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

// --- State blocks -------------------------------------------------------------------------------

CStateBlock* CRecordingDevice::Block(DWORD token) {
    // Returns null for an unknown or deleted token.
    const auto found = m_blocks.find(token);
    return found == m_blocks.end() ? nullptr : found->second.get();
}

// Only one block can be open at a time; it stays in m_recordingBlock until EndStateBlock.
HRESULT CRecordingDevice::BeginStateBlock() {
    Record("BeginStateBlock");
    if (m_recordingBlock) return D3DERR_INVALIDCALL;
    m_recordingBlock = std::make_unique<CStateBlock>();
    return D3D_OK;
}

// Tokens come from m_nextBlock and rise by one each time, so a deleted token is not handed out
// again.
HRESULT CRecordingDevice::EndStateBlock(DWORD* token) {
    Record("EndStateBlock");
    if (!token || !m_recordingBlock) return D3DERR_INVALIDCALL;
    *token = m_nextBlock++;
    m_blocks[*token] = std::move(m_recordingBlock);
    return D3D_OK;
}

// Refused while a block records, so one block cannot be applied into another.
HRESULT CRecordingDevice::ApplyStateBlock(DWORD token) {
    Record([&] { return "ApplyStateBlock(" + std::to_string(token) + ")"; });
    CStateBlock* block = Block(token);
    if (!block || m_recordingBlock) return D3DERR_INVALIDCALL;
    block->Apply(this);
    return D3D_OK;
}

HRESULT CRecordingDevice::CaptureStateBlock(DWORD token) {
    Record([&] { return "CaptureStateBlock(" + std::to_string(token) + ")"; });
    CStateBlock* block = Block(token);
    if (!block || m_recordingBlock) return D3DERR_INVALIDCALL;
    block->Capture(this);
    return D3D_OK;
}

HRESULT CRecordingDevice::DeleteStateBlock(DWORD token) {
    Record([&] { return "DeleteStateBlock(" + std::to_string(token) + ")"; });
    // erase reports 1 for a known token and 0 for an unknown one, which picks the result.
    return m_blocks.erase(token) ? D3D_OK : D3DERR_INVALIDCALL;
}

// The type must lie between D3DSBT_ALL and D3DSBT_VERTEXSTATE. The block takes
// CStateMask::ForType's mask and captures the present state at once, unlike an EndStateBlock
// block, which holds only what was set while recording.
HRESULT CRecordingDevice::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    Record([&] { return "CreateStateBlock(" + std::to_string(type) + ")"; });
    if (!token || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE || m_recordingBlock) return D3DERR_INVALIDCALL;
    auto block = std::make_unique<CStateBlock>(CStateMask::ForType(type));
    block->Capture(this);
    *token = m_nextBlock++;
    m_blocks[*token] = std::move(block);
    return D3D_OK;
}

// --- Streams and drawing ------------------------------------------------------------------------

HRESULT CRecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    if (stream >= CDeviceState::kStreams) return D3DERR_INVALIDCALL;
    Record([&] {
        return "SetStreamSource(" + std::to_string(stream) + ", " + RecordingLabel(buffer) + ", " +
               std::to_string(stride) + ")";
    });
    if (m_recordingBlock) {
        m_recordingBlock->HoldStream(buffer, stride);
        return D3D_OK;
    }
    HoldReference(m_state.stream, buffer);
    m_state.streamStride = stride;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
    if (!buffer || !stride || stream >= CDeviceState::kStreams) return D3DERR_INVALIDCALL;
    *buffer = m_state.stream;
    if (*buffer) (*buffer)->AddRef();
    *stride = m_state.streamStride;
    return D3D_OK;
}

// Routing is the same as in SetStreamSource, and baseVertexIndex is kept for GetIndices.
HRESULT CRecordingDevice::SetIndices(IDirect3DIndexBuffer8* buffer, UINT baseVertexIndex) {
    Record([&] { return "SetIndices(" + RecordingLabel(buffer) + ", " + std::to_string(baseVertexIndex) + ")"; });
    if (m_recordingBlock) {
        m_recordingBlock->HoldIndices(buffer, baseVertexIndex);
        return D3D_OK;
    }
    HoldReference(m_state.indices, buffer);
    m_state.baseVertexIndex = baseVertexIndex;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetIndices(IDirect3DIndexBuffer8** buffer, UINT* baseVertexIndex) {
    if (!buffer || !baseVertexIndex) return D3DERR_INVALIDCALL;
    *buffer = m_state.indices;
    if (*buffer) (*buffer)->AddRef();
    *baseVertexIndex = m_state.baseVertexIndex;
    return D3D_OK;
}

// Every draw call passes through here first. It logs the call text, then refuses a primitive type
// that VertexCount gives no vertices for, and any draw while a block records. Only points and the
// list types with a zero count give zero; a strip of 0 primitives passes here.
HRESULT CRecordingDevice::Draw(const std::string& call, D3DPRIMITIVETYPE type, UINT primitiveCount) {
    Record([&] { return call; });
    if (VertexCount(type, primitiveCount) == 0 || m_recordingBlock) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The bound stream must hold every vertex the draw reads. (startVertex + vertices) × stride,
// computed in 64 bits so it cannot wrap, must not exceed the buffer size. E.g. stride 32,
// startVertex 10 and 2 list triangles need (10 + 6) × 32 = 512 bytes.
HRESULT CRecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const HRESULT hr = Draw("DrawPrimitive(" + CD3DNames::Primitive(type) + ", " + std::to_string(startVertex) + ", " +
                                std::to_string(primitiveCount) + ")",
                            type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!m_state.stream || m_state.streamStride == 0) return D3DERR_INVALIDCALL;
    D3DVERTEXBUFFER_DESC desc;
    m_state.stream->GetDesc(&desc);
    const std::uint64_t end = (std::uint64_t(startVertex) + VertexCount(type, primitiveCount)) * m_state.streamStride;
    return end <= desc.Size ? D3D_OK : D3DERR_INVALIDCALL;
}

// Only the index range is checked: (startIndex + indices) × index size must fit the index buffer,
// while minIndex and numVertices are only logged. E.g. 16-bit indices, startIndex 3 and 4 list
// triangles need (3 + 12) × 2 = 30 bytes.
HRESULT CRecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                               UINT startIndex, UINT primitiveCount) {
    const HRESULT hr = Draw("DrawIndexedPrimitive(" + CD3DNames::Primitive(type) + ", " + std::to_string(minIndex) +
                                ", " + std::to_string(numVertices) + ", " + std::to_string(startIndex) + ", " +
                                std::to_string(primitiveCount) + ")",
                            type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!m_state.stream || !m_state.indices) return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC desc;
    m_state.indices->GetDesc(&desc);
    const UINT indexSize = desc.Format == D3DFMT_INDEX32 ? 4 : 2;
    const std::uint64_t end = (std::uint64_t(startIndex) + VertexCount(type, primitiveCount)) * indexSize;
    return end <= desc.Size ? D3D_OK : D3DERR_INVALIDCALL;
}

// The vertex data is checked only for null and is never read.
HRESULT CRecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                          UINT stride) {
    const HRESULT hr = Draw("DrawPrimitiveUP(" + CD3DNames::Primitive(type) + ", " + std::to_string(primitiveCount) +
                                ", " + std::to_string(stride) + ")",
                            type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!vertexData || stride == 0) return D3DERR_INVALIDCALL;
    // The UP forms leave stream 0 unset.
    HoldReference<IDirect3DVertexBuffer8>(m_state.stream, nullptr);
    m_state.streamStride = 0;
    return D3D_OK;
}

// After a successful call, both stream 0 and the index buffer are unbound.
HRESULT CRecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                                 UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                                 const void* vertexData, UINT stride) {
    const HRESULT hr = Draw("DrawIndexedPrimitiveUP(" + CD3DNames::Primitive(type) + ", " + std::to_string(minIndex) +
                                ", " + std::to_string(numVertices) + ", " + std::to_string(primitiveCount) + ", " +
                                CD3DNames::Format(indexFormat) + ", " + std::to_string(stride) + ")",
                            type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!indexData || !vertexData || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    HoldReference<IDirect3DVertexBuffer8>(m_state.stream, nullptr);
    HoldReference<IDirect3DIndexBuffer8>(m_state.indices, nullptr);
    m_state.streamStride = 0;
    return D3D_OK;
}

// --- Shaders ------------------------------------------------------------------------------------

HRESULT CRecordingDevice::CreateVertexShader(const DWORD* declaration, const DWORD*, DWORD* handle, DWORD, UINT) {
    // Keeps the declaration tokens; the function tokens are not read. Handles come from the same
    // counter pixel shaders use, so no vertex handle equals a pixel handle.
    if (!declaration || !handle) return D3DERR_INVALIDCALL;
    std::vector<DWORD> tokens;
    // Copying stops after D3DVSD_END, which is kept, or after 256 tokens, whichever comes first.
    for (const DWORD* d = declaration; tokens.size() < 256; ++d) {
        tokens.push_back(*d);
        if (*d == D3DVSD_END()) break;
    }
    *handle = m_nextShader++;
    m_vertexShaders[*handle] = std::move(tokens);
    Record([&] { return "CreateVertexShader -> " + std::to_string(*handle); });
    return D3D_OK;
}

HRESULT CRecordingDevice::SetVertexShader(DWORD handle) {
    Record([&] { return "SetVertexShader(" + Hex(handle) + ")"; });
    // A value below 0x10000 is accepted without lookup. From 0x10000 up, the value must be a
    // handle that CreateVertexShader gave out.
    if (handle >= 0x10000 && !m_vertexShaders.count(handle)) return D3DERR_INVALIDCALL;
    Target().vertexShader = handle;
    if (CStateMask* mask = RecordingMask()) mask->vertexShader = true;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetVertexShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_state.vertexShader;
    return D3D_OK;
}

HRESULT CRecordingDevice::DeleteVertexShader(DWORD handle) {
    Record([&] { return "DeleteVertexShader(" + std::to_string(handle) + ")"; });
    if (!m_vertexShaders.erase(handle)) return D3DERR_INVALIDCALL;
    // Deleting the current shader sets the live state back to 0.
    if (m_state.vertexShader == handle) m_state.vertexShader = 0;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
    // The test is count > k − reg rather than reg + count > k. reg < k is checked first, so the
    // subtraction cannot wrap, whereas a huge count could wrap the sum. Each register is four
    // floats, so a count of 3 copies 48 bytes. While recording, every register written is marked.
    if (!data || reg >= CDeviceState::kVertexConstants || count > CDeviceState::kVertexConstants - reg)
        return D3DERR_INVALIDCALL;
    Record([&] { return "SetVertexShaderConstant(" + std::to_string(reg) + ", " + std::to_string(count) + ")"; });
    std::memcpy(Target().vertexConstants[reg].data(), data, count * 4 * sizeof(float));
    if (CStateMask* mask = RecordingMask())
        for (DWORD i = 0; i < count; ++i) mask->vertexConstants.set(reg + i);
    return D3D_OK;
}

HRESULT CRecordingDevice::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
    if (!data || reg >= CDeviceState::kVertexConstants || count > CDeviceState::kVertexConstants - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_state.vertexConstants[reg].data(), count * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT CRecordingDevice::CreatePixelShader(const DWORD* function, DWORD* handle, UINT) {
    // Only the handle's existence is kept; the function tokens are not read.
    if (!function || !handle) return D3DERR_INVALIDCALL;
    *handle = m_nextShader++;
    m_pixelShaders[*handle] = true;
    Record([&] { return "CreatePixelShader -> " + std::to_string(*handle); });
    return D3D_OK;
}

HRESULT CRecordingDevice::SetPixelShader(DWORD handle) {
    Record([&] { return "SetPixelShader(" + std::to_string(handle) + ")"; });
    // Handle 0 clears the pixel shader; any other value must be a created handle.
    if (handle && !m_pixelShaders.count(handle)) return D3DERR_INVALIDCALL;
    Target().pixelShader = handle;
    if (CStateMask* mask = RecordingMask()) mask->pixelShader = true;
    return D3D_OK;
}

HRESULT CRecordingDevice::GetPixelShader(DWORD* handle) {
    if (!handle) return D3DERR_INVALIDCALL;
    *handle = m_state.pixelShader;
    return D3D_OK;
}

HRESULT CRecordingDevice::DeletePixelShader(DWORD handle) {
    Record([&] { return "DeletePixelShader(" + std::to_string(handle) + ")"; });
    if (!m_pixelShaders.erase(handle)) return D3DERR_INVALIDCALL;
    if (m_state.pixelShader == handle) m_state.pixelShader = 0;
    return D3D_OK;
}

HRESULT CRecordingDevice::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
    // The range rule and four-float registers are the same as for the vertex constants.
    if (!data || reg >= CDeviceState::kPixelConstants || count > CDeviceState::kPixelConstants - reg)
        return D3DERR_INVALIDCALL;
    Record([&] { return "SetPixelShaderConstant(" + std::to_string(reg) + ", " + std::to_string(count) + ")"; });
    std::memcpy(Target().pixelConstants[reg].data(), data, count * 4 * sizeof(float));
    if (CStateMask* mask = RecordingMask())
        for (DWORD i = 0; i < count; ++i) mask->pixelConstants.set(reg + i);
    return D3D_OK;
}

HRESULT CRecordingDevice::GetPixelShaderConstant(DWORD reg, void* data, DWORD count) {
    if (!data || reg >= CDeviceState::kPixelConstants || count > CDeviceState::kPixelConstants - reg)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, m_state.pixelConstants[reg].data(), count * 4 * sizeof(float));
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
