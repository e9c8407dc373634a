// The engine, camera and input functions as the game's scripts call them: defaults, truncation,
// switches, handles, the under-water colours and the camera hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/EngineDeviceFixture.h"
#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "engine/vyxTransformable.h"
#include "environment/water/vyxWater.h"
#include "screen/vyxConsole.h"
#include "screen/vyxKeyCombos.h"
#include "script/ScriptFunctionsFixture.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/ParamNames.h"
#include "support/TestWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace vyxLib {
int VYX_SetAsStatic(lua_State* L);
int VYX_GetDT(lua_State* L);
int VYX_GetKeyName(lua_State* L);
int VYX_ControlFreeze(lua_State* L);
}  // namespace vyxLib

namespace {

using scripttest::CallNumbers;
using scripttest::CallResults;
using scripttest::ScriptFunctions;

// A placed object that notes the commands and script calls it receives.
class Probe : public CTransformable {
public:
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    int Command(CEngine*, int status, void* argument) override {
        commands.push_back(std::to_string(status) + ":" + static_cast<const char*>(argument));
        return 0;
    }
    // Pushes the sum of its arguments from position 2 on, and claims `claimed` results.
    int ScriptFunction(CEngine*, lua_State* L) override {
        double sum = 0;
        for (int i = 2; i <= lua_gettop(L); ++i) sum += lua_tonumber(L, i);
        lua_pushnumber(L, sum);
        return claimed;
    }

    std::vector<std::string> commands;
    int claimed = 1;
};

std::string Handle(const CEngineObject* object) { return std::to_string(vyxLib::ObjectToLua(object)); }

void ExpectNumbers(const std::vector<double>& expected, const std::vector<double>& got, double tolerance = 1e-3) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << "#" << i;
}

// ---- a table of calls on an engine without a device or a level ----

struct CallCase {
    const char* setup;
    const char* call;
    const char* expected;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.setup << (*c.setup ? " " : "") << c.call; }

class EngineCalls : public ScriptFunctions, public ::testing::WithParamInterface<CallCase> {};

TEST_P(EngineCalls, GiveTheirResults) {
    const CallCase& c = GetParam();
    ASSERT_EQ(Run(c.setup), 0) << c.setup;
    EXPECT_EQ(Call(c.call), c.expected) << c.setup << " / " << c.call;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineCalls,
    ::testing::Values(
        CallCase{"", "IsPaused()", "0"}, CallCase{"Pause()", "IsPaused()", "1"},
        CallCase{"Pause() Resume()", "IsPaused()", "0"}, CallCase{"", "GetTime()", "0"},   // no level
        CallCase{"", "GetDT()", "0.05"}, CallCase{"", "ControlFrozen()", "0"},
        CallCase{"ControlFreeze(0.5)", "ControlFrozen()", "0"},   // an integer switch: 0.5 is 0
        CallCase{"ControlFreeze(-1)", "ControlFrozen()", "1"},    // "not 0": negative switches on
        CallCase{"ControlFreeze(1) ControlFreeze()", "ControlFrozen()", "0"},
        CallCase{"", "GetKeyName(65)", "'A'"}, CallCase{"", "GetKeyName(65.9)", "'A'"},
        CallCase{"", "GetKeyName(162)", "'LCTRL'"}, CallCase{"", "GetKeyName(105)", "'NUM 9'"},
        CallCase{"", "GetKeyName(123)", "'F12'"}, CallCase{"", "GetKeyName(61)", "'='"},
        CallCase{"", "GetKeyName(187)", "nil"},   // VK_OEM_PLUS: "=" sits at its character code
        CallCase{"", "GetKeyName(-0.5)", "nil"},   // truncates to 0, which has no name
        CallCase{"", "GetKeyName()", "nil"}, CallCase{"", "GetKeyName(300)", "nil"},
        CallCase{"", "GetKeyName(-1)", "nil"}, CallCase{"SetKeyName(200.9, 'JOY')", "GetKeyName(200)", "'JOY'"},
        CallCase{"SetKeyName(65)", "GetKeyName(65)", "nil"},   // the default name is empty
        CallCase{"SetKeyName(300, 'X')", "GetKeyName(300)", "nil"}, CallCase{"", "SetAsStatic(0)", "0"},
        CallCase{"", "GetMousePos()", "0 0"}, CallCase{"", "GetMouseDelta()", "0 0"},
        CallCase{"", "GetMouseButtons()", "0"}, CallCase{"", "GetComboStatus()", "0"},
        CallCase{"", "ComboDown('U')", "0"},
        // Nothing to do: no device for the viewport, no object behind the handle.
        CallCase{"", "ScrProject(1, 2, 3)", ""}, CallCase{"", "ScrVector()", ""},
        CallCase{"", "Cmd(12345, 'x')", ""}, CallCase{"", "Fnc(0, 1, 2)", ""}, CallCase{"", "LookObj(1)", ""},
        CallCase{"", "MemStat()", ""}, CallCase{"", "SetGamma(1)", ""},
        // A value of the wrong type for an optional argument is still an argument error.
        CallCase{"", "LookAt({})", "error"}, CallCase{"", "GetKeyName('x')", "error"},
        CallCase{"", "SetFog('dense')", "error"}),
    [](const ::testing::TestParamInfo<CallCase>& info) {
        return testsupport::TestName(std::string(info.param.setup) + " " + info.param.call);
    });

