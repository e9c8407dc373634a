/*
 * Checks the device's fixed-function lighting. Each test sets lights, a material and render
 * states, draws quads through DrawPrimitiveUP and compares the pixels read back with colours
 * worked out from the lighting sums. The fixture turns lighting on with black ambient, sets a
 * material whose diffuse is 1, 0.5, 0.25, and sets a position-plus-normal vertex format, so a
 * light falling straight on gives 255, 128, 64. Several tests draw over the same pixel again after
 * changing one state, so each check sees only the latest draw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DrawFixture.h"
#include "platform/gfx/vyxDeviceState.h"

namespace {

// Identity view and projection: x and y in -1..1 cover the screen, z is depth.
class Lighting : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        // Black ambient means every colour in these tests comes from an enabled light or the
        // material's emissive, which is why a disabled light must leave pure black.
        device->SetRenderState(D3DRS_AMBIENT, 0);
        D3DMATERIAL8 material;
        // Scaled to bytes, 1, 0.5 and 0.25 give 255, 127.5 and 63.75, which the checks expect as
        // 255, 128, 64.
        material.Diffuse = D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 1.0f};
        device->SetMaterial(&material);
        // Lit output through the default cascade's diffuse.
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    }

    // A quad over x0..x1, y0..y1 facing the camera (normal towards -z).
    HRESULT Quad(float x0, float y0, float x1, float y1, float z = 0.5f) {
        // Each vertex is a position followed by the normal (0, 0, -1), which points back towards
        // the viewer looking along +z.
        const LitVertex quad[4] = {{x0, y0, z, 0, 0, -1}, {x0, y1, z, 0, 0, -1}, {x1, y1, z, 0, 0, -1}, {x1, y0, z, 0, 0, -1}};
        // A fan of four vertices makes two triangles that together fill the rectangle.
        return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(LitVertex));
    }
};

}  // namespace

TEST_F(Lighting, ADirectionalLightScalesTheMaterialByTheCosine) {
    D3DLIGHT8 sun;
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};   // into the screen, onto the quad
    // The light travels along +z and the normal points along -z, so the cosine between the normal
    // and the direction to the light is 1 and the material's diffuse shows unscaled.
    ASSERT_EQ(device->SetLight(0, &sun), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    ASSERT_EQ(Quad(-1, -1, 1, 1), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_ARGB(255, 255, 128, 64))) << Hex(Pixel(32, 24));

    // Sixty degrees off the normal: half as bright.
    sun.Direction = D3DVECTOR{std::sin(1.0471976f), 0.0f, std::cos(1.0471976f)};
    // Setting the light again while it stays enabled is enough for the next draw to use the new
    // direction.
    device->SetLight(0, &sun);
    ASSERT_EQ(Quad(-1, -1, 1, 1), D3D_OK);
    // 1.0471976 radians is sixty degrees, whose cosine is 0.5, so 255, 127.5 and 63.75 halve to
    // about 128, 64 and 32.
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_ARGB(255, 128, 64, 32))) << Hex(Pixel(32, 24));

    // Switched off: only the (black) ambient remains.
    device->LightEnable(0, FALSE);
    ASSERT_EQ(Quad(-1, -1, 1, 1), D3D_OK);
    EXPECT_EQ(Pixel(32, 24), D3DCOLOR_ARGB(255, 0, 0, 0));
    // Starting from TRUE makes the check prove that GetLightEnable wrote FALSE back.
    BOOL enabled = TRUE;
    ASSERT_EQ(device->GetLightEnable(0, &enabled), D3D_OK);
    EXPECT_FALSE(enabled);
    // Index 5 has never been given a light, so reading it fails.
    EXPECT_EQ(device->GetLight(5, &sun), D3DERR_INVALIDCALL);
}

TEST_F(Lighting, APointLightReachesOnlyItsRange) {
    D3DLIGHT8 lamp;
    lamp.Type = D3DLIGHT_POINT;
    lamp.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    // The left quad's corners lie about 0.57 from the lamp (offsets 0.2, 0.2, 0.5) and the right
    // quad's nearest corners about 1.14 (offsets 1.0, 0.2, 0.5), one on each side of the 0.9
    // range.
    lamp.Position = D3DVECTOR{-0.5f, 0.0f, 0.0f};
    lamp.Range = 0.9f;
    lamp.Attenuation0 = 1.0f;
    device->SetLight(0, &lamp);
    device->LightEnable(0, TRUE);
    // Left quad: every vertex within range; right quad: every vertex beyond it.
    ASSERT_EQ(Quad(-0.7f, -0.2f, -0.3f, 0.2f), D3D_OK);
    ASSERT_EQ(Quad(0.5f, -0.2f, 0.9f, 0.2f), D3D_OK);
    // Both quads are drawn before a single read-back, so the lit and unlit areas come from the
    // same frame.
    const std::vector<std::uint8_t> px = ReadBack();
    const D3DCOLOR lit = PixelAt(px, kWidth, 16, 24), unlit = PixelAt(px, kWidth, 54, 24);
    // This is the red byte of 0xAARRGGBB; red is the material's strongest channel, so any real
    // light shows there first.
    EXPECT_GT((lit >> 16) & 0xFF, 100u) << Hex(lit);
    // Beyond the range the lamp adds nothing, and the ambient is black.
    EXPECT_EQ(unlit, D3DCOLOR_ARGB(255, 0, 0, 0)) << Hex(unlit);
}

TEST_F(Lighting, AmbientAndEmissiveLightADrawWithoutNormals) {
    // A grey 128 ambient times the material's red ambient gives red 128, and the emissive half
    // blue adds 127.5, seen as 128; with no light enabled, diffuse adds nothing.
    device->SetRenderState(D3DRS_AMBIENT, D3DCOLOR_XRGB(128, 128, 128));
    D3DMATERIAL8 material;
    material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = D3DCOLORVALUE{1.0f, 0.0f, 0.0f, 1.0f};
    material.Emissive = D3DCOLORVALUE{0.0f, 0.0f, 0.5f, 1.0f};
    device->SetMaterial(&material);
    struct Plain {
        float x, y, z;
    };
    const Plain quad[4] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    // Without D3DFVF_NORMAL the vertices carry no normals, yet ambient and emissive still apply.
    device->SetVertexShader(D3DFVF_XYZ);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Plain)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_ARGB(255, 128, 0, 128))) << Hex(Pixel(32, 24));
}

TEST_F(Lighting, ASpotLightsConeCutsAndSpecularIsAddedWithSpecularEnable) {
    D3DLIGHT8 spot;
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    spot.Position = D3DVECTOR{-0.5f, 0.0f, 0.0f};
    spot.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};   // straight at the left quad
    spot.Range = 10.0f;
    spot.Attenuation0 = 1.0f;
    // Theta and Phi are full cone angles, so the inner and outer half-angles are 0.6 and 1.0
    // radians.
    spot.Theta = 1.2f;   // the left quad's corners lie 0.52 off the axis, the right one's beyond 1.1
    spot.Phi = 2.0f;
    // Falloff only shapes the band between the two cones, and neither quad lies in it.
    spot.Falloff = 1.0f;
    device->SetLight(0, &spot);
    device->LightEnable(0, TRUE);
    ASSERT_EQ(Quad(-0.7f, -0.2f, -0.3f, 0.2f), D3D_OK);   // inside the inner cone
    ASSERT_EQ(Quad(0.5f, -0.2f, 0.9f, 0.2f), D3D_OK);     // far outside the outer cone
    std::vector<std::uint8_t> px = ReadBack();
    EXPECT_GT((PixelAt(px, kWidth, 16, 24) >> 16) & 0xFF, 100u) << Hex(PixelAt(px, kWidth, 16, 24));
    EXPECT_EQ(PixelAt(px, kWidth, 54, 24), D3DCOLOR_ARGB(255, 0, 0, 0));

    // A directional light straight on, with a white specular material: specular shows only
    // with SPECULARENABLE.
    D3DLIGHT8 sun;
    // This light replaces the spot in slot 0, which stays enabled from before; because the
    // material's diffuse is black, the diffuse term adds nothing.
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    device->SetLight(0, &sun);
    D3DMATERIAL8 shiny;
    shiny.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
    shiny.Specular = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    shiny.Power = 10.0f;
    device->SetMaterial(&shiny);
    // With LOCALVIEWER off, the view direction is fixed along +z. For a light straight on, the
    // halfway vector then equals the normal, N·H is 1, and 1 raised to the power 10 is still 1,
    // giving full white.
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    ASSERT_EQ(Quad(-1, -1, 1, 1), D3D_OK);
    // Specular is off by default, so the black diffuse leaves the pixel black.
    EXPECT_EQ(Pixel(32, 24), D3DCOLOR_ARGB(255, 0, 0, 0));
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    ASSERT_EQ(Quad(-1, -1, 1, 1), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_ARGB(255, 255, 255, 255))) << Hex(Pixel(32, 24));
}

TEST_F(Lighting, ColorVertexTakesTheDiffuseMaterialFromTheVertex) {
    struct Coloured {
        float x, y, z, nx, ny, nz;
        D3DCOLOR colour;
    };
    D3DLIGHT8 sun;
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    device->SetLight(0, &sun);
    device->LightEnable(0, TRUE);
    const D3DCOLOR green = D3DCOLOR_XRGB(0, 200, 0);
    const Coloured quad[4] = {{-1, -1, 0.5f, 0, 0, -1, green}, {-1, 1, 0.5f, 0, 0, -1, green},
                              {1, 1, 0.5f, 0, 0, -1, green},   {1, -1, 0.5f, 0, 0, -1, green}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    // COLOR1 takes the diffuse material from each vertex's colour; with the light straight on, the
    // output is that colour, 0, 200, 0.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Coloured)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 24), green)) << Hex(Pixel(32, 24));
    // Material as the source: the vertex colour is ignored.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Coloured)), D3D_OK);
    // The diffuse comes from the fixture's material again, so the green vertices give 255, 128,
    // 64.
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_ARGB(255, 255, 128, 64))) << Hex(Pixel(32, 24));
}

TEST_F(Lighting, AReflectionVectorPicksTheCubeFaceItPointsAt) {
    IDirect3DCubeTexture8* cube = nullptr;
    // Edge length 4, one level, in the managed pool so that the faces can be locked and filled.
    ASSERT_EQ(device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    // One solid colour per face, in D3DCUBEMAP_FACES order, so a face enum indexes its own colour.
    const D3DCOLOR faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (DWORD face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &faces[face], 4);
        cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
    }
    // Lighting is not needed to generate texture coordinates, and the checks expect the face
    // colour alone.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    device->SetTexture(0, cube);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The reflection of the view direction v = (0, 0, 1) about n is v - 2(n·v)n. For n = (0, 0,
    // -1) that is (0, 0, -1). For n = (0.7071, 0, -0.7071), n·v is -0.7071 and the result is (1,
    // 0, 0), which points at the +X face.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    struct Case {
        float nx, nz;
        D3DCUBEMAP_FACES face;
    };
    // Looking down +z: a normal facing the camera reflects back to -z; tilted by 45 degrees to +x.
    for (const Case c : {Case{0.0f, -1.0f, D3DCUBEMAP_FACE_NEGATIVE_Z}, Case{0.7071f, -0.7071f, D3DCUBEMAP_FACE_POSITIVE_X},
                         Case{-0.7071f, -0.7071f, D3DCUBEMAP_FACE_NEGATIVE_X}}) {
        const LitVertex quad[4] = {{-1, -1, 0.5f, c.nx, 0, c.nz}, {-1, 1, 0.5f, c.nx, 0, c.nz}, {1, 1, 0.5f, c.nx, 0, c.nz},
                                   {1, -1, 0.5f, c.nx, 0, c.nz}};
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(LitVertex)), D3D_OK);
        EXPECT_EQ(Pixel(32, 24), faces[c.face]) << c.face;
    }
    device->SetTexture(0, nullptr);
    // With the stage's texture cleared, the count dropping to 0 shows that the device kept no
    // extra reference.
    EXPECT_EQ(cube->Release(), 0u);
}

// With vertex blending each world matrix turns the normals its own way: a mirrored second world
// lights a slanted quad from the other side.
TEST_F(Lighting, VertexBlendingLightsWithEachWorldsNormals) {
    struct Blended {   // XYZB1 | NORMAL
        float x, y, z, weight;
        float nx, ny, nz;
    };
    // Zero-initialised, so every field not set below, such as specular and range, is 0.
    D3DLIGHT8 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    sun.Direction = D3DVECTOR{0.70710678f, 0.0f, 0.70710678f};
    ASSERT_EQ(device->SetLight(0, &sun), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    // World matrix 1 flips x, turning the normal (0.6, 0, -0.8) into (-0.6, 0, -0.8).
    D3DMATRIX mirrored = vyxPlatform::gfx::CDeviceState::Identity();
    mirrored._11 = -1.0f;
    device->SetTransform(D3DTS_WORLDMATRIX(1), &mirrored);
    // With one weight per vertex, world 0 is weighted by that value and world 1 by one minus it,
    // so weight 0 uses only the mirrored world and weight 1 only world 0.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    device->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_NORMAL);
    // Normal (0.6, 0, -0.8) meets the light at cosine 0.14; mirrored, (-0.6, 0, -0.8) at 0.99.
    const auto draw = [&](float weight) {
        const Blended quad[4] = {{-1, -1, 0.5f, weight, 0.6f, 0, -0.8f}, {-1, 1, 0.5f, weight, 0.6f, 0, -0.8f},
                                 {1, 1, 0.5f, weight, 0.6f, 0, -0.8f}, {1, -1, 0.5f, weight, 0.6f, 0, -0.8f}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Blended)), D3D_OK);
        return Pixel(32, 24);
    };
    // Weight 0 lights with the mirrored normal at cosine 0.99, so 255, 127.5 and 63.75 become 252,
    // 126, 63; weight 1, at cosine 0.14, gives 36, 18, 9.
    EXPECT_TRUE(Near(draw(0.0f), D3DCOLOR_ARGB(255, 252, 126, 63))) << Hex(draw(0.0f));
    EXPECT_TRUE(Near(draw(1.0f), D3DCOLOR_ARGB(255, 36, 18, 9))) << Hex(draw(1.0f));
}
