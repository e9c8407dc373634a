#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "WafWriter.h"
#include "content/models/ModelFixture.h"
#include "content/models/vyxMeshRenderer.h"
#include "content/models/vyxWAF.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxShaderManager.h"
#include "engine/vyxSortedTriangles.h"
#include "math/vyxQuaternion.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"

using modeltest::CAlfWriter;
using modeltest::CPmWriter;
using modeltest::FacingQuad;
using modeltest::Slide;

namespace {

class MeshRendererTest : public modeltest::ModelFixture {
protected:
    int Draw(CPMObject* object) { return object->Render(Device(), engine.get()); }
    // An animated quad template: frame k slides every vertex k * 30 along x.
    CPMTemplate* AnimatedQuad(const std::string& name) {
        CPMTemplate* tmpl = Template(name, FacingQuad());
        Animation(name, "swim", Slide(4, 30.0f, 3, {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}}));
        EXPECT_EQ(tmpl->FindAnimation("swim"), 0);
        return tmpl;
    }
    float BufferX(CPMTemplate* tmpl, unsigned vertex) {
        const auto buffer = StaticBuffer(tmpl);
        const auto& record = tmpl->GetStaticRecord();
        return buffer.at(record.firstVariant[vertex]).position[0];
    }
};

}  // namespace

TEST_F(MeshRendererTest, AnOpaqueModelDrawsItsBatchesFromTheStaticBuffers) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    recorder->ClearCalls();
    EXPECT_EQ(Draw(object), 2);
    EXPECT_TRUE(object->IsVisible());
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive(TRIANGLELIST"), 2);
    EXPECT_EQ(CountCalls("CreateVertexBuffer"), 1);
    EXPECT_EQ(CountCalls("CreateIndexBuffer"), 1);
    // Each drawn object is listed once with the matrix it was drawn with.
    ASSERT_EQ(engine->GetDrawnObjects().size(), 1u);
    EXPECT_EQ(engine->GetDrawnObjects()[0].first, object);
    EXPECT_FLOAT_EQ(engine->GetDrawnObjects()[0].second(3, 2), 50.0f);
    // Fully opaque: no blending was left on, and the buffers are not made twice.
    recorder->ClearCalls();
    EXPECT_EQ(Draw(object), 2);
    EXPECT_EQ(CountCalls("CreateVertexBuffer"), 0);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
    // An eviction forgets what was drawn: a level switch may delete those objects.
    engine->EvictAll();
    EXPECT_TRUE(engine->GetDrawnObjects().empty());
}

TEST_F(MeshRendererTest, HiddenMaterialsAndAFadingObjectDrawLess) {
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(0, 0, 50));
    object->SetMatInvis(1, 1);
    EXPECT_EQ(Draw(object), 1);
    object->SetMatInvis(1, 2);   // kept from picking only
    EXPECT_EQ(Draw(object), 2);

    // Fading out: the alpha falls by the frame time, blending is on while below 1, at 0 nothing draws.
    const float dt = engine->GetFrameTime();
    object->SetFadeDirection(-1);
    recorder->ClearCalls();
    EXPECT_EQ(Draw(object), 2);
    EXPECT_NEAR(object->GetAlpha(), 1.0f - dt, 1e-5f);
    EXPECT_EQ(CountCalls("SetRenderState(ALPHABLENDENABLE, 1)"), 1);
    object->SetAlpha(dt * 0.5f);
    EXPECT_EQ(Draw(object), 0);
    EXPECT_EQ(object->GetAlpha(), 0.0f);
    object->SetFadeDirection(1);
    EXPECT_EQ(Draw(object), 2);
    EXPECT_NEAR(object->GetAlpha(), dt, 1e-5f);

    // A child takes its parent's alpha, whatever its own fade.
    CPMObject* child = Object(object->GetTemplate(), Vector3D(0, 0, 10));
    ASSERT_TRUE(child->SetParent(object));
    object->SetAlpha(0.0f);
    object->SetFadeDirection(0);
    EXPECT_EQ(Draw(child), 0);
    EXPECT_EQ(child->GetAlpha(), 0.0f);
}

