#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/scenes/SCNFixture.h"
#include "content/scenes/vyxSCNRenderer.h"
#include "content/textures/vyxMaterial.h"
#include "engine/vyxShaderManager.h"
#include "environment/sky/vyxSkyDome.h"

using scntest::AddGrid;
using scntest::CScnWriter;
using scntest::LoadOptions;
using scntest::LogCapture;

namespace {

class SCNRenderTest : public scntest::SCNFixture {
protected:
    // The camera high above the origin, looking down.
    void LookDown(float height = 400.0f) { engine->LookAt(Vector3D(0, height, -1), Vector3D(0, 0, 0), 0.0f); }
    int Draw(SCNLoader* scene) { return scene->Render(Device(), engine.get()); }
    // The calls of one draw of the scene.
    std::vector<std::string> Record(SCNLoader* scene) {
        recorder->ClearCalls();
        Draw(scene);
        return recorder->Calls();
    }
    int Draws() const { return CountCalls("DrawIndexedPrimitive("); }
    // The indices the scene's index buffer holds.
    std::vector<std::uint32_t> Indices(SCNLoader* scene, std::size_t count) {
        std::vector<std::uint32_t> out(count);
        BYTE* data = nullptr;
        if (FAILED(scene->GetIndexBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data) return {};
        std::memcpy(out.data(), data, count * 4);
        scene->GetIndexBuffer()->Unlock();
        return out;
    }
    // The demo's shader files in the test folder's "Shaders".
    void CopyShaders() {
        const std::filesystem::path from = std::filesystem::path(PELAGON_SOURCE_DIR) / "demo" / "Shaders";
        std::filesystem::create_directories(std::filesystem::path(dir.Path()) / "Shaders");
        for (const char* name : {"vs10_Diffuse_Specular_clamp.txt", "ps11_3_ADS16.txt", "caust2.vsh"})
            std::filesystem::copy_file(from / name, std::filesystem::path(dir.Path()) / "Shaders" / name);
    }
};

// One square per sub-mesh along x, 100 across, at heights `heights`, materials alternating 0, 1.
CScnWriter Row(const std::vector<float>& heights) {
    CScnWriter w;
    for (std::size_t i = 0; i < heights.size(); ++i)
        AddGrid(w, "s" + std::to_string(i), static_cast<float>(i) * 1000.0f, 0, 100, 1, heights[i],
                static_cast<std::uint32_t>(i % 2));
    w.AddMaterial("sand");
    w.AddMaterial("stone");
    return w;
}

// A frustum of one plane a x + b y + c z + d >= 0 (the others hold everything).
CFrustum OnePlane(float a, float b, float c, float d) {
    CFrustum f;
    for (int p = 0; p < CFrustum::PlaneCount; ++p) f.SetPlane(p, 0, 0, 0, 1);
    f.SetPlane(CFrustum::Right, a, b, c, d);
    return f;
}
CFrustum UpToX(float limit) { return OnePlane(-1, 0, 0, limit); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Culling and the index refill

TEST_F(SCNRenderTest, TheRefillCopiesTheVisibleFacesAttributeAfterAttribute) {
    SCNLoader* scene = Load(Row({0, 0, 0, 0}));
    recorder->ClearCalls();
    ASSERT_TRUE(scene->CullAndRefill(engine.get(), UpToX(2500)));
    // Sub-meshes 0, 1 and 2: 6 faces, 18 indices, in one lock of the whole visible count.
    ASSERT_EQ(Calls("Lock(ib").size(), 1u);
    EXPECT_NE(Calls("Lock(ib")[0].find(", 0, 72, DISCARD)"), std::string::npos) << Calls("Lock(ib")[0];
    const auto& a = scene->Attributes();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].count, 12u);   // sand: sub-meshes 0 and 2
    EXPECT_EQ(a[1].count, 6u);    // stone: sub-mesh 1
    EXPECT_EQ(a[0].first, 0u);
    EXPECT_EQ(a[1].first, 12u);
    // Buffer vertices 0-3 are sub-mesh 0's, 4-7 sub-mesh 1's, 8-11 sub-mesh 2's.
    EXPECT_EQ(a[0].lowest, 0u);
    EXPECT_EQ(a[0].highest, 11u);
    EXPECT_EQ(a[1].lowest, 4u);
    EXPECT_EQ(a[1].highest, 7u);
    const std::vector<std::uint32_t> indices = Indices(scene, 18);
    // In the tree's visit order: the pair (2, 3) was merged last, as the left child.
    const std::vector<std::uint32_t> expected = {8, 11, 10, 8, 9, 11, 0, 3, 2, 0, 1, 3, 4, 7, 6, 4, 5, 7};
    EXPECT_EQ(indices, expected);

