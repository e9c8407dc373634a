// The water's passes on the recording device: their order, the states they leave, the off-screen
// passes over alternating frames and the light shafts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/textures/vyxImageFiles.h"
#include "content/textures/vyxMaterial.h"
#include "engine/EngineDeviceFixture.h"
#include "engine/TestObject.h"
#include "engine/vyxLog.h"
#include "environment/water/vyxGodRays.h"
#include "environment/water/vyxOceanChoppy.h"
#include "environment/water/vyxWater.h"
#include "environment/water/vyxWaterPasses.h"
#include "math/vyxMathFunctions.h"
#include "platform/gfx/vyxRecordingResource.h"
#include "screen/vyxScreen.h"

namespace {

using vyxPlatform::gfx::RecordingLabel;

// A level object that notes the engine's pass flags and the clip planes whenever it is drawn.
class PassProbe : public TestObject {
public:
    // Classifies the pass by the engine's flags: skip-normal first as refraction, then reflection
    // as mirror, otherwise normal. It appends "+zero" when renders are told to return zero, and
    // the clip plane when plane 0 is enabled.
    int Render(IDirect3DDevice8* device, CEngine* engine) override {
        DWORD clip = 0;
        device->GetRenderState(D3DRS_CLIPPLANEENABLE, &clip);
        std::string pass = engine->IsSkipNormalPass() ? "refraction" : engine->IsReflectionPass() ? "mirror" : "normal";
        if (engine->IsRenderReturnsZero()) pass += "+zero";
        if (clip) {
            float plane[4];
            device->GetClipPlane(0, plane);
            char text[64];
            // Only the plane's y coefficient and its constant term are printed, giving strings
            // such as "clip(-1,30)".
            std::snprintf(text, sizeof text, " clip(%g,%g)", static_cast<double>(plane[1]), static_cast<double>(plane[3]));
            pass += text;
        }
        // One entry each time the object is drawn, so an empty list means a pass drew no level
        // objects.
        passes.push_back(pass);
        return 1;
    }
    std::vector<std::string> passes;
};

class WaterPasses : public enginetest::EngineDevice {
protected:
    // The config is placed under an [OPTIONS] section. ASSERT_TRUE inside this helper returns only
    // from Open, not from the calling test.
    void Open(const std::string& config = "") {
        Start("[OPTIONS]\n" + config);
        ASSERT_TRUE(engine->RestoreAll());
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        water = engine->GetWater();
        CWaterInitParams p;
        // Both log2 sizes are 3, so the ocean is 8 × 8.
        p.log2Columns = p.log2Rows = 3;
        water->InitOcean(p);
        water->SetRenderable(true);
        engine->SetProjection(60.0f, 5.0f, 20000.0f);
        Camera(500.0f);
        // Collects every log line into `log` for Logged. TearDown removes the sink before the
        // fixture goes away.
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        vyxLib::SetLogSink(nullptr);
        EngineDevice::TearDown();
    }
    // The eye sits at height y and 1000 behind the origin, looking forward and 300 down over 3000
    // units.
    void Camera(float y) { engine->LookAt(Vector3D(0, y, -1000), Vector3D(0, y - 300, 2000), 0.0f); }
    PassProbe* Probe() {
        auto* probe = new PassProbe;
        engine->AddObject(probe, engine->GetLevel(), true);
        // Flushing right away lets the probe be drawn on the very next pass.
        engine->GetLevel()->FlushPending(engine.get());
        return probe;
    }
    int Render() {
        // Clearing first leaves only this water render's calls for Calls and SurfacePasses to
        // read.
        recorder->ClearCalls();
        return water->Render(engine->GetDevice(), engine.get());
    }
    // The off-screen passes of two frames: with WaterRefl every target holds a picture afterwards.
    void DrawTargets() {
        // Two calls, because the off-screen passes alternate between frames, as the alternation
        // test below shows.
        for (int i = 0; i < 2; ++i) water->RenderReflection(engine->GetDevice(), engine.get());
    }
    // The texture set on stage 1 before each indexed draw, as a run of pass names per group of tiles.
    std::vector<std::string> SurfacePasses() const {
        std::vector<std::string> passes;
        // Stays "none" until any stage-1 texture or disable is seen.
        std::string stage1 = "none";
        const std::string refraction = "SetTexture(1, " + RecordingLabel(water->GetRefractionTarget()) + ")";
        const std::string reflection = "SetTexture(1, " + RecordingLabel(water->GetReflectionTarget()) + ")";
        const std::string mirror = "SetTexture(1, " + RecordingLabel(water->GetMirrorTarget()) + ")";
        bool drawing = false;
        for (const std::string& call : recorder->Calls()) {
            if (call == refraction) stage1 = "refraction";
            else if (call == reflection) stage1 = "reflection";
            else if (call == mirror) stage1 = "mirror";
            else if (call == "SetTextureStageState(1, COLOROP, " + std::to_string(D3DTOP_DISABLE) + ")") stage1 = "off";
            // Tile draws are indexed strips. The skirt is recognised by its exact unindexed call
            // prefix.
            const bool indexed = call.rfind("DrawIndexedPrimitive(TRIANGLESTRIP", 0) == 0;
            const bool skirt = call.rfind("DrawPrimitiveUP(TRIANGLELIST, 8, 36)", 0) == 0;
            if (indexed || skirt) {
                // Only the first draw of a run adds an entry, so a whole pass of tiles counts
                // once.
                if (!drawing) passes.push_back((skirt ? "skirt " : "") + stage1);
                drawing = true;
            } else if (call.rfind("SetTransform(WORLD)", 0) != 0 && call.rfind("SetIndices(", 0) != 0) {
                drawing = false;   // the tiles of one pass are drawn with only their placing between
            }
        }
        return passes;
    }
    // Reads device state back after a render, to check what the passes leave behind.
    DWORD RenderState(D3DRENDERSTATETYPE state) const {
        DWORD value = 0;
        engine->GetDevice()->GetRenderState(state, &value);
        return value;
    }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
        DWORD value = 0;
        engine->GetDevice()->GetTextureStageState(stage, type, &value);
        return value;
    }
    // Counts log lines containing `text`, used to check that a message appears once.
    int Logged(const std::string& text) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

