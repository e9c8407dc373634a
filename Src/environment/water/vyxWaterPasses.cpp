/*
 * Renders the water mesh with Direct3D 8 once its vertex and index buffers are filled, then puts
 * the device back. Draw is the entry point. It swaps in a daylight-scaled sun and ambient, draws
 * the optional horizon skirt, then either the environment-mapped bump passes or one textured pass
 * over the tiles, then additive foam, and finally resets the states it touched. EmbmPasses serves
 * both the skirt and the tiles through a draw callback, so both get the same refraction,
 * reflection and specular layering. Each drawing method returns the triangle count of its
 * successful draws, and Draw sums these.
 */
#include "environment/water/vyxWaterPasses.h"

#include <algorithm>
#include <cmath>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxScene.h"
#include "environment/sky/vyxSkyColorModel.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"

using kivMath::ColourByte;

namespace {

constexpr D3DCOLOR kBlack = 0x00000000;

void SetStageState(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    device->SetTextureStageState(stage, type, value);
}

void SetColourOp(IDirect3DDevice8* device, DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
    SetStageState(device, stage, D3DTSS_COLOROP, op);
    SetStageState(device, stage, D3DTSS_COLORARG1, arg1);
    SetStageState(device, stage, D3DTSS_COLORARG2, arg2);
}

void SetAlphaOp(IDirect3DDevice8* device, DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
    SetStageState(device, stage, D3DTSS_ALPHAOP, op);
    SetStageState(device, stage, D3DTSS_ALPHAARG1, arg1);
    SetStageState(device, stage, D3DTSS_ALPHAARG2, arg2);
}

void SetAddress(IDirect3DDevice8* device, DWORD stage, DWORD mode) {
    SetStageState(device, stage, D3DTSS_ADDRESSU, mode);
    SetStageState(device, stage, D3DTSS_ADDRESSV, mode);
}

// Disabling a stage's colour operation ends the texture cascade there, so no later stage is
// evaluated.
void DisableStage(IDirect3DDevice8* device, DWORD stage) {
    SetStageState(device, stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageState(device, stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// A missing texture, or one whose Bind fails, leaves the stage unbound, so it cannot sample a
// texture left over from an earlier draw.
void BindTexture(IDirect3DDevice8* device, DWORD stage, CTexture* texture) {
    if (!texture || !texture->Bind(device, stage)) device->SetTexture(stage, nullptr);
}

}  // namespace

// Keeps the engine's copy of the world matrix and the device's transform the same.
void CWaterPasses::SetWorld(IDirect3DDevice8* device, CEngine* engine, const Matrix4D& world) {
    engine->SetMatrix(CEngine::MATRIX_WORLD, world);
    const D3DMATRIX value = vyxLib::ToD3D(world);
    device->SetTransform(D3DTS_WORLD, &value);
}

int CWaterPasses::FrameIndex(double v, int count) {
    // A NaN, an infinity or a magnitude beyond 1e15 gives frame 0, which keeps the cast to long
    // long in range; count must not be 0.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) return 0;
    // The % operator keeps the sign of v, so the next line shifts a negative remainder into
    // 0..count-1: v = -3.7 with count 26 truncates to -3, then gives -3 + 26 = 23.
    const long long n = static_cast<long long>(v) % count;
    return static_cast<int>(n < 0 ? n + count : n);
}

D3DMATRIX CWaterPasses::ScreenProjection() {
    // Setting _33 carries camera z into the third coordinate, the one D3DTTFF_PROJECTED divides
    // by. A point straight ahead (x = y = 0) lands on (0.5, 0.5), and the negative _22 turns
    // camera-space up into decreasing v.
    D3DMATRIX m{};
    m._11 = 0.58f;
    m._22 = -0.8f;
    m._31 = 0.5f;
    m._32 = 0.5f;
    m._33 = 1.0f;
    m._44 = 1.0f;
    return m;
}

std::array<CWaterPasses::SVertex, CWaterPasses::kSkirtVertices> CWaterPasses::MakeSkirt(float cameraX, float cameraZ,
                                                                                         float meshWidth, float y,
                                                                                         float textureScale) {
    // a is the half-width of the hole: a mesh width of 1000 leaves a 2600-wide square around the
    // camera open for the tiles, ringed out to ±50000.
    const float a = 1.3f * meshWidth, b = 50000.0f;
    // Four rectangles of two triangles each: z from -b to -a and from a to b across the full
    // width, then x from -b to -a and from a to b across the middle band, so the pieces meet
    // without overlap.
    const float corners[kSkirtVertices][2] = {
        {-b, -b}, {b, -b},  {b, -a},  {b, -a},  {-b, -a}, {-b, -b}, {b, a},  {b, b},  {-b, b},  {-b, b},  {-b, a}, {b, a},
        {-b, -a}, {-a, -a}, {-a, a},  {-a, a},  {-b, a},  {-b, -a}, {a, -a}, {b, -a}, {b, a},   {b, a},   {a, a},  {a, -a},
    };
    std::array<SVertex, kSkirtVertices> out{};
    for (int i = 0; i < kSkirtVertices; ++i) {
        const float x = cameraX + corners[i][0], z = cameraZ + corners[i][1];
        // Every vertex has an upward normal and white diffuse. Texture coordinates come from world
        // x and z, so the pattern stays fixed to the world while the ring follows the camera.
        out[i] = SVertex{x, y, z, 0.0f, 1.0f, 0.0f, 0xFFFFFFFF, x * textureScale, z * textureScale};
    }
    return out;
}

float CWaterPasses::Daylight(const D3DLIGHT8& sun) {
    // The daylight model's brightness, of the light as the level's filter left it.
    return std::clamp(CSkyColorModel::Brightness(sun.Diffuse.g, sun.Diffuse.b), 0.0f, 1.0f);
}

D3DLIGHT8 CWaterPasses::WaterLight(const D3DLIGHT8& sun) {
    D3DLIGHT8 light = sun;
    const auto cap = [](float v) { return std::min(v, 1.0f); };
    // The sea's lift toward a bright blue is daylight's: at night it goes down with the sun.
    const float day = Daylight(sun);
    // Each channel is held at 1, and the specular builds on the already lifted diffuse, not on the
    // sun's. By full day (day = 1) a sun blue of 0.5 gives (0.5 + 0.3) x 1.5 = 1.2, capped to 1.
    // At night (day = 0) the diffuse is just the sun's times 1.3, or 1.5 for blue.
    light.Diffuse.r = cap((sun.Diffuse.r + 0.15f * day) * 1.3f);
    light.Diffuse.g = cap((sun.Diffuse.g + 0.15f * day) * 1.3f);
    light.Diffuse.b = cap((sun.Diffuse.b + 0.3f * day) * 1.5f);
    light.Specular.r = cap((light.Diffuse.r + 0.1f * day) * 1.5f);
    light.Specular.g = cap((light.Diffuse.g + 0.1f * day) * 1.5f);
    light.Specular.b = cap((light.Diffuse.b + 0.2f * day) * 1.8f);
    return light;
}

D3DCOLOR CWaterPasses::WaterFog(float ffr, float ffg, float ffb, float r, float g, float b) {
    // Each channel is its factor times the fog channel, passed through ColourByte; alpha is always
    // 255.
    return D3DCOLOR_ARGB(255, ColourByte(ffr * r), ColourByte(ffg * g), ColourByte(ffb * b));
}

void CWaterPasses::SetBump(IDirect3DDevice8* device, const SBump& bump) {
    // Only the diagonal is set, so the bump map's du moves only u and its dv only v, each by its
    // own scale.
    SetStageState(device, 0, D3DTSS_BUMPENVMAT00, FloatToDWORD(bump.m00));
    SetStageState(device, 0, D3DTSS_BUMPENVMAT01, FloatToDWORD(0.0f));
    SetStageState(device, 0, D3DTSS_BUMPENVMAT10, FloatToDWORD(0.0f));
    SetStageState(device, 0, D3DTSS_BUMPENVMAT11, FloatToDWORD(bump.m11));
    SetStageState(device, 0, D3DTSS_BUMPENVLSCALE, FloatToDWORD(bump.luminance));
    SetStageState(device, 0, D3DTSS_BUMPENVLOFFSET, FloatToDWORD(0.0f));
}

int CWaterPasses::DrawTiles(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame) {
    // Bound again for every pass: the skirt's draw from memory leaves no stream behind.
    device->SetStreamSource(0, frame.vertexBuffer, sizeof(SVertex));
    device->SetVertexShader(kFVF);
    int drawn = 0;
    for (size_t i = 0; i < frame.tiles.size(); ++i) {
        SetWorld(device, engine, Matrix4D::Translation(frame.tiles[i]));
        // The base vertex index points tile i at its own copy of the mesh, so one index buffer
        // serves every tile: with copyVertices 4000, tile 2 starts at vertex 8000.
        device->SetIndices(frame.indexBuffer, static_cast<UINT>(i) * frame.copyVertices);
        for (const CWaterStrip& strip : *frame.strips) {
            // A failed draw adds nothing to the count, and the remaining strips and tiles still
            // draw.
            if (SUCCEEDED(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, strip.minIndex, strip.vertexCount,
                                                       strip.firstIndex, strip.triangleCount)))
                drawn += static_cast<int>(strip.triangleCount);
        }
    }
    return drawn;
}

int CWaterPasses::DrawSkirt(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame) {
    // The world matrix is the identity because the skirt's vertices are already in world space
    // around the camera.
    SetWorld(device, engine, Matrix4D(1.0f));
    device->SetVertexShader(kFVF);
    const auto draw = [&] {
        return SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, kSkirtVertices / 3, frame.skirtVertices.data(),
                                                 sizeof(SVertex)))
                   ? kSkirtVertices / 3
                   : 0;
    };
    // The skirt's bump animation runs at 0.3 of the tiles' rate. At time 2.0 the tiles show frame
    // 52 mod 26 = 0 and the skirt shows frame 15 (15.6 truncated). bumpFrames must be set.
    IDirect3DTexture8* bump = (*frame.bumpFrames)[FrameIndex(static_cast<double>(frame.time) * 26.0 * 0.3, 26)];
    return EmbmPasses(device, frame, bump, true, draw);
}