    // A hidden sub-mesh is left out; nothing visible locks nothing.
    scene->SubMeshes()[0].visible = false;
    ASSERT_TRUE(scene->CullAndRefill(engine.get(), UpToX(2500)));
    EXPECT_EQ(scene->Attributes()[0].count, 6u);
    EXPECT_EQ(scene->Attributes()[0].lowest, 8u);
    recorder->ClearCalls();
    ASSERT_TRUE(scene->CullAndRefill(engine.get(), UpToX(-50)));
    EXPECT_TRUE(Calls("Lock(ib").empty());
    EXPECT_EQ(scene->Attributes()[0].count + scene->Attributes()[1].count, 0u);
}

TEST_F(SCNRenderTest, AboveBelowChecksDropSubMeshesOnTheOtherSideOfTheSurface) {
    SCNLoader* scene = Load(Row({150, -150, 0}));
    // z <= 50 cuts every box: the tests go down to the leaves.
    const auto visibleFaces = [&] {
        scene->CullAndRefill(engine.get(), OnePlane(0, 0, -1, 50));
        return (scene->Attributes()[0].count + scene->Attributes()[1].count) / 3;
    };
    EXPECT_EQ(visibleFaces(), 6u);
    Water(true);
    EXPECT_EQ(visibleFaces(), 6u);   // the check is off
    Fnc(scene, "CheckAboveBelowVisibility", {1});
    EXPECT_EQ(visibleFaces(), 4u);   // under water: the square at y = 150 is not drawn
    engine->GetWater()->SetBelow(false);
    EXPECT_EQ(visibleFaces(), 4u);   // above: the one at y = -150
    engine->SetReflectionPass(true);
    EXPECT_EQ(visibleFaces(), 6u);   // not in the special passes
    engine->SetReflectionPass(false);
}

TEST_F(SCNRenderTest, TheRefillLocksEveryVisibleIndexEvenBeyondTheOldLimit) {
    // Two sub-meshes of 160 x 160 quads: 102,400 faces, 307,200 indices.
    CScnWriter w;
    AddGrid(w, "a", -500, -500, 500, 160, 0, 0);
    AddGrid(w, "b", 0, -500, 500, 160, 0, 0);
    w.AddMaterial("sand");
    SCNLoader* scene = Load(w);
    LookDown(3000);
    recorder->ClearCalls();
    Draw(scene);
    ASSERT_EQ(Calls("Lock(ib").size(), 1u);
    EXPECT_NE(Calls("Lock(ib")[0].find(", 0, 1228800, DISCARD)"), std::string::npos) << Calls("Lock(ib")[0];
    EXPECT_EQ(scene->Attributes()[0].count, 307200u);
    ASSERT_EQ(Calls("DrawIndexedPrimitive(").size(), 1u);
    EXPECT_NE(Calls("DrawIndexedPrimitive(")[0].find(", 0, 102400)"), std::string::npos)
        << Calls("DrawIndexedPrimitive(")[0];
}

// ---------------------------------------------------------------------------------------------
// Which passes draw the scene

namespace {

enum class Surface { None, CameraAbove, CameraBelow };
enum class Pass { Normal, Reflection, Clipped };

struct Gate {
    const char* name;
    Surface surface;
    Pass pass;
    const char* command;   // a DispRefl / DispRefr command, or ""
    bool drawn;
};

std::ostream& operator<<(std::ostream& out, const Gate& g) { return out << g.name; }

class SCNGateTest : public SCNRenderTest, public ::testing::WithParamInterface<Gate> {};

const Gate kGates[] = {
    {"NormalPass", Surface::None, Pass::Normal, "", true},
    {"NormalPassUnderWater", Surface::CameraBelow, Pass::Normal, "", true},
    {"ReflectionByDefault", Surface::None, Pass::Reflection, "", false},
    {"ClippedByDefault", Surface::CameraAbove, Pass::Clipped, "", false},
    // Without drawn water the view counts as above: only the "above" flags open the passes.
    {"ReflectionNoWaterBelowFlag", Surface::None, Pass::Reflection, "DispRefl 1 0", false},
    {"ReflectionNoWaterAboveFlag", Surface::None, Pass::Reflection, "DispRefl 0 1", true},
    {"ClippedNoWaterAboveFlag", Surface::None, Pass::Clipped, "DispRefr 0 1", true},
    {"ClippedNoWaterReflectionFlag", Surface::None, Pass::Clipped, "DispRefl 1 1", false},
    {"ReflectionFromBelow", Surface::CameraBelow, Pass::Reflection, "DispRefl 1", true},
    {"ReflectionFromBelowAboveFlagOnly", Surface::CameraBelow, Pass::Reflection, "DispRefl 0 1", false},
    {"ReflectionFromAbove", Surface::CameraAbove, Pass::Reflection, "DispRefl 0 1", true},
    // The clipped pass looks through the surface: the view's side is the other one.
    {"ClippedFromBelowSeesAbove", Surface::CameraBelow, Pass::Clipped, "DispRefr 0 1", true},
    {"ClippedFromBelowBelowFlag", Surface::CameraBelow, Pass::Clipped, "DispRefr 1 0", false},
    {"ClippedFromAboveSeesBelow", Surface::CameraAbove, Pass::Clipped, "DispRefr 1 0", true},
    {"FlagsSetThenCleared", Surface::None, Pass::Reflection, "disprefl 1 1\nDISPREFL 0 0", false},
};

}  // namespace

TEST_P(SCNGateTest, TheSceneDrawsInThePassesItsFlagsAllow) {
    const Gate& g = GetParam();
    SCNLoader* scene = Load(Row({0}));
    LookDown();
    if (g.surface != Surface::None) Water(g.surface == Surface::CameraBelow);
    std::string commands = g.command;
    for (std::size_t at = 0; !commands.empty();) {
        const std::size_t end = commands.find('\n', at);
        Cmd(scene, commands.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    engine->SetReflectionPass(g.pass == Pass::Reflection);
    engine->SetSkipNormalPass(g.pass == Pass::Clipped);
    scene->CullAndRefill(engine.get(), *engine->GetFrustum());   // what the clipped pass from below draws again
    recorder->ClearCalls();
    EXPECT_EQ(Draw(scene), 0);
    EXPECT_EQ(Draws() > 0, g.drawn);
    engine->SetReflectionPass(false);
    engine->SetSkipNormalPass(false);
}

INSTANTIATE_TEST_SUITE_P(Passes, SCNGateTest, ::testing::ValuesIn(kGates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SCNRenderTest, TheClippedPassDownThroughTheSurfaceDrawsTheLastRefillAgain) {
    SCNLoader* scene = Load(Row({0}));
    LookDown();
    Water(false);   // looking down through the surface, the view is below it
    Cmd(scene, "DispRefr 1 0");
    Draw(scene);
    engine->SetSkipNormalPass(true);
    recorder->ClearCalls();
    Draw(scene);
    EXPECT_TRUE(Calls("Lock(ib").empty());
    EXPECT_EQ(Draws(), 1);
    // The reflection pass culls again, and culls clockwise the other way round.
    engine->SetSkipNormalPass(false);
    engine->SetReflectionPass(true);
    engine->GetWater()->SetBelow(false);
    Cmd(scene, "DispRefl 0 1");
    recorder->ClearCalls();
    Draw(scene);
    EXPECT_EQ(Calls("Lock(ib").size(), 1u);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
    engine->SetReflectionPass(false);
}

// ---------------------------------------------------------------------------------------------
// The passes

namespace {

// The index of the first call starting with `prefix` at or after `from`; -1 when none.
int Find(const std::vector<std::string>& calls, const std::string& prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(calls.size()); ++i)
        if (calls[i].rfind(prefix, 0) == 0) return i;
    return -1;
}

}  // namespace

TEST_F(SCNRenderTest, TheFixedFunctionPassBlendsAlphaMaterialsAndLaysCausticsOnTheSecondStage) {
    CScnWriter w;
    AddGrid(w, "floor", -50, -50, 100, 1, 0, 0);
    AddGrid(w, "weed", -50, -50, 100, 1, 10, 1, 0x80FFFFFF);   // alpha in the vertices
    w.AddMaterial("sand");
    w.AddMaterial("kelp", vyxSCN::kMaterialAlphaTested);
    Texture("sand", 0xC0A080, 0xC0A080);
    Texture("caust1/caust", 0xFFFFFF, 0x808080);
    SCNLoader* scene = Load(w);
    LookDown();
    recorder->ClearCalls();
    Draw(scene);
    const std::vector<std::string>& calls = recorder->Calls();
    // Above water: nothing on the second stage; sand opaque, then the alpha-tested kelp blended,
    // tested and drawn from both sides.
    EXPECT_NE(Find(calls, "SetTexture(1, null)"), -1);
    const int first = Find(calls, "DrawIndexedPrimitive(");
    const int second = Find(calls, "DrawIndexedPrimitive(", first + 1);
    ASSERT_GT(second, first);
    EXPECT_GT(Find(calls, "SetRenderState(ALPHABLENDENABLE, 1)", first), first);
    EXPECT_LT(Find(calls, "SetRenderState(ALPHABLENDENABLE, 1)", first), second);
    EXPECT_LT(Find(calls, "SetRenderState(ALPHATESTENABLE, 1)", first), second);
    EXPECT_LT(Find(calls, "SetRenderState(CULLMODE, 1)", first), second);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ALPHAREF], 31u);
    // The end of the draw: stage 0 back to its texture alone, no textures.
    EXPECT_EQ(recorder->State().stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(recorder->State().textures[0], nullptr);
    EXPECT_EQ(recorder->State().textures[1], nullptr);

    // NoCullOnAlpha 0: the alpha material keeps the pass's culling.
    Cmd(scene, "NoCullOnAlpha 0");
    recorder->ClearCalls();
    Draw(scene);
    EXPECT_EQ(Find(recorder->Calls(), "SetRenderState(CULLMODE, 1)"), -1);

    // Under water the caustic texture multiplies on the second coordinates.
    Water(true);
    recorder->ClearCalls();
    Draw(scene);
    const int caustic = Find(recorder->Calls(), "SetTexture(1, tex");
    ASSERT_NE(caustic, -1);
    EXPECT_LT(caustic, Find(recorder->Calls(), "DrawIndexedPrimitive("));
    engine->SetConfig("Caustics", "0");
    engine->Render(Device(), engine.get());   // the engine reads the setting at its render
    recorder->ClearCalls();
    Draw(scene);
    const int bound = Find(recorder->Calls(), "SetTexture(1, tex");
    EXPECT_TRUE(bound == -1 || bound > Find(recorder->Calls(), "DrawIndexedPrimitive("));
}

TEST_F(SCNRenderTest, LightmapsGoOnTheSecondStageAndTheCausticsPassLightsThemGrey) {
    CScnWriter w;
    w.SetLightmapFolder("lm");
    AddGrid(w, "floor", -50, -50, 100, 1, 0, 0);
    AddGrid(w, "rim", 60, -50, 20, 1, 0, 0);
    w.AddMaterial("sand");
    Texture("lm/floorLightingMap", 0x808080, 0x808080);
    Texture("caust/caust", 0xFFFFFF, 0x000000);
    SCNLoader* scene = Load(w, {.lightmaps = true});
    ASSERT_EQ(scene->Attributes().size(), 2u);
    ASSERT_NE(scene->Attributes()[0].lightmap, nullptr);
    EXPECT_EQ(scene->Attributes()[1].lightmap, nullptr);   // "rim" has none: vertex colour instead
    LookDown();
    const std::vector<std::string> calls = Record(scene);
    const int first = Find(calls, "DrawIndexedPrimitive(");
    EXPECT_LT(Find(calls, "SetRenderState(COLORVERTEX, 0)"), first);
    EXPECT_GT(Find(calls, "SetRenderState(COLORVERTEX, 1)", first), first);
    EXPECT_EQ(Find(calls, "SetLight("), -1);   // no caustics above water

    Water(true);
    D3DLIGHT8 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Diffuse = {1.0f, 0.5f, 0.5f, 1.0f};
    Device()->SetLight(0, &sun);
    Cmd(scene, "Caust 0.5 0.4");
    const std::vector<std::string> under = Record(scene);
    const int replaced = Find(under, "SetLight(0)");
    ASSERT_NE(replaced, -1);
    EXPECT_EQ(Find(under, "DrawIndexedPrimitive(", replaced) > replaced, true);
    EXPECT_NE(Find(under, "SetLight(0)", replaced + 1), -1);   // restored
    // The material of the pass: diffuse = the strength, ambient half of it.
    EXPECT_FLOAT_EQ(recorder->State().material.Diffuse.r, 0.4f);
    EXPECT_FLOAT_EQ(recorder->State().material.Ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(recorder->State().lights[0].light.Diffuse.r, 1.0f);
    // The caustic coordinates are the base ones times the caustic scale.
    const int slot = vyxPlatform::gfx::CDeviceState::TransformSlot(D3DTS_TEXTURE0);
    EXPECT_FLOAT_EQ(recorder->State().transforms[slot].m[0][0], 0.5f);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_LIGHTING], static_cast<DWORD>(FALSE));
    EXPECT_EQ(recorder->State().stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_DISABLE));
}