    CWater* water = nullptr;
    std::vector<std::string> log;
};

TEST_F(WaterPasses, AboveWaterTheSkirtThenBaseBlendSpecularAndFoam) {
    Open("WaterRefl=1\n");
    // Two frames of off-screen passes, so the refraction, reflection and mirror targets all hold a
    // picture.
    DrawTargets();
    // Saved so the test can check that the fog end is given back after the render.
    const DWORD fogEnd = RenderState(D3DRS_FOGEND);
    EXPECT_GT(Render(), 0);
    // Three skirt passes, then three surface passes with the same textures, then one pass with
    // stage 1 disabled.
    const std::vector<std::string> expected = {"skirt refraction", "skirt reflection", "skirt mirror",
                                               "refraction",       "reflection",       "mirror",
                                               "off"};
    EXPECT_EQ(SurfacePasses(), expected);
    EXPECT_TRUE(engine->IsWaterWantsReflection());
    // Drawn with clockwise culling, given back afterwards.
    EXPECT_EQ(Calls("SetRenderState(CULLMODE, ").front(), "SetRenderState(CULLMODE, " + std::to_string(D3DCULL_CW) + ")");
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(D3DRS_FOGEND), fogEnd);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(StageState(1, D3DTSS_TEXCOORDINDEX), 1u);
    EXPECT_EQ(StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
}

// A target that holds no picture of the scene (none drawn since the reset, or one the settings no
// longer keep up) is missing: its pass is skipped, and without the refraction the surface shows its
// own texture, so the sea is never black.
TEST_F(WaterPasses, TargetsWithoutAPictureSkipTheirPasses) {
    // Without WaterRefl and before any off-screen pass, no target holds a picture yet.
    Open();   // WaterRefl off: only the mirror is drawn
    Render();
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"skirt off", "off", "off"}));
    EXPECT_EQ(Calls("SetTexture(1, " + RecordingLabel(water->GetRefractionTarget()) + ")").size(), 0u);
    // No call ever turns depth writes off in this render.
    EXPECT_EQ(Calls("SetRenderState(ZWRITEENABLE, 0)").size(), 0u) << "the textured pass writes depth";
    // One off-screen pass, which per the alternation test is the mirror, gives only the mirror a
    // picture.
    water->RenderReflection(engine->GetDevice(), engine.get());
    Render();
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"skirt off", "skirt mirror", "off", "mirror", "off"}));

    // The reset drops every picture, so the render is back to untextured passes.
    water->OnReset(engine->GetDevice(), engine.get());
    Render();
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"skirt off", "off", "off"}));

    // Turning the option on mid-run, then two frames of off-screen passes, restores all three
    // textured passes.
    engine->SetConfig("WaterRefl", "1");
    DrawTargets();
    Render();
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"skirt refraction", "skirt reflection", "skirt mirror",
                                                         "refraction", "reflection", "mirror", "off"}));
    // Switched off again: the refraction and reflection keep no picture of the scene from now on.
    engine->SetConfig("WaterRefl", "0");
    // After switching off, a single off-screen pass refreshes only the mirror.
    water->RenderReflection(engine->GetDevice(), engine.get());
    Render();
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"skirt off", "skirt mirror", "off", "mirror", "off"}));
}

