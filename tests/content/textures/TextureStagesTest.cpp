/*
 * Tests CTextureStages, which holds one texture slot per stage. A slot is filled in one of two
 * ways: its name is looked up in the engine again at each OnReset, or a CTextureRef is given
 * directly and survives evictions. SetMaterial puts the material's map names into stages 4 to 6 as
 * looked-up slots. Apply writes the material, render states and stage states to a recording
 * device, and the test compares the logged calls in order with a list built per parameter case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxScene.h"
#include "support/ParamNames.h"
#include "support/RecordingDevice.h"
#include "support/TempDir.h"

using testsupport::TempDir;

namespace {

class TextureStagesTest : public ::testing::Test {
protected:
    // The returned pointer is the object the engine hands out under that name, so tests can
    // compare lookups against it by pointer.
    CTexture* Register(const std::string& name) {
        auto* texture = new CTexture(name);
        engine.RegisterTexture(texture);
        return texture;
    }

    TempDir dir;
    CEngine engine;
};

}  // namespace

TEST_F(TextureStagesTest, DirectStagesSurviveAResetAndNamedStagesAreLookedUpAgain) {
    CTexture* rock = Register("rock");
    // Held textures and materials are counted: they are made with new.
    const CTextureRef given(new CTexture("given"));
    CTextureStages stages;
    EXPECT_FALSE(stages.IsRenderable());
    EXPECT_FALSE(stages.IsUpdatable());
    // Stage 0 is named only, stage 2 is given directly, and stage 3 names a texture the engine
    // does not have.
    stages.SetTexture(0, "rock", nullptr);
    stages.SetTexture(2, "given", given);
    stages.SetTexture(3, "missing", nullptr);
    EXPECT_FALSE(stages.IsGivenDirectly(0));
    EXPECT_TRUE(stages.IsGivenDirectly(2));

    // Eviction empties the looked-up stage but leaves the directly given texture in place.
    stages.OnEvict();
    EXPECT_EQ(stages.GetTexture(0), nullptr);
    EXPECT_EQ(stages.GetTexture(2), given);

    // A missing name leaves its stage null but keeps the name, so a later reset can still find it.
    ASSERT_TRUE(stages.OnReset(nullptr, &engine));
    EXPECT_EQ(stages.GetTexture(0), rock);
    EXPECT_EQ(stages.GetTexture(2), given);
    EXPECT_EQ(stages.GetTexture(3), nullptr);
    EXPECT_EQ(stages.GetTextureName(3), "missing");

    // A texture released and loaded again by the engine is picked up at the next reset.
    engine.UnuseTexture("rock");
    // Registering again makes a new object, so the pointer check below proves the name was looked
    // up again rather than an old pointer being kept.
    CTexture* again = Register("rock");
    stages.OnReset(nullptr, &engine);
    EXPECT_EQ(stages.GetTexture(0), again);
}

TEST_F(TextureStagesTest, SetMaterialMovesTheMapNamesToStagesFourToSixAsLookedUpStages) {
    CTexture* env = Register("sky_env");
    CTexture* mirror = Register("mirror");
    const CTextureRef handed(new CTexture("handed"));
    const CMaterialRef material(new CMaterial);
    material->envMapName = "sky_env";
    material->reflectMapName = "mirror";
    // An empty paint name still replaces stage 6, which held a directly given texture under
    // "old_paint".
    material->paintMapName = "";
    CTextureStages stages;
    stages.SetTexture(4, "handed", handed);
    stages.SetTexture(6, "old_paint", handed);

    stages.SetMaterial(material);
    EXPECT_EQ(stages.GetMaterial(), material);
    EXPECT_EQ(stages.GetTextureName(4), "sky_env");
    EXPECT_EQ(stages.GetTextureName(5), "mirror");
    EXPECT_EQ(stages.GetTextureName(6), "");
    for (int i = 4; i < 7; ++i) {
        EXPECT_EQ(stages.GetTexture(i), nullptr) << i;
        // A stage whose name now comes from the material is no longer the owner's texture.
        EXPECT_FALSE(stages.IsGivenDirectly(i)) << i;
    }

    // Only after a reset are the names resolved. The empty name stays null.
    stages.OnReset(nullptr, &engine);
    EXPECT_EQ(stages.GetTexture(4), env);
    EXPECT_EQ(stages.GetTexture(5), mirror);
    EXPECT_EQ(stages.GetTexture(6), nullptr);
}

// With a null material, the directly given stage 4 keeps both its texture and its direct flag.
TEST_F(TextureStagesTest, SetMaterialWithoutAMaterialKeepsTheStages) {
    const CTextureRef handed(new CTexture("handed"));
    CTextureStages stages;
    stages.SetTexture(4, "handed", handed);
    stages.SetMaterial(nullptr);
    EXPECT_EQ(stages.GetTexture(4), handed);
    EXPECT_TRUE(stages.IsGivenDirectly(4));
}

namespace {

// calls holds the stage 0 calls that depend on the case. ExpectedCalls inserts them after
// TEXTURETRANSFORMFLAGS and before the stage 1 calls.
struct ApplyCase {
    const char* label;
    float power;
    bool useUVOffset;
    bool noFilter;
    bool stage0Texture;
    std::vector<std::string> calls;
};

// Lets gtest print a failing case by its label.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.label; }

class TextureStagesApplyTest : public ::testing::TestWithParam<ApplyCase> {};

// Specular and local viewer are both "1" when power is above zero and "0" otherwise: power 8 gives
// "1", power 0 gives "0". Transform flags are 3 with useUVOffset and 0 without. The list ends by
// setting stage 1's texture to null and setting COLOROP and ALPHAOP to 1 on stages 1 and 2.
std::vector<std::string> ExpectedCalls(const ApplyCase& c, const std::string& stage0) {
    const std::string spec = c.power > 0 ? "1" : "0";
    std::vector<std::string> calls = {"SetMaterial", "SetRenderState(SPECULARENABLE, " + spec + ")",
                                      "SetRenderState(LOCALVIEWER, " + spec + ")", "SetTexture(0, " + stage0 + ")",
                                      "SetTextureStageState(0, COLOROP, 4)", "SetTextureStageState(0, COLORARG1, 2)",
                                      "SetTextureStageState(0, COLORARG2, 1)", "SetTextureStageState(0, ALPHAOP, 4)",
                                      "SetTextureStageState(0, ALPHAARG1, 2)", "SetTextureStageState(0, ALPHAARG2, 3)",
                                      "SetTextureStageState(0, ADDRESSU, 1)", "SetTextureStageState(0, ADDRESSV, 1)",
                                      "SetTextureStageState(0, TEXCOORDINDEX, 0)"};
    calls.push_back(std::string("SetTextureStageState(0, TEXTURETRANSFORMFLAGS, ") + (c.useUVOffset ? "3" : "0") +
                    ")");
    calls.insert(calls.end(), c.calls.begin(), c.calls.end());
    for (const char* rest : {"SetTexture(1, null)", "SetTextureStageState(1, COLOROP, 1)",
                             "SetTextureStageState(1, ALPHAOP, 1)", "SetTextureStageState(2, COLOROP, 1)",
                             "SetTextureStageState(2, ALPHAOP, 1)"})
        calls.push_back(rest);
    return calls;
}

}  // namespace

TEST_P(TextureStagesApplyTest, SetsTheMaterialAndTheStageStates) {
    const ApplyCase& c = GetParam();
    TempDir dir;
    CEngine engine;
    RecordingDevice rec;
    IDirect3DTexture8* d3dTexture = nullptr;
    ASSERT_EQ(rec.Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &d3dTexture), D3D_OK);
    const CTextureRef wrapper(new CTexture(d3dTexture));
    // The test drops its own reference once the texture is wrapped, and from then on uses only the
    // wrapper.
    d3dTexture->Release();

    const CMaterialRef material(new CMaterial);
    material->colours.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    material->colours.Power = c.power;
    material->useUVOffset = c.useUVOffset;
    material->noFilter = c.noFilter;
    material->mipLodBias = 0.0f;
    CTextureStages stages;
    // Stage 0 gets the wrapper, with an empty name, only in the textured case.
    if (c.stage0Texture) stages.SetTexture(0, "", wrapper);
    stages.SetMaterial(material);

    // The log is cleared so that only the calls made by Apply are compared.
    rec.Recorder()->ClearCalls();
    EXPECT_TRUE(stages.Apply(rec.Device(), 1, 0, 0));
    std::vector<std::string> calls = rec.Calls();
    // The wrapped texture's label is the recorder's; compare the rest by name.
    std::string stage0 = "null";
    if (c.stage0Texture) {
        ASSERT_GE(calls.size(), 4u);
        // The fourth call is "SetTexture(0, <label>)". Cutting the prefix and the closing
        // parenthesis leaves the label the recorder gave the texture.
        stage0 = calls[3].substr(std::string("SetTexture(0, ").size());
        stage0.pop_back();
        EXPECT_NE(stage0, "null");
    }
    EXPECT_EQ(calls, ExpectedCalls(c, stage0)) << c.label;

    // Reads the device's material back to check that Apply passed on the diffuse colour and the
    // power.
    D3DMATERIAL8 set;
    rec.Device()->GetMaterial(&set);
    EXPECT_EQ(set.Diffuse.b, 0.75f);
    EXPECT_EQ(set.Power, c.power);
}

// The plain case expects a MIPMAPLODBIAS call and MIPFILTER 1. The noFilter case expects only
// MIPFILTER 0. The name generator turns each label into a test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureStagesApplyTest,
    ::testing::Values(
        ApplyCase{"plain", 0.0f, false, false, false,
                  {"SetTextureStageState(0, MIPMAPLODBIAS, 0)", "SetTextureStageState(0, MIPFILTER, 1)"}},
        ApplyCase{"specular, uv offset, no filter, textured", 8.0f, true, true, true,
                  {"SetTextureStageState(0, MIPFILTER, 0)"}}),
    [](const ::testing::TestParamInfo<ApplyCase>& info) { return testsupport::TestName(info.param.label); });
