// Script functions that reach the engine: materials, the camera and the frame's debug lines and
// flares, called from Lua as the game's scripts call them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "script/ScriptFunctionsFixture.h"
#include "script/host/vyxLua4Compat.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/ParamNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

using scripttest::ScriptFunctions;

// The material names come in mixed letter case, yet every call reaches the one entry "hull", so a
// lookup by "Hull" finds nothing. Unknown commands and unknown switch words still let the chunk
// succeed.
TEST_F(ScriptFunctions, MaterialCommandsSetTheNamedMaterialInLowerCase) {
    ASSERT_EQ(Run("Material('Hull', 'Diffuse', 0.5, 0.25, 1, 1)\n"
                  "Material('hull', 'POWER', 12)\n"
                  "Material('hull', 'mixmode', 'ADD')\n"
                  "Material('hull', 'facets', 'yes')\n"
                  "Material('hull', 'facets', 'maybe')\n"
                  "Material('hull', 'envmapcolor', 2, 0.5, 0, 1)\n"
                  "Material('hull', 'render2texture', 1, 'DrawPanel', 256)\n"
                  "Material('hull', 'no such command')\n"),
              0);
    const CMaterial* m = engine->FindMaterial("hull");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(engine->FindMaterial("Hull"), nullptr);
    EXPECT_FLOAT_EQ(m->colours.Diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(m->colours.Power, 12.0f);
    EXPECT_EQ(m->mixMode, CMaterial::MIX_ADD);
    EXPECT_TRUE(m->facets);   // an unknown word leaves the switch
    // The expected colour packs alpha first. The fourth value 1 gives FF, the first value 2 is
    // held at FF, 0.5 gives 7F and 0 gives 00.
    EXPECT_EQ(m->envColour, 0xFFFF7F00u);
    EXPECT_TRUE(m->renderToTexture);
    EXPECT_EQ(m->renderFunction, "DrawPanel");
    EXPECT_EQ(m->renderWidth, 256);
    // render2texture was given only a width of 256. The height of 512 and the interval near 1/30
    // are what the command sets when those values are left out.
    EXPECT_EQ(m->renderHeight, 512);
    EXPECT_NEAR(m->renderInterval, 0.0333333f, 1e-6f);
}

TEST_F(ScriptFunctions, MaterialNumbersBeyondTheirRangeAreHeldToIt) {
    testsupport::LogCapture log;
    // Lua computes 2^31 and 2^62 as doubles beyond int range. The log shows each one first held to
    // 2147483647 and then limited to 4096.
    ASSERT_EQ(Run("Material('panel', 'render2texture', 1, 'Draw', 2^31, 2^62)\n"
                  "Material('panel', 'maxmiplevel', 1e30)\n"
                  "Material('panel', 'envmapcolor', 0/0, 0.5, -1e30, 1e30)"),
              0);
    const CMaterial* m = engine->FindMaterial("panel");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->renderWidth, 4096);
    EXPECT_EQ(m->renderHeight, 4096);
    EXPECT_TRUE(log.Has("Material: render2texture width 2147483647 limited to 4096"));
    EXPECT_TRUE(log.Has("Material: render2texture height 2147483647 limited to 4096"));
    // The mip level 1e30 is held to the int maximum, not to any smaller limit.
    EXPECT_EQ(m->maxMipLevel, 2147483647u);
    // Channels read in the same order as in the previous test: 1e30 in alpha gives FF, 0.5 in
    // green gives 7F and -1e30 in blue gives 00.
    EXPECT_EQ(m->envColour, 0xFF007F00u);   // a NaN channel is 0
}

TEST_F(ScriptFunctions, MaterialCopyResetAndMissingArguments) {
    // '=' copies the named source's values into the target. Copying from a name that does not
    // exist still lets the chunk succeed.
    ASSERT_EQ(Run("Material('a', 'power', 40)\nMaterial('b', '=', 'a')\nMaterial('c', '=', 'missing')"), 0);
    EXPECT_FLOAT_EQ(engine->FindMaterial("b")->colours.Power, 40.0f);
    // An empty name with 'reset' returns 'a' to the values of a default-constructed CMaterial,
    // which the next check compares against.
    ASSERT_EQ(Run("Material('', 'reset')"), 0);
    EXPECT_FLOAT_EQ(engine->FindMaterial("a")->colours.Power, CMaterial().colours.Power);
    EXPECT_NE(Run("Material('a', 'diffuse', 1, 1)"), 0);   // a required colour value is missing
    // A material name without any command raises a Lua error.
    EXPECT_NE(Run("Material('a')"), 0);
}