TEST(EngineFunctionsWithoutEngine, DoNothingExceptSetAsStatic) {
    ASSERT_EQ(vyxLib::GetEngine(), nullptr);
    lua_State* L = luaL_newstate();
    const std::pair<const char*, lua_CFunction> functions[] = {{"SetAsStatic", vyxLib::VYX_SetAsStatic},
                                                               {"GetDT", vyxLib::VYX_GetDT},
                                                               {"GetKeyName", vyxLib::VYX_GetKeyName},
                                                               {"ControlFreeze", vyxLib::VYX_ControlFreeze}};
    for (const auto& [name, f] : functions) {
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }
    EXPECT_EQ(CallResults(L, "SetAsStatic(1)"), "0");
    EXPECT_EQ(CallResults(L, "GetDT()"), "");
    EXPECT_EQ(CallResults(L, "GetKeyName(65)"), "");
    EXPECT_EQ(CallResults(L, "ControlFreeze(1)"), "");
    lua_close(L);
}

// ---- key combos and the mouse ----

TEST_F(ScriptFunctions, ComboStatusAnswersOncePerPressAndDownWhileHeld) {
    CKeyCombos* combos = engine->GetKeyCombos();
    combos->AddCombo('W', 'U', VK_UP);
    combos->AddCombo(VK_ESCAPE, '~', -1);
    combos->KeyDown(VK_UP);
    EXPECT_EQ(Call("GetComboStatus('U')"), "1");
    EXPECT_EQ(Call("GetComboStatus('U')"), "0");   // every state was cleared by the answer
    EXPECT_EQ(Call("ComboDown('Up')"), "1");       // the first character names the combo
    combos->KeyDown(VK_ESCAPE);
    EXPECT_EQ(Call("GetComboStatus()"), "1");      // "~" by default
    EXPECT_EQ(Call("ComboDown()"), "1");
    combos->KeyUp(VK_UP);
    EXPECT_EQ(Call("ComboDown('U')"), "0");
    EXPECT_EQ(Call("GetComboStatus('U')"), "0");   // released is not pressed
    EXPECT_EQ(Call("GetComboStatus('')"), "0");    // an empty id names no combo

    // Rebinding: the combo follows its new key only.
    ASSERT_EQ(Run("SetCombo('U', 88.7)"), 0);
    combos->KeyDown('W');
    EXPECT_EQ(Call("ComboDown('U')"), "0");
    combos->KeyDown('X');
    EXPECT_EQ(Call("ComboDown('U')"), "1");
    EXPECT_EQ(combos->Combos()[0].alternateKey, VK_UP);   // the alternate key stays
}

TEST_F(ScriptFunctions, ResumeClearsTheComboStates) {
    engine->GetKeyCombos()->AddCombo('W', 'U', -1);
    engine->GetKeyCombos()->KeyDown('W');
    ASSERT_EQ(Run("Pause() Resume()"), 0);
    EXPECT_EQ(Call("GetComboStatus('U')"), "0");
    EXPECT_EQ(Call("ComboDown('U')"), "1");
}

