// An engine on a real headless GL device, for tests that read its pixels back: the window, the
// Direct3D object and the engine made and released in one order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/vyxScene.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"

namespace testsupport {

class GLEngineTest : public ::testing::Test {
protected:
    GLEngineTest(const char* name, UINT width, UINT height) : m_name(name), m_width(width), m_height(height) {}

    void SetUp() override {
        vyxPlatform::gfx::ResetHooks();
        window = CreateTestWindow(m_name, static_cast<int>(m_width), static_cast<int>(m_height));
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
    }
    void TearDown() override {
        engine.reset();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
        vyxPlatform::gfx::ResetHooks();
    }
    // The engine on `config`, its device made and its objects restored.
    void StartEngine(const std::string& config = "") {
        dir.Write("Config.ini", config);
        engine = std::make_unique<CEngine>();
        ASSERT_TRUE(engine->CreateDevice(d3d, WindowedParams(window, m_width, m_height), 0,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING));
        ASSERT_TRUE(engine->RestoreAll());
        device = engine->GetDevice();
    }

    HeadlessPlatform platform;
    TempDir dir;
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    std::unique_ptr<CEngine> engine;
    IDirect3DDevice8* device = nullptr;

private:
    const char* m_name;
    UINT m_width, m_height;
};

}  // namespace testsupport