TEST_F(SCNRenderTest, TheTangentPathDrawsThroughTheShadersWithTheirConstants) {
    CopyShaders();
    engine->SetConfig("BumpMapping", "1");
    CScnWriter w;
    AddGrid(w, "floor", -50, -50, 100, 1, 0, 0);
    AddGrid(w, "rock", 60, -50, 20, 1, 0, 1);
    w.AddMaterial("sand");
    w.AddMaterial("rock");
    Texture("sand", 0xC0A080, 0xC0A080);
    Texture("sand_normal", 0x8080FF, 0x8080FF);
    CMaterial* sand = engine->GetMaterial("sand");
    sand->colours.Specular = {0.5f, 0.5f, 0.5f, 1.0f};
    engine->GetMaterial("default")->colours.Specular = {0.5f, 0.5f, 0.5f, 1.0f};   // rock's
    SCNLoader* scene = Load(w, {.tangents = true});
    ASSERT_TRUE(scene->AreTangentsActive());
    EXPECT_EQ(scene->Materials()[0].material, sand);
    LookDown(1000);
    Record(scene);
    CShaderManager* shaders = engine->GetShaderManager();
    const DWORD vs = shaders->GetVertexShader(CSCNRenderer::kVertexShaderName);
    const DWORD ps = shaders->GetPixelShader(CSCNRenderer::kPixelShaderName);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(ps, 0u);
    const std::vector<std::string> calls = recorder->Calls();
    EXPECT_NE(Find(calls, "SetStreamSource(0, vb#"), -1);
    EXPECT_NE(calls[Find(calls, "SetStreamSource(0, vb#")].find(", 60)"), std::string::npos);
    // Sand has its normal map: drawn with the pixel shader; rock has none: without it.
    const int first = Find(calls, "DrawIndexedPrimitive(");
    const int second = Find(calls, "DrawIndexedPrimitive(", first + 1);
    ASSERT_GT(second, first);
    EXPECT_LT(Find(calls, "SetPixelShader(" + std::to_string(ps) + ")"), first);
    const int off = Find(calls, "SetPixelShader(0)", first);
    EXPECT_GT(off, first);
    EXPECT_LT(off, second);
    // c4 is the light: 3000 units toward the sun from the camera (a = 0 above water).
    Vector3D sun;
    engine->GetSkyDome()->GetSunDirection(sun);
    const auto& c = recorder->State().vertexConstants;
    EXPECT_NEAR(c[4][1], 1000.0f + 500.0f * 0.0f + 3000.0f * sun.y, 1e-2f);
    EXPECT_NEAR(c[4][2], 1000.0f + 3000.0f * sun.z - 1.0f, 1e-2f);
    EXPECT_FLOAT_EQ(c[5][0], 0.5f);
    EXPECT_FLOAT_EQ(c[6][1], 1000.0f);
    // The specular constant fades with the camera's depth: full above the surface, half at -2500.
    EXPECT_FLOAT_EQ(recorder->State().pixelConstants[2][0], 0.5f);
    EXPECT_EQ(recorder->State().pixelShader, 0u);
    engine->LookAt(Vector3D(0, -2500, -1), Vector3D(0, 0, 0), 0.0f);
    Draw(scene);
    EXPECT_FLOAT_EQ(recorder->State().pixelConstants[2][0], 0.25f);
    LookDown(1000);

    // Under water the caustics shader adds its pass with the depth bias, then puts the states back.
    Water(true);
    Texture("caust/caust", 0xFFFFFF, 0x404040);
    Cmd(scene, "Caust 0.64");
    const std::vector<std::string> under = Record(scene);
    const int bias = Find(under, "SetRenderState(ZBIAS, 1)");
    ASSERT_NE(bias, -1);
    EXPECT_NE(Find(under, "DrawIndexedPrimitive(", bias), -1);
    EXPECT_NE(Find(under, "SetRenderState(ZBIAS, 0)", bias), -1);
    EXPECT_NE(Find(under, "SetVertexShader(0x" , bias), -1);
    EXPECT_FLOAT_EQ(recorder->State().vertexConstants[23][3], 0.64f / 128.0f);
    EXPECT_FLOAT_EQ(recorder->State().vertexConstants[21][0], 0.35f);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ZFUNC], static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ZBIAS], 0u);
}