TEST_F(WaterPasses, EveryTileDrawsEveryStripInsideTheBuffers) {
    Open("WaterRefl=1\n");
    DrawTargets();
    Render();
    // Every indexed strip draw of this render, across all passes.
    const std::vector<std::string> draws = Calls("DrawIndexedPrimitive(");
    ASSERT_FALSE(draws.empty());
    // The recording device refuses draws past a buffer's end; the result counts only drawn triangles.
    const CWaterStrip& strip = water->Strips().front();
    char expected[96];
    std::snprintf(expected, sizeof expected, "DrawIndexedPrimitive(TRIANGLESTRIP, %u, %u, %u, %u)", strip.minIndex,
                  strip.vertexCount, strip.firstIndex, strip.triangleCount);
    for (const std::string& draw : draws) EXPECT_EQ(draw, expected);
    // Nine copies at most per pass, four passes.
    EXPECT_LE(draws.size(), 9u * 4u);
    // Each visible tile is drawn once in each of the four surface passes.
    EXPECT_EQ(draws.size() % 4, 0u);
    // Each copy of the mesh seen from its own place: tile i draws the buffer's i-th copy.
    const std::vector<std::string> copies = Calls("SetIndices(");
    const size_t tiles = draws.size() / 4;
    ASSERT_GE(copies.size(), tiles);
    for (size_t i = 0; i < tiles; ++i) {
        // Tile i binds indices whose base vertex is i times the vertex count. The check looks at
        // the last `tiles` SetIndices calls, which belong to the final pass.
        const std::string base = ", " + std::to_string(i * water->Vertices().size()) + ")";
        EXPECT_NE(copies[copies.size() - tiles + i].find(base), std::string::npos) << copies[copies.size() - tiles + i];
    }
}

TEST_F(WaterPasses, WithoutEmbmOneTexturedPassAndFoamAndNoReflectionIsWanted) {
    // With EMBM off the surface gets two untextured passes, no skirt draw and no bump environment
    // op.
    Open("EMBM=false\n");
    Render();
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"off", "off"}));
    EXPECT_TRUE(Calls("DrawPrimitiveUP").empty());
    EXPECT_FALSE(engine->IsWaterWantsReflection());
    EXPECT_TRUE(Calls("SetTextureStageState(0, COLOROP, BUMPENVMAP)").empty());
}

TEST_F(WaterPasses, BelowWaterOneTileWithoutSkirtOrFoamAndTheFogReachesFurther) {
    Open("WaterRefl=1\n");
    // The camera moves 800 below the surface.
    Camera(-800.0f);
    const CEngine::SFog fog = engine->GetFog();
    // This first render is made before the targets are drawn; only after it is the water checked
    // to be below.
    Render();
    ASSERT_TRUE(water->IsBelow());
    DrawTargets();
    Render();
    // The reflection of the sky is not drawn under water.
    EXPECT_EQ(SurfacePasses(), (std::vector<std::string>{"refraction", "mirror"}));
    // One tile in each of the two passes.
    EXPECT_EQ(Calls("DrawIndexedPrimitive(").size(), 2u);
    EXPECT_EQ(Calls("SetRenderState(CULLMODE, ").front(), "SetRenderState(CULLMODE, " + std::to_string(D3DCULL_CCW) + ")");
    // Under water the fog end is set 1000 beyond the engine's own.
    EXPECT_EQ(Calls("SetRenderState(FOGEND, ").front(),
              "SetRenderState(FOGEND, " + std::to_string(FloatToDWORD(fog.end + 1000.0f)) + ")");
    // The base pass is unlit under water.
    EXPECT_EQ(Calls("SetRenderState(LIGHTING, ").front(), "SetRenderState(LIGHTING, 0)");
}