TEST_F(ScriptFunctions, MaterialClearKeepsWhatLevelMaterialsLinkTo) {
    ASSERT_EQ(Run("Material('rock', 'power', 7)\nMaterial('sand', 'power', 3)"), 0);
    engine->LoadEmptyLevel("reef");
    CLevel* level = engine->FindLevel("reef");
    auto* stages = new CTextureStages();
    stages->SetTexture(0, "Rock", nullptr);   // links to the material of its stage-0 texture
    // The level material "rock" is bound to these stages, and FlushPending applies the pending
    // level change so the link exists before the clear runs.
    ASSERT_TRUE(engine->AddLevelMaterial(stages, level, "rock"));
    level->FlushPending(engine.get());

    // 'clear' empties the engine's named materials.
    ASSERT_EQ(Run("Material('', 'clear')"), 0);
    EXPECT_EQ(engine->FindMaterial("rock"), nullptr);
    EXPECT_EQ(engine->FindMaterial("sand"), nullptr);
    // The level's link still reaches a live material with its values.
    ASSERT_NE(level->FindMaterial("rock")->GetMaterial(), nullptr);
    EXPECT_FLOAT_EQ(level->FindMaterial("rock")->GetMaterial()->colours.Power, 7.0f);
}

TEST_F(ScriptFunctions, CameraAndSceneFunctions) {
    // LookAt puts the eye at (0,10,-50). SetFOVAndClipPlanes asks for a far plane of 100, which
    // comes out as 200 with VIEWDISTSCALE set to 2.
    ASSERT_EQ(Run("LookAt(0, 10, -50, 0, 0, 0)\nVIEWDISTSCALE = 2\nSetFOVAndClipPlanes(90, 1, 100)\n"
                  "DoSceneRender(0.5)\nt = GetTime()"),
              0);
    EXPECT_NEAR(engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition().z, -50.0f, 1e-3f);
    // The far plane is scaled: a point at depth 150 is still inside the frustum's depth range.
    const Matrix4D& projection = engine->GetMainProjection();
    // For this projection the depth terms are m22 = f/(f-n) and m32 = -n*f/(f-n), so -m32/(m22-1)
    // = f. With n = 1 and f = 200, m22 = 200/199 and m32 = -200/199, which gives 200.
    const float far = -projection(3, 2) / (projection(2, 2) - 1.0f);
    EXPECT_NEAR(far, 200.0f, 0.5f);
    EXPECT_FALSE(engine->IsSceneRender());   // 0.5 truncates to 0
    EXPECT_EQ(Number("t"), 0.0);             // no level
    ASSERT_EQ(Run("DoSceneRender(-1)"), 0);
    EXPECT_TRUE(engine->IsSceneRender());    // "not 0": negative values switch on
}

TEST_F(ScriptFunctions, FlaresAndLinesGoToTheFrame) {
    // Together the line and the flare leave two triangles in the frame's sorted list, even though
    // the flare names a texture that matches nothing the test set up.
    ASSERT_EQ(Run("Line3D(0, 0, 0, 1, 2, 3, 255, 0, 0)\nAddFlare(0, 5, 0, 10, 'nothing here', 255, 255, 255, 128, 1)"),
              0);
    EXPECT_EQ(engine->SortedTriangles().GetTriangleCount(), 2);
}

TEST_F(ScriptFunctions, ScrRectQueuesAnItemWithTheScriptFontAndClip) {
    // ScrFont and ScrClip set state that the next ScrRect picks up, so the queued item keeps font
    // 2 and clip width 30. The four values 255, 128, 0, 64 pack as 0x40FF8000, with alpha taken
    // from the fourth.
    ASSERT_EQ(Run("ScrFont(2)\nScrClip(1, 2, 30, 40)\nScrRect('$hello', 10, 20, 100, 50, 0, 255, 128, 0, 64, 0.5, 0, 2, 1, 0.25)"),
              0);
    const auto& items = engine->GetScreen()->Items();
    ASSERT_EQ(items.size(), 1u);
    const CScreenItem& item = items[0];
    EXPECT_EQ(item.text, "$hello");
    EXPECT_FLOAT_EQ(item.x, 10.0f);
    EXPECT_FLOAT_EQ(item.h, 50.0f);
    EXPECT_EQ(item.mode, 0);
    EXPECT_EQ(item.colour, 0x40FF8000u);
    EXPECT_FLOAT_EQ(item.u0, 0.5f);
    EXPECT_FLOAT_EQ(item.u1, 2.0f);
    EXPECT_FLOAT_EQ(item.angle, 0.25f);
    EXPECT_EQ(item.font, 2);
    EXPECT_EQ(item.clipW, 30);
    // ScrStringSize and ScrStringClip measure with the font chosen by ScrFont, so both results
    // read 0 here.
    ASSERT_EQ(Run("w, h = ScrStringSize('abc')\nclipped, cut = ScrStringClip('abc', 0)"), 0);
    EXPECT_EQ(Number("w"), 0.0);   // font 2 does not exist
    EXPECT_EQ(Number("cut"), 0.0);
}