TEST_F(MeshRendererTest, CulledObjectsDrawNothingAndComeBackFadingIn) {
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(0, 0, 50));
    object->SetTransform(Vector3D(0, 0, -3000), Vector3D(1, 1, 1), Quaternion());   // behind the camera
    EXPECT_EQ(Draw(object), 0);
    EXPECT_FALSE(object->IsVisible());
    EXPECT_TRUE(engine->GetDrawnObjects().empty());

    // Radius 14.1, clip factor 20: beyond 283 units from the camera the object is clipped.
    object->SetTransform(Vector3D(0, 0, 200), Vector3D(1, 1, 1), Quaternion());
    EXPECT_EQ(Draw(object), 0);
    EXPECT_TRUE(object->WasClipped());
    object->SetTransform(Vector3D(0, 0, 150), Vector3D(1, 1, 1), Quaternion());
    EXPECT_EQ(Draw(object), 2);
    EXPECT_FALSE(object->WasClipped());
    EXPECT_EQ(object->GetAlpha(), 0.0f);   // back inside: it starts over at 0 and fades in
    Draw(object);
    EXPECT_NEAR(object->GetAlpha(), engine->GetFrameTime(), 1e-5f);
    object->EnableClipDistance(false);
    object->SetTransform(Vector3D(0, 0, 200), Vector3D(1, 1, 1), Quaternion());
    EXPECT_EQ(Draw(object), 2);
}

TEST_F(MeshRendererTest, TransparentTrianglesAndDecalsGoToTheSortedTriangles) {
    CPMTemplate* tmpl = Template("boat", FacingQuad(10.0f, true));
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    ASSERT_TRUE(object->AddDecal(engine.get(), "scorch", Vector3D(0, 0, 50), Vector3D(0, 0, -1), 5.0f, 0, 0));
    recorder->ClearCalls();
    EXPECT_EQ(Draw(object), 1);   // the opaque triangle; the other waits for the sorted pass
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 1);
    CSortedTriangles& sorted = engine->SortedTriangles();
    ASSERT_EQ(sorted.GetTriangleCount(), 3);
    // The transparent triangle: blend kind 0, corners 2, 1, 0 placed in the world, (0, 1, 0) normals.
    EXPECT_EQ(sorted.GetTriangle(0).blendKind, 0);
    EXPECT_EQ(sorted.GetTriangle(0).texture, nullptr);
    const CSortedTriangles::SVertex& first = sorted.GetVertex(sorted.GetTriangle(0).firstVertex);
    EXPECT_FLOAT_EQ(first.x, 10.0f);   // corner 2 of triangle 1 is (10, 10, 0)
    EXPECT_FLOAT_EQ(first.y, 10.0f);
    EXPECT_FLOAT_EQ(first.z, 50.0f);
    EXPECT_FLOAT_EQ(first.ny, 1.0f);
    // The decal covers both triangles: blend kind 2 with its texture factor.
    for (int t = 1; t < 3; ++t) {
        EXPECT_EQ(sorted.GetTriangle(t).blendKind, 2);
        EXPECT_EQ(sorted.GetTriangle(t).textureFactor, 0xFFFFFFFFu);
        EXPECT_TRUE(sorted.GetTriangle(t).clamp);
    }
}

TEST_F(MeshRendererTest, TheSharedBufferIsRefreshedOncePerTickForOneObject) {
    CPMTemplate* tmpl = AnimatedQuad("fish");
    CPMObject* fish = Object(tmpl, Vector3D(0, 0, 50));
    fish->EnableClipDistance(false);
    fish->SetBoxTest(false);
    SetTime(10.0f);
    recorder->ClearCalls();
    fish->SetFrame(1.0f);
    Draw(fish);
    EXPECT_NEAR(BufferX(tmpl, 0), 20.0f, 1e-4f);
    const int locks = CountCalls("Lock(");
    EXPECT_GE(locks, 1);

    // The same tick: no new pose, no new upload.
    fish->SetFrame(2.0f);
    Draw(fish);
    EXPECT_NEAR(BufferX(tmpl, 0), 20.0f, 1e-4f);
    EXPECT_EQ(CountCalls("Lock("), locks + 1);   // only the read-back above

    // One tick later the new frame shows.
    SetTime(10.0f + 1.5f / 60.0f);
    Draw(fish);
    EXPECT_NEAR(BufferX(tmpl, 0), 50.0f, 1e-4f);

    // With TimeOut 0 every draw poses.
    tmpl->SetTimeOut(0);
    fish->SetFrame(0.0f);
    Draw(fish);
    EXPECT_NEAR(BufferX(tmpl, 0), -10.0f, 1e-4f);
}

