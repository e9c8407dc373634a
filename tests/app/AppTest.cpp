/*
 * These tests drive a CApp end to end on a headless platform with a fake clock. Each test gets a
 * fresh TempDir and platform, writes Config.ini there, then creates and starts the app. It then
 * feeds the app window messages, Lua code and clock settings, and checks its state, its log and
 * the script globals that the Lua it ran left behind. The helpers run Lua through the engine's
 * script host and read numeric globals back from the same lua_State.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "app/vyxApp.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "screen/vyxConsole.h"
#include "screen/vyxKeyCombos.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

using testsupport::HeadlessPlatform;
using testsupport::TempDir;

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::make_unique<TempDir>();
        platform = std::make_unique<HeadlessPlatform>();
    }
    // Teardown order matters. The app is destroyed while the platform and directory it runs on
    // still exist. The graphics hooks are reset so that a forced device failure or caps override
    // set by one test does not carry into the next.
    void TearDown() override {
        CApp::Destroy();
        vyxPlatform::gfx::ResetHooks();
        platform.reset();
        dir.reset();
    }
    // Config.ini is written before Create and Start because the tests check settings that come
    // from it, such as NeedRestart, ScreenWidth and ShowCursor. The default empty string leaves an
    // empty file.
    CApp* Start(const char* config = "") {
        dir->Write("Config.ini", config);
        CApp* app = CApp::Create();
        app->Start(nullptr);
        return app;
    }
    void Lua(CApp* app, const char* code) {
        // The chunk name "test" is what SystemUpdate's log lines quote as the place of a call,
        // followed by the line inside the chunk.
        app->Engine().GetScriptHost()->RunBuffer(&app->Engine(), code, std::strlen(code), "test");
    }
    double Number(CApp* app, const char* name) {
        lua_State* L = app->Engine().GetScriptHost()->GetLuaState();
        lua_getglobal(L, name);
        // lua_tonumber gives 0 for nil or a non-number, so an unset global reads as 0. The
        // autoexec test relies on this before the first step.
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // A wParam of 1 marks the app active. Tests that expect frames to run call this before
    // ProcessMessages.
    void Activate(CApp* app) { SendMessage(app->GetWindow(), WM_ACTIVATEAPP, 1, 0); }

    std::unique_ptr<TempDir> dir;
    std::unique_ptr<HeadlessPlatform> platform;
};

}  // namespace

TEST_F(AppTest, QuitWhileInactiveEndsTheLoopAndStaysEnded) {
    CApp* app = Start();
    SendMessage(app->GetWindow(), WM_ACTIVATEAPP, 0, 0);
    ASSERT_FALSE(app->IsActive());
    // The WM_USER message is queued ahead of the quit, so the waiting fetch must get past it to
    // reach the quit.
    PostMessage(app->GetWindow(), WM_USER, 0, 0);
    PostQuitMessage(0);
    EXPECT_EQ(app->ProcessMessages(true), 1);   // the waiting fetch returns the quit message
    // A second pass still answers 1: the quit stays recorded rather than being consumed.
    EXPECT_EQ(app->ProcessMessages(true), 1);
    EXPECT_TRUE(app->QuitSeen());
}

TEST_F(AppTest, CloseEndsThePassWithoutAFrame) {
    CApp* app = Start();
    Activate(app);
    Lua(app, "frames = 0; function FramePreRender() frames = frames + 1 end");
    PostMessage(app->GetWindow(), WM_CLOSE, 0, 0);
    // WM_CLOSE posts the quit message, which the same pass fetches.
    EXPECT_EQ(app->ProcessMessages(true), 1);
    EXPECT_EQ(app->ProcessMessages(true), 1);
    // Zero sleeps means the frame step's pacing never ran, so the pass ended at the quit before
    // any frame.
    EXPECT_EQ(platform->clock.sleeps, 0);   // no frame step paced
}

TEST_F(AppTest, PacingSleepsTheRestOfTheBudgetAndCarriesTheOvershoot) {
    CApp* app = Start();
    auto& clock = platform->clock;
    // With a 1/30 s budget (33.3 ms), the first step reads 10 ms of work and sleeps the 23 ms that
    // are left, truncated. Reading after the sleep adds 10 ms, so the step took 43 ms and the
    // carry is 43 - 33.3 = 9.7 ms.
    clock.perRead = 10000;   // 10 ms between counter reads
    app->RunFrame(true);
    // start, after the work (10 ms), sleep 23 ms, after the sleep: 43 ms in all
    EXPECT_EQ(clock.slept, 23u);
    EXPECT_NEAR(app->PacingCarry(), 0.043f - 1.0f / 30.0f, 1e-4);
    // The frame time moves halfway from 0.05 toward the measured 0.043, giving 0.0465.
    EXPECT_NEAR(app->Engine().GetFrameTime(), 0.05f + (0.043f - 0.05f) * 0.5f, 1e-5);

    // slept is reset so that the second step's sleep is measured on its own.
    clock.slept = 0;
    app->RunFrame(true);
    EXPECT_EQ(clock.slept, 13u);   // 33.3 - 10 - 9.67 ms
    EXPECT_FLOAT_EQ(app->PacingCarry(), 0.0f);   // 33 ms is inside the budget: no negative carry
}

TEST_F(AppTest, SlowStepDoesNotSleepAndHandsAtMostATenthOfASecond) {
    CApp* app = Start();
    auto& clock = platform->clock;
    // At 250 ms per counter read the step measures 0.5 s, which is over budget, so there is no
    // sleep. The carry is 0.5 - 1/30.
    clock.perRead = 250000;
    app->RunFrame(true);
    EXPECT_EQ(clock.sleeps, 0);
    // The measured step is capped at 0.1 s, then smoothed: 0.05 + (0.1 - 0.05) * 0.5 = 0.075.
    EXPECT_NEAR(app->Engine().GetFrameTime(), 0.075f, 1e-6);
    EXPECT_NEAR(app->PacingCarry(), 0.5f - 1.0f / 30.0f, 1e-4);
}

TEST_F(AppTest, WithoutACounterTheStepTakesAThirdOfASecond) {
    CApp* app = Start();
    platform->clock.hasCounter = false;
    app->RunFrame(true);
    EXPECT_EQ(platform->clock.sleeps, 0);
    // Without a counter the step is taken as 1/3 s, with no sleep. Smoothed, it gives 0.05 +
    // (0.3333 - 0.05) * 0.5, about 0.1917.
    EXPECT_NEAR(app->Engine().GetFrameTime(), 0.05f + (0.33333334f - 0.05f) * 0.5f, 1e-6);
}

TEST_F(AppTest, AutoexecRunsOnceAtTheFirstStepOnly) {
    dir->Write("autoexec.cfg", "autoexec_runs = (autoexec_runs or 0) + 1\n");
    CApp* app = Start();
    Activate(app);
    // Start alone does not run autoexec.cfg; only a frame step does.
    EXPECT_EQ(Number(app, "autoexec_runs"), 0);
    for (int i = 0; i < 3; ++i) app->ProcessMessages(true);
    EXPECT_EQ(Number(app, "autoexec_runs"), 1);
    // A restart passes through the steps again but must not rerun autoexec.cfg, so the count stays
    // at 1.
    app->RequestRestart();
    app->ProcessMessages(true);
    app->ProcessMessages(true);
    EXPECT_EQ(Number(app, "autoexec_runs"), 1);
}

TEST_F(AppTest, RestartRecreatesWindowAndDeviceThenCallsOnRestart) {
    dir->Write("scripts/Materials.lua", "materials_runs = (materials_runs or 0) + 1\n");
    CApp* app = Start("[OPTIONS]\nNeedRestart=1\n");
    Lua(app, "function OnRestart() restarted = (restarted or 0) + 1; materials_at_restart = materials_runs end");
    Activate(app);
    // The restart pass answers 0, not the quit value. It recreates the window and device, runs
    // scripts/Materials.lua again, calls OnRestart once and sets NeedRestart back to "0".
    EXPECT_EQ(app->ProcessMessages(true), 0);
    EXPECT_EQ(Number(app, "restarted"), 1);
    EXPECT_EQ(Number(app, "materials_at_restart"), 1);   // the materials script ran again before OnRestart
    EXPECT_EQ(app->Engine().GetConfig("NeedRestart"), "0");
    EXPECT_NE(app->GetWindow(), nullptr);
    EXPECT_TRUE(app->CanRender());
    // The second pass sees NeedRestart at "0", so OnRestart is not called again.
    app->ProcessMessages(true);
    EXPECT_EQ(Number(app, "restarted"), 1);
}

TEST_F(AppTest, SystemUpdateInsideAFrameRunsNoFrameAndLogsEachPlaceOnce) {
    CApp* app = Start();
    Activate(app);
    testsupport::LogCapture log;
    // Each gui_Update sets NeedRestart and calls SystemUpdate from inside a frame. Each call
    // answers "0" without running a frame. The first frame appends "00", and the second appends
    // "00" plus the "0" from SystemUpdate(0), which gives "00000". The chunk's seventh line holds
    // two calls and is met in two frames, yet it is logged once; the eighth line is met once.
    Lua(app, "updates = 0; restarts = 0; answers = ''\n"
             "function OnRestart() restarts = restarts + 1 end\n"
             "function gui_Update()\n"
             "  updates = updates + 1\n"
             "  if updates > 3 then return end\n"   // frames inside frames would not end
             "  SetSetting('NeedRestart', '1')\n"
             "  answers = answers .. SystemUpdate() .. SystemUpdate()\n"
             "  if updates == 2 then answers = answers .. SystemUpdate(0) end\n"
             "end\n");
    EXPECT_EQ(app->ProcessMessages(true), 0);
    EXPECT_EQ(Number(app, "updates"), 1);   // no frame ran under the frame
    EXPECT_EQ(Number(app, "restarts"), 1);  // the restart asked for came at the end of the outer pass
    EXPECT_EQ(app->ProcessMessages(true), 0);
    EXPECT_EQ(Number(app, "updates"), 2);
    lua_State* L = app->Engine().GetScriptHost()->GetLuaState();
    lua_getglobal(L, "answers");
    EXPECT_STREQ(lua_tostring(L, -1), "00000");
    lua_pop(L, 1);
    // Two places, the second met once: a line each.
    EXPECT_EQ(log.Count("SystemUpdate at test:7 runs no frame: it was called inside a frame or a callback"), 1);
    EXPECT_EQ(log.Count("SystemUpdate at test:8 runs no frame"), 1);
    EXPECT_EQ(log.Count("runs no frame"), 2);
}

// Once the quit has been seen, a SystemUpdate called from a script callback outside any frame
// answers 1, so scripts can tell that the program is ending.
TEST_F(AppTest, SystemUpdateInsideACallbackAfterTheQuitAnswersOne) {
    CApp* app = Start();
    Activate(app);
    PostQuitMessage(0);
    ASSERT_EQ(app->ProcessMessages(true), 1);
    Lua(app, "function later() answer = SystemUpdate() end");
    ASSERT_TRUE(app->Engine().GetScriptHost()->CallGlobal("later", 0, 0));
    EXPECT_EQ(Number(app, "answer"), 1);
}

TEST_F(AppTest, MouseMessagesSetTheButtonWord) {
    CApp* app = Start();
    Lua(app, "presses = 0; function OnBtnDown(w) presses = presses + 1 end");
    struct Case {
        UINT message;
        WPARAM wParam;
        int expected;
    };
    // The rows run in order and each expected word keeps the bits left by the rows before it. A
    // left press gives 0x22, and its release clears that to 0x08. A wheel delta of +120 adds
    // 0x200, -120 adds 0x400, and a zero delta changes nothing.
    const Case cases[] = {
        {WM_LBUTTONDOWN, 0, 0x22},
        {WM_LBUTTONUP, 0, 0x08},
        {WM_RBUTTONDOWN, 0, 0x08 | 0x11},
        {WM_RBUTTONUP, 0, 0x08 | 0x04},
        {WM_MBUTTONDOWN, 0, 0x08 | 0x04 | 0x140},
        {WM_MBUTTONUP, 0, 0x08 | 0x04 | 0x80},
        {WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0x08 | 0x04 | 0x80 | 0x200},
        {WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16, 0x08 | 0x04 | 0x80 | 0x200 | 0x400},
        {WM_MOUSEWHEEL, 0, 0x08 | 0x04 | 0x80 | 0x200 | 0x400},
    };
    for (const Case& c : cases) {
        SendMessage(app->GetWindow(), c.message, c.wParam, 0);
        EXPECT_EQ(app->Engine().GetRawMouseButtons(), c.expected) << std::hex << c.message;
    }
    // Button presses also reach Lua's OnBtnDown, at least once over these rows.
    EXPECT_GE(Number(app, "presses"), 1);
}

TEST_F(AppTest, ModalLoopsStopFramesUntilTheyEnd) {
    CApp* app = Start();
    SendMessage(app->GetWindow(), WM_ENTERSIZEMOVE, 0, 0);
    SendMessage(app->GetWindow(), WM_ENTERMENULOOP, 0, 0);
    // The size-move loop and the menu loop are tracked apart, so ending one while the other is
    // still open keeps frames stopped.
    EXPECT_FALSE(app->CanRender());
    SendMessage(app->GetWindow(), WM_EXITMENULOOP, 0, 0);
    EXPECT_FALSE(app->CanRender());
    SendMessage(app->GetWindow(), WM_EXITSIZEMOVE, 0, 0);
    EXPECT_TRUE(app->CanRender());
}

TEST_F(AppTest, MinimisedWindowIsInactive) {
    CApp* app = Start();
    // A restored WM_SIZE alone makes the app active, with no WM_ACTIVATEAPP needed.
    SendMessage(app->GetWindow(), WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(app->IsActive());
    SendMessage(app->GetWindow(), WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(app->IsActive());
}

TEST_F(AppTest, TheWindowIsNeverSizedBelowAHundredPixels) {
    CApp* app = Start();
    MINMAXINFO info;
    SendMessage(app->GetWindow(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The minimum track size answered is 100 by 100 pixels.
    EXPECT_EQ(info.ptMinTrackSize.x, 100);
    EXPECT_EQ(info.ptMinTrackSize.y, 100);
    ASSERT_TRUE(SetWindowPos(app->GetWindow(), nullptr, 0, 0, 40, 300, SWP_NOMOVE | SWP_NOZORDER));
    RECT client;
    ASSERT_TRUE(GetClientRect(app->GetWindow(), &client));
    // Asking for 40 pixels of width still leaves a client area 100 wide, while the 300-pixel
    // height passes unchanged.
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 300);
}

TEST_F(AppTest, CrashedEngineOnlySleeps) {
    CApp* app = Start();
    Activate(app);
    Lua(app, "updates = 0; function FramePreRender() updates = updates + 1 end");
    // After HideWindow a pass sleeps 500 ms of fake time instead of running a frame, still answers
    // 0, and later activation is ignored.
    app->Engine().HideWindow();
    platform->clock.slept = 0;
    EXPECT_EQ(app->ProcessMessages(true), 0);
    EXPECT_EQ(platform->clock.slept, 500u);
    SendMessage(app->GetWindow(), WM_ACTIVATEAPP, 1, 0);
    EXPECT_FALSE(app->IsActive());
}

TEST_F(AppTest, DeviceFallsBackToTheDesktopFormatThenSixteenBits) {
    // With both 32-bit formats refused, creation falls back to the desktop format and then to 16
    // bits. It succeeds with an R5G6B5 back buffer and logs no failure.
    vyxPlatform::gfx::FailDeviceCreationFor(D3DFMT_A8R8G8B8);
    vyxPlatform::gfx::FailDeviceCreationFor(D3DFMT_X8R8G8B8);
    CApp* app = Start();
    const std::string log = dir->Read("log.txt");
    EXPECT_NE(log.find("Engine: trying to create device with default format"), std::string::npos) << log;
    EXPECT_NE(log.find("Engine: trying to create device with 16 bit format"), std::string::npos) << log;
    EXPECT_EQ(log.find("creation failed"), std::string::npos) << log;
    ASSERT_NE(app->Engine().GetDevice(), nullptr);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(app->Engine().GetDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
}

TEST_F(AppTest, WithoutAnyDeviceTheProgramGoesOnDrawingNothing) {
    // With every format refused the device stays null, the failure is logged, and passes still run
    // and answer 0.
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) vyxPlatform::gfx::FailDeviceCreationFor(f);
    CApp* app = Start();
    const std::string log = dir->Read("log.txt");
    EXPECT_NE(log.find("Engine: D3D device creation failed\nPelagon: Can't create D3D"), std::string::npos) << log;
    EXPECT_EQ(app->Engine().GetDevice(), nullptr);
    Activate(app);
    EXPECT_EQ(app->ProcessMessages(true), 0);
}

// "Hardware vertex processing" is said over a software rasteriser too: the renderer is named.
TEST_F(AppTest, TheDeviceNamesItsRenderer) {
    Start();
    const std::string log = dir->Read("log.txt");
    const size_t processing = log.find("Engine: Using hardware vertex processing\n");
    const size_t renderer = log.find("Engine: Renderer: ");
    ASSERT_NE(renderer, std::string::npos) << log;
    // If the processing line were missing, find would return npos, which is larger than any
    // position, so this check would fail.
    EXPECT_LT(processing, renderer);
    EXPECT_NE(log.find(", OpenGL ", renderer), std::string::npos) << log;
}

TEST_F(AppTest, CapabilitiesDowngradeSettingsAndVertexProcessing) {
    // These caps report no vertex shader version, only modulate as a texture operation, and two
    // blend stages. Start therefore turns BumpMapping and EMBM off and chooses software vertex
    // processing, but it still creates a device.
    D3DCAPS8 caps{};
    caps.VertexShaderVersion = D3DVS_VERSION(0, 0);
    caps.TextureOpCaps = D3DTEXOPCAPS_MODULATE;
    caps.DevCaps = 0;
    caps.MaxTextureBlendStages = 2;
    caps.MaxActiveLights = 8;
    vyxPlatform::gfx::OverrideCaps(&caps);
    CApp* app = Start("[OPTIONS]\nBumpMapping=true\nEMBM=true\n");
    EXPECT_EQ(app->Engine().GetConfig("BumpMapping"), "false");
    EXPECT_EQ(app->Engine().GetConfig("EMBM"), "false");
    EXPECT_NE(dir->Read("log.txt").find("Engine: Using software vertex processing"), std::string::npos);
    EXPECT_NE(app->Engine().GetDevice(), nullptr);
}

TEST_F(AppTest, SmallScreenWidthKeepsTheClientButRaisesTheBackBuffer) {
    // The client area keeps the 320 by 200 asked for, while the back buffer is raised to 640 by
    // 480.
    CApp* app = Start("[OPTIONS]\nScreenWidth=320\nScreenHeight=200\n");
    RECT client;
    GetClientRect(app->GetWindow(), &client);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 200);
    EXPECT_EQ(app->Engine().GetViewport().Width, 640u);
    EXPECT_EQ(app->Engine().GetViewport().Height, 480u);
}

TEST_F(AppTest, SwitchRequestIsDroppedOnceTheDeviceObjectsAreRestored) {
    CApp* app = Start();
    Activate(app);
    Lua(app, "inits = 0; function _sea_InitialUpdate() inits = inits + 1 end");
    app->Engine().LoadEmptyLevel("sea");
    // The console switch takes effect in the next pass, which leaves a level with valid device
    // objects.
    app->Engine().GetConsole()->Execute("set level sea", false, &app->Engine());
    app->ProcessMessages(true);
    ASSERT_NE(app->Engine().GetLevel(), nullptr);
    EXPECT_TRUE(app->Engine().AreDeviceObjectsValid());
    app->ProcessMessages(true);
    // After a further pass _sea_InitialUpdate has run exactly once, so the pending switch did not
    // load the level again.
    EXPECT_EQ(Number(app, "inits"), 1);
}

TEST_F(AppTest, KeyMessagesReachTheDefaultCombosAndLua) {
    CApp* app = Start();
    Lua(app, "last = 0; function OnKeyDn(k) last = k end");
    platform->clock.now += 1000000;   // a second after the combos were set: a plain press
    SendMessage(app->GetWindow(), WM_KEYDOWN, VK_UP, 1);
    // The query value is 'U' with 1 << 8 set. Up arrow is among the default combos, and the key
    // also reaches Lua's OnKeyDn.
    EXPECT_EQ(app->Engine().GetKeyCombos()->GetComboStatus('U' | 1 << 8), 1);
    EXPECT_EQ(Number(app, "last"), VK_UP);
    SendMessage(app->GetWindow(), WM_KEYUP, VK_UP, 1);
    EXPECT_EQ(app->Engine().GetKeyCombos()->GetComboStatus('U' | CKeyCombos::kDownQuery), 0);
    // Twelve combos are set up by default.
    EXPECT_EQ(app->Engine().GetKeyCombos()->Combos().size(), 12u);
}

// Mouse look measures each move from the middle, where it put the pointer the frame before. The
// first frame has no such spot: the pointer is wherever the player left it, and the camera must
// not turn by that.
TEST_F(AppTest, MouseLookStartsWithoutAMove) {
    // ShowCursor=0 turns on mouse look. Every pass moves the pointer back to the centre of the
    // window rect, which frameDelta checks each time.
    CApp* app = Start("[OPTIONS]\nShowCursor=0\n");
    Activate(app);
    RECT r;
    ASSERT_TRUE(GetWindowRect(app->GetWindow(), &r));
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const auto frameDelta = [&](int x, int y) {
        SetCursorPos(x, y);
        EXPECT_EQ(app->ProcessMessages(true), 0);
        int dx = 0, dy = 0;
        app->Engine().GetMouseDelta(dx, dy);
        POINT p{};
        GetCursorPos(&p);
        EXPECT_EQ(p.x, cx);
        EXPECT_EQ(p.y, cy);
        return std::make_pair(dx, dy);
    };
    // The first frame ignores the pointer's starting offset of (300, 200).
    EXPECT_EQ(frameDelta(cx + 300, cy + 200), std::make_pair(0, 0));
    EXPECT_EQ(frameDelta(cx + 7, cy - 3), std::make_pair(7, -3));
    EXPECT_EQ(frameDelta(cx, cy), std::make_pair(0, 0));
    // Back from another window the pointer is anywhere again.
    SendMessage(app->GetWindow(), WM_ACTIVATEAPP, 0, 0);
    Activate(app);
    // After deactivation and reactivation the offset is ignored again, and the next frame measures
    // normally.
    EXPECT_EQ(frameDelta(cx - 250, cy + 40), std::make_pair(0, 0));
    EXPECT_EQ(frameDelta(cx + 1, cy + 2), std::make_pair(1, 2));
}

// With the cursor shown the mouse is a position in the back buffer, and its first frame has no
// position of the game's to move from either.
TEST_F(AppTest, TheFirstFrameWithTheCursorShownHasNoMove) {
    // With the default settings the cursor stays shown and is not recentred. The position is read
    // in back-buffer pixels, from the client origin mapped to the screen.
    CApp* app = Start();
    Activate(app);
    POINT origin{0, 0};
    ClientToScreen(app->GetWindow(), &origin);
    const auto frameDelta = [&](int x, int y) {
        SetCursorPos(origin.x + x, origin.y + y);
        EXPECT_EQ(app->ProcessMessages(true), 0);
        int dx = 0, dy = 0;
        app->Engine().GetMouseDelta(dx, dy);
        return std::make_pair(dx, dy);
    };
    const auto position = [&] {
        int x = 0, y = 0;
        app->Engine().GetMousePos(x, y);
        return std::make_pair(x, y);
    };
    EXPECT_EQ(frameDelta(150, 90), std::make_pair(0, 0));
    const auto first = position();
    // The first frame reports no move, yet it already records a position.
    EXPECT_NE(first, std::make_pair(0, 0));
    // Later frames move by the change of the position, in back-buffer pixels.
    const auto move = frameDelta(160, 85);
    const auto second = position();
    EXPECT_NE(move, std::make_pair(0, 0));
    EXPECT_EQ(move, std::make_pair(second.first - first.first, second.second - first.second));
}