TEST_F(ScriptFunctions, ControlFreezeClearsMouseAndCombosOnlyWhenTheStateChanges) {
    testsupport::HeadlessPlatform platform;
    CKeyCombos* combos = engine->GetKeyCombos();
    combos->AddCombo('W', 'U', -1);
    combos->KeyDown('W');
    engine->SetMouseDelta(4, -2);
    engine->SetMouseButtons(0x02);
    ASSERT_EQ(Run("ControlFreeze(1)"), 0);
    EXPECT_EQ(Call("GetMouseDelta()"), "0 0");
    EXPECT_EQ(Call("GetMouseButtons(1)"), "0");
    EXPECT_EQ(combos->Combos()[0].state, CKeyCombos::STATE_NONE);
    EXPECT_FALSE(combos->Combos()[0].down);
    EXPECT_TRUE(combos->Combos()[0].wasDown);

    // Frozen again: nothing is cleared a second time.
    engine->SetMouseDelta(7, 8);
    engine->SetMouseButtons(0x01);
    combos->KeyDown('W');
    ASSERT_EQ(Run("ControlFreeze(1)"), 0);
    EXPECT_EQ(Call("GetMouseDelta()"), "7 8");
    EXPECT_EQ(Call("ComboDown('U')"), "1");

    // While frozen the buttons read 0 unless asked raw; CTRL adds 0x800 either way.
    EXPECT_EQ(Call("GetMouseButtons()"), "0");
    EXPECT_EQ(Call("GetMouseButtons(1)"), "1");
    EXPECT_EQ(Call("GetMouseButtons(0.5)"), "1");   // raw is "greater than 0"
    EXPECT_EQ(Call("GetMouseButtons(-1)"), "0");
    vyxPlatform::SetKeyStateForTests(VK_CONTROL, true);
    EXPECT_EQ(Call("GetMouseButtons()"), "2048");
    EXPECT_EQ(Call("GetMouseButtons(1)"), "2049");
    vyxPlatform::SetKeyStateForTests(VK_CONTROL, false);
    ASSERT_EQ(Run("ControlFreeze(0)"), 0);
    EXPECT_EQ(Call("GetMouseButtons()"), "0");   // thawing cleared the word
}

TEST_F(ScriptFunctions, MouseStateIsReadAsStored) {
    engine->SetMousePos(320, 200);
    engine->SetMouseDelta(-3, 5);
    engine->SetMouseButtons(0x40);
    EXPECT_EQ(Call("GetMousePos()"), "320 200");
    EXPECT_EQ(Call("GetMouseDelta()"), "-3 5");
    EXPECT_EQ(Call("GetMouseButtons()"), "64");
}

TEST_F(ScriptFunctions, SleepTruncatesAndNeverSleepsANegativeTime) {
    testsupport::HeadlessPlatform platform;
    ASSERT_EQ(Run("Sleep(12.9)"), 0);
    EXPECT_EQ(platform.clock.slept, 12u);
    ASSERT_EQ(Run("Sleep(-5)"), 0);
    EXPECT_EQ(platform.clock.slept, 12u);
}

// ---- fog and background ----

struct FogCase {
    const char* call;
    bool on;
    float start, end, density, r, g, b;
};

void PrintTo(const FogCase& c, std::ostream* os) { *os << c.call; }

class SetFogCalls : public ScriptFunctions, public ::testing::WithParamInterface<FogCase> {};

