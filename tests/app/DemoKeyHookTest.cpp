// The demo's keys as the window delivers them: a tap whose press and release both arrive before the
// frame that would look at them still does what the key does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DemoRun.h"
#include "app/vyxApp.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "script/host/vyxScriptHost.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

extern "C" {
#include <lua.h>
}

namespace {

class DemoKeyHook : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::make_unique<testsupport::TempDir>();
        demotest::CopyDemoScripts(*dir);
        platform = std::make_unique<testsupport::HeadlessPlatform>();
        app = CApp::Create();
        app->Start(nullptr);
        // The demo's features without its main loop, which the test plays a frame at a time.
        Lua("dofile('scripts\\\\main.lua')");
    }
    void TearDown() override {
        CApp::Destroy();
        vyxPlatform::gfx::ResetHooks();
        platform.reset();
        dir.reset();
    }
    void Lua(const char* code) {
        app->Engine().GetScriptHost()->RunBuffer(&app->Engine(), code, std::strlen(code), "test");
    }
    double Number(const char* name) {
        lua_State* L = app->Engine().GetScriptHost()->GetLuaState();
        lua_getglobal(L, name);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    // One pass of the main loop: the window's messages and a frame, then the features' update.
    void Frame() {
        app->ProcessMessages(true);
        Lua("each_feature('update', 1, 0.03)");
    }
    void Tap(WPARAM key) {
        PostMessage(app->GetWindow(), WM_KEYDOWN, key, 1);
        PostMessage(app->GetWindow(), WM_KEYUP, key, 1);
    }

    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<testsupport::HeadlessPlatform> platform;
    CApp* app = nullptr;
};

TEST_F(DemoKeyHook, ATabTapWithinOneFrameTogglesTheFreeCamera) {
    SendMessage(app->GetWindow(), WM_ACTIVATEAPP, 1, 0);
    platform->clock.now += 1000000;
    Frame();
    ASSERT_EQ(Number("free_camera"), 0);
    Tap(VK_TAB);
    Frame();
    EXPECT_EQ(Number("free_camera"), 1) << "the tap was lost";
    Frame();
    EXPECT_EQ(Number("free_camera"), 1) << "one tap toggled twice";
    platform->clock.now += 1000000;
    Tap(VK_TAB);
    Frame();
    EXPECT_EQ(Number("free_camera"), 0) << "the second tap did not give the camera back";
}

}  // namespace