TEST_F(MeshRendererTest, TwoPosesOfOneTemplateInOneTickAreEachDrawnInTheirOwn) {
    CPMTemplate* tmpl = AnimatedQuad("fish");
    CPMObject* a = Object(tmpl, Vector3D(0, 0, 50));
    CPMObject* b = Object(tmpl, Vector3D(0, 0, 50));
    a->SetFrame(0.0f);
    b->SetFrame(2.0f);
    SetTime(3.0f);
    Draw(a);
    EXPECT_NEAR(BufferX(tmpl, 0), -10.0f, 1e-4f);
    Draw(b);
    EXPECT_NEAR(BufferX(tmpl, 0), 50.0f, 1e-4f);
    // A again, same tick: its own pose goes back in, without posing it again.
    Draw(a);
    EXPECT_NEAR(BufferX(tmpl, 0), -10.0f, 1e-4f);
    // A still instance of the template draws its own rest shape too.
    tmpl->SetTimeOut(1000);
    CPMObject* still = Object(tmpl, Vector3D(0, 0, 50));
    still->SetAnimationByID(-1);
    Draw(b);
    Draw(still);
    EXPECT_NEAR(BufferX(tmpl, 0), -10.0f, 1e-4f);
}

TEST_F(MeshRendererTest, AnimatedModelsCarryUnitNormalsIntoTheBuffer) {
    CPMTemplate* tmpl = AnimatedQuad("fish");
    CPMObject* fish = Object(tmpl, Vector3D(0, 0, 50));
    fish->SetFrame(1.0f);
    SetTime(1.0f);
    Draw(fish);
    const auto buffer = StaticBuffer(tmpl);
    ASSERT_FALSE(buffer.empty());
    for (const auto& v : buffer) {
        const float length =
            std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        EXPECT_NEAR(length, 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(v.normal[2]), 1.0f, 1e-4f);
    }
}

TEST_F(MeshRendererTest, PosingStaysInsideTheObjectsVertices) {
    // The animation was made for a bigger mesh: 9 vertices against the template's 4.
    CPMTemplate* tmpl = Template("fish", FacingQuad());
    Animation("fish", "swim", Slide(9, 30.0f, 2));
    ASSERT_EQ(tmpl->FindAnimation("swim"), 0);
    CPMObject* fish = Object(tmpl, Vector3D(0, 0, 50));
    fish->SetFrame(1.0f);
    SetTime(2.0f);
    EXPECT_TRUE(tmpl->UpdateVertices(engine.get(), fish));
    EXPECT_EQ(fish->GetVertexCount(), 4u);
    EXPECT_FLOAT_EQ(fish->GetVertex(3).x, 30.0f);
}

TEST_F(MeshRendererTest, DeformersRunAfterPosingOnEveryUpdate) {
    CPMTemplate* tmpl = Template("fish", FacingQuad());
    vyxWriters::CWafWriter waf;
    vyxWriters::CWafWriter::Table table{};
    for (float& value : table) value = 0.5f;
    waf.AddEntry(4, table);
    dir.Write("fish.waf", modeltest::AsText(waf.Build()));
    ASSERT_TRUE(tmpl->MakeWAF()->Load(tmpl, "fish.waf"));
    ASSERT_FALSE(tmpl->Deformers().empty());
    CPMObject* fish = Object(tmpl, Vector3D(0, 0, 50));
    SetTime(4.0f);
    // No animation: the template shape is copied in, then deformed; the version moves on.
    EXPECT_TRUE(tmpl->UpdateVertices(engine.get(), fish));
    EXPECT_NE(fish->GetVertexVersion(), 0u);
}

TEST_F(MeshRendererTest, VerticesWrittenByPhysicsAreUploadedOnce) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    Draw(object);
    for (unsigned i = 0; i < object->GetVertexCount(); ++i) object->GetVertices()[i * 4] += 5.0f;
    object->SetVerticesSetExternally(true);
    Draw(object);
    EXPECT_FALSE(object->AreVerticesSetExternally());
    EXPECT_NEAR(BufferX(tmpl, 0), -5.0f, 1e-4f);
}