TEST_P(SetFogCalls, ReplaceTheFogBlock) {
    const FogCase& c = GetParam();
    ASSERT_EQ(Run(c.call), 0);
    const CEngine::SFog& fog = engine->GetFog();
    EXPECT_EQ(fog.on, c.on);
    EXPECT_FLOAT_EQ(fog.start, c.start);
    EXPECT_FLOAT_EQ(fog.end, c.end);
    EXPECT_FLOAT_EQ(fog.density, c.density);
    EXPECT_NEAR(fog.r, c.r, 1e-5f);
    EXPECT_NEAR(fog.g, c.g, 1e-5f);
    EXPECT_NEAR(fog.b, c.b, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetFogCalls,
    ::testing::Values(FogCase{"SetFog()", true, 5, 20000, 1, 1, 1, 1},
                      FogCase{"SetFog(0)", false, 5, 20000, 1, 1, 1, 1},
                      FogCase{"SetFog(0.5)", true, 5, 20000, 1, 1, 1, 1},   // "not 0", not truncated
                      FogCase{"SetFog(-1)", true, 5, 20000, 1, 1, 1, 1},
                      FogCase{"VIEWDISTSCALE = 2 SetFog(1, 10, 1000, 0.5, 51, 102, 0)", true, 10, 2000, 0.5f, 0.2f,
                              0.4f, 0}),
    [](const ::testing::TestParamInfo<FogCase>& info) { return testsupport::TestName(info.param.call); });

TEST_F(ScriptFunctions, SetBGColorPacksTruncatedMaskedChannels) {
    const std::pair<const char*, D3DCOLOR> cases[] = {
        {"SetBGColor()", 0x00000000},
        {"SetBGColor(100, 100, 100)", 0x00646464},
        {"SetBGColor(1.9, 2, 3, 1, 300)", 0x2C010203},   // alpha is the fifth argument, masked
        {"SetBGColor(-1, 256, 0, 77)", 0x00FF0000},      // the fourth argument has no effect
    };
    for (const auto& [call, colour] : cases) {
        ASSERT_EQ(Run(call), 0);
        EXPECT_EQ(engine->GetBackground(), colour) << call;
        EXPECT_TRUE(engine->IsClearBackground());
    }
}

class UnderWater : public ScriptFunctions {
protected:
    void SetUp() override {
        ScriptFunctions::SetUp();
        engine->LoadEmptyLevel("sea");
        engine->SwitchLevel("sea");
        engine->GetLevel()->SetWater(std::make_unique<CWater>());
        // The refraction pass reads the camera on the other side of the surface.
        engine->SetSkipNormalPass(true);
    }
    // The camera looks straight down: its forward axis is -Y.
    void LookDown() { engine->SetMatrix(CEngine::MATRIX_VIEW, Matrix4D::RotationX(-std::numbers::pi_v<float> / 2)); }
};

TEST_F(UnderWater, ColoursAreBrightenedAndShadedByTheView) {
    LookDown();
    ASSERT_EQ(Run("SetBGColor(100, 100, 100, 0, 255)"), 0);
    EXPECT_EQ(engine->GetBackground(), 0xFF6E6E6Eu);   // 100 x 2.2 x 0.5 = 110
    ASSERT_EQ(Run("SetBGColor(200, 0, 50)"), 0);
    EXPECT_EQ(engine->GetBackground(), 0x007F0037u);   // 440 held at 255, then halved
    ASSERT_EQ(Run("SetFog(1, 5, 100, 1, 100, 255, 0)"), 0);
    EXPECT_NEAR(engine->GetFog().r, 100.0f / 255.0f * 2.2f * 0.5f, 1e-5f);
    EXPECT_NEAR(engine->GetFog().g, 0.5f, 1e-5f);
    EXPECT_NEAR(engine->GetFog().b, 0.0f, 1e-5f);

    // Looking level the view factor is 1.
    engine->SetMatrix(CEngine::MATRIX_VIEW, Matrix4D(1.0f));
    ASSERT_EQ(Run("SetBGColor(100, 100, 100)"), 0);
    EXPECT_EQ(engine->GetBackground(), 0x00DCDCDCu);
    // Looking up, as well.
    engine->SetMatrix(CEngine::MATRIX_VIEW, Matrix4D::RotationX(std::numbers::pi_v<float> / 2));
    ASSERT_EQ(Run("SetBGColor(100, 100, 100)"), 0);
    EXPECT_EQ(engine->GetBackground(), 0x00DCDCDCu);
}

TEST_F(UnderWater, AboveTheSurfaceOrWithoutRenderableWaterColoursStay) {
    LookDown();
    engine->GetWater()->SetRenderable(false);
    ASSERT_EQ(Run("SetBGColor(100, 100, 100)"), 0);
    EXPECT_EQ(engine->GetBackground(), 0x00646464u);
    engine->GetWater()->SetRenderable(true);
    engine->SetSkipNormalPass(false);   // the stand-in water is never below the camera
    ASSERT_EQ(Run("SetBGColor(100, 100, 100) SetFog(1, 5, 100, 1, 51, 51, 51)"), 0);
    EXPECT_EQ(engine->GetBackground(), 0x00646464u);
    EXPECT_NEAR(engine->GetFog().r, 0.2f, 1e-5f);
}

// ---- camera ----

TEST_F(ScriptFunctions, LookAtGoesThroughTheModifierHook) {
    ASSERT_EQ(Run("LookAt(1, 2, 3, 1, 2, 10)"), 0);
    ExpectNumbers({1, 2, 3}, CallNumbers(State(), "ScrPos()"));

    ASSERT_EQ(Run("function LookAt_modifier(ex, ey, ez, tx, ty, tz) return ex + 100, ey, ez, tx + 100, ty, tz end\n"
                  "LookAt(1, 2, 3, 1, 2, 10)"),
              0);
    ExpectNumbers({101, 2, 3}, CallNumbers(State(), "ScrPos()"));

    // A non-number result reads as 0.
    ASSERT_EQ(Run("function LookAt_modifier(ex, ey, ez, tx, ty, tz) return 'x', ey, ez, tx, ty, tz end\n"
                  "LookAt(5, 6, 7, 5, 6, 20)"),
              0);
    ExpectNumbers({0, 6, 7}, CallNumbers(State(), "ScrPos()"));

    // A failing hook leaves the camera asked for.
    ASSERT_EQ(Run("function LookAt_modifier() error('broken') end\nLookAt(-4, 0, 0, 0, 0, 0)"), 0);
    ExpectNumbers({-4, 0, 0}, CallNumbers(State(), "ScrPos()"));

    // While flying freely neither the hook nor the camera move.
    ASSERT_EQ(Run("calls = 0\nfunction LookAt_modifier(...) calls = calls + 1 return unpack(arg) end"), 0);
    engine->ToggleFreeFly();
    ASSERT_EQ(Run("LookAt(9, 9, 9, 0, 0, 0)"), 0);
    EXPECT_EQ(Number("calls"), 0.0);
    ExpectNumbers({-4, 0, 0}, CallNumbers(State(), "ScrPos()"));
}

TEST_F(ScriptFunctions, LookAtRollsAboutTheViewingAxis) {
    ASSERT_EQ(Run("LookAt(0, 0, 0, 0, 0, 10, PI / 2)"), 0);
    // Looking along +Z from the origin the view is the identity, then rolled.
    const Matrix4D& view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    const Matrix4D expected = Matrix4D::RotationZ(std::numbers::pi_v<float> / 2);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(view(r, c), expected(r, c), 1e-5f) << r << "," << c;
}

TEST_F(ScriptFunctions, LookObjPutsTheCameraAtTheObjectWithTheOffset) {
    auto probe = std::make_unique<Probe>();
    Matrix4D placement = Matrix4D::RotationY(std::numbers::pi_v<float> / 2);
    placement.SetPosition(Vector3D(10, 20, 30));
    probe->SetLocalMatrix(placement);
    ASSERT_EQ(Run("LookObj(" + Handle(probe.get()) + ", 0, 5, -1)"), 0);
    ExpectNumbers({10, 25, 29}, CallNumbers(State(), "ScrPos()"));
    // The view looks along the object's own forward axis (+X after the quarter turn about Y).
    const Vector3D forward = Vector3D(0, 0, 1) * Matrix4D(*engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)) -
                             engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition();
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-4f);

    // An object that is not placed (the console) does nothing, nor does a deleted object's handle.
    ASSERT_EQ(Run("LookObj(" + Handle(engine->GetConsole()) + ", 100)"), 0);
    ExpectNumbers({10, 25, 29}, CallNumbers(State(), "ScrPos()"));
    const std::string stale = Handle(probe.get());
    probe.reset();
    ASSERT_EQ(Run("LookObj(" + stale + ", 100, 100, 100)"), 0);
    ExpectNumbers({10, 25, 29}, CallNumbers(State(), "ScrPos()"));
}

