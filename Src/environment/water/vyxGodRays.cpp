/*
 * Draws underwater light shafts as a row of slabs slanted along the sun, textured with an animated
 * caustic image and added onto the frame. Render sets the device state and chooses the texture
 * frame. It takes the colour from light 0 and has Build fill the slabs; Intensity scales both
 * their depth and their colour. The fog colour and fog end are saved first and put back
 * afterwards.
 */
#include "environment/water/vyxGodRays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "environment/water/vyxWaterPasses.h"

namespace {

// The light when nothing has made light 0 the sun's: a clear daylight.
constexpr D3DCOLORVALUE kDefaultSun = {1.0f, 0.95f, 0.85f, 1.0f};

}  // namespace

float CGodRays::Intensity(float time, float cameraY) {
    // Depth runs from 0 at y = 0 to 1 at y = -2000 and below. At y = -1000 it is 0.5, which makes
    // the second factor 0.65; the pulsing sine term gives a factor between 0.3 and 1.
    const float depth = std::min(-0.0005f * cameraY, 1.0f);
    return (std::fabs(std::sin(time)) * 0.7f + 0.3f) * ((1.0f - depth) * 0.7f + 0.3f);
}

void CGodRays::Build(const Vector3D& camera, const Vector3D& viewAxis, float sunX, float sunZ, float intensity,
                     float density, float textureSize, D3DCOLOR colour, SGeometry& out) {
    Vector3D view(viewAxis.x, 0.0f, viewAxis.z);
    view.Normalize();
    // (ax, az) is horizontal and at right angles to the view, so each slab spans 4000 units across
    // it.
    const float ax = -2000.0f * view.z, az = 2000.0f * view.x;
    // The slabs' bottom y is 500 units plus 1000 per unit of intensity below the camera.
    const float depth = camera.y - (1000.0f * intensity + 500.0f);
    // The start is 500 units behind the camera along the view and offset by minus the camera
    // height times the sun slope. It is then snapped down to a multiple of 200, so 450 becomes
    // 400.
    float x = std::floor((camera.x - camera.y * sunX - 500.0f * view.x) * 0.005f) * 200.0f;
    float z = std::floor((camera.z - camera.y * sunZ - 500.0f * view.z) * 0.005f) * 200.0f;
    // Density 1 spaces the slabs 200 units apart, giving 8 slabs over the 1500 covered; density 2
    // or more gives 100 units and 15 slabs.
    const float spacing = std::max(200.0f / density, 100.0f);
    const float repeat = 1.0f / textureSize;
    out.slabs = 0;
    for (float covered = 0.0f; covered < 1500.0f && out.slabs < kMaxSlabs; covered += spacing) {
        SVertex* v = &out.vertices[out.slabs * 6];
        // Texture coordinates come from world x and z, one repeat per textureSize units, so the
        // wrapped caustics stay fixed in the world.
        const float u0 = (x - ax) * repeat, v0 = (z - az) * repeat;
        const float u1 = (x + ax) * repeat, v1 = (z + az) * repeat;
        // The top row (y = 0) and the bottom row are black, and the middle row (y = -200) is
        // coloured. Under additive blending black adds nothing, so each slab fades at both ends.
        // Each vertex sits its y times (sunX, sunZ) off the top, which slants the slab along the
        // sun.
        v[0] = {x - ax, 0.0f, z - az, 0xFF000000, u0, v0};
        v[1] = {x + ax, 0.0f, z + az, 0xFF000000, u1, v1};
        v[2] = {x - ax - 200.0f * sunX, -200.0f, z - az - 200.0f * sunZ, colour, u0, v0};
        v[3] = {x + ax - 200.0f * sunX, -200.0f, z + az - 200.0f * sunZ, colour, u1, v1};
        v[4] = {x - ax + depth * sunX, depth, z - az + depth * sunZ, 0xFF000000, u0, v0};
        v[5] = {x + ax + depth * sunX, depth, z + az + depth * sunZ, 0xFF000000, u1, v1};
        const auto r = static_cast<std::uint16_t>(out.slabs * 6);
        // Each slab is two quads, top-to-middle and middle-to-bottom, as four triangles.
        const std::uint16_t triangles[12] = {r,
                                             static_cast<std::uint16_t>(r + 1),
                                             static_cast<std::uint16_t>(r + 3),
                                             r,
                                             static_cast<std::uint16_t>(r + 3),
                                             static_cast<std::uint16_t>(r + 2),
                                             static_cast<std::uint16_t>(r + 2),
                                             static_cast<std::uint16_t>(r + 3),
                                             static_cast<std::uint16_t>(r + 5),
                                             static_cast<std::uint16_t>(r + 2),
                                             static_cast<std::uint16_t>(r + 5),
                                             static_cast<std::uint16_t>(r + 4)};
        std::copy(std::begin(triangles), std::end(triangles), out.indices.begin() + out.slabs * 12);
        ++out.slabs;
        x += view.x * spacing;
        z += view.z * spacing;
    }
}