TEST_F(MeshRendererTest, WithoutStaticBuffersPlanarTemplatesStreamWithTheirPlaneCoordinates) {
    CPmWriter pm;
    for (auto [x, y] : {std::pair{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}) pm.AddVertex(x, y, 0);
    pm.AddPlanarTriangle(0, 2, 3, 0, {0.1f, 0, 0, 1}, {0, 0.05f, 0, -2});
    pm.AddPlanarTriangle(0, 1, 2, 0, {0.1f, 0, 0, 1}, {0, 0.05f, 0, -2});
    pm.AddMaterial("rock");
    CPMTemplate* tmpl = Template("rock", pm);
    tmpl->UseStaticBuffers(false);
    CPMObject* rock = Object(tmpl, Vector3D(0, 0, 50));
    recorder->ClearCalls();
    EXPECT_EQ(Draw(rock), 2);
    EXPECT_EQ(CountCalls("DrawPrimitive(TRIANGLELIST"), 1);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 0);
    // The streamed corners carry u = 0.1 x + 1, v = -(0.05 y - 2).
    CDynamicVB<40>* vb = engine->DynamicVBs().PositionNormalTex2();
    BYTE* data = nullptr;
    ASSERT_EQ(vb->GetBuffer()->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* v = reinterpret_cast<const CSortedTriangles::SVertex*>(data);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].u, 0.1f * v[i].x + 1.0f, 1e-4f);
        EXPECT_NEAR(v[i].v, -(0.05f * v[i].y - 2.0f), 1e-4f);
    }
    vb->GetBuffer()->Unlock();
    // The bare mesh of deferred objects takes the same road.
    EXPECT_EQ(tmpl->DrawMesh(Device(), engine.get(), rock, 0), 2);
}

TEST_F(MeshRendererTest, ACausticsShaderThatCannotBeMadeRestoresTheStates) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    EXPECT_EQ(Draw(object), 2);
    Device()->SetRenderState(D3DRS_FOGENABLE, TRUE);
    CMeshRenderer::ForgetCausticsShader();
    EXPECT_EQ(CMeshRenderer::CausticsPass(*tmpl, Device(), engine.get(), object), -1);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_FOGENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(TRUE));
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));

    // With the shader file present (read from the next device reset on) the pass draws the opaque
    // batches with it.
    std::string shader;
    {
        FILE* f = std::fopen(PELAGON_SOURCE_DIR "/demo/Shaders/caust2.vsh", "rb");
        ASSERT_NE(f, nullptr);
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        shader.assign(buffer, n);
    }
    dir.Write("Shaders/caust2.vsh", shader);
    engine->GetShaderManager()->ReleaseAll();
    recorder->ClearCalls();
    EXPECT_EQ(CMeshRenderer::CausticsPass(*tmpl, Device(), engine.get(), object), 2);
    EXPECT_NE(CMeshRenderer::GetCausticsShader(), 0u);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_FOGENABLE], static_cast<DWORD>(TRUE));
    // The template's eviction forgets the shared handle.
    tmpl->OnEvict();
    EXPECT_EQ(CMeshRenderer::GetCausticsShader(), 0u);
}

TEST_F(MeshRendererTest, ADeferredObjectDrawsAfterTheScene) {
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(0, 0, 50));
    object->SetDeferredDraw(true);
    // Not one of the current level's objects (a preview of another level's): drawn at once, as
    // only its own level forgets it when it is deleted.
    EXPECT_EQ(Draw(object), 2);
    object->SetOwner(level);
    EXPECT_EQ(Draw(object), 0);
    recorder->ClearCalls();
    EXPECT_EQ(level->RenderDeferred(Device(), engine.get()), 2);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 2);
    object->SetOwner(nullptr);
}

TEST_F(MeshRendererTest, AScreenPreviewDrawsTheModelIntoItsRectangle) {
    CPMObject* object = Object(Template("boat", FacingQuad()), Vector3D(500, 0, 500));
    CScreenItem item;
    item.text = "^" + std::to_string(vyxLib::ObjectToLua(object));
    item.x = 10;
    item.y = 20;
    item.w = 100;
    item.h = 50;
    engine->GetScreen()->AddItem(item);
    recorder->ClearCalls();
    engine->GetScreen()->Render(Device(), engine.get());
    // The preview camera circles the model, wherever it stands in the level.
    EXPECT_EQ(CountCalls("SetViewport(10, 20, 100, 50)"), 1);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 2);
}

