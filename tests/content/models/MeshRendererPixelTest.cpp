// Model objects drawn on a real headless GL device and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "content/models/ModelFixture.h"
#include "content/models/vyxMeshRenderer.h"
#include "content/textures/vyxMaterial.h"
#include "environment/sky/vyxSkyDome.h"
#include "math/vyxQuaternion.h"
#include "script/vyxPhotoFunctions.h"
#include "support/PixelChannels.h"

using modeltest::CPmWriter;
using modeltest::FacingQuad;
using modeltest::Slide;

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

namespace {

constexpr D3DCOLOR kModelBackground = 0xFF203040;

class MeshRendererPixels : public modeltest::ModelFixture {
protected:
    void SetUp() override { Open(true); }

    // A quad with normals facing the camera and an engine material that takes light.
    CPMTemplate* LitQuad(const std::string& name, float half) {
        for (const char* texture : {"hull", "sail"}) {
            CMaterial* material = engine->GetMaterial(texture);
            material->colours.Diffuse = {1, 1, 1, 1};
            material->colours.Ambient = {0, 0, 0, 1};
        }
        CPmWriter pm = FacingQuad(half);
        for (int v = 0; v < 4; ++v) pm.SetNormal(v, 0, 0, -1);
        CPMTemplate* tmpl = Template(name, pm);
        RestoreLevel();
        return tmpl;
    }
    void Frame(const std::vector<CPMObject*>& objects) {
        IDirect3DDevice8* device = Device();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kModelBackground, 1.0f, 0);
        for (CPMObject* object : objects) EXPECT_EQ(object->Render(device, engine.get()), 2);
        device->EndScene();
    }
};

}  // namespace

// Texture left half white, right half black; a white sun tinted red by the object's colour.
TEST_F(MeshRendererPixels, ALitTexturedModelShowsItsTextureInTheSunsColour) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("hull", 0xFFFFFF, 0x000000);
    Texture("sail", 0xFFFFFF, 0x000000);
    CPMTemplate* tmpl = LitQuad("boat", 10.0f);
    ASSERT_NE(tmpl, nullptr);
    CPMObject* boat = Object(tmpl, Vector3D(0, 0, 0), 3.0f);
    boat->SetColor(0xFFFF0000);

    engine->EnableSky(true);
    D3DLIGHT8 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 1, 1, 1};
    sun.Direction = {0, 0, 1};
    Device()->SetLight(0, &sun);
    Frame({boat});

    // 30 units either side of the centre at 100 units: about 62 pixels of the 160.
    const D3DCOLOR left = BackBufferPixel(Device(), 160 - 35, 120);
    const D3DCOLOR right = BackBufferPixel(Device(), 160 + 35, 120);
    const D3DCOLOR outside = BackBufferPixel(Device(), 10, 120);
    EXPECT_GT(Red(left), 230) << std::hex << left;
    EXPECT_LT(Green(left), 20) << std::hex << left;
    EXPECT_LT(Blue(left), 20) << std::hex << left;
    EXPECT_LT(Red(right) + Green(right) + Blue(right), 30) << std::hex << right;
    EXPECT_EQ(outside & 0xFFFFFF, kModelBackground & 0xFFFFFF) << std::hex << outside;
    // The sun the object tinted is given back afterwards.
    D3DLIGHT8 after{};
    Device()->GetLight(0, &after);
    EXPECT_FLOAT_EQ(after.Diffuse.g, 1.0f);
}

// Two objects of one animated template, in two poses, drawn in the same 1/60 s tick.
TEST_F(MeshRendererPixels, TwoPosesOfOneTemplateInOneTickShowBoth) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("hull", 0xFFFFFF, 0xFFFFFF);
    Texture("sail", 0xFFFFFF, 0xFFFFFF);
    CPMTemplate* tmpl = LitQuad("fish", 10.0f);
    Animation("fish", "swim", Slide(4, 40.0f, 2, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}));
    ASSERT_EQ(tmpl->FindAnimation("swim"), 0);
    CPMObject* a = Object(tmpl);
    CPMObject* b = Object(tmpl);
    a->SetFrame(0.0f);
    b->SetFrame(1.0f);
    SetTime(5.0f);
    Frame({a, b});

    // About 2.08 pixels a unit: a around the centre, b 40 units to the right, nothing between.
    const D3DCOLOR atA = BackBufferPixel(Device(), 160, 120);
    const D3DCOLOR atB = BackBufferPixel(Device(), 160 + 83, 120);
    const D3DCOLOR between = BackBufferPixel(Device(), 160 + 42, 120);
    EXPECT_GT(Red(atA) + Green(atA) + Blue(atA), 600) << std::hex << atA;
    EXPECT_GT(Red(atB) + Green(atB) + Blue(atB), 600) << std::hex << atB;
    EXPECT_EQ(between & 0xFFFFFF, kModelBackground & 0xFFFFFF) << std::hex << between;
}

