// The Direct3D 8 interface the engine draws through: names, constant values and COM-shaped
// interfaces, declared here and implemented over OpenGL (vyxGLDirect3D, vyxGLDevice, vyxGLSurface).
// Engine code includes this header only.
#pragma once

#include <cstdint>

#include "platform/window/vyxWindows.h"

using ULONG = std::uint32_t;
using INT = int;
using FLOAT = float;
using D3DCOLOR = DWORD;

// --- Results ----------------------------------------------------------------------------------

constexpr HRESULT MakeHResult(std::uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeHResult(0x8876017Cu);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeHResult(0x88760818u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeHResult(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = MakeHResult(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = MakeHResult(0x88760867u);
constexpr HRESULT D3DERR_DEVICELOST = MakeHResult(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeHResult(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeHResult(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeHResult(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = MakeHResult(0x8876086Cu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// --- Formats ----------------------------------------------------------------------------------

constexpr DWORD MAKEFOURCC(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<unsigned char>(a)) | (static_cast<DWORD>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<DWORD>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<DWORD>(static_cast<unsigned char>(d)) << 24);
}

enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_G16R16 = 34,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_W11V11U10 = 65,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_UYVY = MAKEFOURCC('U', 'Y', 'V', 'Y'),
    D3DFMT_YUY2 = MAKEFOURCC('Y', 'U', 'Y', '2'),
    D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D16 = 80,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0 };

enum D3DSWAPEFFECT : DWORD {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
};

enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0, D3DBACKBUFFER_TYPE_LEFT = 1, D3DBACKBUFFER_TYPE_RIGHT = 2 };

// Usage and lock flags.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1, D3DUSAGE_DEPTHSTENCIL = 0x2, D3DUSAGE_WRITEONLY = 0x8,
                D3DUSAGE_SOFTWAREPROCESSING = 0x10, D3DUSAGE_DONOTCLIP = 0x20, D3DUSAGE_POINTS = 0x40,
                D3DUSAGE_RTPATCHES = 0x80, D3DUSAGE_NPATCHES = 0x100, D3DUSAGE_DYNAMIC = 0x200;
constexpr DWORD D3DLOCK_READONLY = 0x10, D3DLOCK_NOSYSLOCK = 0x800, D3DLOCK_NOOVERWRITE = 0x1000,
                D3DLOCK_DISCARD = 0x2000, D3DLOCK_NO_DIRTY_UPDATE = 0x8000;

// Device creation.
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2, D3DCREATE_MULTITHREADED = 0x4, D3DCREATE_PUREDEVICE = 0x10,
                D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20, D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
                D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr UINT D3DPRESENT_RATE_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0, D3DPRESENT_INTERVAL_ONE = 0x1, D3DPRESENT_INTERVAL_TWO = 0x2,
               D3DPRESENT_INTERVAL_THREE = 0x4, D3DPRESENT_INTERVAL_FOUR = 0x8,
               D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Clear flags.
constexpr DWORD D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2, D3DCLEAR_STENCIL = 0x4;

// Gamma.
constexpr DWORD D3DSGR_NO_CALIBRATION = 0, D3DSGR_CALIBRATE = 1;

constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
constexpr D3DCOLOR D3DCOLOR_XRGB(DWORD r, DWORD g, DWORD b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }
constexpr D3DCOLOR D3DCOLOR_RGBA(DWORD r, DWORD g, DWORD b, DWORD a) { return D3DCOLOR_ARGB(a, r, g, b); }

// --- Capabilities -----------------------------------------------------------------------------

constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }
constexpr DWORD D3DSHADER_VERSION_MAJOR(DWORD version) { return (version >> 8) & 0xFF; }
constexpr DWORD D3DSHADER_VERSION_MINOR(DWORD version) { return version & 0xFF; }

constexpr DWORD D3DCAPS_READ_SCANLINE = 0x20000;
constexpr DWORD D3DCAPS2_FULLSCREENGAMMA = 0x20000, D3DCAPS2_CANRENDERWINDOWED = 0x80000,
                D3DCAPS2_CANCALIBRATEGAMMA = 0x100000, D3DCAPS2_CANMANAGERESOURCE = 0x10000000,
                D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr DWORD D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD = 0x20;
constexpr DWORD D3DCURSORCAPS_COLOR = 0x1, D3DCURSORCAPS_LOWRES = 0x2;

constexpr DWORD D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10, D3DDEVCAPS_EXECUTEVIDEOMEMORY = 0x20,
                D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40, D3DDEVCAPS_TLVERTEXVIDEOMEMORY = 0x80,
                D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100, D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200,
                D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400, D3DDEVCAPS_CANRENDERAFTERFLIP = 0x800,
                D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x1000, D3DDEVCAPS_DRAWPRIMITIVES2 = 0x2000,
                D3DDEVCAPS_SEPARATETEXTUREMEMORIES = 0x4000, D3DDEVCAPS_DRAWPRIMITIVES2EX = 0x8000,
                D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000, D3DDEVCAPS_CANBLTSYSTONONLOCAL = 0x20000,
                D3DDEVCAPS_HWRASTERIZATION = 0x80000, D3DDEVCAPS_PUREDEVICE = 0x100000,
                D3DDEVCAPS_QUINTICRTPATCHES = 0x200000, D3DDEVCAPS_RTPATCHES = 0x400000,
                D3DDEVCAPS_RTPATCHHANDLEZERO = 0x800000, D3DDEVCAPS_NPATCHES = 0x1000000;

constexpr DWORD D3DPMISCCAPS_MASKZ = 0x2, D3DPMISCCAPS_LINEPATTERNREP = 0x4, D3DPMISCCAPS_CULLNONE = 0x10,
                D3DPMISCCAPS_CULLCW = 0x20, D3DPMISCCAPS_CULLCCW = 0x40, D3DPMISCCAPS_COLORWRITEENABLE = 0x80,
                D3DPMISCCAPS_CLIPPLANESCALEDPOINTS = 0x100, D3DPMISCCAPS_CLIPTLVERTS = 0x200,
                D3DPMISCCAPS_TSSARGTEMP = 0x400, D3DPMISCCAPS_BLENDOP = 0x800;

constexpr DWORD D3DPRASTERCAPS_DITHER = 0x1, D3DPRASTERCAPS_PAT = 0x8, D3DPRASTERCAPS_ZTEST = 0x10,
                D3DPRASTERCAPS_FOGVERTEX = 0x80, D3DPRASTERCAPS_FOGTABLE = 0x100,
                D3DPRASTERCAPS_ANTIALIASEDGES = 0x1000, D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000,
                D3DPRASTERCAPS_ZBIAS = 0x4000, D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000,
                D3DPRASTERCAPS_FOGRANGE = 0x10000, D3DPRASTERCAPS_ANISOTROPY = 0x20000,
                D3DPRASTERCAPS_WBUFFER = 0x40000, D3DPRASTERCAPS_WFOG = 0x100000,
                D3DPRASTERCAPS_ZFOG = 0x200000, D3DPRASTERCAPS_COLORPERSPECTIVE = 0x400000;

constexpr DWORD D3DPCMPCAPS_NEVER = 0x1, D3DPCMPCAPS_LESS = 0x2, D3DPCMPCAPS_EQUAL = 0x4,
                D3DPCMPCAPS_LESSEQUAL = 0x8, D3DPCMPCAPS_GREATER = 0x10, D3DPCMPCAPS_NOTEQUAL = 0x20,
                D3DPCMPCAPS_GREATEREQUAL = 0x40, D3DPCMPCAPS_ALWAYS = 0x80;

constexpr DWORD D3DPBLENDCAPS_ZERO = 0x1, D3DPBLENDCAPS_ONE = 0x2, D3DPBLENDCAPS_SRCCOLOR = 0x4,
                D3DPBLENDCAPS_INVSRCCOLOR = 0x8, D3DPBLENDCAPS_SRCALPHA = 0x10, D3DPBLENDCAPS_INVSRCALPHA = 0x20,
                D3DPBLENDCAPS_DESTALPHA = 0x40, D3DPBLENDCAPS_INVDESTALPHA = 0x80,
                D3DPBLENDCAPS_DESTCOLOR = 0x100, D3DPBLENDCAPS_INVDESTCOLOR = 0x200,
                D3DPBLENDCAPS_SRCALPHASAT = 0x400, D3DPBLENDCAPS_BOTHSRCALPHA = 0x800,
                D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000;

constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x8, D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200,
                D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000, D3DPSHADECAPS_FOGGOURAUD = 0x80000;

constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2, D3DPTEXTURECAPS_ALPHA = 0x4,
                D3DPTEXTURECAPS_SQUAREONLY = 0x20, D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE = 0x40,
                D3DPTEXTURECAPS_ALPHAPALETTE = 0x80, D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
                D3DPTEXTURECAPS_PROJECTED = 0x400, D3DPTEXTURECAPS_CUBEMAP = 0x800,
                D3DPTEXTURECAPS_VOLUMEMAP = 0x2000, D3DPTEXTURECAPS_MIPMAP = 0x4000,
                D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x8000, D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000,
                D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x20000, D3DPTEXTURECAPS_VOLUMEMAP_POW2 = 0x40000;

constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100, D3DPTFILTERCAPS_MINFLINEAR = 0x200,
                D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400, D3DPTFILTERCAPS_MIPFPOINT = 0x10000,
                D3DPTFILTERCAPS_MIPFLINEAR = 0x20000, D3DPTFILTERCAPS_MAGFPOINT = 0x1000000,
                D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000, D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;

constexpr DWORD D3DPTADDRESSCAPS_WRAP = 0x1, D3DPTADDRESSCAPS_MIRROR = 0x2, D3DPTADDRESSCAPS_CLAMP = 0x4,
                D3DPTADDRESSCAPS_BORDER = 0x8, D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10,
                D3DPTADDRESSCAPS_MIRRORONCE = 0x20;

constexpr DWORD D3DLINECAPS_TEXTURE = 0x1, D3DLINECAPS_ZTEST = 0x2, D3DLINECAPS_BLEND = 0x4,
                D3DLINECAPS_ALPHACMP = 0x8, D3DLINECAPS_FOG = 0x10;

constexpr DWORD D3DSTENCILCAPS_KEEP = 0x1, D3DSTENCILCAPS_ZERO = 0x2, D3DSTENCILCAPS_REPLACE = 0x4,
                D3DSTENCILCAPS_INCRSAT = 0x8, D3DSTENCILCAPS_DECRSAT = 0x10, D3DSTENCILCAPS_INVERT = 0x20,
                D3DSTENCILCAPS_INCR = 0x40, D3DSTENCILCAPS_DECR = 0x80;

constexpr DWORD D3DFVFCAPS_TEXCOORDCOUNTMASK = 0xFFFF, D3DFVFCAPS_DONOTSTRIPELEMENTS = 0x80000,
                D3DFVFCAPS_PSIZE = 0x100000;

constexpr DWORD D3DTEXOPCAPS_DISABLE = 0x1, D3DTEXOPCAPS_SELECTARG1 = 0x2, D3DTEXOPCAPS_SELECTARG2 = 0x4,
                D3DTEXOPCAPS_MODULATE = 0x8, D3DTEXOPCAPS_MODULATE2X = 0x10, D3DTEXOPCAPS_MODULATE4X = 0x20,
                D3DTEXOPCAPS_ADD = 0x40, D3DTEXOPCAPS_ADDSIGNED = 0x80, D3DTEXOPCAPS_ADDSIGNED2X = 0x100,
                D3DTEXOPCAPS_SUBTRACT = 0x200, D3DTEXOPCAPS_ADDSMOOTH = 0x400,
                D3DTEXOPCAPS_BLENDDIFFUSEALPHA = 0x800, D3DTEXOPCAPS_BLENDTEXTUREALPHA = 0x1000,
                D3DTEXOPCAPS_BLENDFACTORALPHA = 0x2000, D3DTEXOPCAPS_BLENDTEXTUREALPHAPM = 0x4000,
                D3DTEXOPCAPS_BLENDCURRENTALPHA = 0x8000, D3DTEXOPCAPS_PREMODULATE = 0x10000,
                D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR = 0x20000, D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA = 0x40000,
                D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR = 0x80000,
                D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA = 0x100000, D3DTEXOPCAPS_BUMPENVMAP = 0x200000,
                D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x400000, D3DTEXOPCAPS_DOTPRODUCT3 = 0x800000,
                D3DTEXOPCAPS_MULTIPLYADD = 0x1000000, D3DTEXOPCAPS_LERP = 0x2000000;

constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x1, D3DVTXPCAPS_MATERIALSOURCE7 = 0x2,
                D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8, D3DVTXPCAPS_POSITIONALLIGHTS = 0x10,
                D3DVTXPCAPS_LOCALVIEWER = 0x20, D3DVTXPCAPS_TWEENING = 0x40;

// --- Structures -------------------------------------------------------------------------------

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    HWND hDeviceWindow = nullptr;
    BOOL Windowed = FALSE;
    BOOL EnableAutoDepthStencil = FALSE;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT FullScreen_PresentationInterval = 0;
};

struct D3DDISPLAYMODE {
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal = 0;
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    HWND hFocusWindow = nullptr;
    DWORD BehaviorFlags = 0;
};

struct D3DCAPS8 {
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD Caps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD PresentationIntervals = 0;
    DWORD CursorCaps = 0;
    DWORD DevCaps = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD RasterCaps = 0;
    DWORD ZCmpCaps = 0;
    DWORD SrcBlendCaps = 0;
    DWORD DestBlendCaps = 0;
    DWORD AlphaCmpCaps = 0;
    DWORD ShadeCaps = 0;
    DWORD TextureCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD CubeTextureFilterCaps = 0;
    DWORD VolumeTextureFilterCaps = 0;
    DWORD TextureAddressCaps = 0;
    DWORD VolumeTextureAddressCaps = 0;
    DWORD LineCaps = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxVolumeExtent = 0;
    DWORD MaxTextureRepeat = 0;
    DWORD MaxTextureAspectRatio = 0;
    DWORD MaxAnisotropy = 0;
    float MaxVertexW = 0.0f;
    float GuardBandLeft = 0.0f;
    float GuardBandTop = 0.0f;
    float GuardBandRight = 0.0f;
    float GuardBandBottom = 0.0f;
    float ExtentsAdjust = 0.0f;
    DWORD StencilCaps = 0;
    DWORD FVFCaps = 0;
    DWORD TextureOpCaps = 0;
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD VertexProcessingCaps = 0;
    DWORD MaxActiveLights = 0;
    DWORD MaxUserClipPlanes = 0;
    DWORD MaxVertexBlendMatrices = 0;
    DWORD MaxVertexBlendMatrixIndex = 0;
    float MaxPointSize = 0.0f;
    DWORD MaxPrimitiveCount = 0;
    DWORD MaxVertexIndex = 0;
    DWORD MaxStreams = 0;
    DWORD MaxStreamStride = 0;
    DWORD VertexShaderVersion = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD PixelShaderVersion = 0;
    float MaxPixelShaderValue = 0.0f;
};

struct D3DRECT {
    LONG x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct D3DLOCKED_RECT {
    INT Pitch = 0;
    void* pBits = nullptr;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_SURFACE;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    UINT Width = 0;
    UINT Height = 0;
};

struct D3DVIEWPORT8 {
    DWORD X = 0;
    DWORD Y = 0;
    DWORD Width = 0;
    DWORD Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct D3DGAMMARAMP {
    WORD red[256];
    WORD green[256];
    WORD blue[256];
};

// --- Interfaces -------------------------------------------------------------------------------
// Reference counted as COM objects are: Release returns the count left and destroys at 0. The
// interfaces are abstract so that another backend (a recording one for tests) can stand in.

struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DSurface8;

struct IUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

struct IDirect3DSurface8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // Rows top-down; `rect` null locks the whole surface.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3D8 : IUnknown {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               BOOL windowed, D3DMULTISAMPLE_TYPE multiSample) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

struct IDirect3DDevice8 : IUnknown {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT GetDirect3D(IDirect3D8** d3d) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
    virtual HRESULT SetCursorProperties(UINT hotSpotX, UINT hotSpotY, IDirect3DSurface8* cursorBitmap) = 0;
    virtual BOOL ShowCursor(BOOL show) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBuffer) = 0;
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP* ramp) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                              IDirect3DSurface8* destination, const POINT* destPoints) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface) = 0;
    // A null render target keeps the current one; a null depth surface draws without depth.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
};

// The entry point: null for an SDK version other than D3D_SDK_VERSION.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
