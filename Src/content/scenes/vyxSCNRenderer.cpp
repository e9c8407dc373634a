/*
 * Draws a loaded SCN scene in one engine pass. Render first decides from the water and the scene's
 * settings whether this pass draws the scene at all. It then culls and refills the index buffer
 * and runs CPasses steps in a fixed order: Base draws the visible attribute ranges; an additive
 * caustic layer follows under water; then swaying, distance-faded grass; then an additive
 * flashlight; Finish resets the texture stages. CPasses shares one SSceneFrame, and most steps put
 * back the device state they change so the next step starts from known settings. Flashlight
 * refills the index buffer with its own shorter cull, so it has to come after every step that
 * draws the main cull.
 */
#include "content/scenes/vyxSCNRenderer.h"

#include <algorithm>
#include <cmath>

#include "content/models/vyxMeshRenderer.h"
#include "content/scenes/vyxSCNLoader.h"
#include "content/scenes/vyxSCNVertexVariants.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxScene.h"
#include "engine/vyxShaderManager.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/water/vyxWater.h"
#include "platform/system/vyxRandom.h"

using kivMath::Vector4D;

namespace {

using SAttribute = SCNLoader::SAttribute;

// Sets the colour and alpha operation of one texture stage together with both arguments of each.
void SetStageOps(IDirect3DDevice8* device, DWORD stage, DWORD colourOp, DWORD colour1, DWORD colour2, DWORD alphaOp,
              DWORD alpha1, DWORD alpha2) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, colour1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, colour2);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alpha1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, alpha2);
}

// A null texture unbinds the stage, so the texture of an earlier draw is not left on it.
void Bind(IDirect3DDevice8* device, CTexture* texture, DWORD stage) {
    if (texture) texture->Bind(device, stage);
    else device->SetTexture(stage, nullptr);
}

// Writes one four-float register, into the pixel shader's constants when `pixel` is set, else into
// the vertex shader's.
void SetConstant(IDirect3DDevice8* device, bool pixel, DWORD reg, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    if (pixel) device->SetPixelShaderConstant(reg, v, 1);
    else device->SetVertexShaderConstant(reg, v, 1);
}

// An attribute whose range was never filled keeps lowest 0xFFFFFFFF above highest 0 and fails the
// first test; a count under 3 holds no whole triangle.
bool Drawable(const SAttribute& a) { return a.highest >= a.lowest && a.visible && a.count >= 3; }

// Vertices lowest..highest, triangles count / 3 from index `first`: lowest 10, highest 19, count
// 12, first 300 draws 10 vertices and 4 triangles from index 300.
void DrawRange(IDirect3DDevice8* device, const SAttribute& a) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, a.lowest, a.highest - a.lowest + 1, a.first, a.count / 3);
}

Vector3D SunDirection(CEngine* engine) {
    Vector3D sun;
    engine->GetSkyDome()->GetSunDirection(sun);
    return sun;
}

// The light of the hour: light 0 as the sky set it (its sunlight, through the level's _FilterLight),
// which lights every model too. Without the sky a scene keeps the light it was made with.
D3DCOLORVALUE SceneLight(CEngine* engine, IDirect3DDevice8* device) {
    // Each channel is clamped to 0..1 and a non-finite one becomes 1; with no sky, or when light 0
    // cannot be read, the light is white.
    D3DCOLORVALUE white{1.0f, 1.0f, 1.0f, 1.0f};
    if (!engine->IsSkyEnabled()) return white;
    D3DLIGHT8 sun{};
    if (FAILED(device->GetLight(0, &sun))) return white;
    const auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; };
    return {unit(sun.Diffuse.r), unit(sun.Diffuse.g), unit(sun.Diffuse.b), 1.0f};
}

