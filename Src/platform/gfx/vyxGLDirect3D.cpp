/*
 * Implements the Direct3D 8 entry object over OpenGL and SDL. Direct3DCreate8 checks the SDK
 * version and allocates a CGLDirect3D, whose reference count deletes it when it reaches zero. It
 * reports a single adapter, ordinal 0 with the HAL device type. Display modes come from SDL, or
 * from a fixed desktop mode when headless or when SDL video is down. Format checks go through
 * CPresentParameters and CTextureFormat, and caps come from a fixed table unless GetCapsOverride
 * supplies others. CreateDevice validates the flags and present parameters, then builds either a
 * CRecordingDevice or a CGLDevice and writes the filled-in parameters back to the caller.
 */
#include "platform/gfx/vyxGLDirect3D.h"

#include <SDL.h>

#include <cstdio>
#include <new>
#include <string>

#include "platform/gfx/vyxGLContext.h"
#include "platform/gfx/vyxGLDevice.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxPresentParameters.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "platform/gfx/vyxTextureFormat.h"
#include "platform/window/vyxSdlVideo.h"

using vyxPlatform::gfx::CGLDirect3D;

// Returns null both on a version mismatch and, through the nothrow new, when allocation fails, so
// callers see one failure path.
IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) {
        vyxPlatform::gfx::GfxLog("Direct3DCreate8: SDK version " + std::to_string(sdkVersion) + " is not " +
                                 std::to_string(D3D_SDK_VERSION));
        return nullptr;
    }
    return new (std::nothrow) CGLDirect3D();
}

namespace vyxPlatform::gfx {

namespace {

bool IsTextureFormat(D3DFORMAT format) {
    return CTextureFormat::Find(format) != nullptr;
}

bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

}  // namespace

ULONG CGLDirect3D::AddRef() {
    return ++m_references;
}

ULONG CGLDirect3D::Release() {
    // The decremented value is kept in a local because the object may be deleted on the next line,
    // and members must not be read after that.
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

// Every adapter query funnels through here: any ordinal other than 0, or any type other than HAL,
// is rejected.
bool CGLDirect3D::IsAdapter(UINT adapter, D3DDEVTYPE type) {
    return adapter == 0 && type == D3DDEVTYPE_HAL;
}

HRESULT CGLDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* identifier) {
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    *identifier = D3DADAPTER_IDENTIFIER8{};
    // With no known GL version the Driver field stays empty rather than reading "OpenGL " with
    // nothing after it.
    const std::string version = CGLContext::Version().empty() ? "" : "OpenGL " + CGLContext::Version();
    // snprintf with "%s" cuts the renderer name to the fixed field size and always ends it with a
    // terminator.
    std::snprintf(identifier->Description, sizeof identifier->Description, "%s", CGLContext::Renderer().c_str());
    std::snprintf(identifier->Driver, sizeof identifier->Driver, "%s", version.c_str());
    return D3D_OK;
}

UINT CGLDirect3D::GetAdapterCount() {
    return 1;
}

D3DDISPLAYMODE CGLDirect3D::DesktopMode() {
    // These defaults are what callers get when headless, when SDL video is down, or when the
    // desktop query fails or gives a non-positive size.
    D3DDISPLAYMODE mode;
    mode.Width = 1024;
    mode.Height = 768;
    mode.RefreshRate = 60;
    mode.Format = D3DFMT_X8R8G8B8;
    if (vyxPlatform::IsHeadless() || !CSdlVideo::IsUp()) return mode;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) return mode;
    mode.Width = static_cast<UINT>(desktop.w);
    mode.Height = static_cast<UINT>(desktop.h);
    // A refresh rate of 0 from SDL keeps the default, so a 1920x1080 desktop reporting 0 Hz comes
    // out as 1920x1080 at 60.
    if (desktop.refresh_rate > 0) mode.RefreshRate = static_cast<UINT>(desktop.refresh_rate);
    // Only 16-bit desktops change the format: RGB565 maps to R5G6B5 and any other 16-bit layout to
    // X1R5G5B5. Every other depth keeps X8R8G8B8.
    if (SDL_BITSPERPIXEL(desktop.format) == 16)
        mode.Format = desktop.format == SDL_PIXELFORMAT_RGB565 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    return mode;
}

std::vector<D3DDISPLAYMODE> CGLDirect3D::DisplayModes() {
    std::vector<D3DDISPLAYMODE> injected;
    // A list filled by GetDisplayModesOverride is returned as it stands, even when empty, and SDL
    // is not consulted.
    if (GetDisplayModesOverride(injected)) return injected;
    const D3DDISPLAYMODE desktop = DesktopMode();
    if (vyxPlatform::IsHeadless() || !CSdlVideo::IsUp()) return {desktop};
    std::vector<D3DDISPLAYMODE> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(0, i, &sdl) != 0 || sdl.w <= 0 || sdl.h <= 0) continue;
        // Each mode starts as a copy of the desktop mode, so every entry carries the desktop's
        // format, and its refresh rate unless SDL gives a positive one. Duplicate sizes are not
        // merged.
        D3DDISPLAYMODE mode = desktop;
        mode.Width = static_cast<UINT>(sdl.w);
        mode.Height = static_cast<UINT>(sdl.h);
        if (sdl.refresh_rate > 0) mode.RefreshRate = static_cast<UINT>(sdl.refresh_rate);
        modes.push_back(mode);
    }
    // The list is never empty when SDL is up: if no SDL mode is usable, the desktop mode stands in
    // alone.
    if (modes.empty()) modes.push_back(desktop);
    return modes;
}

