/*
 * Tests the fixed-function texture stage pipeline by drawing through the DrawTest fixture and
 * reading pixels back. The colour helpers unpack D3DCOLOR values into 0..1 doubles, so each stage
 * operation's formula can be evaluated on the CPU and packed again for comparison. Other tests
 * check that a disabled stage ends the chain, that BUMPENVMAP shifts the next stage's lookup, and
 * that texture matrices, projection and camera-space coordinate generation move the sampled texel.
 * Most tests sample an 8-column texture whose columns each have a distinct colour, so a shift
 * shows up as a different column colour.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "DrawFixture.h"

using Stages = DrawTest;

namespace {

// Channels are fractions of 255, so formulas can run in double and be rounded only once at the
// end.
struct Rgba {
    double r, g, b, a;
};

// ARGB packing puts alpha in the top byte and blue in the low byte; for example 0x80 alpha gives
// 128/255, about 0.502.
Rgba FromColour(D3DCOLOR c) {
    return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0};
}

// Clamping makes out-of-range results saturate, so SUBTRACT at -0.1 gives 0 and ADD at 1.2 gives
// 255; 0.5 rounds to 128.
D3DCOLOR ToColour(const Rgba& c) {
    auto byte = [](double v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return D3DCOLOR_ARGB(byte(c.a), byte(c.r), byte(c.g), byte(c.b));
}

// Alpha goes through the same formula as colour because each case sets ALPHAOP and ALPHAARG1 to
// match COLOROP and COLORARG1.
Rgba Apply(const Rgba& a, const Rgba& b, const std::function<double(double, double)>& f) {
    return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), f(a.a, b.a)};
}

}  // namespace

// Stage 0 selects texture 0; stage 1 combines texture 1 (arg1) with the current colour (arg2).
TEST_F(Stages, EachStageOperationGivesItsFormulasColour) {
    // Every channel value differs between the four colours, so swapped arguments or a wrong source
    // change the result.
    const D3DCOLOR colour0 = D3DCOLOR_ARGB(0x80, 0x40, 0xC0, 0x20), colour1 = D3DCOLOR_ARGB(0x40, 0x90, 0x30, 0xE0);
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(0xC0, 0x20, 0x60, 0xA0), factor = D3DCOLOR_ARGB(0x30, 0x70, 0x80, 0x90);
    const Rgba t0 = FromColour(colour0), t1 = FromColour(colour1), d = FromColour(diffuse), tf = FromColour(factor);
    struct Case {
        const char* name;
        DWORD op;
        DWORD arg1;
        Rgba expected;
    };
    // Weights arg1 (texture 1) by s and CURRENT (texture 0) by 1 - s.
    auto mix = [](const Rgba& a, const Rgba& b, double s) { return Apply(a, b, [s](double x, double y) { return x * s + y * (1 - s); }); };
    // Each channel is treated as signed, (c - 0.5) * 2, so the product of two channels carries a
    // factor of 4. With these colours the sum is about -0.95, so the clamped dot is 0 in every
    // channel.
    const double dot = std::clamp(4 * ((t1.r - 0.5) * (t0.r - 0.5) + (t1.g - 0.5) * (t0.g - 0.5) + (t1.b - 0.5) * (t0.b - 0.5)), 0.0, 1.0);
    const Case cases[] = {
        {"SELECTARG1", D3DTOP_SELECTARG1, D3DTA_TEXTURE, t1},
        {"SELECTARG2", D3DTOP_SELECTARG2, D3DTA_TEXTURE, t0},
        {"MODULATE", D3DTOP_MODULATE, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return x * y; })},
        {"MODULATE2X", D3DTOP_MODULATE2X, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return 2 * x * y; })},
        {"MODULATE4X", D3DTOP_MODULATE4X, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return 4 * x * y; })},
        {"ADD", D3DTOP_ADD, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return x + y; })},
        {"ADDSIGNED", D3DTOP_ADDSIGNED, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return x + y - 0.5; })},
        {"ADDSIGNED2X", D3DTOP_ADDSIGNED2X, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return 2 * (x + y - 0.5); })},
        {"SUBTRACT", D3DTOP_SUBTRACT, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return x - y; })},
        {"ADDSMOOTH", D3DTOP_ADDSMOOTH, D3DTA_TEXTURE, Apply(t1, t0, [](double x, double y) { return x + y - x * y; })},
        {"BLENDDIFFUSEALPHA", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, mix(t1, t0, d.a)},
        {"BLENDTEXTUREALPHA", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, mix(t1, t0, t1.a)},
        {"BLENDFACTORALPHA", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, mix(t1, t0, tf.a)},
        {"BLENDCURRENTALPHA", D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, mix(t1, t0, t0.a)},
        {"DOTPRODUCT3", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, Rgba{dot, dot, dot, dot}},
        {"MODULATE TFACTOR", D3DTOP_MODULATE, D3DTA_TFACTOR, Apply(tf, t0, [](double x, double y) { return x * y; })},
        {"MODULATE DIFFUSE", D3DTOP_MODULATE, D3DTA_DIFFUSE, Apply(d, t0, [](double x, double y) { return x * y; })},
        {"SELECT COMPLEMENT", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, Apply(t1, t1, [](double x, double) { return 1 - x; })},
        {"SELECT ALPHAREPLICATE", D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, Rgba{t1.a, t1.a, t1.a, t1.a}},
    };
    // Textures and the factor are bound once; each case only rewrites stage 1's state.
    device->SetTexture(0, Solid(colour0));
    device->SetTexture(1, Solid(colour1));
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    // Stage 0 selects texture 0 for both colour and alpha, so CURRENT entering stage 1 is t0. The
    // diffuse colour therefore appears only through D3DTA_DIFFUSE or BLENDDIFFUSEALPHA.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Each case writes arg1 into both COLORARG1 and ALPHAARG1, matching Apply's four-channel
    // formulas.
    for (const Case& c : cases) {
        for (DWORD arg : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
            device->SetTextureStageState(1, static_cast<D3DTEXTURESTAGESTATETYPE>(arg), c.arg1);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_COLOROP, c.op);
        // DOTPRODUCT3 gets SELECTARG1 as its alpha op, yet the expected alpha is still the dot.
        // The colour op's result is expected to land in alpha as well.
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, c.op == D3DTOP_DOTPRODUCT3 ? D3DTOP_SELECTARG1 : c.op);
        // The draw's colour is diffuse, which only the DIFFUSE cases read.
        ASSERT_EQ(FullScreen(diffuse), D3D_OK) << c.name;
        const D3DCOLOR got = Pixel(20, 20);
        // The comparison goes through Near because the expected colour is rounded from doubles.
        EXPECT_TRUE(Near(got, ToColour(c.expected))) << c.name << ": " << Hex(got) << " vs " << Hex(ToColour(c.expected));
    }
}

TEST_F(Stages, TheFirstDisabledStageEndsTheChainAndAStageWithoutTextureReadsWhite) {
    const D3DCOLOR diffuse = D3DCOLOR_ARGB(0x80, 0x40, 0x80, 0xC0);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);   // no texture: white x diffuse
    // Stage 2 would turn everything black, but stage 1 ends the chain.
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    // A zero factor would make stage 2 black, so an unchanged diffuse shows that stage 1 ended the
    // chain.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    ASSERT_EQ(FullScreen(diffuse), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), diffuse);

    // ALPHAOP DISABLE beside a working COLOROP passes the current alpha on.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The factor's alpha 0x11 differs from diffuse's 0x80, so an alpha taken from the factor would
    // be visible.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(0x11, 0x22, 0x33, 0x44));
    ASSERT_EQ(FullScreen(diffuse), D3D_OK);
    // The colour channels come from the factor and the alpha 0x80 is diffuse's, passed through the
    // disabled alpha op.
    EXPECT_EQ(Pixel(3, 3), D3DCOLOR_ARGB(0x80, 0x22, 0x33, 0x44));
}

namespace {

// Eight columns of distinct colours.
D3DCOLOR Column(UINT x) {
    // For x 0..7 the red values 0..210 are all distinct; for example x = 3 gives (90, 165, 14),
    // since 270 & 0xFF is 14.
    return D3DCOLOR_XRGB(x * 30, 255 - x * 30, (x * 90) & 0xFF);
}

}  // namespace

TEST_F(Stages, BumpEnvMapOffsetsTheNextStagesLookupByItsMatrix) {
    // du = 64/127 everywhere; the matrix scales it by 0.25: about one texel of an 8-texel texture.
    IDirect3DTexture8* bump = Texture(4, 4, [](UINT, UINT) { return 0x0040u; }, D3DFMT_V8U8);
    // The V8U8 texture may fail to be created; this check stops the test before the rest of it
    // uses a null texture.
    ASSERT_NE(bump, nullptr);
    IDirect3DTexture8* columns = Texture(8, 8, [](UINT x, UINT) { return Column(x); });
    device->SetTexture(0, bump);
    device->SetTexture(1, columns);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatToDWORD(0.25f));
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatToDWORD(0.25f));
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // Stage 1 reads coordinate set 0, the same coordinates the bump stage uses.
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    // U is 64/127, about 0.504; times 0.25 it is 0.126, and times 8 texels it is about 1.01. So
    // pixel x reads column x + 1, and pixel 7 wraps to column 0.
    for (UINT x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(px, kWidth, x, 3), Column((x + 1) % 8)) << x;

    // The matrix's other entry turns du into a v offset instead: columns stay in place.
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatToDWORD(0.0f));
    // MAT01 maps du to dv, and each column is uniform in v, so no column changes.
    device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatToDWORD(0.25f));
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    const std::vector<std::uint8_t> moved = ReadBack();
    for (UINT x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(moved, kWidth, x, 3), Column(x)) << x;
}

TEST_F(Stages, ATextureMatrixOffsetMovesTheTextureByItsThirdRow) {
    IDirect3DTexture8* columns = Texture(8, 8, [](UINT x, UINT) { return Column(x); });
    device->SetTexture(0, columns);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMATRIX offset = {};
    offset._11 = offset._22 = offset._33 = offset._44 = 1.0f;
    // 0.25 of an 8-texel width is 2 texels, so pixel x reads column (x + 2) % 8.
    offset._31 = 0.25f;   // two texels
    device->SetTransform(D3DTS_TEXTURE0, &offset);
    for (DWORD flags : {DWORD(D3DTTFF_COUNT2), DWORD(D3DTTFF_COUNT3)}) {
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, flags);
        ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
        const std::vector<std::uint8_t> px = ReadBack();
        for (UINT x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(px, kWidth, x, 3), Column((x + 2) % 8)) << flags << " " << x;
    }
    // The fourth row meets the padding's 0 for two coordinates: no offset.
    offset._31 = 0.0f;
    // For two coordinates the fourth row is multiplied by the padding 0, so pixel 3 keeps column
    // 3.
    offset._41 = 0.25f;
    device->SetTransform(D3DTS_TEXTURE0, &offset);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), Column(3));
    // Without the flags the matrix is not used.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    offset._41 = 0.0f;
    offset._31 = 0.25f;
    device->SetTransform(D3DTS_TEXTURE0, &offset);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), Column(3));
}

TEST_F(Stages, ProjectedCoordinatesAreDividedByTheirLastCount) {
    IDirect3DTexture8* columns = Texture(8, 8, [](UINT x, UINT) { return Column(x); });
    device->SetTexture(0, columns);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // (u, v, 1) x M with the third output 2: the texture is stretched to twice its size.
    D3DMATRIX m = {};
    m._11 = m._22 = 1.0f;
    // The third output is 2, so u and v are halved. Pixel 5 samples u = 5.5/8/2, which is texel
    // 2.75, so column 2 (5/2).
    m._33 = 2.0f;
    device->SetTransform(D3DTS_TEXTURE0, &m);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    ASSERT_EQ(Rect(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFFFFFF), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    for (UINT x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(px, kWidth, x, 3), Column(x / 2)) << x;
}

TEST_F(Stages, CameraSpacePositionsBecomeCoordinatesThroughTheTextureMatrix) {
    // Identity view and projection: camera x and y run -1..1 over the screen.
    IDirect3DTexture8* columns = Texture(8, 8, [](UINT x, UINT) { return Column(x); });
    device->SetTexture(0, columns);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DMATRIX m = {};
    m._11 = 0.5f;
    m._22 = -0.5f;
    // u = 0.5x + 0.5 maps camera x -1..1 onto u 0..1. The negative _22 flips v, which has no
    // effect because each column is uniform down its height.
    m._41 = m._42 = 0.5f;   // generated coordinates carry w = 1: the translation is the fourth row
    device->SetTransform(D3DTS_TEXTURE0, &m);
    struct Plain {
        float x, y, z;
    };
    const Plain quad[4] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}};
    // D3DFVF_XYZ vertices carry no texture coordinates, so the stage's coordinates come only from
    // the camera-space generation.
    device->SetVertexShader(D3DFVF_XYZ);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Plain)), D3D_OK);
    const std::vector<std::uint8_t> px = ReadBack();
    // Pixels 3, 27 and 60 fall at increasing u and land in columns 0, 3 and 7.
    EXPECT_EQ(PixelAt(px, kWidth, 3, 20), Column(0));
    EXPECT_EQ(PixelAt(px, kWidth, 27, 20), Column(3));
    EXPECT_EQ(PixelAt(px, kWidth, 60, 20), Column(7));
}