TEST_F(WaterPasses, CrossingTheSurfaceQueuesOneFlashEachWay) {
    Open();
    // The background colour has a zero alpha byte.
    engine->SetBackground(0x00102030, true);
    // Above water from the start, so nothing is queued.
    Render();
    EXPECT_TRUE(engine->GetScreen()->Items().empty());
    Camera(-800.0f);
    // Two renders below water still queue one flash, so only the crossing adds one.
    Render();
    Render();
    ASSERT_EQ(engine->GetScreen()->Items().size(), 1u);
    const CScreenItem& flash = engine->GetScreen()->Items().front();
    // The background colour with alpha forced to FF.
    EXPECT_EQ(flash.colour, 0xFF102030u);
    // The flash covers a 640 × 480 screen.
    EXPECT_EQ(flash.w, 640.0f);
    EXPECT_EQ(flash.h, 480.0f);
    EXPECT_TRUE(flash.text.empty());
    EXPECT_EQ(flash.mode, CScreenItem::MODE_ALPHA);
    Camera(900.0f);
    Render();
    // Coming back up queues a second flash.
    EXPECT_EQ(engine->GetScreen()->Items().size(), 2u);
}

TEST_F(WaterPasses, NothingIsDrawnInTheOffscreenPassesOrBeforeTheOcean) {
    Open();
    // In the reflection pass and in the skip-normal pass, Render returns 0 and draws nothing.
    engine->SetReflectionPass(true);
    EXPECT_EQ(Render(), 0);
    engine->SetReflectionPass(false);
    engine->SetSkipNormalPass(true);
    EXPECT_EQ(Render(), 0);
    engine->SetSkipNormalPass(false);
    EXPECT_TRUE(Calls("Draw").empty());
    // A water that was never given an ocean returns 0 as well.
    CWater fresh;
    EXPECT_EQ(fresh.Render(engine->GetDevice(), engine.get()), 0);
}

TEST_F(WaterPasses, AMissingWater1DrawsTheDefaultMaterialWithoutBiasLoggedOnce) {
    Open();
    // The default material's bias of 2 is set, yet the water draws with a bias of 0.
    engine->GetMaterial("default")->mipLodBias = 2.0f;
    const std::string zeroBias = "SetTextureStageState(0, MIPMAPLODBIAS, " + std::to_string(FloatToDWORD(0.0f)) + ")";
    Render();
    EXPECT_EQ(Calls("SetTextureStageState(0, MIPMAPLODBIAS, ").front(), zeroBias);
    Render();
    // The missing material is logged once over two renders.
    EXPECT_EQ(Logged("no material \"water1\""), 1);

    engine->GetMaterial("water1")->mipLodBias = 0.5f;
    // Once "water1" exists and the water is reset, its own bias of 0.5 reaches stage 0.
    water->OnReset(engine->GetDevice(), engine.get());
    Render();
    EXPECT_EQ(Calls("SetTextureStageState(0, MIPMAPLODBIAS, ").front(),
              "SetTextureStageState(0, MIPMAPLODBIAS, " + std::to_string(FloatToDWORD(0.5f)) + ")");
}

TEST_F(WaterPasses, TheTuningGlobalsReachTheNextFrame) {
    Open("WaterRefl=1\n");
    DrawTargets();
    // The Lua globals are read at the next render.
    Lua("BUMP_RSX = 0.25 BUMP_RSZ = -0.5 FFR = 2 FFG = 0.5 FFB = 0");
    engine->SetFog({true, 5.0f, 20000.0f, 1.0f, 0.4f, 0.8f, 1.0f});
    Render();
    EXPECT_EQ(Calls("SetTextureStageState(0, BUMPENVMAT00, ").front(),
              "SetTextureStageState(0, BUMPENVMAT00, " + std::to_string(FloatToDWORD(0.25f)) + ")");
    EXPECT_EQ(Calls("SetTextureStageState(0, BUMPENVMAT11, ").front(),
              "SetTextureStageState(0, BUMPENVMAT11, " + std::to_string(FloatToDWORD(-0.5f)) + ")");
    // min(2 x 0.4, 1), min(0.5 x 0.8, 1), 0 of the fog colour.
    const DWORD waterFog = CWaterPasses::WaterFog(2.0f, 0.5f, 0.0f, 0.4f, 0.8f, 1.0f);
    EXPECT_EQ(waterFog, D3DCOLOR_ARGB(255, 204, 102, 0));
    EXPECT_EQ(Calls("SetRenderState(FOGCOLOR, ").front(), "SetRenderState(FOGCOLOR, " + std::to_string(waterFog) + ")");
}

