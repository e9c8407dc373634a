/*
 * Holds Direct3D 8's default device state and works out which states each state block type
 * captures. The pixel and vertex render state lists feed both kKnownRenderStates, which drives
 * ValidRenderState, and CStateMask::ForType, so a state added to a list becomes both valid and
 * captured. TransformSlot and TransformOfSlot map between transform types and the 14 transform
 * slots. ReleaseObjects drops the references that the owner of a state took on its textures,
 * stream and indices.
 */
#include "platform/gfx/vyxDeviceState.h"

#include "platform/gfx/vyxHeldReference.h"

namespace vyxPlatform::gfx {

namespace {

// Value-initialisation zeroes every element, and only the diagonal is then set to one.
D3DMATRIX MakeIdentity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// A white directional light shining along +z, with a diffuse alpha of zero.
D3DLIGHT8 MakeDefaultLight() {
    D3DLIGHT8 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    return light;
}

// Render states that belong to the pixel pipeline; the vertex list follows below.
constexpr D3DRENDERSTATETYPE kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_LINEPATTERN, D3DRS_ZWRITEENABLE,
    D3DRS_ALPHATESTENABLE, D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF,
    D3DRS_ALPHAFUNC, D3DRS_DITHERENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_FOGSTART, D3DRS_FOGEND,
    D3DRS_FOGDENSITY, D3DRS_EDGEANTIALIAS, D3DRS_ZBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,
    D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK,
    D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR, D3DRS_WRAP0, D3DRS_WRAP1, D3DRS_WRAP2, D3DRS_WRAP3,
    D3DRS_WRAP4, D3DRS_WRAP5, D3DRS_WRAP6, D3DRS_WRAP7, D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP,
    D3DRS_FOGTABLEMODE, D3DRS_FOGCOLOR,
};
// SHADEMODE, FOGCOLOR, FOGTABLEMODE and the fog range states also appear in the pixel list, so
// both pixel and vertex state blocks capture them.
constexpr D3DRENDERSTATETYPE kVertexRenderStates[] = {
    D3DRS_SHADEMODE, D3DRS_SPECULARENABLE, D3DRS_CULLMODE, D3DRS_FOGENABLE, D3DRS_FOGCOLOR,
    D3DRS_FOGTABLEMODE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_RANGEFOGENABLE,
    D3DRS_AMBIENT, D3DRS_COLORVERTEX, D3DRS_FOGVERTEXMODE, D3DRS_CLIPPING, D3DRS_LIGHTING,
    D3DRS_NORMALIZENORMALS, D3DRS_LOCALVIEWER, D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
    D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_CLIPPLANEENABLE,
    D3DRS_SOFTWAREVERTEXPROCESSING, D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSPRITEENABLE,
    D3DRS_POINTSCALEENABLE, D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C,
    D3DRS_MULTISAMPLEANTIALIAS, D3DRS_MULTISAMPLEMASK, D3DRS_PATCHEDGESTYLE, D3DRS_PATCHSEGMENTS,
    D3DRS_POINTSIZE_MAX, D3DRS_INDEXEDVERTEXBLENDENABLE, D3DRS_TWEENFACTOR, D3DRS_POSITIONORDER,
    D3DRS_NORMALORDER,
};
// Only these two stage states count as vertex states; ForType treats every other valid stage state
// as a pixel state.
constexpr D3DTEXTURESTAGESTATETYPE kVertexStageStates[] = {D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS};

bool IsVertexStageState(DWORD type) {
    for (const auto t : kVertexStageStates)
        if (t == type) return true;
    return false;
}

}  // namespace