TEST_F(ScriptFunctions, SphereOnScreenCountsInsideAsOneAndPartlyAsTwo) {
    ASSERT_EQ(Run("LookAt(0, 0, 0, 0, 0, 10)\nSetFOVAndClipPlanes(90, 5, 1000)"), 0);
    EXPECT_EQ(Call("SphereOnScreen(0, 0, 0, 10)"), "2");   // around the camera, across the near plane
    EXPECT_EQ(Call("SphereOnScreen(0, 0, 100, 1)"), "1");
    EXPECT_EQ(Call("SphereOnScreen(0, 0, -100, 1)"), "0");
    EXPECT_EQ(Call("SphereOnScreen(0, 0, 2000, 1)"), "0");   // beyond the far plane
}

// ---- engine state and objects ----

TEST_F(ScriptFunctions, SetAsStaticNeedsALevelAndALiveObject) {
    auto probe = std::make_unique<Probe>();
    EXPECT_EQ(Call("SetAsStatic(" + Handle(probe.get()) + ")"), "0");
    EXPECT_EQ(engine->GetConsole()->Lines()[1], "Can't set static object in NULL level");

    engine->LoadEmptyLevel("sea");
    engine->SwitchLevel("sea");
    CLevel* level = engine->GetLevel();
    // Only an object of the current level: another's could be deleted under it.
    EXPECT_EQ(Call("SetAsStatic(" + Handle(probe.get()) + ")"), "0");
    EXPECT_EQ(engine->GetConsole()->Lines()[1], "SetAsStatic: the object is not in the current level");
    EXPECT_TRUE(level->StaticObjects().empty());
    level->QueueAddition(probe.get(), false);
    EXPECT_EQ(Call("SetAsStatic(" + Handle(probe.get()) + ")"), "1");
    ASSERT_EQ(level->StaticObjects().size(), 1u);
    EXPECT_EQ(level->StaticObjects()[0], probe.get());
    EXPECT_EQ(Call("SetAsStatic(0)"), "0");
    EXPECT_EQ(Call("SetAsStatic(" + Handle(probe.get()) + ".5)"), "0");   // not a whole number
    // Removed from the level, it is no longer static there.
    level->FlushPending(engine.get());
    engine->RemoveObject(probe.get(), level);
    level->FlushPending(engine.get());
    EXPECT_TRUE(level->StaticObjects().empty());
    const std::string stale = Handle(probe.get());
    probe.reset();
    EXPECT_EQ(Call("SetAsStatic(" + stale + ")"), "0");
}