// Each channel is rounded to a byte over an opaque alpha: 0.5 gives 0.5 x 255 + 0.5 = 128.
D3DCOLOR PackOpaque(const D3DCOLORVALUE& c) {
    const auto byte = [](float v) { return static_cast<DWORD>(v * 255.0f + 0.5f); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// What one draw of the scene needs from the frame.
struct SSceneFrame {
    SCNLoader& scene;
    IDirect3DDevice8* device;
    CEngine* engine;
    bool below;       // the view-below flag
    bool special;     // the reflection or the clipped pass
    // Counter-clockwise culling in the reflection pass, clockwise otherwise.
    DWORD cullMode;
    // CausticTextureScale(engine, 256), handed on to the grass build.
    float causticScale;
};

class CPasses {
public:
    // Keeps a reference to the frame, so the frame must outlive the CPasses.
    explicit CPasses(const SSceneFrame& frame) : f(frame), s(frame.scene), d(frame.device), e(frame.engine) {}

    CTexture* Texture(const std::string& name, UINT levels) { return s.DrawTexture(e, name, levels); }

    // Binds the buffers with the stride of the vertex layout in use. The fixed-function format is
    // set only off the shader path, so it does not replace a vertex shader bound just before. The
    // world matrix is the identity because the scene's vertices are drawn as they are stored.
    void BindBuffers(bool shaderPath) {
        const bool tangents = s.AreTangentsActive();
        const UINT stride = tangents ? CSCNVertexVariants::kTangentStride : CSCNVertexVariants::kStride;
        d->SetStreamSource(0, s.GetVertexBuffer(), stride);
        d->SetIndices(s.GetIndexBuffer(), 0);
        if (!shaderPath) d->SetVertexShader(tangents ? CSCNRenderer::kTangentFallbackFVF : CSCNVertexVariants::kFVF);
        e->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
        e->ApplyTransforms(d);
        for (DWORD stage = 0; stage < 2; ++stage) d->SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, s.GetMipBias());
    }

    // Draws every drawable attribute range once with its base texture, and the light map or the
    // tangent shaders where the scene has them. Stage 2 multiplies by the light of the hour and is
    // switched off again at the end.
    void Base(CTexture* caustic) {
        const bool tangents = s.AreTangentsActive();
        const bool lightmaps = s.HasLightmaps();
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, f.cullMode);
        SetStageOps(d, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        SetStageOps(d, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        // Under water with light maps the blend factors and alpha reference are left as the device
        // has them; otherwise the reference is 31 with GREATEREQUAL.
        if (!(f.below && lightmaps)) {
            d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            d->SetRenderState(D3DRS_ALPHAREF, 31);
            d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        }
        // Under water the caustic texture lies on the second coordinates, the caustic projection.
        const bool caustics = f.below && !f.special && e->IsCaustics() && !lightmaps;
        // Render passes its ripple texture in here; without caustics stage 1 is unbound.
        Bind(d, caustics ? caustic : nullptr, 1);
        // The third stage lays the light of the hour over what the first two made; the shaders
        // take it in their constants.
        const D3DCOLORVALUE light = SceneLight(e, d);
        d->SetRenderState(D3DRS_TEXTUREFACTOR, PackOpaque(light));
        SetStageOps(d, 2, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT);

        DWORD pixelShader = 0;
        bool shaders = false;
        // Specular fades with depth: camera y -2500 gives 2500 x 0.0002 = 0.5, so depthFade 0.5;
        // at y 0 or above it stays 1, and from y -5000 down it is 0.
        float depthFade = 1.0f;
        if (tangents) {
            shaders = BindTangentShaders(pixelShader);
            depthFade = 1.0f - std::clamp(e->GetCameraPos()->y * -0.0002f, 0.0f, 1.0f);
        }
        // Called after BindTangentShaders, so when those shaders fail the fixed-function format is
        // set instead.
        BindBuffers(shaders);

        for (const SAttribute& a : s.Attributes()) {
            if (!Drawable(a)) continue;
            const SCNLoader::SMaterialEntry& material = s.Materials()[a.material];
            // Opaque attributes, and every attribute of a light-mapped scene, draw without blend
            // or alpha test. The cull mode is put back in case an earlier alpha-tested attribute
            // turned culling off.
            if (!a.alpha || lightmaps) {
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
                if (s.Settings().noCullOnAlpha) d->SetRenderState(D3DRS_CULLMODE, f.cullMode);
            } else {
                // Blended attributes turn the alpha test on only for alpha-tested materials, which
                // with noCullOnAlpha are also drawn from both sides.
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                if (material.IsAlphaTested()) {
                    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                    if (s.Settings().noCullOnAlpha) d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                }
            }
            Bind(d, material.base, 0);
            bool shaderOff = false;
            if (shaders) {
                // Material colours scaled by the light of the hour replace the default pixel
                // constants BindTangentShaders wrote; an entry without a material uses all-zero
                // colours.
                const D3DMATERIAL8 c = material.material ? material.material->colours : D3DMATERIAL8{};
                SetConstant(d, true, 0, c.Ambient.r * light.r, c.Ambient.g * light.g, c.Ambient.b * light.b, 0.0f);
                SetConstant(d, true, 1, c.Diffuse.r * light.r, c.Diffuse.g * light.g, c.Diffuse.b * light.b, 0.0f);
                SetConstant(d, true, 2, c.Specular.r * light.r * depthFade, c.Specular.g * light.g * depthFade,
                            c.Specular.b * light.b * depthFade, 0.0f);
                Bind(d, material.normal, 1);
                // Without a normal map the texture is drawn plainly: the vertex shader's colours are
                // light directions meant for the pixel shader, not colours.
                if (!material.normal) {
                    d->SetPixelShader(0);
                    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                    shaderOff = true;
                }
            }
            // The light map replaces whatever stage 1 held; vertex colours light the faces only
            // when the attribute has no light map.
            if (lightmaps) {
                Bind(d, a.lightmap, 1);
                d->SetRenderState(D3DRS_COLORVERTEX, a.lightmap ? FALSE : TRUE);
            }
            DrawRange(d, a);
            // Puts back the shader and the modulate operation so the next attribute starts on the
            // shader path again.
            if (shaderOff) {
                d->SetPixelShader(pixelShader);
                d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            }
        }
        // The third stage, the pixel shader, alpha test and blending are all switched off so the
        // steps after Base start without them.
        d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetPixelShader(0);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    // The tangent-space shaders with their frame constants; false when either cannot be made.
    bool BindTangentShaders(DWORD& pixelShader) {
        // Both shaders are looked up by name in the shader manager and loaded only when it does
        // not have them yet. The declaration lists the tangent vertex layout. `pixelShader` is
        // returned so Base can bind it again after drawing without it.
        CShaderManager* manager = e->GetShaderManager();
        if (!manager) return false;
        DWORD vertexShader = manager->GetVertexShader(CSCNRenderer::kVertexShaderName);
        if (!vertexShader) {
            static const DWORD declaration[] = {
                D3DVSD_STREAM(0),
                D3DVSD_REG(0, D3DVSDT_FLOAT3),   // position
                D3DVSD_REG(1, D3DVSDT_FLOAT3),   // normal
                D3DVSD_REG(2, D3DVSDT_FLOAT2),   // base coordinates
                D3DVSD_REG(3, D3DVSDT_FLOAT3),   // tangent
                D3DVSD_REG(4, D3DVSDT_FLOAT3),   // binormal
                D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                D3DVSD_END()};
            vertexShader = manager->LoadVertexShader(CSCNRenderer::kVertexShaderName, d, declaration,
                                                     CSCNRenderer::kVertexShaderFile, nullptr);
        }
        pixelShader = manager->GetPixelShader(CSCNRenderer::kPixelShaderName);
        if (!pixelShader)
            pixelShader =
                manager->LoadPixelShader(CSCNRenderer::kPixelShaderName, d, CSCNRenderer::kPixelShaderFile, nullptr);
        if (!vertexShader || !pixelShader) return false;
        d->SetVertexShader(vertexShader);
        d->SetPixelShader(pixelShader);
        // Vertex constants 0 to 3 hold the transposed view x projection matrix.
        Matrix4D viewProjection = *e->GetMatrix(CEngine::MATRIX_VIEW) * *e->GetMatrix(CEngine::MATRIX_PROJECTION);
        viewProjection.Transpose();
        d->SetVertexShaderConstant(0, viewProjection.Data(), 4);
        // The light sits 3000 along the sun direction from the camera. Under water it also circles
        // with angle 2 x time; above water the angle stays 0, which gives a fixed offset of (0, 0,
        // 1000).
        const float a = f.below ? 2.0f * e->GetTime() : 0.0f;
        const Vector3D camera = *e->GetCameraPos();
        const Vector3D light =
            Vector3D(1000.0f * std::sin(a), 500.0f * std::sin(a), 1000.0f * std::cos(a)) + SunDirection(e) * 3000.0f +
            camera;
        SetConstant(d, false, 4, light.x, light.y, light.z, 1.0f);
        SetConstant(d, false, 5, 0.5f, 0.5f, 0.5f, 0.5f);
        SetConstant(d, false, 6, camera.x, camera.y, camera.z, 0.0f);
        // Default pixel constants, overwritten for each attribute in Base.
        SetConstant(d, true, 0, 0.3f, 0.3f, 0.3f, 0.0f);
        SetConstant(d, true, 1, 1.0f, 1.0f, 1.0f, 0.0f);
        SetConstant(d, true, 2, 0.5f, 0.5f, 0.6f, 0.0f);
        return true;
    }

    // Draws the same ranges again with whatever state the caller set.
    void DrawVisible() {
        for (const SAttribute& a : s.Attributes())
            if (Drawable(a)) DrawRange(d, a);
    }

    // Adds the caustic light over the base with ONE/ONE blending through the shared caustics
    // vertex shader. Fog is turned off for this layer and its colour and enable restored
    // afterwards. The same faces are drawn again at z bias 1 with a LESS depth test, and the
    // defaults are put back once they are drawn.
    void CausticsWithShader(CTexture* caustic) {
        const DWORD shader = CMeshRenderer::CausticsShader(e, d);
        if (!shader) return;   // tried again next frame
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        DWORD fogColour = 0, fog = FALSE;
        d->GetRenderState(D3DRS_FOGCOLOR, &fogColour);
        d->GetRenderState(D3DRS_FOGENABLE, &fog);
        d->SetRenderState(D3DRS_FOGCOLOR, 0);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        Bind(d, caustic, 0);
        SetStageOps(d, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        CMeshRenderer::SetCausticsConstants(d, e, SunDirection(e), 0.35f, e->GetFog().end,
                                            s.Settings().causticScale / 128.0f);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_ZBIAS, 1);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        d->SetVertexShader(shader);
        DrawVisible();
        d->SetRenderState(D3DRS_ZBIAS, 0);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_FOGCOLOR, fogColour);
        d->SetRenderState(D3DRS_FOGENABLE, fog);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }

    // Adds caustics to a light-mapped scene through fixed-function lighting. The base coordinates
    // are scaled by causticScale: 0.2 repeats the caustic 5 times where the base texture repeats
    // once. Light 0 is greyed to 0.3 x (r + g + b), 0.9 for white, and put back afterwards. The
    // material's diffuse is the caustic strength and its ambient half of that. Black fog fades the
    // additive layer out with distance instead of adding fog colour.
    void CausticsOnLightmaps(CTexture* caustic) {
        const float scale = s.Settings().causticScale;
        const auto textureMatrix = vyxLib::ToD3D(Matrix4D::Scaling(scale, scale, 1.0f));
        Bind(d, caustic, 0);
        SetStageOps(d, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        d->SetTransform(D3DTS_TEXTURE0, &textureMatrix);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        DWORD fogColour = 0, fog = FALSE;
        d->GetRenderState(D3DRS_FOGCOLOR, &fogColour);
        d->GetRenderState(D3DRS_FOGENABLE, &fog);
        d->SetRenderState(D3DRS_FOGCOLOR, 0);

        D3DLIGHT8 sun{};
        d->GetLight(0, &sun);
        D3DLIGHT8 grey = sun;
        const float level = 0.3f * (sun.Diffuse.r + sun.Diffuse.g + sun.Diffuse.b);
        grey.Diffuse = {level, level, level, sun.Diffuse.a};
        d->SetLight(0, &grey);
        const float strength = s.Settings().causticStrength;
        D3DMATERIAL8 material{};
        material.Diffuse = {strength, strength, strength, 1.0f};
        material.Ambient = {0.5f * strength, 0.5f * strength, 0.5f * strength, 1.0f};
        d->SetMaterial(&material);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        for (const SAttribute& a : s.Attributes()) {
            if (!Drawable(a)) continue;
            // Stage 1 multiplies in the attribute's light map, or is switched off when it has
            // none.
            Bind(d, a.lightmap, 1);
            d->SetTextureStageState(1, D3DTSS_COLOROP, a.lightmap ? D3DTOP_MODULATE : D3DTOP_DISABLE);
            d->SetRenderState(D3DRS_COLORVERTEX, a.lightmap ? FALSE : TRUE);
            DrawRange(d, a);
        }
        d->SetRenderState(D3DRS_FOGCOLOR, fogColour);
        d->SetRenderState(D3DRS_FOGENABLE, fog);
        d->SetLight(0, &sun);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }

    // One-weight vertex blending between an identity matrix and one moved by (200 sin(t/2), 50
    // cos(t/2), 200 cos(t/2)) x animationScale, so how far a vertex swings depends on its weight;
    // at t 0 and scale 1 the offset is (0, 50, 200).
    void StartSway() {
        const float t = e->GetTime();
        const float k = s.Settings().animationScale;
        const auto identity = vyxLib::ToD3D(Matrix4D(1.0f));
        const auto sway = vyxLib::ToD3D(
            Matrix4D::Translation(200.0f * std::sin(t / 2.0f) * k, 50.0f * std::cos(t / 2.0f) * k,
                                  200.0f * std::cos(t / 2.0f) * k));
        d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
        d->SetTransform(D3DTS_WORLDMATRIX(0), &identity);
        d->SetTransform(D3DTS_WORLDMATRIX(1), &sway);
    }

    // Draws the grass clusters blended and from both sides. Stage 0's alpha is texture alpha x the
    // texture factor, which carries each cluster's fade; stage 1 doubles in the ripple texture.
    void Grass(CTexture* caustic) {
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        SetStageOps(d, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR);
        Bind(d, caustic, 1);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        SetStageOps(d, 1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
                 D3DTA_CURRENT);
        d->SetRenderState(D3DRS_ALPHAREF, 31);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        StartSway();
        const CSCNCluster::SBuildContext context = s.ClusterContext(e, f.causticScale);
        const CFrustum& frustum = *e->GetFrustum();
        const Vector3D camera = *e->GetCameraPos();
        for (const auto& cluster : s.Clusters()) {
            // Cleared before the frustum test, so clusters skipped here are never counted as
            // holding the camera when Flashlight reads the flag.
            cluster->SetCameraInside(false);
            if (frustum.BoxInFrustum(cluster->GetBoxMin(), cluster->GetBoxMax()) == CFrustum::Outside) continue;
            // The distance is to the cluster's bounding sphere, so it turns negative once the
            // camera is inside.
            const float distance = (camera - cluster->GetCentre()).Length() - cluster->GetRadius();
            const int alpha = CSCNRenderer::GrassAlpha(distance, s.Settings().grassFadeNear, s.Settings().grassFadeFar);
            if (alpha < 0) {
                // Beyond the far fade distance the cluster is released instead of drawn.
                cluster->Release();
                continue;
            }
            if (distance < 0.0f) cluster->SetCameraInside(true);
            // The fade alpha goes in the top byte over white: alpha 127 gives 0x7FFFFFFF.
            d->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(alpha) << 24 | 0xFFFFFFu);
            cluster->Draw(e, d, context);
        }
        d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        d->SetRenderState(D3DRS_CULLMODE, f.cullMode);
    }

    // Adds a flickering flashlight cone from the camera over nearby faces. It swaps in the second
    // projection and a far plane pulled in to `range`, culls and refills the index buffer for that
    // frustum, then draws the faces additively. Grass clusters that hold the camera are drawn
    // again. Everything is put back afterwards, the shared frustum's far plane included, but the
    // index buffer keeps the flashlight's ranges.
    void Flashlight(bool grassDrawn) {
        const float intensity = s.Settings().flashlightIntensity;
        const float brightness = s.Settings().flashlightBrightness;
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        BindBuffers(false);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        SetStageOps(d, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTA_TFACTOR);
        // Brightness 1 gives a grey between 128 and 143, drawn anew each frame.
        const DWORD grey =
            static_cast<DWORD>(CSCNRenderer::FlashlightLevel(brightness, vyxPlatform::CRandom::Next() % 16));
        d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u | grey << 16 | grey << 8 | grey);

        // The light's picture projected from the camera: a larger intensity, a narrower cone. The
        // picture spans 1 / (intensity x intensity) of the distance to either side.
        const float i = 1.0f / (std::fabs(intensity) > 1e-6f ? intensity : 1e-6f);
        // Intensity 2 gives i = 0.5. Projected from camera-space positions and clamped, the
        // picture does not repeat outside the cone.
        const Matrix4D cone(Vector4D(0.5f / i, 0, 0, 0), Vector4D(0, -0.5f / i, 0, 0),
                            Vector4D(0.5f * i, 0.5f * i, i, 0), Vector4D(0, 0, 0, 1));
        const auto coneMatrix = vyxLib::ToD3D(cone);
        Bind(d, Texture("GUI\\flashlight", 1), 1);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        d->SetTransform(D3DTS_TEXTURE1, &coneMatrix);
        d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
        d->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        SetStageOps(d, 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT,
                 D3DTA_CURRENT);

        DWORD fog[4] = {};
        const D3DRENDERSTATETYPE fogStates[4] = {D3DRS_FOGCOLOR, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGENABLE};
        for (int k = 0; k < 4; ++k) d->GetRenderState(fogStates[k], &fog[k]);
        DWORD fogMode = D3DFOG_NONE;
        d->GetRenderState(D3DRS_FOGTABLEMODE, &fogMode);
        // Black linear fog fades the light out between half of `range` and `range`: brightness 1
        // gives 300 to 600.
        const float range = (brightness + 1.0f) * 300.0f;
        d->SetRenderState(D3DRS_FOGCOLOR, 0);
        d->SetRenderState(D3DRS_FOGEND, FloatToDWORD(range));
        d->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(range * 0.5f));
        d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);

        const Matrix4D projection = *e->GetMatrix(CEngine::MATRIX_PROJECTION);
        e->SetMatrix(CEngine::MATRIX_PROJECTION, e->GetSecondProjection());
        e->ApplyTransforms(d);
        CFrustum& frustum = *e->GetFrustum();
        const Vector4D farPlane = *frustum.GetPlane(CFrustum::Far);
        const Matrix4D& inverseView = *e->GetMatrix(CEngine::MATRIX_INVERSE_VIEW);
        const Vector3D forward = Vector3D(inverseView(2, 0), inverseView(2, 1), inverseView(2, 2)).GetNormalized();
        const Vector3D reach = *e->GetCameraPos() + forward * range;
        // The far plane faces back toward the camera and passes through the point `range` ahead of
        // it, so the cull keeps only faces within reach.
        frustum.SetPlane(CFrustum::Far, -forward.x, -forward.y, -forward.z, kivMath::Dot(forward, reach));

        if (s.CullAndRefill(e, frustum)) {
            // No depth writes and z bias 3 lay the light over surfaces already drawn without
            // hiding anything drawn later.
            d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            d->SetRenderState(D3DRS_ZBIAS, 3);
            for (const SAttribute& a : s.Attributes()) {
                if (!Drawable(a)) continue;
                Bind(d, s.Materials()[a.material].base, 0);
                DrawRange(d, a);
            }
            if (grassDrawn) {
                StartSway();
                d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                const CSCNCluster::SBuildContext context = s.ClusterContext(e, f.causticScale);
                for (const auto& cluster : s.Clusters())
                    if (cluster->IsCameraInside()) cluster->Draw(e, d, context);
            }
        }

        // The engine's frustum was changed in place, so its far plane must be restored or later
        // culls would use the short one.
        frustum.SetPlane(CFrustum::Far, farPlane.x, farPlane.y, farPlane.z, farPlane.w);
        e->SetMatrix(CEngine::MATRIX_PROJECTION, projection);
        e->ApplyTransforms(d);
        for (int k = 0; k < 4; ++k) d->SetRenderState(fogStates[k], fog[k]);
        d->SetRenderState(D3DRS_FOGTABLEMODE, fogMode);
        d->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, f.cullMode);
        d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_ZBIAS, 0);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }

    // Returns stages 0 and 1 to plain texturing settings with wrap addressing and no bound
    // textures.
    void Finish() {
        d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        SetStageOps(d, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
                 D3DTA_CURRENT);
        d->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->SetTexture(0, nullptr);
        d->SetTexture(1, nullptr);
    }