TEST_F(ScriptFunctions, FadeOutDarkensOverFourQuarterSecondUpdatesAndFadeInClearsAtOnce) {
    // Fade(0) starts a fade to dark, and four steps of 0.25 reach full alpha 1. Fade(1, 1) puts
    // alpha back to 0 without any step.
    ASSERT_EQ(Run("Fade(0)"), 0);
    CFade& fade = engine->GetScreen()->GetFade();
    for (int i = 0; i < 4; ++i) fade.Step(0.25f);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 1.0f);
    ASSERT_EQ(Run("Fade(1, 1)"), 0);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    // Window returns 0 for a window name it does not know.
    ASSERT_EQ(Run("r = Window('none', 'show')"), 0);
    EXPECT_EQ(Number("r"), 0.0);
}

TEST_F(ScriptFunctions, LightsJoinTheFramesListOnlyWhenAManagerExists) {
    // Without a light manager, both light calls still leave the chunk succeeding.
    EXPECT_EQ(Run("AddLight(1, 2, 3, 100)\nAddSpotLight(0, 0, 0, 0, -5, 0, 50, 0.1, 0.2)"), 0);
    EXPECT_EQ(engine->GetLightManager(), nullptr);   // no device yet: dropped without harm
}

// One row of the GetLine table: the text, the zero-based line asked for, the width of each
// character, the line's maximum width, the expected line and the total line count.
struct WrapCase {
    const char* text;
    int line, charWidth, maxWidth;
    const char* expected;
    int lines;
};

// gtest prints a failing parameter through this overload, and only the text and the line index are
// shown.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << '"' << c.text << "\" line " << c.line; }

class GetLineWrap : public ScriptFunctions, public ::testing::WithParamInterface<WrapCase> {};

// The text reaches Lua as a global rather than inside the chunk, so bars, backslashes and quotes
// need no Lua escaping.
TEST_P(GetLineWrap, WrapsByCharacterCount) {
    const WrapCase& c = GetParam();
    lua_State* L = engine->GetScriptHost()->GetLuaState();
    lua_pushstring(L, c.text);
    lua_setglobal(L, "text");
    // GetLine returns the requested line and the number of lines.
    ASSERT_EQ(Run("s, n = GetLine(text, " + std::to_string(c.line) + ", " + std::to_string(c.charWidth) + ", " +
                  std::to_string(c.maxWidth) + ")"),
              0);
    lua_getglobal(L, "s");
    EXPECT_STREQ(lua_tostring(L, -1), c.expected);
    lua_pop(L, 1);
    EXPECT_EQ(Number("n"), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetLineWrap,
    ::testing::Values(WrapCase{"a bb ccc", 0, 1, 5, "a bb ", 2}, WrapCase{"a bb ccc", 1, 1, 5, "ccc ", 2},
                      WrapCase{"a bb ccc", 2, 1, 5, "", 2},
                      WrapCase{"one | two | | three", 1, 1, 100, "two ", 3},   // breaks make no empty lines
                      WrapCase{"aaa |bbb ccc", 1, 1, 100, "bbb ccc ", 2},   // the word after a bar is kept
                      WrapCase{"aaa |bbb ccc", 0, 1, 100, "aaa ", 2},
                      WrapCase{"aaa |bbbbbb c", 1, 1, 7, "bbbbbb ", 3},   // kept words count toward the width
                      // A width that times the count passes the int range ends the line.
                      WrapCase{"a bb", 1, 2147483647, 2147483647, "bb ", 2},
                      WrapCase{"x verylongword y", 1, 1, 4, "verylongword ", 3},
                      WrapCase{"\\Bab\\b cd", 0, 1, 5, "\\Bab\\b cd ", 1},   // escapes take no room
                      WrapCase{"", 0, 1, 5, "", 0}),
    [](const ::testing::TestParamInfo<WrapCase>& info) {
        // Each row's test name is built from its text, line and maximum width through the support
        // helpers, so every row gets its own name.
        const WrapCase& c = info.param;
        return testsupport::TestName(c.text) + "_Line" + testsupport::NumberName(c.line) + "_Width" +
               testsupport::NumberName(c.maxWidth);
    });