TEST_F(WaterPasses, TheSunsLightIsBrightenedForTheWaterByDayAndGivenBack) {
    Open();
    engine->EnableSky(true);
    D3DLIGHT8 sun{};
    sun.Diffuse = {0.5f, 0.4f, 0.2f, 1.0f};
    engine->GetDevice()->SetLight(0, &sun);
    // The daylight is the light's brightness: 0.0722 blue + 0.9278 green.
    const float day = 0.0722f * 0.2f + 0.9278f * 0.4f;
    EXPECT_FLOAT_EQ(CWaterPasses::Daylight(sun), day);
    const D3DLIGHT8 water = CWaterPasses::WaterLight(sun);
    EXPECT_FLOAT_EQ(water.Diffuse.r, (0.5f + 0.15f * day) * 1.3f);
    EXPECT_FLOAT_EQ(water.Diffuse.g, (0.4f + 0.15f * day) * 1.3f);
    EXPECT_FLOAT_EQ(water.Diffuse.b, (0.2f + 0.3f * day) * 1.5f);
    EXPECT_FLOAT_EQ(water.Specular.r, std::min((water.Diffuse.r + 0.1f * day) * 1.5f, 1.0f));
    EXPECT_FLOAT_EQ(water.Specular.b, std::min((water.Diffuse.b + 0.2f * day) * 1.8f, 1.0f));
    // A full day's light lifts as far as it goes; a night's lifts nothing.
    D3DLIGHT8 noon{};
    noon.Diffuse = {0.3f, 1.0f, 1.0f, 1.0f};
    // The noon light's daylight is 0.0722 + 0.9278 = 1, so red lifts by the full 0.15: (0.3 +
    // 0.15) × 1.3 = 0.585.
    EXPECT_FLOAT_EQ(CWaterPasses::WaterLight(noon).Diffuse.r, (0.3f + 0.15f) * 1.3f);
    // An all-zero light keeps every lifted channel at zero.
    const D3DLIGHT8 night = CWaterPasses::WaterLight(D3DLIGHT8{});
    for (float c : {night.Diffuse.r, night.Diffuse.g, night.Diffuse.b, night.Specular.r, night.Specular.b})
        EXPECT_EQ(c, 0.0f);

    Render();
    EXPECT_FALSE(Calls("LightEnable(0, 1)").empty());
    // The material's ambient is seen by the same daylight while the water draws, then by all of it.
    const DWORD grey = kivMath::ColourByte(day);
    EXPECT_FALSE(Calls("SetRenderState(AMBIENT, " + std::to_string(D3DCOLOR_ARGB(255, grey, grey, grey)) + ")").empty());
    DWORD ambient = 0;
    engine->GetDevice()->GetRenderState(D3DRS_AMBIENT, &ambient);
    // Afterwards the ambient is full white and light 0 holds its old diffuse red again.
    EXPECT_EQ(ambient, 0xFFFFFFFFu);
    D3DLIGHT8 seen{};
    engine->GetDevice()->GetLight(0, &seen);
    EXPECT_FLOAT_EQ(seen.Diffuse.r, 0.5f);
}

// ---- the off-screen passes ----