TEST_F(SCNRenderTest, WhenTheShadersCannotBeMadeTheTangentSceneDrawsPlainly) {
    engine->SetConfig("BumpMapping", "1");
    CScnWriter w;
    AddGrid(w, "floor", -50, -50, 100, 1, 0, 0);
    w.AddMaterial("sand");
    SCNLoader* scene = Load(w, {.tangents = true});
    LookDown();
    recorder->ClearCalls();
    Draw(scene);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive("), 1);
    EXPECT_NE(Find(recorder->Calls(), "SetVertexShader(0x00000112)"), -1);   // position, normal, coordinates
}

TEST_F(SCNRenderTest, TheFlashlightLightsWhatIsNearAlongTheView) {
    // One square below the camera, one 2000 units ahead.
    CScnWriter w;
    AddGrid(w, "near", -50, -50, 100, 1, 0, 0);
    AddGrid(w, "far", -50, 1950, 100, 1, 0, 0);
    w.AddMaterial("sand");
    Texture("GUI/flashlight", 0xFFFFFF, 0xFFFFFF);
    SCNLoader* scene = Load(w);
    engine->LookAt(Vector3D(0, 100, -200), Vector3D(0, 0, 2000), 0.0f);
    const Matrix4D projection = *engine->GetMatrix(CEngine::MATRIX_PROJECTION);
    recorder->ClearCalls();
    Draw(scene);
    EXPECT_EQ(Draws(), 1);   // no flashlight: the base pass alone, both squares in one range
    EXPECT_EQ(CountCalls("SetTextureStageState(1, TEXCOORDINDEX, 131072)"), 0);

    // Brightness 1: the light reaches 600 units, fog from 300.
    Cmd(scene, "Flashlight 1 1.5 1");
    recorder->ClearCalls();
    Draw(scene);
    const std::vector<std::string> calls = recorder->Calls();
    // The flashlight's own refill: the far square is beyond the light's reach.
    ASSERT_EQ(Calls("DrawIndexedPrimitive(").size(), 2u);
    EXPECT_NE(Calls("DrawIndexedPrimitive(")[0].find(", 4)"), std::string::npos);
    EXPECT_NE(Calls("DrawIndexedPrimitive(")[1].find(", 0, 4, 0, 2)"), std::string::npos);
    EXPECT_EQ(Calls("Lock(ib").size(), 2u);
    EXPECT_NE(Find(calls, "SetRenderState(FOGEND, " + std::to_string(FloatToDWORD(600.0f)) + ")"), -1);
    EXPECT_NE(Find(calls, "SetRenderState(FOGSTART, " + std::to_string(FloatToDWORD(300.0f)) + ")"), -1);
    EXPECT_NE(Find(calls, "SetTextureStageState(1, TEXCOORDINDEX, 131072)"), -1);   // camera-space position
    const int zbias = Find(calls, "SetRenderState(ZBIAS, 3)");
    ASSERT_NE(zbias, -1);
    EXPECT_GT(Find(calls, "DrawIndexedPrimitive(", zbias), zbias);
    // Everything the pass changed is back.
    const auto& state = recorder->State();
    EXPECT_EQ(state.renderStates[D3DRS_ZBIAS], 0u);
    EXPECT_EQ(state.renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(state.renderStates[D3DRS_FOGENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(state.stageStates[1][D3DTSS_TEXCOORDINDEX], 1u);
    EXPECT_EQ(state.stageStates[1][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(state.stageStates[1][D3DTSS_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(std::memcmp(engine->GetMatrix(CEngine::MATRIX_PROJECTION)->Data(), projection.Data(), 64), 0);
    EXPECT_NEAR(engine->GetFrustum()->GetPlane(CFrustum::Far)->w, 20000.0f, 300.0f);
    // The light's grey: brightness x 128 and a flicker of 0..15.
    const DWORD grey = state.renderStates[D3DRS_TEXTUREFACTOR] & 0xFF;
    EXPECT_GE(grey, 128u);
    EXPECT_LE(grey, 143u);
    EXPECT_EQ(state.renderStates[D3DRS_TEXTUREFACTOR] >> 24, 0xFFu);
}

TEST(SCNFlashlightTest, TheGreyLevelIsHeldToAByte) {
    EXPECT_EQ(CSCNRenderer::FlashlightLevel(1.0f, 3), 131);
    EXPECT_EQ(CSCNRenderer::FlashlightLevel(1.5f, 15), 15 + 192);
    EXPECT_EQ(CSCNRenderer::FlashlightLevel(1.99f, 15), 255);
    EXPECT_EQ(CSCNRenderer::FlashlightLevel(3.0f, 0), 255);
    EXPECT_EQ(CSCNRenderer::FlashlightLevel(-2.0f, 15), 0);
}