private:
    const SSceneFrame& f;
    SCNLoader& s;
    IDirect3DDevice8* d;
    CEngine* e;
};

}  // namespace

// Without water, or with water that is not renderable, the view is never below. In the clipped
// pass the water's below flag is read inverted.
bool CSCNRenderer::IsViewBelow(CEngine* engine) {
    const CWater* water = engine ? engine->GetWater() : nullptr;
    if (!water || !water->IsRenderable()) return false;
    return engine->IsSkipNormalPass() ? !water->IsBelow() : water->IsBelow();
}

// The normal pass always draws the scene. The reflection and clipped passes draw it only when the
// setting for the side the view is on allows it.
bool CSCNRenderer::IsDrawnInPass(const SCNLoader& scene, CEngine* engine, bool viewBelow) {
    const SCNLoader::SSettings& s = scene.Settings();
    if (engine->IsReflectionPass() && !(viewBelow ? s.reflectionBelow : s.reflectionAbove)) return false;
    if (engine->IsSkipNormalPass() && !(viewBelow ? s.clippedBelow : s.clippedAbove)) return false;
    return true;
}

// A negative result means past the far distance. With near 400 and far 500, d 450 gives (1 - 0.5)
// x 255 = 127.5, truncated to 127; d 500 gives 0.
int CSCNRenderer::GrassAlpha(float d, float nearDistance, float farDistance) {
    if (d > farDistance) return -1;
    if (d <= nearDistance) return 255;
    return static_cast<int>((1.0f - (d - nearDistance) / (farDistance - nearDistance)) * 255.0f);
}

