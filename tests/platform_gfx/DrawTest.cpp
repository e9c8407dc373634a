/*
 * Draws on the DrawTest fixture and reads the back buffer to check the pixels. That fixture is a
 * 64 by 48 A8R8G8B8 target with depth, cleared to colour 0 and depth 1, with lighting and culling
 * off and stage 0 passing the diffuse colour and alpha. Pre-transformed quads from Rect and
 * FullScreen test the rasterisation rules, depth, alpha test and blending. The world-space tests
 * first set a view and projection with LookAtOrigin, then check where triangles land, culling, fog
 * and vertex blending.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "DrawFixture.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxDeviceState.h"

using Draw = DrawTest;

TEST_F(Draw, APreTransformedQuadCoversExactlyItsPixels) {
    ASSERT_EQ(FullScreen(D3DCOLOR_XRGB(10, 200, 30)), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) ASSERT_EQ(PixelAt(px, kWidth, x, y), D3DCOLOR_XRGB(10, 200, 30)) << x << "," << y;

    // Additive blending shows a pixel drawn twice: quads that share an edge cover it once.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Pixel centres sit on whole coordinates, so x 1.5..9.5 covers columns 2 to 9, 9.5..12.5
    // covers columns 10 to 12, and y 2.5..6.5 covers rows 3 to 6. With ONE/ONE blending, a pixel
    // covered twice by the two quads or by both triangles of one fan would read 200 red instead of
    // 100.
    ASSERT_EQ(Rect(1.5f, 2.5f, 9.5f, 6.5f, D3DCOLOR_XRGB(100, 0, 0)), D3D_OK);
    ASSERT_EQ(Rect(9.5f, 2.5f, 12.5f, 6.5f, D3DCOLOR_XRGB(100, 0, 0)), D3D_OK);
    const std::vector<std::uint8_t> two = ReadBack();
    for (UINT y = 0; y < 10; ++y)
        for (UINT x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x <= 12 && y >= 3 && y <= 6;
            ASSERT_EQ(PixelAt(two, kWidth, x, y), inside ? D3DCOLOR_XRGB(100, 0, 0) : 0u) << x << "," << y;
        }
}

TEST_F(Draw, TexelsDrawnAtHalfPixelOffsetsLandOnWholePixels) {
    // A 4x4 texture of distinct texels drawn 1:1 at (8, 4): each texel is one pixel, unfiltered
    // even with linear filtering.
    IDirect3DTexture8* texture = Texture(4, 4, [](UINT x, UINT y) { return D3DCOLOR_XRGB(x * 60, y * 60, 99); });
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    // COLOROP stays SELECTARG1 from the fixture, so each pixel takes the texel's colour alone,
    // while alpha still comes from the diffuse 0xFF.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The quad spans pixels 8 to 11. Pixel 8's centre is half a pixel inside the edge, so u = 0.5
    // / 4 = 0.125, the centre of texel 0, and each later pixel lands on the next texel centre,
    // leaving linear filtering nothing to mix.
    ASSERT_EQ(Rect(7.5f, 3.5f, 11.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(px, kWidth, 8 + x, 4 + y), D3DCOLOR_XRGB(x * 60, y * 60, 99)) << x << "," << y;
    EXPECT_EQ(PixelAt(px, kWidth, 7, 4), 0u);
    EXPECT_EQ(PixelAt(px, kWidth, 12, 4), 0u);
}

namespace {

// Matches D3DFVF_XYZ | D3DFVF_DIFFUSE with no rhw, so these vertices pass through the world, view
// and projection transforms.
struct WorldVertex {   // XYZ | DIFFUSE
    float x, y, z;
    D3DCOLOR colour;
};

// Camera at (0, 0, -5) looking at the origin, 90 degrees of vertical view.
void LookAtOrigin(IDirect3DDevice8* device, float width, float height) {
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0.0f, 0.0f, -5.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // With a 90 degree view, the half-height visible at distance 5 is 5. On the 48-pixel-high
    // target one world unit at z 0 therefore spans 24 / 5 = 4.8 pixels, and the width / height
    // aspect gives x the same scale, so x 0.5 maps to 32 + 2.4 = 34.4.
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2.0f, width / height, 1.0f, 100.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

}  // namespace

TEST_F(Draw, ATransformedTriangleLandsWhereDirect3DPutsItAndCullsByItsScreenWinding) {
    LookAtOrigin(device, kWidth, kHeight);
    // World (0.5,0.5), (2,0.5), (0.5,2) at z 0 project to pixels (34.4,21.6), (41.6,21.6), (34.4,14.4):
    // counter-clockwise on screen.
    const WorldVertex triangle[3] = {{0.5f, 0.5f, 0.0f, 0xFFFF0000}, {2.0f, 0.5f, 0.0f, 0xFFFF0000},
                                     {0.5f, 2.0f, 0.0f, 0xFFFF0000}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct Case {
        DWORD cull;
        bool drawn;
    };
    // D3DCULL_CW drops clockwise triangles and D3DCULL_CCW drops counter-clockwise ones, so only
    // CCW hides this counter-clockwise triangle.
    for (const Case c : {Case{D3DCULL_NONE, true}, Case{D3DCULL_CW, true}, Case{D3DCULL_CCW, false}}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(WorldVertex)), D3D_OK);
        const std::vector<std::uint8_t> px = ReadBack();
        // The hypotenuse from (41.6, 21.6) to (34.4, 14.4) is the line y = x - 20, and inside
        // points have y at least x - 20. So (36, 19) and (35, 17) are in, while (38, 17) is out
        // because 17 < 18.
        EXPECT_EQ(PixelAt(px, kWidth, 36, 19), c.drawn ? 0xFFFF0000u : 0u) << c.cull;
        EXPECT_EQ(PixelAt(px, kWidth, 35, 17), c.drawn ? 0xFFFF0000u : 0u) << c.cull;
        EXPECT_EQ(PixelAt(px, kWidth, 27, 19), 0u);   // mirrored in x
        EXPECT_EQ(PixelAt(px, kWidth, 36, 28), 0u);   // mirrored in y
        EXPECT_EQ(PixelAt(px, kWidth, 38, 17), 0u);   // beyond the hypotenuse
    }
    // The same vertices in the other order are clockwise: CCW culling keeps them.
    const WorldVertex clockwise[3] = {triangle[0], triangle[2], triangle[1]};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Swapping the last two vertices flips the screen winding, so the same CCW mode now keeps the
    // triangle.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(WorldVertex)), D3D_OK);
    EXPECT_EQ(Pixel(36, 19), 0xFFFF0000u);
}

TEST_F(Draw, DepthTestAndDepthWrites) {
    const D3DCOLOR red = D3DCOLOR_XRGB(255, 0, 0), green = D3DCOLOR_XRGB(0, 255, 0);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, green, 0.2f), D3D_OK);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, red, 0.8f), D3D_OK);   // behind: hidden
    EXPECT_EQ(Pixel(5, 5), green);

    // ALWAYS passes every fragment, so the far red quad replaces green whatever the depth buffer
    // holds.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, red, 0.8f), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), red);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    // Without z writes a near quad leaves the depth buffer as it was.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The depth buffer keeps 1.0 where green was drawn at 0.2, so the later red quad at 0.8 still
    // passes LESSEQUAL.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, green, 0.2f), D3D_OK);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, red, 0.8f), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), red);

    // ZENABLE off draws whatever the depth.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The red quad wrote 0.8 to depth, so green at 0.9 shows only because depth testing is off.
    ASSERT_EQ(Rect(-0.5f, -0.5f, 15.5f, 15.5f, green, 0.9f), D3D_OK);
    EXPECT_EQ(Pixel(5, 5), green);
}

TEST_F(Draw, AlphaTestComparesTheEightBitReference) {
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 31);
    const DWORD alphas[3] = {30, 31, 32};
    // Quad i covers columns 4i to 4i+3, so pixels 1, 5 and 9 carry alphas 30, 31 and 32; blending
    // is off, so a kept pixel stores the vertex alpha unchanged.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Rect(i * 4 - 0.5f, -0.5f, i * 4 + 3.5f, 3.5f, D3DCOLOR_ARGB(alphas[i], 255, 255, 255)), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    EXPECT_EQ(PixelAt(px, kWidth, 1, 1), 0u);
    EXPECT_EQ(PixelAt(px, kWidth, 5, 1), D3DCOLOR_ARGB(31, 255, 255, 255));
    EXPECT_EQ(PixelAt(px, kWidth, 9, 1), D3DCOLOR_ARGB(32, 255, 255, 255));

    // A strict GREATER at reference 1 rejects alpha 1 and keeps alpha 2, which tests the exact
    // comparison at the bottom of the range.
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 3.5f, 3.5f, D3DCOLOR_ARGB(1, 255, 255, 255)), D3D_OK);
    ASSERT_EQ(Rect(3.5f, -0.5f, 7.5f, 3.5f, D3DCOLOR_ARGB(2, 255, 255, 255)), D3D_OK);
    EXPECT_EQ(Pixel(1, 1), 0u);
    EXPECT_EQ(Pixel(5, 1), D3DCOLOR_ARGB(2, 255, 255, 255));
}

TEST_F(Draw, EachBlendModeGivesItsFormula) {
    struct Mode {
        DWORD src, dst;
    };
    const Mode modes[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO},         {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {D3DBLEND_ONE, D3DBLEND_ONE},          {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR}, {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
        {D3DBLEND_SRCCOLOR, D3DBLEND_DESTCOLOR},   {D3DBLEND_INVDESTALPHA, D3DBLEND_ONE},
    };
    const D3DCOLOR dest = D3DCOLOR_ARGB(0x40, 0x80, 0x30, 0xC0), source = D3DCOLOR_ARGB(0x60, 0x50, 0xA0, 0x20);
    auto channel = [](D3DCOLOR c, int shift) { return ((c >> shift) & 0xFF) / 255.0; };
    auto factor = [&](DWORD blend, int shift) {
        const double sa = channel(source, 24), da = channel(dest, 24);
        switch (blend) {
        case D3DBLEND_ZERO: return 0.0;
        case D3DBLEND_ONE: return 1.0;
        case D3DBLEND_SRCALPHA: return sa;
        case D3DBLEND_INVSRCALPHA: return 1.0 - sa;
        case D3DBLEND_INVDESTALPHA: return 1.0 - da;
        case D3DBLEND_SRCCOLOR: return channel(source, shift);
        case D3DBLEND_INVSRCCOLOR: return 1.0 - channel(source, shift);
        case D3DBLEND_DESTCOLOR: return channel(dest, shift);
        default: return -1.0;
        }
    };
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const Mode& m : modes) {
        // Clearing to dest before each mode makes every mode blend over the same colour.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, dest, 1.0f, 0);
        device->SetRenderState(D3DRS_SRCBLEND, m.src);
        device->SetRenderState(D3DRS_DESTBLEND, m.dst);
        ASSERT_EQ(FullScreen(source), D3D_OK);
        D3DCOLOR expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // Each channel, alpha included, is source times its factor plus dest times its factor,
            // capped at 1. For SRCALPHA/INVSRCALPHA red, sa = 0x60 / 255 = 0.376, so 80 × 0.376 +
            // 128 × 0.624 = 109.9, which rounds to 110.
            const double value = channel(source, shift) * factor(m.src, shift) + channel(dest, shift) * factor(m.dst, shift);
            expected |= static_cast<D3DCOLOR>(std::lround(std::min(value, 1.0) * 255.0)) << shift;
        }
        const D3DCOLOR got = Pixel(10, 10);
        EXPECT_TRUE(Near(got, expected)) << m.src << "/" << m.dst << ": " << Hex(got) << " vs " << Hex(expected);
    }
}

TEST_F(Draw, TableFogMixesTheFogColourByEyeDepth) {
    LookAtOrigin(device, kWidth, kHeight);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR_XRGB(0, 0, 255));
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGSTART, FloatToDWORD(0.0f));
    device->SetRenderState(D3DRS_FOGEND, FloatToDWORD(10.0f));
    // A quad facing the camera at depth 5: half fogged.
    const WorldVertex quad[4] = {{-3, -3, 0, 0xFFFFFFFF}, {-3, 3, 0, 0xFFFFFFFF}, {3, 3, 0, 0xFFFFFFFF}, {3, -3, 0, 0xFFFFFFFF}};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(WorldVertex)), D3D_OK);
    // The quad at z 0 is 5 from the camera, so linear fog gives (10 - 5) / (10 - 0) = 0.5: half of
    // white plus half of the blue fog colour makes red and green about 128 and leaves blue at 255.
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_XRGB(128, 128, 255))) << Hex(Pixel(32, 24));

    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    device->SetRenderState(D3DRS_FOGDENSITY, FloatToDWORD(0.2f));
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(WorldVertex)), D3D_OK);
    // EXP fog keeps e^(-density × depth) = e^(-0.2 × 5) = e^-1 ≈ 0.368 of the white, so red and
    // green become 94.
    const int kept = static_cast<int>(std::lround(255.0 * std::exp(-1.0)));
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_XRGB(kept, kept, 255))) << Hex(Pixel(32, 24));

    // Vertex fog (no table mode) computes the same factor per vertex.
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    // All four corners sit at eye depth 5, so per-vertex linear fog gives 0.5 at each corner and
    // the same 0.5 between them.
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(WorldVertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(32, 24), D3DCOLOR_XRGB(128, 128, 255), 3)) << Hex(Pixel(32, 24));
}

TEST_F(Draw, OneWeightVertexBlendingMixesTheTwoWorldMatrices) {
    struct Blended {   // XYZB1 | DIFFUSE
        float x, y, z, weight;
        D3DCOLOR colour;
    };
    // Starting from identity, only _41 changes, which adds 1 to every transformed x.
    D3DMATRIX shifted = vyxPlatform::gfx::CDeviceState::Identity();
    shifted._41 = 1.0f;   // half the screen to the right
    device->SetTransform(D3DTS_WORLDMATRIX(1), &shifted);
    // With one weight the blended position is weight × WORLD + (1 − weight) × WORLD1 applied to
    // the vertex, so the fourth float of each vertex chooses the mix.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    device->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    // Weight 0 puts the whole quad through WORLD1.
    const Blended quad[4] = {{-1, -1, 0.5f, 0, 0xFF00FF00}, {-1, 1, 0.5f, 0, 0xFF00FF00}, {-0.5f, 1, 0.5f, 0, 0xFF00FF00},
                             {-0.5f, -1, 0.5f, 0, 0xFF00FF00}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Blended)), D3D_OK);
    std::vector<std::uint8_t> px = ReadBack();
    // The quad spans x -1 to -0.5, which is pixels 0 to 16; shifted by 1 it spans pixels 32 to 48.
    // So pixel 4 shows a draw through WORLD and pixel 36 shows one through WORLD1.
    EXPECT_EQ(PixelAt(px, kWidth, 4, 20), 0u);
    EXPECT_EQ(PixelAt(px, kWidth, 36, 20), 0xFF00FF00u);
    // Blending off: WORLD alone.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Blended)), D3D_OK);
    px = ReadBack();
    EXPECT_EQ(PixelAt(px, kWidth, 4, 20), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(px, kWidth, 36, 20), 0u);
}
