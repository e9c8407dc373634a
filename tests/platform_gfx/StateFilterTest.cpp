// States that come back to what a draw already used, and values set again unchanged, are not sent
// to GL again: these draws check that every real change still reaches the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "DrawFixture.h"

namespace {

constexpr D3DCOLOR kRed = D3DCOLOR_ARGB(255, 255, 0, 0);
constexpr D3DCOLOR kGreen = D3DCOLOR_ARGB(255, 0, 255, 0);
constexpr D3DCOLOR kBlue = D3DCOLOR_ARGB(255, 0, 0, 255);

class StateFilter : public DrawTest {
protected:
    // A full-screen draw of blue vertices over a green clear; the pixel in the middle.
    D3DCOLOR Draw() {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGreen, 1.0f, 0), D3D_OK);
        EXPECT_EQ(FullScreen(kBlue), D3D_OK);
        return Pixel(kWidth / 2, kHeight / 2);
    }
};

// A stage state or render state changed and changed back between two draws.
struct SRevert {
    std::string name;
    std::function<void(IDirect3DDevice8*)> away;   // a value that draws otherwise
    std::function<void(IDirect3DDevice8*)> back;   // the value the first draw used
    D3DCOLOR first;                                // drawn with `back`
    D3DCOLOR other;                                // drawn with `away`
};

void PrintTo(const SRevert& c, std::ostream* out) { *out << c.name; }

class StateFilterRevert : public StateFilter, public ::testing::WithParamInterface<SRevert> {};

}  // namespace

// Drawn red (texture) or blue (vertices) over green: set away and back, the draw is as before; set away
// alone, it changes; set back after that, it changes back.
TEST_P(StateFilterRevert, AStateSetAndSetBackDrawsAsBeforeAndEveryRealChangeShows) {
    const SRevert& c = GetParam();
    device->SetTexture(0, Solid(kRed));
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    c.back(device);
    EXPECT_TRUE(Near(Draw(), c.first)) << Hex(Draw());
    c.away(device);
    c.back(device);
    EXPECT_TRUE(Near(Draw(), c.first)) << Hex(Draw());
    c.away(device);
    EXPECT_TRUE(Near(Draw(), c.other)) << Hex(Draw());
    c.back(device);
    EXPECT_TRUE(Near(Draw(), c.first)) << Hex(Draw());
}

INSTANTIATE_TEST_SUITE_P(
    States, StateFilterRevert,
    ::testing::Values(
        SRevert{"ColourArgument",
                [](IDirect3DDevice8* d) { d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE); },
                [](IDirect3DDevice8* d) { d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE); }, kRed, kBlue},
        SRevert{"ColourOperation",
                [](IDirect3DDevice8* d) {
                    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
                    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
                },
                [](IDirect3DDevice8* d) {
                    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
                },
                kRed, D3DCOLOR_ARGB(255, 255, 0, 255)},
        // LESS 255 keeps none of the red texture's pixels (alpha 255): the green clear shows.
        SRevert{"AlphaTest",
                [](IDirect3DDevice8* d) {
                    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
                },
                [](IDirect3DDevice8* d) {
                    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
                    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
                },
                kRed, kGreen}),
    [](const ::testing::TestParamInfo<SRevert>& info) { return info.param.name; });

// Each program holds its own uniforms: a value sent to one while another was in use still reaches
// the first when it is used again.
TEST_F(StateFilter, AUniformChangedWhileAnotherProgramWasInUseReachesTheFirstProgram) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    IDirect3DTexture8* texture = Solid(kBlue);
    // With a texture on stage 0 and without one the programs differ; both show the factor.
    device->SetTexture(0, texture);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kRed);
    EXPECT_TRUE(Near(Draw(), kRed)) << Hex(Draw());
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen);
    EXPECT_TRUE(Near(Draw(), kGreen)) << Hex(Draw());
    device->SetTexture(0, texture);
    EXPECT_TRUE(Near(Draw(), kGreen)) << Hex(Draw());
    // Set away and back before a draw: the program's value is the one drawn.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kBlue);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen);
    EXPECT_TRUE(Near(Draw(), kGreen)) << Hex(Draw());
}