UINT CGLDirect3D::GetAdapterModeCount(UINT adapter) {
    // The list is rebuilt on every call, here and in EnumAdapterModes. A count is only good for
    // indexing while the SDL and override lists stay unchanged.
    return adapter == 0 ? static_cast<UINT>(DisplayModes().size()) : 0;
}

HRESULT CGLDirect3D::EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) {
    if (adapter != 0 || !displayMode) return D3DERR_INVALIDCALL;
    const std::vector<D3DDISPLAYMODE> modes = DisplayModes();
    // An index equal to or past the count fails instead of reading past the vector.
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *displayMode = modes[mode];
    return D3D_OK;
}

HRESULT CGLDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    *mode = DesktopMode();
    return D3D_OK;
}

HRESULT CGLDirect3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                     D3DFORMAT backBufferFormat, BOOL windowed) {
    // A wrong adapter or device type is a bad call, while an unsupported format is merely
    // unavailable. The windowed flag plays no part.
    if (!IsAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(displayFormat) || !CPresentParameters::IsBackBufferFormat(backBufferFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT CGLDirect3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                       D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (!IsAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    // The depth-stencil usage is tested before the resource type, so a texture asked for with
    // depth usage is judged only as a depth format.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return CPresentParameters::IsDepthFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE) {
        // Textures draw into any format GL stores with 8-bit colour channels.
        const CTextureFormat* layout = CTextureFormat::Find(checkFormat);
        // A texture format succeeds when CTextureFormat knows it, and with render-target usage it
        // must also be renderable.
        if (!layout || ((usage & D3DUSAGE_RENDERTARGET) && !layout->Renderable())) return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }
    // Non-texture render targets must be back buffer formats. Any other resource is accepted in
    // any format CTextureFormat knows.
    if (usage & D3DUSAGE_RENDERTARGET)
        return CPresentParameters::IsBackBufferFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    return IsTextureFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CGLDirect3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                                BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) {
    if (!IsAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    // Only D3DMULTISAMPLE_NONE is accepted, for any format or windowed setting.
    return multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT CGLDirect3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                            D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (!IsAdapter(adapter, type)) return D3DERR_INVALIDCALL;
    // The adapter format plays no part; only the depth format and the render-target format are
    // checked, each on its own.
    if (!CPresentParameters::IsDepthFormat(depthStencilFormat) ||
        !CPresentParameters::IsBackBufferFormat(renderTargetFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

D3DCAPS8 CGLDirect3D::DefaultCaps() {
    D3DCAPS8 caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES |
                 D3DCAPS2_CANMANAGERESOURCE;
    caps.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.CursorCaps = D3DCURSORCAPS_COLOR;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                   D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                   D3DDEVCAPS_TEXTUREVIDEOMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                   D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT |
                   D3DDEVCAPS_HWRASTERIZATION;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                             D3DPMISCCAPS_BLENDOP;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX |
                      D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ZBIAS |
                      D3DPRASTERCAPS_FOGRANGE | D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_WFOG |
                      D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_COLORPERSPECTIVE;
    const DWORD allCompares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                              D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL |
                              D3DPCMPCAPS_ALWAYS;
    caps.ZCmpCaps = allCompares;
    caps.AlphaCmpCaps = allCompares;
    const DWORD blends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                         D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                         D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR |
                         D3DPBLENDCAPS_INVDESTCOLOR | D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA |
                         D3DPBLENDCAPS_BOTHINVSRCALPHA;
    caps.SrcBlendCaps = blends;
    caps.DestBlendCaps = blends;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                     D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    // Power-of-two textures only, so that the engine sizes them as it did on Direct3D 8 hardware.
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP |
                       D3DPTEXTURECAPS_MIPCUBEMAP | D3DPTEXTURECAPS_CUBEMAP_POW2;
    const DWORD filters = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps.TextureFilterCaps = filters;
    caps.CubeTextureFilterCaps = filters;
    caps.VolumeTextureFilterCaps = filters;
    const DWORD addressing = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                             D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                             D3DPTADDRESSCAPS_MIRRORONCE;
    caps.TextureAddressCaps = addressing;
    caps.VolumeTextureAddressCaps = addressing;
    caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP |
                    D3DLINECAPS_FOG;
    caps.MaxTextureWidth = 2048;
    caps.MaxTextureHeight = 2048;
    caps.MaxVolumeExtent = 256;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 2048;
    caps.MaxAnisotropy = 16;
    caps.MaxVertexW = 1.0e10f;
    caps.GuardBandLeft = -8192.0f;
    caps.GuardBandTop = -8192.0f;
    caps.GuardBandRight = 8192.0f;
    caps.GuardBandBottom = 8192.0f;
    caps.ExtentsAdjust = 0.0f;
    caps.StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                       D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    // The low bits of FVFCaps hold the texture coordinate count, with the point-size flag ORed
    // above them.
    caps.FVFCaps = 8 | D3DFVFCAPS_PSIZE;        // eight texture coordinate sets
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                         D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X |
                         D3DTEXOPCAPS_SUBTRACT | D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDDIFFUSEALPHA |
                         D3DTEXOPCAPS_BLENDTEXTUREALPHA | D3DTEXOPCAPS_BLENDFACTORALPHA |
                         D3DTEXOPCAPS_BLENDTEXTUREALPHAPM | D3DTEXOPCAPS_BLENDCURRENTALPHA |
                         D3DTEXOPCAPS_PREMODULATE | D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR |
                         D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA | D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR |
                         D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA | D3DTEXOPCAPS_BUMPENVMAP |
                         D3DTEXOPCAPS_BUMPENVMAPLUMINANCE | D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_MULTIPLYADD |
                         D3DTEXOPCAPS_LERP;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexProcessingCaps = D3DVTXPCAPS_TEXGEN | D3DVTXPCAPS_MATERIALSOURCE7 | D3DVTXPCAPS_DIRECTIONALLIGHTS |
                                D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_TWEENING;
    caps.MaxActiveLights = 8;
    caps.MaxUserClipPlanes = 6;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxVertexBlendMatrixIndex = 0;
    caps.MaxPointSize = 64.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFF;
    caps.MaxStreams = 16;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.MaxVertexShaderConst = 96;
    caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
    caps.MaxPixelShaderValue = 1.0f;
    return caps;
}

D3DCAPS8 CGLDirect3D::ReportedCaps() {
    D3DCAPS8 caps;
    // Caps from GetCapsOverride replace the whole table. CreateDevice reads caps through here too,
    // so an override without hardware transform and lighting makes hardware and mixed vertex
    // processing fail.
    if (!GetCapsOverride(&caps)) caps = DefaultCaps();
    return caps;
}

HRESULT CGLDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) {
    if (!IsAdapter(adapter, type) || !caps) return D3DERR_INVALIDCALL;
    *caps = ReportedCaps();
    return D3D_OK;
}

HRESULT CGLDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                  D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) {
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!IsAdapter(adapter, type) || !params) {
        GfxLog("CreateDevice: only the HAL device of adapter 0 exists");
        return D3DERR_INVALIDCALL;
    }
    // Exactly one of the three processing flags must be set. For example, HARDWARE|MIXED matches
    // none of the three and fails, and so does zero.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        GfxLog("CreateDevice: exactly one kind of vertex processing must be asked for");
        return D3DERR_INVALIDCALL;
    }
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        !(ReportedCaps().DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) {
        GfxLog("CreateDevice: hardware vertex processing asked of a device without it");
        return D3DERR_INVALIDCALL;
    }
    // Normalise works on a copy, so a failed call leaves the caller's parameters untouched.
    D3DPRESENT_PARAMETERS pp = *params;
    // When the parameters name no device window, the focus window is used for both normalising and
    // rendering.
    HWND window = pp.hDeviceWindow ? pp.hDeviceWindow : focusWindow;
    const HRESULT checked = CPresentParameters::Normalise(pp, window, DesktopMode().Format);
    if (FAILED(checked)) return checked;
    // This check runs after Normalise, so it sees the back buffer format Normalise filled in
    // rather than the one the caller passed.
    if (IsDeviceCreationFailing(pp.BackBufferFormat)) {
        GfxLog("CreateDevice: back buffer format " + std::to_string(pp.BackBufferFormat) + " is not available");
        return D3DERR_NOTAVAILABLE;
    }
    // The device is built with the resolved window, so it always gets one even when the caller
    // left hDeviceWindow unset.
    pp.hDeviceWindow = window;
    D3DDEVICE_CREATION_PARAMETERS creation;
    creation.AdapterOrdinal = adapter;
    creation.DeviceType = type;
    creation.hFocusWindow = focusWindow;
    creation.BehaviorFlags = behaviorFlags;
    IDirect3DDevice8* created = nullptr;
    if (UsingRecordingDevices()) {
        // When UsingRecordingDevices is set, no GL context or window work happens; the recording
        // device takes the same creation and present parameters.
        created = new CRecordingDevice(this, creation, pp);
    } else {
        CGLDevice* glDevice = nullptr;
        const HRESULT result = CGLDevice::Create(this, creation, pp, &glDevice);
        // On failure the error goes back unchanged, and *device stays null from the clearing
        // above.
        if (FAILED(result)) return result;
        created = glDevice;
    }
    pp.hDeviceWindow = params->hDeviceWindow;   // the caller's parameters get the filled-in values only
    *params = pp;
    *device = created;
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