TEST_F(MeshRendererTest, SeparateBatchesDrawFlaggedMaterialsLastWithTransparency) {
    dir.Write("boat.pm", modeltest::AsText(FacingQuad(10.0f, true).Build()));
    CPMTemplate* tmpl = engine->LoadTemplate("boat", level, 0, 1, true, false);
    ASSERT_NE(tmpl, nullptr);
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    object->SetAlphaTest(true);
    recorder->ClearCalls();
    EXPECT_EQ(Draw(object), 2);
    EXPECT_EQ(engine->SortedTriangles().GetTriangleCount(), 0);
    // The states in force at each draw.
    std::vector<std::map<std::string, std::string>> draws;
    std::map<std::string, std::string> states;
    for (const std::string& call : recorder->Calls()) {
        if (call.rfind("SetRenderState(", 0) == 0) {
            const std::size_t comma = call.rfind(", ");
            states[call.substr(15, comma - 15)] = call.substr(comma + 2, call.size() - comma - 3);
        }
        if (call.rfind("DrawIndexedPrimitive(", 0) == 0) draws.push_back(states);
    }
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]["ALPHABLENDENABLE"], "0");
    EXPECT_EQ(draws[1]["ALPHABLENDENABLE"], "1");
    EXPECT_EQ(draws[1]["ALPHATESTENABLE"], "1");
    EXPECT_EQ(draws[1]["CULLMODE"], std::to_string(D3DCULL_NONE));
    // Switched back off at the end of the draw.
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
    EXPECT_EQ(recorder->State().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
}

TEST_F(MeshRendererTest, StageZeroIsSetByTheMaterialOrElseOnceByTheObject) {
    const std::string modulate = std::to_string(D3DTOP_MODULATE), select = std::to_string(D3DTOP_SELECTARG1);
    // Which of the two level materials keep their stage set-up, the colour operation each batch
    // draws with, and how often the object sets its own.
    struct Case {
        bool hull, sail;
        std::vector<std::string> colourOps;
        int objectSets;
    };
    const Case cases[] = {
        {true, true, {modulate, modulate}, 0},
        {false, false, {select, select}, 1},
        {false, true, {select, modulate}, 1},
        // As before: a batch after a material keeps that material's stages.
        {true, false, {modulate, modulate}, 0},
    };
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    CTextureStages* hullStages = level->GetMaterialAt(tmpl->GetMaterialIds().at(0));
    CTextureStages* sailStages = level->GetMaterialAt(tmpl->GetMaterialIds().at(1));
    ASSERT_TRUE(hullStages && sailStages);
    CMaterial* hull = engine->GetMaterial("hull");
    CMaterial* sail = engine->GetMaterial("sail");
    for (const Case& c : cases) {
        hullStages->SetMaterial(c.hull ? hull : nullptr);
        sailStages->SetMaterial(c.sail ? sail : nullptr);
        Device()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        recorder->ClearCalls();
        EXPECT_EQ(Draw(object), 2);
        std::vector<std::string> drawn;
        std::string colourOp;
        for (const std::string& call : recorder->Calls()) {
            if (call.rfind("SetTextureStageState(0, COLOROP, ", 0) == 0) colourOp = call.substr(33, call.size() - 34);
            if (call.rfind("DrawIndexedPrimitive(", 0) == 0) drawn.push_back(colourOp);
        }
        EXPECT_EQ(drawn, c.colourOps) << c.hull << c.sail;
        EXPECT_EQ(CountCalls("SetTextureStageState(0, COLOROP, " + select), c.objectSets) << c.hull << c.sail;
        // What the draws after the object find.
        EXPECT_EQ(recorder->State().stageStates[0][D3DTSS_COLOROP],
                  static_cast<DWORD>(c.hull || c.sail ? D3DTOP_MODULATE : D3DTOP_SELECTARG1));
        EXPECT_EQ(recorder->State().stageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    }
}

TEST_F(MeshRendererTest, EnvironmentMappedMaterialsGetAnAdditivePass) {
    engine->GetMaterial("hull")->envMapName = "sky";
    Texture("sky", 0x8080FF, 0x8080FF);
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    RestoreLevel();
    ASSERT_TRUE(tmpl->HasEnvMappedBatches());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    recorder->ClearCalls();
    EXPECT_EQ(Draw(object), 3);   // both batches, then the hull's again with its environment map
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 3);
    const std::string reflection = std::to_string(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    EXPECT_EQ(CountCalls("SetTextureStageState(0, TEXCOORDINDEX, " + reflection), 1);
    EXPECT_EQ(recorder->State().renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(TRUE));
}

TEST_F(MeshRendererTest, TheCausticFrameSteps32TimesASecondAndWrapsAfter30) {
    CPMTemplate* tmpl = Template("boat", FacingQuad());
    CPMObject* object = Object(tmpl, Vector3D(0, 0, 50));
    for (const char* frame : {"caust00", "caust01", "caust30"}) Texture(std::string("caust/") + frame, 0, 0);
    struct Step {
        float time;
        const char* texture;
    };
    for (const Step& step : {Step{0.01f, "caust00"}, Step{1.5f / 32.0f, "caust01"}, Step{30.5f / 32.0f, "caust30"},
                             Step{31.5f / 32.0f, "caust00"}}) {
        SetTime(step.time);
        engine->UnuseTexture(step.texture);
        CMeshRenderer::CausticsPass(*tmpl, Device(), engine.get(), object);
        EXPECT_NE(engine->FindTexture(step.texture), nullptr) << step.time;
    }
    // A frame the game lacks leaves stage 0 empty.
    SetTime(2.5f / 32.0f);
    CMeshRenderer::CausticsPass(*tmpl, Device(), engine.get(), object);
    EXPECT_EQ(engine->FindTexture("caust02"), nullptr);
    EXPECT_EQ(recorder->State().textures[0], nullptr);
}

namespace {

// 2 x 2 quads over 3 x 3 vertices, each quad mapping the whole texture: the inner vertices have up
// to four coordinate variants.
CPmWriter Tiles() {
    CPmWriter pm;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) pm.AddVertex(float(x) * 10.0f - 10.0f, float(y) * 10.0f - 10.0f, float(x * y));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const int a = y * 3 + x;
            pm.AddTriangle(a, a + 4, a + 3, 0, {0, 0, 1, 1, 0, 1});
            pm.AddTriangle(a, a + 1, a + 4, 0, {0, 0, 1, 0, 1, 1});
        }
    pm.AddMaterial("hull");
    return pm;
}

}  // namespace

