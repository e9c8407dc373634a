/*
 * Tests the engine's store of transparent triangles. Renderers fill it one triangle or one run at
 * a time, and at render it is sorted far to near by view-space depth, then drawn in batches that
 * share every state. The fixture starts an engine on a recording device. StatesAtDraws replays the
 * recorded calls to know which render and stage states were in force at each DrawPrimitive. Cases
 * cover order, batch splitting, the states of each blend kind, level materials, state restore,
 * refused input, streak and sprite shapes, and one blend on a real context.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/EngineDeviceFixture.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxSortedTriangles.h"
#include "math/vyxMathFunctions.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "support/FakeClock.h"
#include "support/ParamNames.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

using testsupport::HeadlessPlatform;
using namespace enginetest;

namespace {

// One triangle around (0, 0, depth), as big as `extent`.
void Fill(CSortedTriangles::SVertex* v, float depth, float extent = 1.0f) {
    // All three vertices share the depth, so the triangle's depth is that value however it is
    // taken.
    v[0] = {-extent, -extent, depth, 0, 1, 0, 0, 0, 0, 0};
    v[1] = {extent, -extent, depth, 0, 1, 0, 1, 0, 0, 0};
    v[2] = {0.0f, extent, depth, 0, 1, 0, 0, 1, 0, 0};
}

class SortedTriangles : public EngineDevice {
protected:
    void SetUp() override {
        EngineDevice::SetUp();
        Start();
        // Restores the engine's device objects before any triangle is drawn.
        ASSERT_TRUE(engine->RestoreAll());
    }
    void TearDown() override {
        // Stages and textures are let go before the engine and device are torn down.
        stages.clear();
        textures.clear();
        EngineDevice::TearDown();
    }

    CSortedTriangles& Sorted() { return engine->SortedTriangles(); }
    // Returns the store's new triangle count, or -1 when the preparation is refused.
    int Add(float depth, int kind = 2, CTexture* texture = nullptr, D3DCOLOR factor = 0xFFFFFFFF) {
        CSortedTriangles::SVertex* v = Sorted().PrepareSortedTexturedTriangle(texture, kind, factor, false);
        if (!v) return -1;
        Fill(v, depth);
        return Sorted().AddSortedTriangle();
    }
    CTexture* MakeTexture() {
        IDirect3DTexture8* texture = nullptr;
        // A 1x1 managed device texture. The local reference is released once the CTexture wraps
        // it.
        EXPECT_EQ(engine->GetDevice()->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        textures.emplace_back(new CTexture(texture));
        texture->Release();
        return textures.back();
    }
    // The render states and stage states in force at each draw of the sorted pass.
    std::vector<std::map<std::string, std::string>> StatesAtDraws() {
        recorder->ClearCalls();
        Sorted().RenderSortedTriangles(engine->GetDevice());
        std::vector<std::map<std::string, std::string>> draws;
        std::map<std::string, std::string> current;
        // A call reads SetRenderState(NAME, value) or SetTextureStageState(stage, NAME, value).
        // The key is what lies between the prefix and the last ", ", and the value runs up to the
        // closing parenthesis, so SetTextureStageState(0, COLOROP, 4) stores 4 under "0, COLOROP".
        // Each DrawPrimitive takes a snapshot of the map so far.
        for (const std::string& call : recorder->Calls()) {
            for (const char* prefix : {"SetRenderState(", "SetTextureStageState("}) {
                if (call.rfind(prefix, 0) != 0) continue;
                const std::size_t comma = call.rfind(", ");
                current[call.substr(std::strlen(prefix), comma - std::strlen(prefix))] =
                    call.substr(comma + 2, call.size() - comma - 3);
            }
            if (call.rfind("DrawPrimitive(", 0) == 0) draws.push_back(current);
        }
        return draws;
    }

    std::vector<CTextureRef> textures;   // held textures are counted, so made with new
    // Stages made for level materials, released in TearDown.
    std::vector<std::unique_ptr<CTextureStages>> stages;
};

// depths are added in this order, and order lists the expected triangle indices in draw order.
struct OrderCase {
    const char* name;
    std::vector<float> depths;
    std::vector<int> order;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class SortedOrder : public SortedTriangles, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SortedOrder, FartherFirstAndEqualDepthsInTheOrderAdded) {
    for (float depth : GetParam().depths) Add(depth);
    Sorted().CollectSortedTriangles();
    EXPECT_EQ(Sorted().GetDrawOrder(), GetParam().order);
}

// Distinct: 30 (index 1), then 20 (2), then 10 (0). PairsOfEqual: 30 at 3 first, then the two 20s
// in the order added (0, 2), then the 10s (1, 4). Negative depths sort the same way, and signed
// zeros count as equal.
INSTANTIATE_TEST_SUITE_P(Depths, SortedOrder,
                         ::testing::Values(OrderCase{"Distinct", {10, 30, 20}, {1, 2, 0}},
                                           OrderCase{"AllEqual", {7, 7, 7}, {0, 1, 2}},
                                           OrderCase{"PairsOfEqual", {20, 10, 20, 30, 10}, {3, 0, 2, 1, 4}},
                                           OrderCase{"Negative", {-5, 0, -10}, {1, 0, 2}},
                                           OrderCase{"SignedZeros", {0.0f, -0.0f, 0.0f}, {0, 1, 2}},
                                           OrderCase{"One", {42}, {0}}),
                         testsupport::CaseName());

// Renderers reach the store through the engine.
TEST_F(SortedTriangles, TheEngineTakesTrianglesUnderItsOwnNames) {
    ASSERT_TRUE(engine->ReserveSortedTriangles(1));
    // Material -1 with kind 0 is the material kind with no material.
    CSortedTriangles::SVertex* v = engine->PrepareSortedTriangle(-1, 0, 0xFFFFFFFF);
    ASSERT_NE(v, nullptr);
    Fill(v, 5.0f);
    EXPECT_EQ(engine->AddSortedTriangle(), 1);
    recorder->ClearCalls();
    // Rendering answers the number of triangles drawn.
    EXPECT_EQ(engine->RenderSortedTriangles(engine->GetDevice()), 1);
    EXPECT_EQ(Calls("DrawPrimitive(").size(), 1u);
}

TEST_F(SortedTriangles, DepthIsTakenInViewSpace) {
    Matrix4D mirror(1.0f);
    mirror(2, 2) = -1.0f;   // the camera looks down -z: nearer and farther swap
    engine->SetMatrix(CEngine::MATRIX_VIEW, mirror);
    Add(10);
    Add(30);
    Sorted().CollectSortedTriangles();
    // Sorting is by view-space z, larger first: -10 precedes -30, so index 0 is drawn first.
    EXPECT_EQ(Sorted().GetDrawOrder(), (std::vector<int>{0, 1}));
    EXPECT_FLOAT_EQ(Sorted().GetTriangle(1).depth, -30.0f);
}

TEST_F(SortedTriangles, SortedInputOfManyTrianglesComesOutReversed) {
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) Add(static_cast<float>(i));
    Sorted().CollectSortedTriangles();
    const std::vector<int>& order = Sorted().GetDrawOrder();
    ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
    // ASSERT stops at the first mismatch instead of reporting thousands of them.
    for (int i = 0; i < n; ++i) ASSERT_EQ(order[i], n - 1 - i);
}

TEST_F(SortedTriangles, ManyTrianglesOfOneStateDrawInBatchesOfAtMost1024) {
    // Depths cycle through 37 values, but every triangle shares one state, so only the limit of
    // 1024 triangles per batch splits them: 1500 = 1024 + 476.
    for (int i = 0; i < 1500; ++i) Add(static_cast<float>(i % 37));
    recorder->ClearCalls();
    EXPECT_EQ(Sorted().RenderSortedTriangles(engine->GetDevice()), 1500);
    EXPECT_EQ(Sorted().GetBatchSizes(), (std::vector<int>{1024, 476}));
    const std::vector<std::string> draws = Calls("DrawPrimitive(");
    ASSERT_EQ(draws.size(), 2u);
    // The primitive count is the last argument of each DrawPrimitive.
    EXPECT_NE(draws[0].find(", 1024)"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find(", 476)"), std::string::npos) << draws[1];
    // The first lock of the render discards; the second batch no longer fits and discards again.
    const std::vector<std::string> locks = Calls("Lock(");
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_NE(locks[0].find("DISCARD"), std::string::npos) << locks[0];
}

TEST_F(SortedTriangles, AnyChangeOfStateBetweenNeighboursStartsABatch) {
    CTexture* a = MakeTexture();
    CTexture* b = MakeTexture();
    for (int i = 0; i < 6; ++i) Add(static_cast<float>(100 - i), 2, i % 2 ? a : b);   // alternating textures
    Add(50, 2, a);
    Add(49, 2, a, 0x80FFFFFF);   // factor
    Add(48, 3, a, 0x80FFFFFF);   // kind
    Add(47, 3, a, 0x80FFFFFF);
    Sorted().CollectSortedTriangles();
    // Sorted far to near, the alternating triangles at 100 down to 96 give five batches of one. 95
    // and 50 share texture a and state, making two. 49 differs by factor, making one. 48 and 47
    // share kind 3, making two.
    EXPECT_EQ(Sorted().GetBatchSizes(), (std::vector<int>{1, 1, 1, 1, 1, 2, 1, 2}));
}

TEST_F(SortedTriangles, MaterialIndexSplitsBatches) {
    for (int material : {-1, -1, 3, 3, -1}) {
        Fill(Sorted().PrepareSortedTriangle(material, 0, 0xFFFFFFFF), 10.0f);
        Sorted().AddSortedTriangle();
    }
    Sorted().CollectSortedTriangles();
    // All five share one depth, so the added order stands and only the material index splits them:
    // 2, 2, 1.
    EXPECT_EQ(Sorted().GetBatchSizes(), (std::vector<int>{2, 2, 1}));
}

// Expected values as the recorder prints them. The numbers are named by the comment above the
// instantiation.
struct KindCase {
    int kind;
    const char* source;
    const char* destination;
    const char* alphaTest;
    const char* stage0;   // colour operation
    const char* stage1;
    const char* fog;       // also the lighting
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class SortedKinds : public SortedTriangles, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SortedKinds, EachBlendKindDrawsWithItsStates) {
    // For example, kind 2 blends SRCALPHA over INVSRCALPHA with the alpha test on, modulates stage
    // 0 and disables stage 1, with fog and lighting on. Kinds 14 and 16 add ONE to ONE with
    // MODULATE4X and leave fog off.
    const KindCase& c = GetParam();
    // Each kind in both depth variants: even on the depth test, odd off.
    for (int kind : {c.kind, c.kind + 1}) {
        // Cleared so that each depth variant is drawn alone.
        Sorted().Clear();
        Add(10, kind, MakeTexture(), 0x80FF8040);
        const auto draws = StatesAtDraws();
        ASSERT_EQ(draws.size(), 1u);
        auto state = draws[0];
        EXPECT_EQ(state["SRCBLEND"], c.source) << kind;
        EXPECT_EQ(state["DESTBLEND"], c.destination) << kind;
        EXPECT_EQ(state["ALPHATESTENABLE"], c.alphaTest) << kind;
        EXPECT_EQ(state["0, COLOROP"], c.stage0) << kind;
        EXPECT_EQ(state["1, COLOROP"], c.stage1) << kind;
        EXPECT_EQ(state["FOGENABLE"], c.fog) << kind;
        EXPECT_EQ(state["LIGHTING"], c.fog) << kind;
        // Odd kinds turn the depth test off, but no kind writes depth.
        EXPECT_EQ(state["ZENABLE"], kind % 2 ? "0" : "1") << kind;
        EXPECT_EQ(state["ZWRITEENABLE"], "0");
        EXPECT_EQ(state["TEXTUREFACTOR"], std::to_string(0x80FF8040u));
        EXPECT_EQ(state["0, ADDRESSU"], "1");   // wrap
        // StatesAtDraws clears the record first, so the count covers only this variant.
        EXPECT_EQ(Calls("SetTexture(0, tex").size(), 1u) << kind;
    }
}

// Blends: ONE 2, SRCCOLOR 3, INVSRCCOLOR 4, SRCALPHA 5, INVSRCALPHA 6. Operations: DISABLE 1,
// SELECTARG1 2, MODULATE 4, MODULATE4X 6.
INSTANTIATE_TEST_SUITE_P(Kinds, SortedKinds,
                         ::testing::Values(KindCase{2, "5", "6", "1", "4", "1", "1"},
                                           KindCase{4, "3", "4", "0", "4", "1", "1"},
                                           KindCase{6, "5", "2", "1", "4", "1", "0"},
                                           KindCase{8, "5", "2", "1", "4", "4", "0"},
                                           KindCase{10, "5", "6", "1", "4", "6", "1"},
                                           KindCase{12, "3", "4", "0", "4", "6", "1"},
                                           KindCase{14, "2", "2", "0", "6", "1", "0"},
                                           KindCase{16, "2", "2", "0", "6", "4", "0"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return "Kind" + testsupport::NumberName(info.param.kind);
                         });

TEST_F(SortedTriangles, ClampedTrianglesClampTheirTexture) {
    Fill(Sorted().PrepareSortedTexturedTriangle(MakeTexture(), 2, 0xFFFFFFFF, true), 10.0f);
    Sorted().AddSortedTriangle();
    auto draws = StatesAtDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The clamp flag moves both addresses from the wrap value 1 to 3.
    EXPECT_EQ(draws[0]["0, ADDRESSU"], "3");
    EXPECT_EQ(draws[0]["0, ADDRESSV"], "3");
}

TEST_F(SortedTriangles, MaterialKindWithoutMaterialBlendsByAlpha) {
    Fill(Sorted().PrepareSortedTriangle(-1, 0, 0xFFFFFFFF), 10.0f);
    Sorted().AddSortedTriangle();
    auto draws = StatesAtDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]["SRCBLEND"], "5");
    EXPECT_EQ(draws[0]["DESTBLEND"], "6");
    EXPECT_EQ(draws[0]["ALPHATESTENABLE"], "1");
    // Stage 0 alpha uses SELECTARG1 (2) here.
    EXPECT_EQ(draws[0]["0, ALPHAOP"], "2");
}

TEST_F(SortedTriangles, LevelMaterialsGiveTheirBlendModeAndStagesOncePerChange) {
    ASSERT_TRUE(engine->LoadEmptyLevel("sea"));
    ASSERT_TRUE(engine->SwitchLevel("sea"));
    CLevel* level = engine->GetLevel();
    for (const char* name : {"glow", "glass"}) {
        CMaterial* material = engine->GetMaterial(name);
        material->mixMode = std::string(name) == "glow" ? CMaterial::MIX_ADD : CMaterial::MIX_BLEND;
        stages.push_back(std::make_unique<CTextureStages>());
        stages.back()->SetMaterial(material);
        level->AddMaterial(name, stages.back().get());
    }
    stages[0]->SetTexture(0, "spark", MakeTexture());
    const int glow = level->FindMaterialIndex("glow"), glass = level->FindMaterialIndex("glass");
    // Drawn at depths 30, 20 and 10 in this order. The factor change splits the two glow triangles
    // into separate batches that still share one material.
    const std::pair<int, D3DCOLOR> triangles[] = {{glow, 0xFFFFFFFF}, {glow, 0x80FFFFFF}, {glass, 0x80FFFFFF}};
    float depth = 30.0f;
    for (const auto& [material, factor] : triangles) {
        Fill(Sorted().PrepareSortedTriangle(material, 0, factor), depth);
        Sorted().AddSortedTriangle();
        depth -= 10.0f;
    }
    auto draws = StatesAtDraws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0]["SRCBLEND"], "2");
    EXPECT_EQ(draws[0]["DESTBLEND"], "2");
    EXPECT_EQ(draws[2]["SRCBLEND"], "5");
    EXPECT_EQ(draws[2]["DESTBLEND"], "6");
    // Every material batch takes stage 0 alpha from SELECTARG1 (2).
    for (auto& draw : draws) EXPECT_EQ(draw["0, ALPHAOP"], "2");
    // The second batch shares the first one's material: nothing is applied again.
    EXPECT_EQ(Calls("SetMaterial").size(), 2u);
    // Only glow has a texture, and it is bound once.
    EXPECT_EQ(Calls("SetTexture(0, tex").size(), 1u);
}

TEST_F(SortedTriangles, AnUntexturedTriangleWithoutMaterialGetsTheDefaultMaterial) {
    engine->GetMaterial("default")->colours.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    Fill(Sorted().PrepareSortedTriangle(-1, 2, 0xFFFFFFFF), 10.0f);
    Sorted().AddSortedTriangle();
    ASSERT_EQ(StatesAtDraws().size(), 1u);
    EXPECT_EQ(Calls("SetTexture(0, null)").size(), 1u);
    D3DMATERIAL8 bound;
    engine->GetDevice()->GetMaterial(&bound);
    // A green of 0.5 shows the engine's default material was the one bound.
    EXPECT_FLOAT_EQ(bound.Diffuse.g, 0.5f);
}

TEST_F(SortedTriangles, WithinTheAdditiveGroupTheFirstKindDecidesTheBlend) {
    CTexture* texture = MakeTexture();
    Add(30, 6, texture);    // SRCALPHA, ONE
    Add(20, 14, texture);   // would be ONE, ONE
    Add(10, 4, texture);    // colour: always its own
    Add(5, 14, texture);    // group changed: its own again
    // Kinds 6 and 14 fall in one additive group, so the second draw keeps kind 6's SRCALPHA and
    // ONE. Kind 4 leaves the group, so the following kind 14 uses its own ONE and ONE.
    const auto draws = StatesAtDraws();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[1].at("SRCBLEND"), "5");
    EXPECT_EQ(draws[1].at("DESTBLEND"), "2");
    EXPECT_EQ(draws[2].at("SRCBLEND"), "3");
    EXPECT_EQ(draws[3].at("SRCBLEND"), "2");
    EXPECT_EQ(draws[3].at("DESTBLEND"), "2");
}

TEST_F(SortedTriangles, ASpriteKindLeavesNoFogOrSecondStageToTheNextKind) {
    CTexture* texture = MakeTexture();
    Add(30, 8, texture);
    Add(20, 2, texture);
    const auto draws = StatesAtDraws();
    ASSERT_EQ(draws.size(), 2u);
    // Kind 8 turned fog off and stage 1 to modulate, so kind 2 must set both back and not inherit
    // them.
    EXPECT_EQ(draws[1].at("FOGENABLE"), "1");
    EXPECT_EQ(draws[1].at("1, COLOROP"), "1");
}

TEST_F(SortedTriangles, ThePassRestoresItsStates) {
    engine->GetDevice()->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Add(10, 7, MakeTexture());
    ASSERT_EQ(Sorted().RenderSortedTriangles(engine->GetDevice()), 1);
    // Fog was off before the pass and must be off after. The rest end with depth test on, alpha
    // test and blending off, CCW culling and depth writes on.
    const std::pair<D3DRENDERSTATETYPE, DWORD> expected[] = {
        {D3DRS_FOGENABLE, FALSE},        {D3DRS_ZENABLE, TRUE},  {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZWRITEENABLE, TRUE}};
    for (const auto& [state, value] : expected) {
        // Starts at a value none of the expected ones match, so a state that is never read shows
        // up.
        DWORD actual = 99;
        engine->GetDevice()->GetRenderState(state, &actual);
        EXPECT_EQ(actual, value) << state;
    }
}

TEST_F(SortedTriangles, AFrameWithoutTrianglesDrawsNothingAndChangesNoState) {
    recorder->ClearCalls();
    EXPECT_EQ(Sorted().RenderSortedTriangles(engine->GetDevice()), 0);
    // No triangles means not even state setup reaches the device.
    EXPECT_TRUE(recorder->Calls().empty());
}

TEST_F(SortedTriangles, TheFrameEmptiesTheStoreAndEvictionFreesIt) {
    Add(10);
    // Frame empties the store. EvictAll also drops triangles added since, and a later render draws
    // nothing.
    engine->Frame();
    EXPECT_EQ(Sorted().GetTriangleCount(), 0);
    EXPECT_EQ(Sorted().GetVertexCount(), 0);
    Add(10);
    engine->EvictAll();
    EXPECT_EQ(Sorted().GetTriangleCount(), 0);
    EXPECT_EQ(Sorted().RenderSortedTriangles(engine->GetDevice()), 0);
}

TEST_F(SortedTriangles, BadInputIsRefused) {
    // Kind 18, a negative kind, material 40000 and material -2 are each refused. -1 is the
    // accepted value for no material.
    EXPECT_EQ(Sorted().PrepareSortedTexturedTriangle(nullptr, 18, 0, false), nullptr);
    EXPECT_EQ(Sorted().PrepareSortedTriangle(-1, -1, 0), nullptr);
    EXPECT_EQ(Sorted().PrepareSortedTriangle(40000, 0, 0), nullptr);
    EXPECT_EQ(Sorted().PrepareSortedTriangle(-2, 0, 0), nullptr);
    // Negative and huge reserves both fail.
    EXPECT_FALSE(Sorted().ReserveSortedTriangles(-1));
    EXPECT_FALSE(Sorted().ReserveSortedTriangles(0x7FFFFFFF));
    EXPECT_EQ(Sorted().AddSortedTriangle(), 0);   // nothing prepared
    // Without a reserve the store still makes room.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Add(static_cast<float>(i)), i + 1);
}

// A run prepared at once sorts and batches as the same triangles added one by one would.
TEST_F(SortedTriangles, ARunOfTrianglesIsTakenAsSingleOnesWouldBe) {
    CTexture* texture = MakeTexture();
    Add(15);
    CSortedTriangles::SVertex* v = Sorted().PrepareSortedTexturedTriangles(3, texture, 6, true);
    ASSERT_NE(v, nullptr);
    const float depths[3] = {30, 5, 20};
    for (int i = 0; i < 3; ++i) Fill(v + 3 * i, depths[i]);
    const D3DCOLOR factors[3] = {0x11111111, 0x22222222, 0x22222222};
    // One factor per triangle of the run. The run follows the first single triangle, so the count
    // becomes 4.
    EXPECT_EQ(Sorted().AddSortedTriangles(factors), 4);
    Add(25);
    Sorted().CollectSortedTriangles();
    // Depths are 15 (index 0), the run 30, 5, 20 (1, 2, 3) and 25 (4), so far to near gives 1, 4,
    // 3, 0, 2.
    EXPECT_EQ(Sorted().GetDrawOrder(), (std::vector<int>{1, 4, 3, 0, 2}));
    const CSortedTriangles::STriangle& t = Sorted().GetTriangle(2);
    // Triangle 0 took vertices 0 to 2 and the run starts at 3, so its second triangle starts at 6.
    // It carries factors[1] and the run's texture, kind and clamp.
    EXPECT_EQ(t.firstVertex, 6);
    EXPECT_FLOAT_EQ(t.depth, 5.0f);
    EXPECT_EQ(t.textureFactor, 0x22222222u);
    EXPECT_EQ(t.texture, texture);
    EXPECT_EQ(t.blendKind, 6);
    EXPECT_EQ(t.material, -1);
    EXPECT_TRUE(t.clamp);

    // Nothing prepared, a bad kind or no room: nothing is taken.
    EXPECT_EQ(Sorted().AddSortedTriangles(factors), 5);
    EXPECT_EQ(Sorted().PrepareSortedTexturedTriangles(2, texture, 18, false), nullptr);
    // A run of zero triangles is refused too.
    EXPECT_EQ(Sorted().PrepareSortedTexturedTriangles(0, texture, 2, false), nullptr);
    EXPECT_EQ(Sorted().AddSortedTriangles(factors), 5);
    ASSERT_NE(Sorted().PrepareSortedTexturedTriangles(2, texture, 2, false), nullptr);
    Add(1);   // a single triangle in between drops the run
    EXPECT_EQ(Sorted().AddSortedTriangles(factors), 6);
}

TEST_F(SortedTriangles, StreakStandsUprightAcrossTheView) {
    engine->LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 100), 0.0f);
    // A streak at depth 100, 4 wide and 10 long, viewed head-on: its corners lie at x ±2 and y ±5,
    // with u and v running from 0 to 1.
    Sorted().AddStreak(Vector3D(0, 0, 100), 4.0f, 10.0f, nullptr, 6, 0xFFFFFFFF);
    ASSERT_EQ(Sorted().GetVertexCount(), 6);
    // (P4, P1, P3) and (P3, P1, P2): P1 top, P3 bottom on the other side, P2 top there.
    const float expected[6][5] = {{-2, -5, 0, 0, 1}, {-2, 5, 0, 1, 1}, {2, -5, 1, 0, 1},
                                  {2, -5, 1, 0, 1},  {-2, 5, 0, 1, 1}, {2, 5, 1, 1, 0}};
    for (int i = 0; i < 6; ++i) {
        const CSortedTriangles::SVertex& v = Sorted().GetVertex(i);
        EXPECT_NEAR(v.x, expected[i][0], 1e-4f) << i;
        EXPECT_FLOAT_EQ(v.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.z, 100.0f) << i;
        EXPECT_EQ(v.u, expected[i][2]) << i;
        EXPECT_EQ(v.v, expected[i][3]) << i;
        EXPECT_EQ(v.ny, expected[i][4]) << i;
    }
}

TEST_F(SortedTriangles, SpriteIsASquareFacingTheCamera) {
    engine->LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 100), 0.0f);
    const Vector3D p(30, 50, 200);
    Sorted().AddSprite(p, 8.0f, nullptr, 8, 0.5f, 0.5f, 0xFFFFFFFF);
    ASSERT_EQ(Sorted().GetVertexCount(), 6);
    // f points from the camera to the sprite's centre. Each corner must lie in the plane through p
    // at right angles to f, at the half-diagonal 4√2 of a square of side 8.
    const Vector3D f = (p - *engine->GetCameraPos()).GetNormalized();
    for (int i = 0; i < 6; ++i) {
        const CSortedTriangles::SVertex& v = Sorted().GetVertex(i);
        const Vector3D corner = Vector3D(v.x, v.y, v.z) - p;
        EXPECT_NEAR(Dot(corner, f), 0.0f, 1e-3f) << i;
        EXPECT_NEAR(corner.Length(), 4.0f * std::sqrt(2.0f), 1e-3f) << i;
    }
    // The texture's opposite corners sit at opposite corners of the square.
    const CSortedTriangles::SVertex& a = Sorted().GetVertex(0);
    const CSortedTriangles::SVertex& d = Sorted().GetVertex(5);
    EXPECT_NEAR(a.x + d.x, 2 * p.x, 1e-3f);
    EXPECT_NEAR(a.y + d.y, 2 * p.y, 1e-3f);
    // The last vertex carries the far texture corner, u = 1 and v = 1.
    EXPECT_EQ(d.u, 1.0f);
    EXPECT_EQ(d.v, 1.0f);
    EXPECT_EQ(d.ny, 0.0f);
}

// A real context: a transparent triangle behind another is drawn first and both blend.
TEST(SortedTrianglesGL, TheFartherTriangleBlendsUnderTheNearerOne) {
    HeadlessPlatform platform;
    TempDir dir;
    // Reset at both ends, so this test starts with no hooks set and leaves none behind.
    vyxPlatform::gfx::ResetHooks();
    HWND window = CreateTestWindow("SortedTrianglesGL", 640, 480);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    bool created = false;
    // Read inside the block and checked only after the engine and device are gone.
    D3DCOLOR centre = 0;
    {
        CEngine engine;
        created = engine.CreateDevice(d3d, WindowedParams(window, 640, 480), 0, D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (created) {
            ASSERT_TRUE(engine.RestoreAll());
            IDirect3DDevice8* device = engine.GetDevice();
            IDirect3DTexture8* white = nullptr;
            ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white), D3D_OK);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(white->LockRect(0, &locked, nullptr, 0), D3D_OK);
            // One opaque white texel, so under kind 2 the colour comes only from the texture
            // factor.
            const std::uint32_t texel = 0xFFFFFFFF;
            std::memcpy(locked.pBits, &texel, 4);
            white->UnlockRect(0);
            const CTextureRef texture(new CTexture(white));

            engine.SetProjection(60.0f, 5.0f, 20000.0f);
            engine.LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 100), 0.0f);
            CSortedTriangles& sorted = engine.SortedTriangles();
            // The nearer one first: the store must reorder them.
            Fill(sorted.PrepareSortedTexturedTriangle(texture, 2, 0x800000FF, false), 100.0f, 50.0f);
            sorted.AddSortedTriangle();
            Fill(sorted.PrepareSortedTexturedTriangle(texture, 2, 0x80FF0000, false), 200.0f, 100.0f);
            sorted.AddSortedTriangle();

            // The level's fog, far beyond the triangles.
            SetLinearFog(device, 10000.0f, 20000.0f);
            device->BeginScene();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            EXPECT_EQ(sorted.RenderSortedTriangles(device), 2);
            device->EndScene();

            centre = BackBufferPixel(device, 320, 240);
            device->SetTexture(0, nullptr);
            white->Release();
        }
    }
    d3d->Release();
    DestroyWindow(window);
    vyxPlatform::gfx::ResetHooks();
    // Everything is released before skipping, so a machine without a device still cleans up.
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    // Red at half over black, then blue at half over that; the other order gives 0x80..40.
    const int red = (centre >> 16) & 0xFF, green = (centre >> 8) & 0xFF, blue = centre & 0xFF;
    EXPECT_NEAR(red, 64, 3) << std::hex << centre;
    EXPECT_NEAR(green, 0, 3) << std::hex << centre;
    EXPECT_NEAR(blue, 128, 3) << std::hex << centre;
}

}  // namespace