void CWaterPasses::SetBumpStages(IDirect3DDevice8* device, IDirect3DTexture8* bumpFrame, const SBump& bump,
                                 IDirect3DTexture8* target) {
    device->SetTexture(0, bumpFrame);
    // Stage 0 wraps so the bump pattern repeats across the mesh, reading the vertex's own
    // coordinates.
    SetAddress(device, 0, D3DTADDRESS_WRAP);
    SetStageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
    SetColourOp(device, 0, D3DTOP_BUMPENVMAP, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetBump(device, bump);
    device->SetTexture(1, target);
    SetAddress(device, 1, D3DTADDRESS_CLAMP);
    // Stage 1 takes the camera-space position as its coordinates, projected by ScreenProjection,
    // so each pixel reads the target where it lies on screen, moved by stage 0's bump. The clamp
    // keeps offsets at the screen edge from wrapping to the opposite side.
    SetStageState(device, 1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
    SetStageState(device, 1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    const D3DMATRIX projection = ScreenProjection();
    device->SetTransform(D3DTS_TEXTURE1, &projection);
    DisableStage(device, 2);
}

template <typename DrawFn>
int CWaterPasses::EmbmPasses(IDirect3DDevice8* device, const SFrame& frame, IDirect3DTexture8* bumpFrame, bool skirt,
                             DrawFn draw) {
    // The blend pass needs a reflection picture; the specular pass needs both the flag and a
    // mirror picture. With neither, only the first pass draws.
    const bool blend = frame.reflection != nullptr;
    const bool specular = frame.specular && frame.mirror != nullptr;
    int drawn = 0;
    if (frame.refraction) {
        // Base: the scene under the surface, its look-up moved by the bump frame's slopes.
        device->SetRenderState(D3DRS_LIGHTING, frame.below ? FALSE : TRUE);
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // The surface's depth is written by its last pass.
        if (!skirt) device->SetRenderState(D3DRS_ZWRITEENABLE, blend || specular ? FALSE : TRUE);
        SetBumpStages(device, bumpFrame, frame.base, frame.refraction);
        SetAlphaOp(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        SetColourOp(device, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        SetAlphaOp(device, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        drawn += draw();
    } else {
        // Nothing seen through the surface yet: its own texture in place of a black picture.
        SetTexturedStates(device, frame);
        drawn += draw();
    }
    // The early return still puts stage 1 back to wrap, as the full path does at its end.
    if (!blend && !specular) {
        SetAddress(device, 1, D3DTADDRESS_WRAP);
        return drawn;
    }

    // The mirrored pictures over it, each vertex's alpha saying how much the surface reflects at its
    // angle to the eye: a calm sea seen low mirrors the sky and what stands on it.
    if (!skirt) device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Without refraction, the textured states bound the ocean to stage 0 and disabled stage 1, so
    // the bump stages are set here with no target; each overlay pass binds its own picture to
    // stage 1.
    if (!frame.refraction) SetBumpStages(device, bumpFrame, frame.base, nullptr);
    // Stage 0 passes the texture factor as alpha, and stage 1 multiplies it by the vertex alpha,
    // so each pass covers its share times the vertex's reflectance.
    SetAlphaOp(device, 0, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_CURRENT);
    SetColourOp(device, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaOp(device, 1, D3DTOP_MODULATE, D3DTA_TFACTOR, D3DTA_DIFFUSE);

    // Blend: the reflected sky over it, the texture factor's share of the reflectance.
    const DWORD blendShare = skirt ? 0x80 : 0x64;
    if (blend) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, blendShare << 24 | 0xFFFFFF);
        device->SetTexture(1, frame.reflection);
        SetBump(device, frame.blend);
        drawn += draw();
    }

    // Specular: the mirrored scene added on, unfogged, with the rest of the reflectance: the sky,
    // which both pictures hold, is mirrored once.
    if (specular) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        // Fog fades toward black here because in an additive pass a fogged pixel then adds
        // nothing, rather than adding the fog colour twice.
        device->SetRenderState(D3DRS_FOGCOLOR, kBlack);
        device->SetTexture(1, frame.mirror);
        SetBump(device, frame.specularBump);
        if (!skirt) {
            D3DMATERIAL8 white{};
            white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            white.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
            device->SetMaterial(&white);
        }
        // The two shares sum to 0xFF. On the tiles the blend pass takes 0x64 and the specular pass
        // 0x9B; without blend, specular takes the whole 0xFF.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, (blend ? 0xFF - blendShare : 0xFF) << 24 | 0xFFFFFF);
        drawn += draw();
    }
    SetAddress(device, 1, D3DTADDRESS_WRAP);
    // Puts back the water fog colour that the specular pass replaced with black.
    device->SetRenderState(D3DRS_FOGCOLOR, frame.waterFog);
    return drawn;
}

void CWaterPasses::SetTexturedStates(IDirect3DDevice8* device, const SFrame& frame) {
    // The sea texture's alpha blends it over what lies behind, and depth is written, so these
    // states can stand as the surface's only pass.
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    BindTexture(device, 0, frame.ocean);
    SetStageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
    SetColourOp(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetAlphaOp(device, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
    DisableStage(device, 1);
}

int CWaterPasses::FoamPass(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame) {
    // Foam is added with ONE/ONE under black fog: it can only brighten the water, and it fades
    // away with distance instead of adding fog colour.
    BindTexture(device, 0, frame.foamTexture);
    SetStageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
    SetColourOp(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    SetAlphaOp(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    DisableStage(device, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_FOGCOLOR, kBlack);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    return DrawTiles(device, engine, frame);
}

int CWaterPasses::Draw(IDirect3DDevice8* device, CEngine* engine, const SFrame& frame) {
    D3DLIGHT8 sun{};
    // Light 0 and the ambient are read first so they can be put back after the passes when
    // frame.sky replaces them.
    device->GetLight(0, &sun);
    DWORD ambient = 0xFFFFFFFF;
    device->GetRenderState(D3DRS_AMBIENT, &ambient);
    if (frame.sky) {
        const D3DLIGHT8 light = WaterLight(sun);
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        // The material's own colour, too, is seen by daylight: the night sea is dark under a dark sky.
        const DWORD day = ColourByte(Daylight(sun));
        device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_ARGB(255, day, day, day));
    }
    // The material and its mip bias are required; the one bias is shared by both texture stages.
    device->SetMaterial(&frame.material->colours);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    const DWORD bias = FloatToDWORD(frame.material->mipLodBias);
    SetStageState(device, 0, D3DTSS_MIPMAPLODBIAS, bias);
    SetStageState(device, 1, D3DTSS_MIPMAPLODBIAS, bias);
    device->SetRenderState(D3DRS_FOGCOLOR, frame.waterFog);

    int drawn = 0;
    // The skirt is drawn before the tiles, with its own bump frame and blend share.
    if (frame.skirt) drawn += DrawSkirt(device, engine, frame);
    if (frame.embm) {
        engine->SetWaterWantsReflection(true);
        IDirect3DTexture8* bump = (*frame.bumpFrames)[FrameIndex(static_cast<double>(frame.time) * 26.0, 26)];
        drawn += EmbmPasses(device, frame, bump, false, [&] { return DrawTiles(device, engine, frame); });
    } else {
        SetTexturedStates(device, frame);
        drawn += DrawTiles(device, engine, frame);
    }
    // Foam is drawn only from above the surface.
    if (!frame.below && frame.foam) drawn += FoamPass(device, engine, frame);

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (frame.sky) {
        device->SetLight(0, &sun);
        device->SetRenderState(D3DRS_AMBIENT, ambient);
    }
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    // Both stages go back to their own coordinate set, no texture transform and zero bias, so the
    // projected camera-space look-up does not carry into later draws.
    for (DWORD stage = 0; stage < 2; ++stage) {
        SetStageState(device, stage, D3DTSS_TEXCOORDINDEX, stage);
        SetStageState(device, stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        SetStageState(device, stage, D3DTSS_MIPMAPLODBIAS, FloatToDWORD(0.0f));
    }
    DisableStage(device, 1);
    // Hands the engine back its own fog colour, with fog, alpha test and blending off and depth
    // writes on.
    device->SetRenderState(D3DRS_FOGCOLOR, frame.engineFog);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    return drawn;
}