TEST_F(ScriptFunctions, CmdHandsTheTextToTheObject) {
    Probe probe;
    const std::string h = Handle(&probe);
    ASSERT_EQ(Run("Cmd(" + h + ", 'open %s %n door')\nCmd(" + h + ")\nCmd(0, 'lost')"), 0);
    ASSERT_EQ(probe.commands.size(), 1u);
    EXPECT_EQ(probe.commands[0], "-1:open %s %n door");   // verbatim
}

TEST_F(ScriptFunctions, FncReturnsWhatTheObjectPushes) {
    Probe probe;
    const std::string h = Handle(&probe);
    EXPECT_EQ(Call("Fnc(" + h + ", 1, 2, 3.5)"), "6.5");
    probe.claimed = 0;
    EXPECT_EQ(Call("Fnc(" + h + ", 1)"), "");
    // Claiming more results than the stack holds gives the stack, no more.
    probe.claimed = 50;
    const std::vector<double> all = CallNumbers(State(), "Fnc(" + h + ", 4)");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], static_cast<double>(vyxLib::ObjectToLua(&probe)));
    EXPECT_EQ(all[2], 4.0);
}

TEST_F(ScriptFunctions, UnuseTextureDropsTheCachedTexture) {
    ASSERT_TRUE(engine->RegisterTexture(new CTexture("rock")));
    ASSERT_EQ(Run("UnuseTexture('Rock')"), 0);   // names are case-sensitive
    EXPECT_NE(engine->FindTexture("rock"), nullptr);
    ASSERT_EQ(Run("UnuseTexture('rock')\nUnuseTexture()"), 0);
    EXPECT_EQ(engine->FindTexture("rock"), nullptr);
}

