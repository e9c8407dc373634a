/*
 * Tests CEngine's settings, startup state and input handling against files placed in a TempDir.
 * Each test makes its TempDir before its CEngine, and the engine's handling of Config.ini and
 * log.txt is checked through that directory. RunLua and LuaNumber reach the engine's Lua state
 * through its script host, so script hooks can be installed and globals read back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/vyxScene.h"
#include "screen/vyxConsole.h"
#include "script/host/vyxScriptHost.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

using testsupport::TempDir;

namespace {

// Runs the chunk under the name "test". Its length comes from strlen, so the code must be a
// NUL-terminated string.
void RunLua(CEngine& engine, const char* code) {
    engine.GetScriptHost()->RunBuffer(&engine, code, std::strlen(code), "test");
}

// lua_tonumber gives 0 for a missing or non-numeric global. The pop leaves the Lua stack as it was
// found.
double LuaNumber(CEngine& engine, const char* name) {
    lua_State* L = engine.GetScriptHost()->GetLuaState();
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

}  // namespace

// ScreenWidth is 1024 in OPTIONS and 1280 in VIDEO, so the later section's value is the one kept.
// VIDEO's empty Font adds nothing, so OPTIONS' Mono stays.
TEST(EngineConfig, LaterSectionWinsAndEmptyValuesAreSkipped) {
    TempDir dir;
    dir.Write("Config.ini",
              "[OPTIONS]\nScreenWidth = 1024 \nFlySpeed=3\nFont=Mono\n"
              "[VIDEO]\nScreenWidth=1280\nFont=\n");
    CEngine engine;
    EXPECT_EQ(engine.GetConfig("ScreenWidth"), "1280");
    EXPECT_EQ(engine.GetConfig("FlySpeed"), "3");
    EXPECT_EQ(engine.GetConfig("Font"), "Mono");      // the empty later value keeps no entry
    EXPECT_EQ(engine.GetConfig("Missing"), "");
    EXPECT_EQ(engine.GetConfig("screenwidth"), "");   // keys are case-sensitive in the map
}

// Within a section the file's names compare without case, so a second spelling is the first key
// again; across sections the spellings are separate settings.
TEST(EngineConfig, AKeyRepeatedInOneSectionInAnotherCaseIsTheFirstKeyAgain) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nKey=1\nkey=2\n[VIDEO]\nkey=3\n");
    CEngine engine;
    EXPECT_EQ(engine.GetConfig("Key"), "1");
    EXPECT_EQ(engine.GetConfig("key"), "3");
    EXPECT_EQ(engine.GetConfig("KEY"), "");
}

// With no Config.ini written, SetConfig still adds the key and GetConfig reads it back.
TEST(EngineConfig, MissingFileGivesAnEmptyMap) {
    TempDir dir;
    CEngine engine;
    EXPECT_TRUE(engine.GetConfigKeys().empty());
    engine.SetConfig("NeedRestart", "0");
    EXPECT_EQ(engine.GetConfig("NeedRestart"), "0");
}

// The inner scope ends the first engine before `again` reads the file. Gamma=1 stays in OPTIONS
// yet 7 is read back, so the write replaced the winning VIDEO entry. NewKey had no entry and is
// added to OPTIONS straight after its last line.
TEST(EngineConfig, WriteGoesWhereTheNextStartReadsIt) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nGamma=1\n[VIDEO]\nGamma=2\nOther=x\n");
    {
        CEngine engine;
        // "config.ini" and "Config.ini" are one file.
        EXPECT_TRUE(engine.WriteConfigValue("OPTIONS", "Gamma", "7"));
        EXPECT_TRUE(engine.WriteConfigValue("OPTIONS", "NewKey", "v"));
    }
    EXPECT_FALSE(dir.Exists("config.ini"));
    CEngine again;
    EXPECT_EQ(again.GetConfig("Gamma"), "7");
    EXPECT_EQ(again.GetConfig("NewKey"), "v");
    EXPECT_EQ(again.GetConfig("Other"), "x");
    const std::string text = dir.Read("Config.ini");
    EXPECT_NE(text.find("Gamma=1"), std::string::npos);   // the earlier, overridden value is left alone
    EXPECT_NE(text.find("[OPTIONS]\nGamma=1\nNewKey=v"), std::string::npos) << text;
}

// log.txt from an earlier run is removed during construction, and console output writes no new
// one.
TEST(EngineConfig, DoLogOffWritesNoLog) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nDoLog=off\n");
    dir.Write("log.txt", "old run\n");
    CEngine engine;
    EXPECT_FALSE(dir.Exists("log.txt"));   // deleted at start
    engine.GetConsole()->Print("hello %d", 1);
    EXPECT_FALSE(dir.Exists("log.txt"));
}

// A new engine sets MBALPHA, TVEFFECT and BLOOMEFFECT, registers itself as the global engine and
// starts with a frame time of 0.05.
TEST(EngineConfig, ConstructionSetsTheEffectGlobals) {
    TempDir dir;
    CEngine engine;
    EXPECT_DOUBLE_EQ(LuaNumber(engine, "MBALPHA"), 0.5);
    EXPECT_DOUBLE_EQ(LuaNumber(engine, "TVEFFECT"), 0.0);
    EXPECT_DOUBLE_EQ(LuaNumber(engine, "BLOOMEFFECT"), 0.0);
    EXPECT_EQ(vyxLib::GetEngine(), &engine);
    EXPECT_FLOAT_EQ(engine.GetFrameTime(), 0.05f);
}

// The frame time moves halfway to the sample: (0.05 + 0.1) / 2 = 0.075.
TEST(EngineState, SmoothFrameTimeMovesHalfway) {
    TempDir dir;
    CEngine engine;
    engine.SmoothFrameTime(0.1f);
    EXPECT_FLOAT_EQ(engine.GetFrameTime(), 0.075f);
}

// 0x01, 0x02 and 0x40 call no hook. 0x22 holds 0x20 and 0x400 is a press bit, so each calls
// OnBtnDown once with the whole mask. Freezing input hides the buttons from GetMouseButtons, while
// the raw mask keeps them.
TEST(EngineState, MouseButtonsCallOnBtnDownForPressBitsOnly) {
    TempDir dir;
    CEngine engine;
    RunLua(engine, "calls = 0; last = -1; function OnBtnDown(w) calls = calls + 1; last = w end");
    for (int held : {0x01, 0x02, 0x40}) engine.SetMouseButtons(held);
    EXPECT_EQ(LuaNumber(engine, "calls"), 0);
    engine.SetMouseButtons(0x22);
    EXPECT_EQ(LuaNumber(engine, "calls"), 1);
    EXPECT_EQ(LuaNumber(engine, "last"), 0x22);
    engine.SetMouseButtons(0x400);
    EXPECT_EQ(LuaNumber(engine, "calls"), 2);
    EXPECT_EQ(engine.GetMouseButtons(), 0x400);
    engine.SetInputFrozen(true);
    EXPECT_EQ(engine.GetMouseButtons(), 0);
    EXPECT_EQ(engine.GetRawMouseButtons(), 0x400);
}

// Update drops 0x20, 0x8, 0x10, 0x4, 0x200 and 0x400, keeps 0x2, 0x100, 0x80 and 0x40, and
// advances time by one frame (0.05). While paused, time does not move.
TEST(EngineState, UpdateClearsOneShotButtonBitsAndAdvancesTime) {
    TempDir dir;
    CEngine engine;
    engine.SetMouseButtons(0x2 | 0x20 | 0x8 | 0x10 | 0x4 | 0x200 | 0x400 | 0x100 | 0x80 | 0x40);
    ASSERT_TRUE(engine.Update(&engine));
    EXPECT_EQ(engine.GetRawMouseButtons(), 0x2 | 0x100 | 0x80 | 0x40);
    EXPECT_FLOAT_EQ(engine.GetTime(), 0.05f);
    engine.Pause();
    engine.Update(&engine);
    EXPECT_FLOAT_EQ(engine.GetTime(), 0.05f);
}

// Each index is written as four hex digits, so 0x12345 shows only its low digits, 2345.
TEST(EngineState, LightmapMaterialName) {
    EXPECT_EQ(CEngine::GetLightmapMaterialName(1, 2), "Mtl-lmap#00010002");
    EXPECT_EQ(CEngine::GetLightmapMaterialName(0x1234, 0x12345), "Mtl-lmap#12342345");
}