TEST_F(WaterPasses, WithWaterReflTheTargetsAlternateOverTwoFrames) {
    Open("WaterRefl=1\n");
    // The level is set to 0 so the clip planes below read as fixed strings.
    water->SetLevel(0.0f);
    PassProbe* probe = Probe();
    IDirect3DDevice8* device = engine->GetDevice();
    std::vector<std::vector<std::string>> frames;
    for (int frame = 0; frame < 4; ++frame) {
        probe->passes.clear();
        water->RenderReflection(device, engine.get());
        frames.push_back(probe->passes);
    }
    // The mirror on odd frames; the refraction (clipped above the surface) and the specular
    // reflection, which draws no objects, on even ones.
    const std::vector<std::string> mirror = {};
    // The refraction frame draws the probe once with this clip plane; the specular reflection
    // draws no objects.
    const std::vector<std::string> refraction = {"refraction clip(-1,30)"};
    EXPECT_EQ(frames[0], mirror);
    EXPECT_EQ(frames[1], refraction);
    EXPECT_EQ(frames[2], mirror);
    EXPECT_EQ(frames[3], refraction);
    // Afterwards the counter, the engine's pass flags and plane clipping are all back at zero.
    EXPECT_EQ(water->GetReflectionCounter(), 0);
    EXPECT_FALSE(engine->IsReflectionPass());
    EXPECT_FALSE(engine->IsSkipNormalPass());
    EXPECT_FALSE(engine->IsRenderReturnsZero());
    EXPECT_EQ(RenderState(D3DRS_CLIPPLANEENABLE), 0u);
}

TEST_F(WaterPasses, TheMirrorDrawsTheSceneWhenStaticReflectionIsOn) {
    Open("WaterRefl=1\nWaterReflectCity=1\n");
    ASSERT_TRUE(engine->RestoreAll());
    // With the level at -10, the mirror's plane reads clip(1,10).
    water->SetLevel(-10.0f);
    PassProbe* probe = Probe();
    const Matrix4D view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    water->RenderReflection(engine->GetDevice(), engine.get());
    EXPECT_EQ(probe->passes, (std::vector<std::string>{"mirror clip(1,10)"}));
    // Forces the below state without moving the camera.
    water->SetBelow(true);
    probe->passes.clear();
    water->RenderReflection(engine->GetDevice(), engine.get());
    // Two frames give one refraction and one mirror, whose plane now reads clip(-1,-10).
    water->RenderReflection(engine->GetDevice(), engine.get());
    // Under water the refraction looks up through the surface and the mirror faces down.
    EXPECT_EQ(probe->passes, (std::vector<std::string>{"refraction clip(1,40)", "mirror clip(-1,-10)"}));
    const Matrix4D after = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    // The off-screen passes give the view matrix back unchanged.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(after.Data()[i], view.Data()[i]);
    EXPECT_TRUE(water->IsBelow());
}