namespace {

class StateFilterLights : public StateFilter {
protected:
    void SetUp() override {
        StateFilter::SetUp();
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        D3DMATERIAL8 material{};
        material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
        device->SetMaterial(&material);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    }
    // The screen covered by a quad facing the camera; the pixel in the middle.
    D3DCOLOR LitDraw() {
        const LitVertex quad[4] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(LitVertex)), D3D_OK);
        return Pixel(kWidth / 2, kHeight / 2);
    }
    static D3DLIGHT8 Sun(float r, float g, float b) {
        D3DLIGHT8 sun{};
        sun.Type = D3DLIGHT_DIRECTIONAL;
        sun.Diffuse = D3DCOLORVALUE{r, g, b, 1.0f};
        sun.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
        return sun;
    }
};

}  // namespace

// As the model renderer does for every object: the sun tinted, the object drawn, the sun put back.
TEST_F(StateFilterLights, ALightTintedAndPutBackAroundEachDrawShowsEachTint) {
    const D3DLIGHT8 sun = Sun(1, 1, 1);
    device->SetLight(0, &sun);
    device->LightEnable(0, TRUE);
    for (const D3DLIGHT8& tint : {Sun(1, 0, 0), Sun(0, 1, 0), Sun(0, 1, 0), Sun(1, 1, 1)}) {
        device->SetLight(0, &tint);
        const D3DCOLOR expected = D3DCOLOR_ARGB(255, static_cast<int>(tint.Diffuse.r * 255), static_cast<int>(tint.Diffuse.g * 255),
                                                static_cast<int>(tint.Diffuse.b * 255));
        EXPECT_TRUE(Near(LitDraw(), expected, 3)) << Hex(LitDraw()) << " for " << Hex(expected);
        device->SetLight(0, &sun);
    }
}

// Light changes made while a draw without lighting ran in between, or undone by switching the
// light off and on, reach the next lit draw.
TEST_F(StateFilterLights, ALightChangedAroundAnUnlitDrawReachesTheNextLitDraw) {
    const D3DLIGHT8 sun = Sun(1, 1, 1), red = Sun(1, 0, 0);
    device->SetLight(0, &sun);
    device->LightEnable(0, TRUE);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 255, 255, 255), 3)) << Hex(LitDraw());

    device->SetLight(0, &red);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    EXPECT_EQ(Draw(), kBlue);   // unlit, the light's uniforms unused
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 255, 0, 0), 3)) << Hex(LitDraw());

    // Off, given the sun's values, on again: one light of the same type throughout.
    device->LightEnable(0, FALSE);
    device->SetLight(0, &sun);
    device->LightEnable(0, TRUE);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 255, 255, 255), 3)) << Hex(LitDraw());
    // A second light switched on and off again between draws leaves the first one's values.
    const D3DLIGHT8 green = Sun(0, 1, 0);
    device->SetLight(1, &green);
    device->LightEnable(1, TRUE);
    device->LightEnable(0, FALSE);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 0, 255, 0), 3)) << Hex(LitDraw());
    device->LightEnable(0, TRUE);
    device->LightEnable(1, FALSE);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 255, 255, 255), 3)) << Hex(LitDraw());
}

// The program depends on the enabled lights' types; a light's new type on its own changes it.
TEST_F(StateFilterLights, AnEnabledLightGivenAnotherTypeDrawsWithThatType) {
    D3DLIGHT8 light = Sun(1, 1, 1);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 255, 255, 255), 3)) << Hex(LitDraw());
    // A point light far behind the camera, out of range.
    light.Type = D3DLIGHT_POINT;
    light.Position = D3DVECTOR{0.0f, 0.0f, -50.0f};
    light.Range = 1.0f;
    light.Attenuation0 = 1.0f;
    device->SetLight(0, &light);
    EXPECT_EQ(LitDraw(), D3DCOLOR_ARGB(255, 0, 0, 0)) << Hex(LitDraw());
    // A disabled light given values, then enabled, lights with them.
    device->LightEnable(0, FALSE);
    const D3DLIGHT8 green = Sun(0, 1, 0);
    device->SetLight(0, &green);
    EXPECT_EQ(LitDraw(), D3DCOLOR_ARGB(255, 0, 0, 0)) << Hex(LitDraw());
    device->LightEnable(0, TRUE);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 0, 255, 0), 3)) << Hex(LitDraw());
}

