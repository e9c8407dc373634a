// Every state of a Direct3D 8 device as the device keeps it, with Direct3D 8's defaults: render
// and stage states, transforms, lights, material, clip planes, textures, streams, indices,
// shaders and their constants, viewport. Plain values only: the objects a state names are held
// (referenced) by whoever owns the state, so the device, a state block and a recording device
// can all keep one.
#pragma once

#include <array>
#include <bitset>
#include <vector>

#include "platform/gfx/vyxD3D8.h"

namespace vyxPlatform::gfx {

class CDeviceState {
    static const std::array<bool, D3DRS_COUNT> kKnownRenderStates;

public:
    static constexpr DWORD kLights = 256;          // light indices accepted
    static constexpr DWORD kWorldMatrices = 4;     // WORLDMATRIX(0..3), what vertex blending reaches
    static constexpr int kTransforms = 2 + 8 + kWorldMatrices;
    static constexpr DWORD kStreams = 1;
    static constexpr DWORD kVertexConstants = 96;
    static constexpr DWORD kPixelConstants = 8;

    struct Light {
        D3DLIGHT8 light;
        bool set = false;       // a light never set reads as Direct3D's default light
        bool enabled = false;
    };

    // `maxPointSize` of the device's capabilities.
    explicit CDeviceState(float maxPointSize = 64.0f);

    // The slot of a transform type, -1 for one the device does not keep. In line, as the
    // validity checks below: the engine sets several transforms and dozens of states per object.
    static int TransformSlot(D3DTRANSFORMSTATETYPE type) {
        if (type == D3DTS_VIEW) return 0;
        if (type == D3DTS_PROJECTION) return 1;
        if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) return 2 + static_cast<int>(type - D3DTS_TEXTURE0);
        if (type >= D3DTS_WORLD && type < D3DTS_WORLD + kWorldMatrices) return 10 + static_cast<int>(type - D3DTS_WORLD);
        return -1;
    }
    static D3DTRANSFORMSTATETYPE TransformOfSlot(int slot);
    static bool ValidRenderState(DWORD state) { return state < D3DRS_COUNT && kKnownRenderStates[state]; }
    static bool ValidStageState(DWORD type) { return type >= D3DTSS_COLOROP && type < D3DTSS_COUNT && type != 12; }
    static const D3DLIGHT8& DefaultLight();
    static const D3DMATRIX& Identity();

    // Lets go of the textures, stream and indices the state holds references on.
    void ReleaseObjects();

    std::array<DWORD, D3DRS_COUNT> renderStates{};
    std::array<std::array<DWORD, D3DTSS_COUNT>, D3DTSS_MAXSTAGES> stageStates{};
    std::array<D3DMATRIX, kTransforms> transforms{};
    std::vector<Light> lights;   // grows to the highest index set
    D3DMATERIAL8 material;
    std::array<std::array<float, 4>, D3DMAXUSERCLIPPLANES> clipPlanes{};
    std::array<IDirect3DBaseTexture8*, D3DTSS_MAXSTAGES> textures{};
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT streamStride = 0;
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertexIndex = 0;
    DWORD vertexShader = 0;
    DWORD pixelShader = 0;
    std::array<std::array<float, 4>, kVertexConstants> vertexConstants{};
    std::array<std::array<float, 4>, kPixelConstants> pixelConstants{};
    D3DVIEWPORT8 viewport;
};

// Which states a state block holds.
struct CStateMask {
    std::bitset<D3DRS_COUNT> renderStates;
    std::array<std::bitset<D3DTSS_COUNT>, D3DTSS_MAXSTAGES> stageStates;
    std::bitset<CDeviceState::kTransforms> transforms;
    std::bitset<CDeviceState::kLights> lights;          // the light's record
    std::bitset<CDeviceState::kLights> lightEnables;
    std::bitset<D3DMAXUSERCLIPPLANES> clipPlanes;
    std::bitset<D3DTSS_MAXSTAGES> textures;
    std::bitset<CDeviceState::kVertexConstants> vertexConstants;
    std::bitset<CDeviceState::kPixelConstants> pixelConstants;
    bool material = false;
    bool stream = false;
    bool indices = false;
    bool vertexShader = false;
    bool pixelShader = false;
    bool viewport = false;

    // The states Direct3D's D3DSBT_* types capture.
    static CStateMask ForType(D3DSTATEBLOCKTYPE type);
};

}  // namespace vyxPlatform::gfx