// Any state not set here stays zero from the arrays' value-initialisation. Float states are stored
// as their bit patterns through FloatToDWORD.
CDeviceState::CDeviceState(float maxPointSize) {
    auto& rs = renderStates;
    rs[D3DRS_ZENABLE] = D3DZB_FALSE;   // the device turns it on when it has an automatic depth buffer
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_LASTPIXEL] = TRUE;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatToDWORD(0.0f);
    rs[D3DRS_FOGEND] = FloatToDWORD(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatToDWORD(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatToDWORD(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatToDWORD(0.0f);
    rs[D3DRS_POINTSCALE_A] = FloatToDWORD(1.0f);
    rs[D3DRS_POINTSCALE_B] = rs[D3DRS_POINTSCALE_C] = FloatToDWORD(0.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_PATCHSEGMENTS] = FloatToDWORD(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatToDWORD(maxPointSize);
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_TWEENFACTOR] = FloatToDWORD(0.0f);
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_POSITIONORDER] = D3DORDER_CUBIC;
    rs[D3DRS_NORMALORDER] = D3DORDER_LINEAR;

    // Stage 0 multiplies the texture by the current colour and passes the texture's alpha on; all
    // later stages start disabled. Each stage reads the texture coordinate set with its own index.
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage) {
        auto& ss = stageStates[stage];
        ss[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ss[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ss[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ss[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ss[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ss[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ss[D3DTSS_TEXCOORDINDEX] = stage;
        ss[D3DTSS_ADDRESSU] = ss[D3DTSS_ADDRESSV] = ss[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DTSS_MAGFILTER] = ss[D3DTSS_MINFILTER] = D3DTEXF_POINT;
        ss[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DTSS_MAXANISOTROPY] = 1;
        ss[D3DTSS_COLORARG0] = ss[D3DTSS_ALPHAARG0] = ss[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    // All kTransforms (2 + 8 + 4 = 14) slots start as identity.
    transforms.fill(Identity());
}

// The inverse of TransformSlot: 0 is view, 1 is projection, 2 to 9 are TEXTURE0 to TEXTURE7, and
// 10 onwards are world matrices (for example, slot 11 gives WORLDMATRIX(1)). There is no range
// check, so callers must pass a slot from 0 to kTransforms - 1.
D3DTRANSFORMSTATETYPE CDeviceState::TransformOfSlot(int slot) {
    if (slot == 0) return D3DTS_VIEW;
    if (slot == 1) return D3DTS_PROJECTION;
    if (slot < 10) return static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + (slot - 2));
    return D3DTS_WORLDMATRIX(static_cast<DWORD>(slot - 10));
}

// The known render states as a table built at compile time.
constinit const std::array<bool, D3DRS_COUNT> CDeviceState::kKnownRenderStates = [] {
    // A state in both lists is simply marked twice. ZVISIBLE and DEBUGMONITORTOKEN are accepted as
    // valid but are in neither list, so no state block captures them.
    std::array<bool, D3DRS_COUNT> known{};
    for (const auto s : kPixelRenderStates) known[s] = true;
    for (const auto s : kVertexRenderStates) known[s] = true;
    known[D3DRS_ZVISIBLE] = true;
    known[D3DRS_DEBUGMONITORTOKEN] = true;
    return known;
}();

const D3DLIGHT8& CDeviceState::DefaultLight() {
    // Built once on first use, so the returned reference stays valid for the rest of the program.
    static const D3DLIGHT8 light = MakeDefaultLight();
    return light;
}

const D3DMATRIX& CDeviceState::Identity() {
    static const D3DMATRIX identity = MakeIdentity();
    return identity;
}

// For example, D3DSBT_VERTEXSTATE gives the vertex render states, TEXCOORDINDEX and
// TEXTURETRANSFORMFLAGS in every stage, all lights and their enables, the vertex shader and its
// constants. It gives no transforms, textures or material. A type that is none of the three yields
// an empty mask.
CStateMask CStateMask::ForType(D3DSTATEBLOCKTYPE type) {
    CStateMask mask;
    const bool all = type == D3DSBT_ALL;
    const bool pixel = all || type == D3DSBT_PIXELSTATE;
    const bool vertex = all || type == D3DSBT_VERTEXSTATE;
    if (pixel)
        for (const auto s : kPixelRenderStates) mask.renderStates.set(s);
    if (vertex)
        for (const auto s : kVertexRenderStates) mask.renderStates.set(s);
    for (DWORD stage = 0; stage < D3DTSS_MAXSTAGES; ++stage)
        for (DWORD t = D3DTSS_COLOROP; t < D3DTSS_COUNT; ++t) {
            if (!CDeviceState::ValidStageState(t)) continue;
            if (IsVertexStageState(t) ? vertex : pixel) mask.stageStates[stage].set(t);
        }
    if (vertex) {
        mask.lights.set();
        mask.lightEnables.set();
        mask.vertexShader = true;
        mask.vertexConstants.set();
    }
    if (pixel) {
        mask.pixelShader = true;
        mask.pixelConstants.set();
    }
    // Transforms, clip planes, textures, material, stream, indices and viewport are captured only
    // by D3DSBT_ALL.
    if (all) {
        mask.transforms.set();
        mask.clipPlanes.set();
        mask.textures.set();
        mask.material = mask.stream = mask.indices = mask.viewport = true;
    }
    return mask;
}

void CDeviceState::ReleaseObjects() {
    // Only the COM pointers are handed to HoldReference with null; the shader handles are plain
    // values and are left as they are.
    for (auto*& texture : textures) HoldReference<IDirect3DBaseTexture8>(texture, nullptr);
    HoldReference<IDirect3DVertexBuffer8>(stream, nullptr);
    HoldReference<IDirect3DIndexBuffer8>(indices, nullptr);
}

}  // namespace vyxPlatform::gfx
