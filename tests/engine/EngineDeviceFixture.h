// An engine on a recording device, with the device's call log and Lua's Note(text) sharing one
// order, and level objects that log their evicts and resets there too.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/vyxLevel.h"
#include "engine/vyxScene.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/gfx/vyxRecordingDevice.h"
#include "script/host/vyxScriptHost.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace enginetest {

using testsupport::HeadlessPlatform;
using testsupport::TempDir;
using vyxPlatform::gfx::CRecordingDevice;

inline CRecordingDevice* g_recorder = nullptr;

// Lua's Note(text) writes into the device's call log, so hooks and device calls share one order.
inline int LuaNote(lua_State* L) {
    if (g_recorder) g_recorder->Record(lua_tostring(L, 1));
    return 0;
}

// An object of the level that writes its evicts and resets into the device's call log.
class DeviceObject : public CEngineObject {
public:
    explicit DeviceObject(std::string tag) : m_tag(std::move(tag)) {}
    bool OnEvict() override {
        if (g_recorder) g_recorder->Record(m_tag + " OnEvict");
        if (onEvict) onEvict();
        return true;
    }
    bool OnReset(IDirect3DDevice8*, CEngine*) override {
        if (g_recorder) g_recorder->Record(m_tag + " OnReset");
        return true;
    }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override {
        if (logRender && g_recorder) g_recorder->Record(m_tag + " Render");
        return 1;
    }

    std::function<void()> onEvict;
    bool logRender = false;

private:
    std::string m_tag;
};

class EngineDevice : public ::testing::Test {
protected:
    void SetUp() override {
        vyxPlatform::gfx::ResetHooks();
        vyxPlatform::gfx::UseRecordingDevices(true);
        window = CreateTestWindow("EngineDevice", 640, 480);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
    }
    void TearDown() override {
        engine.reset();
        g_recorder = nullptr;
        // Nothing the engine made keeps its device (which holds the Direct3D object) alive.
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
        if (window) DestroyWindow(window);
        vyxPlatform::gfx::ResetHooks();
    }

    // An engine on `config` with a recording device; its objects are not made yet.
    void Start(const std::string& config = "", DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        dir.Write("Config.ini", config);
        engine = std::make_unique<CEngine>();
        lua_State* L = engine->GetScriptHost()->GetLuaState();
        lua_register(L, "Note", &LuaNote);
        Lua("function OnEvict() Note('lua OnEvict') end\nfunction OnReset() Note('lua OnReset') end");
        ASSERT_TRUE(engine->CreateDevice(d3d, WindowedParams(window, 640, 480), 0, behaviour));
        recorder = dynamic_cast<CRecordingDevice*>(engine->GetDevice());
        ASSERT_NE(recorder, nullptr);
        g_recorder = recorder;
    }
    void Lua(const char* code) { engine->GetScriptHost()->RunBuffer(engine.get(), code, std::strlen(code), "test"); }
    DeviceObject* AddToLevel(const char* tag) {
        if (!engine->GetLevel()) {
            engine->LoadEmptyLevel("sea");
            engine->SwitchLevel("sea");
        }
        auto* object = new DeviceObject(tag);
        engine->AddObject(object, engine->GetLevel(), true);
        engine->GetLevel()->FlushPending(engine.get());
        return object;
    }
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : recorder->Calls())
            if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
        return found;
    }
    // The calls that start with one of the prefixes, in order.
    std::vector<std::string> Calls(std::initializer_list<const char*> prefixes) const {
        std::vector<std::string> found;
        for (const std::string& call : recorder->Calls())
            for (const char* prefix : prefixes)
                if (call.rfind(prefix, 0) == 0) {
                    found.push_back(call);
                    break;
                }
        return found;
    }

    HeadlessPlatform platform;
    TempDir dir;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    std::unique_ptr<CEngine> engine;
    CRecordingDevice* recorder = nullptr;
};

// Runs `body` on an engine with a device on a real headless context (the current folder holds its
// settings); false when this machine has no GL device.
template <class Body>
bool RunOnGLEngine(UINT width, UINT height, Body body) {
    HeadlessPlatform platform;
    vyxPlatform::gfx::ResetHooks();
    HWND window = CreateTestWindow("EngineGL", static_cast<int>(width), static_cast<int>(height));
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    bool created = false;
    if (d3d) {
        CEngine engine;
        created = engine.CreateDevice(d3d, WindowedParams(window, width, height), 0,
                                      D3DCREATE_HARDWARE_VERTEXPROCESSING);
        if (created) {
            EXPECT_TRUE(engine.RestoreAll());
            engine.LoadEmptyLevel("sea");
            engine.SwitchLevel("sea");
            body(engine);
        }
        d3d->Release();
    }
    DestroyWindow(window);
    vyxPlatform::gfx::ResetHooks();
    return created;
}

}  // namespace enginetest