// Every static vertex carries its template vertex's current position and normal, bit for bit, and
// keeps its own texture coordinates, in the shared buffer and in an object's own one.
TEST_F(MeshRendererTest, TheBufferCarriesEachVariantsPositionNormalAndCoordinates) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own buffer" : "shared buffer");
        const std::string name = own ? "tilesown" : "tiles";
        CPMTemplate* tmpl = Template(name, Tiles());
        Animation(name, "swim", Slide(9, 30.0f, 3, {{-10, -10, 0}, {0, -10, 0}, {10, -10, 0}, {-10, 0, 0}, {0, 0, 1},
                                                    {10, 0, 2}, {-10, 10, 0}, {0, 10, 2}, {10, 10, 4}}));
        ASSERT_EQ(tmpl->FindAnimation("swim"), 0);
        const std::vector<CPMTemplate::SStaticVertex> before = tmpl->GetStaticRecord().vertices;
        ASSERT_GT(before.size(), 9u);
        CPMObject* tile = Object(tmpl, Vector3D(0, 0, 50));
        tile->SetSeparateVB(own);
        tile->SetFrame(1.0f);
        SetTime(1.0f);
        ASSERT_GT(Draw(tile), 0);
        std::vector<CPMTemplate::SStaticVertex> buffer = StaticBuffer(tmpl);
        if (own) {
            ASSERT_NE(tile->GetOwnVB(), nullptr);
            BYTE* data = nullptr;
            ASSERT_TRUE(SUCCEEDED(tile->GetOwnVB()->Lock(0, 0, &data, D3DLOCK_READONLY)) && data);
            std::memcpy(buffer.data(), data, buffer.size() * sizeof buffer[0]);
            tile->GetOwnVB()->Unlock();
        }
        ASSERT_EQ(buffer.size(), before.size());
        const auto& record = tmpl->GetStaticRecord();
        for (std::size_t k = 0; k < buffer.size(); ++k) {
            const unsigned i = record.variantVertex[k];
            EXPECT_EQ(std::memcmp(buffer[k].position, tile->GetVertices() + i * 4, 12), 0) << k;
            EXPECT_EQ(std::memcmp(buffer[k].normal, &tile->GetVertexNormals()[i], 12), 0) << k;
            EXPECT_EQ(buffer[k].u, before[k].u) << k;
            EXPECT_EQ(buffer[k].v, before[k].v) << k;
        }
        // Posed on the shared path: the frame's slide shows.
        if (!own) EXPECT_FLOAT_EQ(tile->GetVertex(0).x, 20.0f);
    }
}