// The game's caustics shader is accepted by the real device and draws the opaque batches additively,
// from the template's static buffers or, without them, streamed like the rest of the model.
TEST_F(MeshRendererPixels, TheCausticsPassBrightensTheModel) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    Texture("hull", 0x404040, 0x404040);
    Texture("sail", 0x404040, 0x404040);
    CPMTemplate* tmpl = LitQuad("boat", 10.0f);
    CPMObject* boat = Object(tmpl, Vector3D(0, 0, 0), 3.0f);
    std::string shader;
    {
        FILE* f = std::fopen(PELAGON_SOURCE_DIR "/demo/Shaders/caust2.vsh", "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        shader.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
        std::fclose(f);
    }
    dir.Write("Shaders/caust2.vsh", shader);
    // The caustics take the sun from the sky: at 21 hours it stands low toward -z, facing the quad.
    engine->GetSkyDome()->SetTime(21.0f);
    engine->GetSkyDome()->UpdateSunPosition(engine.get());
    for (const bool staticBuffers : {true, false}) {
        SCOPED_TRACE(staticBuffers ? "static buffers" : "streamed");
        tmpl->UseStaticBuffers(staticBuffers);
        Frame({boat});
        const D3DCOLOR before = BackBufferPixel(Device(), 160, 120);
        Device()->BeginScene();
        CMeshRenderer::ForgetCausticsShader();
        EXPECT_EQ(CMeshRenderer::CausticsPass(*tmpl, Device(), engine.get(), boat), 2);
        Device()->EndScene();
        const D3DCOLOR after = BackBufferPixel(Device(), 160, 120);
        EXPECT_GT(Red(after), Red(before) + 20) << std::hex << before << " " << after;
        EXPECT_EQ(tmpl->GetStaticVB() != nullptr, staticBuffers);
    }
    tmpl->OnEvict();
}

namespace {

// The picture on the back buffer: the frame cleared to one colour.
void FillFrame(IDirect3DDevice8* device, D3DCOLOR colour) {
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
    device->EndScene();
}

}  // namespace

// A model textured with a photograph shows the newest one taken under that name from the next frame,
// as a screen item of the name does.
TEST_F(MeshRendererPixels, AModelShowsTheNewestPhotographOfItsTexture) {
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    FillFrame(Device(), 0xFFFF0000);
    vyxLib::TakeScreenshot(Device(), "photo", 320, 240, false);
    CMaterial* material = engine->GetMaterial("photo");
    material->colours.Diffuse = {1, 1, 1, 1};
    CPmWriter pm;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (const auto& corner : corners) pm.SetNormal(pm.AddVertex(corner[0], corner[1], 0), 0, 0, -1);
    pm.AddTriangle(0, 2, 3, 0, {0, 1, 1, 0, 0, 0});
    pm.AddTriangle(0, 1, 2, 0, {0, 1, 1, 1, 1, 0});
    pm.AddMaterial("photo");
    CPMTemplate* tmpl = Template("frame", pm);
    ASSERT_NE(tmpl, nullptr);
    RestoreLevel();
    CPMObject* picture = Object(tmpl, Vector3D(0, 0, 0), 3.0f);
    D3DLIGHT8 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1, 1, 1, 1};
    sun.Direction = {0, 0, 1};
    Device()->SetLight(0, &sun);
    Device()->LightEnable(0, TRUE);

    struct Shot {
        D3DCOLOR frame;
        int red, green;
    };
    for (const Shot& shot : {Shot{0xFFFF0000, 255, 0}, Shot{0xFF00FF00, 0, 255}, Shot{0xFFFF0000, 255, 0}}) {
        FillFrame(Device(), shot.frame);
        vyxLib::TakeScreenshot(Device(), "photo", 320, 240, false);
        Frame({picture});
        const D3DCOLOR shown = BackBufferPixel(Device(), 160, 120);
        EXPECT_NEAR(Red(shown), shot.red, 24) << std::hex << shown;
        EXPECT_NEAR(Green(shown), shot.green, 24) << std::hex << shown;
        EXPECT_LT(Blue(shown), 24) << std::hex << shown;
    }
}