TEST_F(WaterPasses, WithoutWaterReflTheMirrorIsRefreshedEverySecondFrame) {
    Open("WaterReflectCity=1\n");
    ASSERT_TRUE(engine->RestoreAll());
    PassProbe* probe = Probe();
    std::vector<int> clears;
    for (int frame = 0; frame < 4; ++frame) {
        recorder->ClearCalls();
        probe->passes.clear();
        water->RenderReflection(engine->GetDevice(), engine.get());
        // Counts the target clears with these exact arguments, one per mirror refresh.
        clears.push_back(static_cast<int>(Calls("Clear(0, 3, 0x00000005").size()));
    }
    EXPECT_EQ(clears, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(WaterPasses, TheFrameAsksForReflectionsOnlyWithEmbm) {
    for (const bool embm : {true, false}) {
        SCOPED_TRACE(embm);
        Open(std::string("WaterRefl=1\n") + (embm ? "" : "EMBM=false\n"));
        // Ten frames let the alternation settle before counting.
        for (int i = 0; i < 10; ++i) engine->Frame();
        // Per frame: the clip planes the water's off-screen passes set.
        std::vector<int> planes;
        for (int i = 0; i < 4; ++i) {
            recorder->ClearCalls();
            engine->Update(engine.get());
            engine->Frame();
            planes.push_back(static_cast<int>(Calls("SetClipPlane(0)").size()));
        }
        if (embm) {
            // The mirror (one plane) and the refraction with the specular reflection (two), in turn.
            EXPECT_EQ(planes[0] + planes[1], 3);
            EXPECT_EQ(planes[2], planes[0]);
            EXPECT_EQ(planes[3], planes[1]);
        } else {
            EXPECT_EQ(planes, (std::vector<int>{0, 0, 0, 0}));
        }
        // The engine is torn down by hand so the next loop pass can Open a fresh one.
        vyxLib::SetLogSink(nullptr);
        engine.reset();
        enginetest::g_recorder = nullptr;
    }
}

// ---- light shafts ----

struct ShaftCase {
    const char* name;
    // The GodRays config value.
    const char* godRays;
    float cameraY;
    bool raysOn;
    // The expected slab count; 0 means no draw at all.
    int slabs;
};
void PrintTo(const ShaftCase& c, std::ostream* os) { *os << c.name; }

class WaterShafts : public WaterPasses, public ::testing::WithParamInterface<ShaftCase> {};

TEST_P(WaterShafts, AreDrawnUnderWaterWithGodRays) {
    const ShaftCase& c = GetParam();
    Open(std::string("GodRays=") + c.godRays + "\n");
    // This switch alone can veto the shafts, as the SwitchedOffNone case shows.
    water->SetGodRays(c.raysOn, 1024.0f);
    Camera(c.cameraY);
    // The water render comes first, so the water knows whether the camera is below.
    Render();
    recorder->ClearCalls();
    EXPECT_EQ(water->RenderCaustics(engine->GetDevice(), engine.get()), 0);
    const std::vector<std::string> draws = Calls("DrawIndexedPrimitiveUP(");
    if (c.slabs == 0) {
        EXPECT_TRUE(draws.empty());
        return;
    }
    ASSERT_EQ(draws.size(), 1u);
    // Each slab has 6 vertices and 4 triangles, drawn from 16-bit indices with a 24-byte vertex
    // stride.
    EXPECT_EQ(draws[0], "DrawIndexedPrimitiveUP(TRIANGLELIST, 0, " + std::to_string(c.slabs * 6) + ", " +
                            std::to_string(c.slabs * 4) + ", INDEX16, 24)");
    EXPECT_EQ(RenderState(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), 1u);
}

// 1 gives 8 and 2 gives 15, 10 is capped at 15, 0.25 gives 2. Zero, negative, above water or
// switched off give none.
INSTANTIATE_TEST_SUITE_P(Settings, WaterShafts,
                         ::testing::Values(ShaftCase{"OneGivesEightSlabs", "1", -800.0f, true, 8},
                                           ShaftCase{"TwoGivesFifteen", "2", -800.0f, true, 15},
                                           ShaftCase{"TenStaysAtFifteen", "10", -800.0f, true, 15},
                                           ShaftCase{"AQuarterGivesTwo", "0.25", -800.0f, true, 2},
                                           ShaftCase{"ZeroGivesNone", "0", -800.0f, true, 0},
                                           ShaftCase{"NegativeGivesNone", "-1", -800.0f, true, 0},
                                           ShaftCase{"AboveWaterNone", "1", 500.0f, true, 0},
                                           ShaftCase{"SwitchedOffNone", "1", -800.0f, false, 0}),
                         [](const ::testing::TestParamInfo<ShaftCase>& info) { return std::string(info.param.name); });

TEST(GodRays, SlabsStartOnTheLatticeAndStepAlongTheView) {
    CGodRays::SGeometry geometry;
    const Vector3D camera(1234.0f, -600.0f, -321.0f);
    CGodRays::Build(camera, Vector3D(0.0f, -0.5f, 1.0f), 0.3f, 0.2f, 0.5f, 1.0f, 1024.0f, 0xFF406080, geometry);
    ASSERT_EQ(geometry.slabs, 8);
    // floor((1234 + 180) × 0.005) = floor(7.07) = 7, and 7 × 200 = 1400.
    const float startX = std::floor((1234.0f + 600.0f * 0.3f) * 0.005f) * 200.0f;
    // -321 + 120 - 500 = -701, and floor(-3.505) = -4, so -4 × 200 = -800.
    const float startZ = std::floor((-321.0f + 600.0f * 0.2f - 500.0f) * 0.005f) * 200.0f;
    for (int s = 0; s < geometry.slabs; ++s) {
        const CGodRays::SVertex* v = &geometry.vertices[s * 6];
        // The slab's middle: 200 further along the view each time; 2000 either side across it.
        EXPECT_FLOAT_EQ((v[0].x + v[1].x) / 2.0f, startX);
        EXPECT_FLOAT_EQ((v[0].z + v[1].z) / 2.0f, startZ + 200.0f * s);
        EXPECT_FLOAT_EQ(std::fabs(v[1].x - v[0].x), 4000.0f);
        EXPECT_EQ(v[0].colour, 0xFF000000u);
        EXPECT_EQ(v[2].colour, 0xFF406080u);
        EXPECT_EQ(v[4].colour, 0xFF000000u);
        EXPECT_FLOAT_EQ(v[2].y, -200.0f);
        // -600 - (500 + 500) = -1600.
        EXPECT_FLOAT_EQ(v[4].y, -600.0f - (1000.0f * 0.5f + 500.0f));
        EXPECT_FLOAT_EQ(v[0].u, v[4].u);
        for (int i = 0; i < 12; ++i) {
            // Each slab's 12 indices stay within its own 6 vertices.
            EXPECT_GE(geometry.indices[s * 12 + i], s * 6);
            EXPECT_LT(geometry.indices[s * 12 + i], s * 6 + 6);
        }
    }
}

}  // namespace

// ---- bump frames ----

namespace {

// A grey picture whose height climbs by `step` a column, as the bump frames' TGA files hold them.
void WriteHeights(const testsupport::TempDir& dir, const std::string& name, int step) {
    constexpr int size = 4;
    // A 4 × 4 picture at three bytes a pixel, with the same grey written to all three channels.
    std::vector<std::uint8_t> pixels(size * size * 3);
    for (int i = 0; i < size * size; ++i)
        pixels[i * 3] = pixels[i * 3 + 1] = pixels[i * 3 + 2] = static_cast<std::uint8_t>((i % size) * step);
    // An empty file is written into bumpmap/ first, so the folder is there for WriteTGA.
    dir.Write("bumpmap/.keep", "");
    ASSERT_TRUE(vyxLib::WriteTGA((dir.Path() + "/bumpmap/" + name).c_str(), size, size, pixels.data()));
}

}  // namespace

TEST_F(WaterPasses, BumpFramesLoadUnderEitherNameAsSlopeMaps) {
    Open();
    WriteHeights(dir, "bumpmap00_bump.tga", 60);
    // Frame 0 uses the "_bump" name and frame 1 the plain one, and both must load.
    WriteHeights(dir, "bumpmap01.tga", 10);   // the name "savebump" writes
    ASSERT_TRUE(water->OnReset(engine->GetDevice(), engine.get()));
    IDirect3DTexture8* frame = water->GetBumpFrame(0);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(water->GetBumpFrame(1), nullptr);
    // Only two files exist, so frame 2 is empty.
    EXPECT_EQ(water->GetBumpFrame(2), nullptr);
    D3DSURFACE_DESC desc{};
    frame->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_V8U8);
    // 4 × 4 gives three mip levels: 4, 2 and 1.
    EXPECT_EQ(frame->GetLevelCount(), 3u);
    // Columns 0, 60, 120, 180: left minus right neighbour, wrapping; no slope down the rows.
    D3DLOCKED_RECT locked{};
    ASSERT_TRUE(SUCCEEDED(frame->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    const auto* row = static_cast<const std::int8_t*>(locked.pBits);
    // Column 0: 180 − 60 = 120; column 1: 0 − 120; column 2: 60 − 180; column 3: 120 − 0. The
    // values are clamped to the signed byte range.
    const int expected[4] = {180 - 60, 0 - 120, 60 - 180, 120 - 0};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(row[j * 2], std::clamp(expected[j], -128, 127)) << j;
        EXPECT_EQ(row[j * 2 + 1], 0) << j;
    }
    frame->UnlockRect(0);
    // Loading both frames leaves EMBM unset.
    EXPECT_EQ(engine->GetConfig("EMBM"), "");
}

TEST_F(WaterPasses, ABumpFrameThatIsNoPictureTurnsEmbmOffAndSaysWhy) {
    Open();
    WriteHeights(dir, "bumpmap00_bump.tga", 60);
    // Frame 1 is not a picture at all.
    dir.Write("bumpmap/bumpmap01_bump.tga", "not a picture at all");
    EXPECT_TRUE(water->OnReset(engine->GetDevice(), engine.get()));
    EXPECT_EQ(engine->GetConfig("EMBM"), "false");
    EXPECT_EQ(Logged("bumpmap01_bump.tga\" is no picture; EMBM is off"), 1);
    // Frame 0, which loaded fine, is dropped as well.
    for (int b = 0; b < CWater::kBumpFrames; ++b) EXPECT_EQ(water->GetBumpFrame(b), nullptr) << b;
    // The next reset reads no frames at all.
    EXPECT_TRUE(water->OnReset(engine->GetDevice(), engine.get()));
    EXPECT_EQ(water->GetBumpFrame(0), nullptr);
}