// Transforms, material and clip planes set again with equal values change nothing; new values do.
TEST_F(StateFilterLights, EqualValuesSetAgainKeepTheDrawAndNewOnesChangeIt) {
    const D3DLIGHT8 sun = Sun(1, 1, 1);
    device->SetLight(0, &sun);
    device->LightEnable(0, TRUE);
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &identity);
    D3DMATERIAL8 material{};
    material.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 255, 255, 255), 3)) << Hex(LitDraw());

    material.Diffuse = D3DCOLORVALUE{0.0f, 0.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
    EXPECT_TRUE(Near(LitDraw(), D3DCOLOR_ARGB(255, 0, 0, 255), 3)) << Hex(LitDraw());

    // The view moved one unit to the left, set twice: the quad covers the right half only.
    D3DMATRIX moved = identity;
    moved._41 = 1.0f;
    device->SetTransform(D3DTS_VIEW, &moved);
    device->SetTransform(D3DTS_VIEW, &moved);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGreen, 1.0f, 0), D3D_OK);
    LitDraw();
    EXPECT_EQ(Pixel(8, kHeight / 2), kGreen) << Hex(Pixel(8, kHeight / 2));
    EXPECT_TRUE(Near(Pixel(kWidth - 8, kHeight / 2), D3DCOLOR_ARGB(255, 0, 0, 255), 3)) << Hex(Pixel(kWidth - 8, kHeight / 2));

    // A clip plane that keeps x < 0 only, set twice.
    device->SetTransform(D3DTS_VIEW, &identity);
    const float plane[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    device->SetClipPlane(0, plane);
    device->SetClipPlane(0, plane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kGreen, 1.0f, 0), D3D_OK);
    LitDraw();
    EXPECT_TRUE(Near(Pixel(8, kHeight / 2), D3DCOLOR_ARGB(255, 0, 0, 255), 3)) << Hex(Pixel(8, kHeight / 2));
    EXPECT_EQ(Pixel(kWidth - 8, kHeight / 2), kGreen) << Hex(Pixel(kWidth - 8, kHeight / 2));
}

// The device may hold the last reference to a stage's texture: replacing it there frees it, and
// the draws after that use the new one.
TEST_F(StateFilter, ATextureFreedByItsReplacementOnTheStageIsNotLookedAtAgain) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (const D3DCOLOR colour : {kRed, kGreen, kRed}) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int i = 0; i < 16; ++i) static_cast<std::uint32_t*>(locked.pBits)[i] = colour;
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        texture->Release();   // the stage holds it alone now
        EXPECT_TRUE(Near(Draw(), colour)) << Hex(Draw());
    }
    device->SetTexture(0, nullptr);
    EXPECT_TRUE(Near(Draw(), D3DCOLOR_ARGB(255, 255, 255, 255))) << Hex(Draw());
}

// Values every program shares may change before each draw of a long frame, more often than one
// buffer of them holds: every draw still shows its own.
TEST_F(StateFilter, ATextureFactorChangedBeforeEveryDrawOfALongFrameShowsInEachDraw) {
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    const auto factor = [](UINT i) { return D3DCOLOR_ARGB(255, i & 0xFF, (i >> 8) & 0xFF, 0x80); };
    constexpr UINT kPixels = kWidth * kHeight, kDraws = 6000;
    for (UINT i = 0; i < kDraws; ++i) {
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor(i));
        const float x = static_cast<float>(i % kPixels % kWidth), y = static_cast<float>(i % kPixels / kWidth);
        ASSERT_EQ(Rect(x - 0.5f, y - 0.5f, x + 0.5f, y + 0.5f, D3DCOLOR_ARGB(255, 0, 0, 0)), D3D_OK);
    }
    const std::vector<std::uint8_t> px = ReadBack();
    ASSERT_FALSE(px.empty());
    int wrong = 0;
    for (UINT p = 0; p < kPixels; ++p) {
        const UINT last = p + kPixels < kDraws ? p + kPixels : p;
        if (PixelAt(px, kWidth, p % kWidth, p / kWidth) != factor(last) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << p << ": " << Hex(PixelAt(px, kWidth, p % kWidth, p / kWidth)) << " for "
                          << Hex(factor(last));
    }
    EXPECT_EQ(wrong, 0);
}