int CGodRays::Render(IDirect3DDevice8* device, CEngine* engine, float textureSize, float density,
                     const Vector3D& sunDirection) {
    // Culling is off because slabs are seen from both sides. ONE/ONE blending adds the light, and
    // with no depth writes the slabs never hide each other.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    for (DWORD stage = 1; stage <= 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetTexture(stage, nullptr);
    }
    DWORD fogColour = 0, fogEnd = 0;
    device->GetRenderState(D3DRS_FOGCOLOR, &fogColour);
    device->GetRenderState(D3DRS_FOGEND, &fogEnd);
    // Black fog ending at 2000 units makes distant slabs add nothing.
    device->SetRenderState(D3DRS_FOGCOLOR, 0);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(2000.0f));
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    engine->ApplyTransforms(device);
    device->SetVertexShader(kFVF);

    const float time = engine->GetTime();
    char name[32];
    // FrameIndex picks the frame among 32 from 12 steps per second of engine time.
    std::snprintf(name, sizeof name, "caustlow\\caust%02d", CWaterPasses::FrameIndex(static_cast<double>(time) * 12.0, 32));
    engine->LoadTexture(".\\textures\\", name, 0, D3DFMT_UNKNOWN);
    CTexture* texture = engine->FindEngineTexture(".\\textures\\", name);
    // If the texture is missing or fails to bind, stage 0 is left with no texture rather than the
    // last one bound.
    if (!texture || !texture->Bind(device, 0)) device->SetTexture(0, nullptr);

    const Vector3D camera = *engine->GetCameraPos();
    const float k = Intensity(time, camera.y);
    D3DLIGHT8 sun{};
    BOOL sunOn = FALSE;
    device->GetLight(0, &sun);
    device->GetLightEnable(0, &sunOn);
    // Light 0 is taken as the sun when it is enabled; otherwise kDefaultSun is used.
    const D3DCOLORVALUE light = sunOn ? sun.Diffuse : kDefaultSun;
    const float shade = k * 0.4f;
    const D3DCOLOR colour = CWaterPasses::WaterFog(shade, shade, shade, light.r, light.g, light.b);
    SGeometry geometry;
    Build(camera, engine->GetMatrix(CEngine::MATRIX_VIEW)->GetZAxis(), sunDirection.x, sunDirection.z, k, density,
          textureSize, colour, geometry);
    if (geometry.slabs > 0)
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(geometry.slabs * 6),
                                       static_cast<UINT>(geometry.slabs * 4), geometry.indices.data(), D3DFMT_INDEX16,
                                       geometry.vertices.data(), sizeof(SVertex));

    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Fog colour and fog end return to their saved values, while fog itself is left off.
    device->SetRenderState(D3DRS_FOGCOLOR, fogColour);
    device->SetRenderState(D3DRS_FOGEND, fogEnd);
    return 0;
}