// ---- with a device ----

class EngineFunctionsOnDevice : public enginetest::EngineDevice {
protected:
    void SetUp() override {
        EngineDevice::SetUp();
        Start();
        ASSERT_TRUE(engine->RestoreAll());
        vyxLib::RegisterScriptFunctions();
    }
    std::string Call(const std::string& expression) {
        return CallResults(engine->GetScriptHost()->GetLuaState(), expression);
    }
    std::vector<double> Numbers(const std::string& expression) {
        return CallNumbers(engine->GetScriptHost()->GetLuaState(), expression);
    }
};

TEST_F(EngineFunctionsOnDevice, ShowGUIDrawsTheScreenLayerAndHandsOnOneKey) {
    engine->GetKeyCombos()->AddCombo('W', 'U', -1);
    engine->SetWindowHandles(nullptr, window);
    PostMessage(window, WM_KEYDOWN, 'W', 0);
    recorder->ClearCalls();
    Lua("ShowGUI()");
    EXPECT_EQ(Calls({"BeginScene", "Clear", "EndScene", "Present"}),
              (std::vector<std::string>{"BeginScene", "Clear(0, 3, 0x00000000, 1, 0)", "EndScene", "Present"}));
    EXPECT_EQ(Call("ComboDown('U')"), "0");   // without pumpKey the key waits
    Lua("ShowGUI(0.9)");
    EXPECT_EQ(Call("ComboDown('U')"), "0");
    Lua("ShowGUI(-1)");
    EXPECT_EQ(Call("ComboDown('U')"), "1");
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
}

TEST_F(EngineFunctionsOnDevice, ScreenProjectionsMeetOnTheViewAxis) {
    Lua("LookAt(0, 0, -100, 0, 0, 0)\nSetFOVAndClipPlanes(90, 10, 1000)");
    ExpectNumbers({320, 240}, Numbers("ScrProject(0, 0, 0)"));
    ExpectNumbers({320, 240}, Numbers("ScrProject()"));
    // The middle of the screen unprojects onto the view axis, at the near and the far plane.
    ExpectNumbers({0, 0, -90, 0, 0, 900}, Numbers("ScrVector()"), 0.05);
    // Fractions of a pixel count: 0.4 pixels is 1/1600 of the width at either plane.
    ExpectNumbers({0.0167, 0, -90, 1.667, 0, 900}, Numbers("ScrVector(320.4, 240)"), 0.05);
    // The right edge at the near plane: tan(45 degrees) x 10 x the aspect 4/3.
    const std::vector<double> edge = Numbers("ScrVector(640, 240)");
    ASSERT_EQ(edge.size(), 6u);
    EXPECT_NEAR(edge[0], 13.333, 0.05);
}

TEST_F(EngineFunctionsOnDevice, SetGammaSetsACalibratedRampOfTruncatedSteps) {
    D3DGAMMARAMP ramp;
    const struct {
        const char* call;
        WORD entry10, entry255;
    } cases[] = {
        {"SetGamma()", 1280, 32640},          // step (0 + 0.5) x 256 = 128
        {"SetGamma(0.5)", 2560, 65280},       // step 256
        {"SetGamma(0.501)", 2560, 65280},     // 256.256 truncates to 256
        {"SetGamma(2)", 6400, 65535},         // held at the top of the range
    };
    for (const auto& c : cases) {
        recorder->ClearCalls();
        Lua(c.call);
        EXPECT_EQ(Calls("SetGammaRamp"), std::vector<std::string>{"SetGammaRamp(" + std::to_string(D3DSGR_CALIBRATE) + ")"});
        recorder->GetGammaRamp(&ramp);
        EXPECT_EQ(ramp.red[10], c.entry10) << c.call;
        EXPECT_EQ(ramp.blue[255], c.entry255) << c.call;
    }
}

TEST_F(EngineFunctionsOnDevice, MemStatLogsTheVertexBufferLine) {
    Lua("MemStat()");
    const auto& lines = engine->GetConsole()->Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CVBManager stat: VB pages: 0, used VRAM: 0Kb"), lines.end());
}

}  // namespace