// Brightness 1.5 with random 10 gives 192 + 10 = 202; brightness 2 with random 15 gives 271,
// clamped to 255.
int CSCNRenderer::FlashlightLevel(float brightness, int random) {
    const float level = static_cast<float>(random) + std::trunc(brightness * 128.0f);
    return static_cast<int>(std::clamp(level, 0.0f, 255.0f));
}

// Returns 0 in every case. Draws nothing without a box tree or buffers, or when the pass excludes
// the scene. Grass clusters are built here while none exist and the scene has grass.
int CSCNRenderer::Render(SCNLoader& scene, IDirect3DDevice8* device, CEngine* engine) {
    if (!device || !engine || scene.BoxTree().Empty() || !scene.GetIndexBuffer() || !scene.GetVertexBuffer()) return 0;
    const bool below = IsViewBelow(engine);
    if (!IsDrawnInPass(scene, engine, below)) return 0;
    const bool special = engine->IsReflectionPass() || engine->IsSkipNormalPass();
    if (scene.Clusters().empty() && !scene.Grass().empty()) scene.BuildClusters(engine);

    const SSceneFrame frame{scene,   device,
                       engine,  below,
                       special, engine->IsReflectionPass() ? DWORD{D3DCULL_CCW} : DWORD{D3DCULL_CW},
                       scene.CausticTextureScale(engine, 256.0f)};
    CPasses passes(frame);
    // The ripple texture goes to Base and Grass; the second caustic texture goes only to the
    // caustic layers.
    CTexture* ripples = passes.Texture("caust1\\caust", 0);
    CTexture* caustic = passes.Texture("caust\\caust", 0);
    // In the clipped pass from under water the last refill is drawn again.
    if (!(engine->IsSkipNormalPass() && below) && !scene.CullAndRefill(engine, *engine->GetFrustum())) return 0;

    passes.Base(ripples);
    // The caustic layer takes the shader path with tangents and the light-map path otherwise; a
    // scene with neither gets none.
    if (below && !special && engine->IsCaustics()) {
        if (scene.AreTangentsActive()) passes.CausticsWithShader(caustic);
        else if (scene.HasLightmaps()) passes.CausticsOnLightmaps(caustic);
    }
    // Grass is drawn only under water in the normal pass, and Flashlight is told so that it can
    // redraw the clusters that hold the camera.
    const bool grass = !special && below;
    if (grass) passes.Grass(ripples);
    if (!special && scene.Settings().flashlight) passes.Flashlight(grass);
    passes.Finish();
    return 0;
}
