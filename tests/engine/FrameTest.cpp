#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/EngineDeviceFixture.h"
#include "engine/vyxCommandArgs.h"
#include "engine/vyxFrameCapture.h"
#include "engine/vyxPostEffects.h"
#include "platform/window/vyxWindows.h"
#include "screen/vyxConsole.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "script/host/vyxScriptHost.h"
#include "support/AviProbe.h"
#include "support/ParamNames.h"

using namespace enginetest;

namespace {

constexpr const char* kPresent = "Present";

class Frame : public EngineDevice {
protected:
    // An engine past its settling frames, with a level holding one logged object.
    void StartSettled(const std::string& config = "") {
        Start(config);
        engine->RestoreAll();
        AddToLevel("boat")->logRender = true;
        Lua("function FramePreRender() Note('lua FramePreRender') end\n"
            "function FrameMBPostRender() Note('lua FrameMBPostRender') end");
        for (int i = 0; i < 10; ++i) engine->Frame();
        recorder->ClearCalls();
    }
    int Count(const std::string& call) const {
        const auto& calls = recorder->Calls();
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // The texture factor of each composite: the last one set before each of its draws.
    std::vector<std::string> CompositeFactors() const {
        std::vector<std::string> factors;
        std::string factor;
        bool composing = false;
        for (const std::string& call : recorder->Calls()) {
            if (call.rfind("SetRenderTarget(backbuffer", 0) == 0) composing = true;
            if (call.rfind("SetRenderState(TEXTUREFACTOR, ", 0) == 0) factor = call.substr(30, call.size() - 31);
            if (composing && call.rfind("lua FrameMBPostRender", 0) == 0) factors.push_back(factor);
        }
        return factors;
    }
};

}  // namespace

TEST_F(Frame, FirstFourFramesOnlyClearThenFiveToNineClearThePictureBeforePresenting) {
    Start();
    engine->RestoreAll();
    AddToLevel("boat")->logRender = true;
    for (int frame = 1; frame <= 10; ++frame) {
        recorder->ClearCalls();
        engine->Frame();
        SCOPED_TRACE(frame);
        const int clears = static_cast<int>(Calls("Clear(").size());
        if (frame <= 4) {
            EXPECT_EQ(Count(kPresent), 0);
            EXPECT_EQ(Count("boat Render"), 0);
            EXPECT_EQ(clears, 1);
        } else {
            EXPECT_EQ(Count(kPresent), 1);
            EXPECT_EQ(Count("boat Render"), 1);
            EXPECT_EQ(clears, frame < 10 ? 2 : 1);
        }
    }
}

TEST_F(Frame, UpdateRunsTheScreenHookThenTheLevelHookAndTimesStandStillWhilePaused) {
    StartSettled();
    Lua("function gui_Update() Note('lua gui_Update') end\nfunction _sea_Update() Note('lua _sea_Update') end");
    engine->Update(engine.get());
    EXPECT_EQ(Calls("lua "), (std::vector<std::string>{"lua gui_Update", "lua _sea_Update"}));
    const float level = engine->GetLevelTime(), total = engine->GetTime();
    engine->Pause();
    recorder->ClearCalls();
    engine->Update(engine.get());
    EXPECT_EQ(Calls("lua ").size(), 2u);   // the hooks still run
    EXPECT_EQ(engine->GetLevelTime(), level);
    EXPECT_EQ(engine->GetTime(), total);
}

TEST_F(Frame, PlainFrameDrawsSceneThenPresentsOnceWithoutComposite) {
    StartSettled();
    engine->Frame();
    const std::vector<std::string> got =
        Calls({"lua", "BeginScene", "Clear", "boat Render", "EndScene", "Present"});
    const std::vector<std::string> expected = {"lua FramePreRender", "BeginScene", "Clear", "boat Render",
                                               "EndScene", "Present"};
    ASSERT_EQ(got.size(), expected.size()) << ::testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(expected[i], 0), 0u) << got[i];
}

TEST_F(Frame, MotionBlurCompositesTwiceAtTheBlurAlphaAfterAnOpaqueFirstComposite) {
    StartSettled();
    engine->SetConfig("MotionBlur", "1");
    engine->Frame();
    EXPECT_EQ(Count(kPresent), 2);
    EXPECT_EQ(Count("lua FrameMBPostRender"), 2);
    // The scene is drawn into the effects' texture, then composited onto the back buffer.
    const std::vector<std::string> order = Calls({"SetRenderTarget(", "boat Render", "Present"});
    ASSERT_EQ(order.size(), 5u) << ::testing::PrintToString(order);
    EXPECT_EQ(order[0].rfind("SetRenderTarget(surface", 0), 0u);
    EXPECT_EQ(order[1], "boat Render");
    EXPECT_EQ(order[2].rfind("SetRenderTarget(backbuffer", 0), 0u);
    EXPECT_EQ(CompositeFactors(), (std::vector<std::string>{"4294967295", "2147483647"}));   // MBALPHA 0.5

    recorder->ClearCalls();
    engine->Frame();
    EXPECT_EQ(CompositeFactors(), (std::vector<std::string>{"2147483647", "2147483647"}));
}

TEST_F(Frame, TVEffectCompositesOnceThroughTheBlackAndWhiteShader) {
    StartSettled();
    dir.Write("Shaders/bw.txt", "ps.1.1\ntex t0\nmov r0, t0\n");
    Lua("TVEFFECT = 1");
    engine->Frame();
    EXPECT_EQ(Count(kPresent), 1);
    EXPECT_EQ(Count("lua FrameMBPostRender"), 1);
    std::vector<std::string> shaders;
    bool composing = false;
    for (const std::string& call : recorder->Calls()) {
        composing = composing || call.rfind("SetRenderTarget(backbuffer", 0) == 0;
        if (composing && call.rfind("SetPixelShader(", 0) == 0) shaders.push_back(call);
    }
    ASSERT_EQ(shaders.size(), 2u);
    EXPECT_NE(shaders[0], "SetPixelShader(0)");
    EXPECT_EQ(shaders[1], "SetPixelShader(0)");
    // The picture is a handful of bands, each its own strip.
    const size_t strips = Calls("DrawPrimitiveUP(TRIANGLESTRIP").size();
    EXPECT_GE(strips, 6u);
    EXPECT_LE(strips, 8u);
}

TEST_F(Frame, BloomDrawsNineGlowPassesAndAnOverlayPerComposite) {
    StartSettled("[OPTIONS]\nMotionBlur=1\n");
    Lua("BLOOMEFFECT = 0.4");
    engine->Frame();
    // 9 strips into the glow texture, then per composite the scene and the glow.
    EXPECT_EQ(Calls("DrawPrimitive(TRIANGLESTRIP").size(), 9u + 2u * 2u);
    EXPECT_FALSE(Calls("SetRenderState(TEXTUREFACTOR, 536870911)").empty());   // 0x1FFFFFFF
    EXPECT_FALSE(Calls("SetRenderState(TEXTUREFACTOR, 1728053247)").empty());  // bloom 0.4 -> 102 << 24
}

TEST_F(Frame, PostEffectsThatCannotBeMadeLeaveThePlainFrameAndOneLogLine) {
    D3DCAPS8 caps{};
    StartSettled();
    engine->GetDevice()->GetDeviceCaps(&caps);
    caps.MaxTextureWidth = caps.MaxTextureHeight = 256;   // smaller than the 640x480 viewport
    vyxPlatform::gfx::OverrideCaps(&caps);
    Lua("BLOOMEFFECT = 0");
    engine->SetConfig("MotionBlur", "1");
    for (int i = 0; i < 3; ++i) engine->Frame();
    EXPECT_EQ(Count(kPresent), 3);
    EXPECT_EQ(Count("boat Render"), 3);
    EXPECT_EQ(Count("lua FrameMBPostRender"), 0);
    // The engine's own objects stay: the dynamic buffers are not released.
    EXPECT_TRUE(engine->AreDeviceObjectsValid());
    EXPECT_NE(engine->GetQuad(), nullptr);
    const std::string log = dir.Read("log.txt");
    const size_t first = log.find("post effects unavailable");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("post effects unavailable", first + 1), std::string::npos);
}

TEST_F(Frame, TrianglesAddedBetweenFramesAreDrawnByTheNextOneAfterTheObjects) {
    StartSettled();
    engine->AddSprite(Vector3D(0, 0, 50), 10.0f, nullptr, 8, 0.0f, 0.0f, 0xFFFFFFFF);
    engine->Frame();
    const std::vector<std::string> got = Calls({"boat Render", "DrawPrimitive(TRIANGLELIST", "Present"});
    ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "boat Render");
    EXPECT_EQ(got[1].rfind("DrawPrimitive(TRIANGLELIST", 0), 0u) << got[1];
    EXPECT_EQ(engine->SortedTriangles().GetTriangleCount(), 0);   // gone with the frame
}

TEST_F(Frame, WireSwitchesTheFillModeEveryFrame) {
    StartSettled("[OPTIONS]\nwire=1\n");
    engine->Frame();
    EXPECT_EQ(Calls("SetRenderState(FILLMODE, ")[0], "SetRenderState(FILLMODE, 2)");
    engine->SetConfig("wire", "0");
    recorder->ClearCalls();
    engine->Frame();
    EXPECT_EQ(Calls("SetRenderState(FILLMODE, ")[0], "SetRenderState(FILLMODE, 3)");
}

TEST_F(Frame, SceneRenderOffDrawsNoObjects) {
    StartSettled();
    engine->SetSceneRender(false);
    engine->Frame();
    EXPECT_EQ(Count("boat Render"), 0);
    EXPECT_EQ(Count(kPresent), 1);
}

TEST_F(Frame, DebugLinesAreDrawnOnceWithTheDepthTestOff) {
    StartSettled();
    engine->AddDebugLine(Vector3D(0, 0, 0), Vector3D(1, 0, 0), 0xFFFF0000);
    engine->AddDebugLine(Vector3D(0, 0, 0), Vector3D(0, 1, 0), 0xFF00FF00);
    engine->Frame();
    const std::vector<std::string> got = Calls({"SetRenderState(ZFUNC", "DrawPrimitiveUP(LINELIST"});
    ASSERT_EQ(got.size(), 3u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0], "SetRenderState(ZFUNC, 8)");
    EXPECT_EQ(got[1].rfind("DrawPrimitiveUP(LINELIST, 2", 0), 0u) << got[1];
    EXPECT_EQ(got[2], "SetRenderState(ZFUNC, 4)");
    recorder->ClearCalls();
    engine->Frame();
    EXPECT_TRUE(Calls("DrawPrimitiveUP(LINELIST").empty());
}

TEST_F(Frame, AviCommandNeedsALevelAndTogglesCapture) {
    Start();
    dir.Write("video02.avi", "a recording of an earlier run");
    CCommandArgs avi(std::vector<std::string>{"avi"}, false);
    EXPECT_EQ(engine->Command(engine.get(), COMMAND_ARGS, &avi), 0);
    EXPECT_FALSE(engine->IsCapturing());
    AddToLevel("boat");
    EXPECT_EQ(engine->Command(engine.get(), COMMAND_TEXT, &avi), COMMAND_TEXT);
    engine->Command(engine.get(), COMMAND_ARGS, &avi);
    EXPECT_TRUE(engine->IsCapturing());
    engine->Command(engine.get(), COMMAND_ARGS, &avi);
    EXPECT_FALSE(engine->IsCapturing());
    engine->Command(engine.get(), COMMAND_ARGS, &avi);
    engine->Command(engine.get(), COMMAND_ARGS, &avi);
    // Each start and stop answers with the file's name; each start takes the next number whose
    // file does not exist, so an earlier run's recording stays.
    const std::string log = dir.Read("log.txt");
    size_t at = 0;
    for (const char* line : {"AVI capture started: video01.avi\n", "AVI capture stopped: video01.avi\n",
                             "AVI capture started: video03.avi\n", "AVI capture stopped: video03.avi\n"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << log;
    }
    EXPECT_EQ(dir.Read("video02.avi"), "a recording of an earlier run");
}

TEST_F(Frame, CaptureForcesMotionBlurAtOneMinusVideoBlurAndWritesOneFramePerFrame) {
    StartSettled("[OPTIONS]\nVideoBlur=0.25\nVideoWidth=64\nVideoHeight=32\n");
    engine->EnableCapture(true);
    recorder->ClearCalls();
    engine->Frame();
    platform.clock.now += 40000;   // one frame of the recording later
    engine->Frame();
    EXPECT_EQ(Count(kPresent), 4);
    EXPECT_EQ(Calls("CopyRects(").size(), 2u);   // one captured frame a frame
    const std::vector<std::string> factors = CompositeFactors();
    ASSERT_FALSE(factors.empty());
    EXPECT_EQ(factors.back(), "3221225471");   // 1 - 0.25 -> 191 << 24
    EXPECT_FALSE(Calls("DrawIndexedPrimitiveUP(TRIANGLELIST").empty());
    engine->EnableCapture(false);
    testsupport::SAviInfo info;
    ASSERT_TRUE(testsupport::ProbeAvi(dir.Path() + "/video01.avi", info, false));
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 32);
    EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
    EXPECT_EQ(info.frameCount, 2);
}

// Each frame takes the recording's place of the time it was shown, 25 places a second: a game
// running at 50 frames a second records every other frame, one at 10 frames a second holds each
// frame for its 0.1 s. Either recording lasts as long as it was played.
TEST_F(Frame, ARecordingPlaysAtTheSpeedItWasPlayed) {
    const struct {
        int microsecondsPerFrame;
        int frames;
        int written;     // frames stored in the file
        int length;      // frames the recording lasts
    } cases[] = {{20000, 100, 50, 50}, {100000, 20, 20, 48}, {40000, 50, 50, 50}};
    StartSettled("[OPTIONS]\nVideoWidth=64\nVideoHeight=32\n");
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.microsecondsPerFrame);
        engine->EnableCapture(true);
        for (int i = 0; i < c.frames; ++i) {
            engine->Frame();
            platform.clock.now += c.microsecondsPerFrame;
        }
        engine->EnableCapture(false);
        char name[32];
        std::snprintf(name, sizeof name, "/video%02d.avi", ++number);
        testsupport::SAviInfo info;
        ASSERT_TRUE(testsupport::ProbeAvi(dir.Path() + name, info, false));
        EXPECT_DOUBLE_EQ(info.frameRate, 25.0);
        EXPECT_EQ(info.frameCount, c.written);
        EXPECT_EQ(info.headerFrameCount, c.length);
    }
}

// A capture that cannot start says why, stays off and leaves no file: sizes beyond what a recording
// takes (their image would not fit its 32-bit size), and a codec that does not exist.
struct RefusedCapture {
    const char* settings;
    const char* line;
};

void PrintTo(const RefusedCapture& c, std::ostream* os) { *os << c.settings; }

class CaptureRefusal : public Frame, public ::testing::WithParamInterface<RefusedCapture> {};

TEST_P(CaptureRefusal, LogsWhyStaysOffAndLeavesNoFile) {
    Start(std::string("[OPTIONS]\n") + GetParam().settings);
    AddToLevel("boat");
    for (int attempt = 0; attempt < 2; ++attempt) {
        engine->EnableCapture(true);
        EXPECT_FALSE(engine->IsCapturing());
    }
    const std::string log = dir.Read("log.txt");
    EXPECT_NE(log.find("Err: can't capture"), std::string::npos) << log;
    EXPECT_NE(log.find(GetParam().line), std::string::npos) << log;
    EXPECT_FALSE(dir.Exists("video01.avi"));
    EXPECT_FALSE(dir.Exists("video02.avi"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureRefusal,
    ::testing::Values(RefusedCapture{"VideoWidth=1000000\nVideoHeight=3000000\n",
                                     "VideoWidth x VideoHeight 1000000 x 3000000 is outside 1 to 16384"},
                      RefusedCapture{"VideoWidth=40000\nVideoHeight=40000\n",
                                     "VideoWidth x VideoHeight 40000 x 40000 is outside"},
                      RefusedCapture{"VideoWidth=0\n", "VideoWidth x VideoHeight 0 x 200 is outside"},
                      RefusedCapture{"VideoHeight=-5\n", "VideoWidth x VideoHeight 320 x -5 is outside"},
                      RefusedCapture{"VideoCodec=no-such-codec\n", "compressor"}),
    [](const ::testing::TestParamInfo<RefusedCapture>& info) { return testsupport::TestName(info.param.settings); });

struct ChannelCase {
    int channel, brightness, contrast;
    int expected;
};

void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << "channel " << c.channel << ", brightness " << c.brightness << ", contrast " << c.contrast;
}

class CaptureChannel : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(CaptureChannel, BrightnessAndContrastAdjustEachChannel) {
    const ChannelCase& c = GetParam();
    EXPECT_EQ(CFrameCapture::AdjustChannel(c.channel, c.brightness, c.contrast), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CaptureChannel,
                         ::testing::Values(ChannelCase{255, 1, 1, 254},   // neutral loses a step to the shift
                                           ChannelCase{0, 1, 1, 0},
                                           ChannelCase{128, 1, 1, 127},
                                           ChannelCase{100, 2, 1, 255},   // brighter saturates
                                           ChannelCase{100, 1, 2, 199},
                                           ChannelCase{200, 1, 2, 255},
                                           ChannelCase{200, 0, 1, 0},     // darker below zero clamps
                                           ChannelCase{200, 1, -1, 0},    // negative contrast clamps
                                           ChannelCase{200, 1, 0, 0}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) {
                             const ChannelCase& c = info.param;
                             return "Channel" + testsupport::NumberName(c.channel) + "Brightness" +
                                    testsupport::NumberName(c.brightness) + "Contrast" +
                                    testsupport::NumberName(c.contrast);
                         });

TEST(CaptureRows, RowsArePaddedToFourBytes) {
    EXPECT_EQ(CFrameCapture::RowBytes(320), 960);
    EXPECT_EQ(CFrameCapture::RowBytes(1), 4);
    EXPECT_EQ(CFrameCapture::RowBytes(5), 16);
}

TEST(CompositeAlpha, OpaqueFirstAndUnderTVElseTheBlurAlpha) {
    CPostEffects::SSettings blur;
    blur.motionBlur = true;
    blur.blurAlpha = 0.5f;
    EXPECT_EQ(CPostEffects::CompositeAlpha(true, blur), 255);
    EXPECT_EQ(CPostEffects::CompositeAlpha(false, blur), 127);
    blur.tv = 0.1f;
    EXPECT_EQ(CPostEffects::CompositeAlpha(false, blur), 255);
    blur.tv = 0.0f;
    blur.blurAlpha = 3.0f;
    EXPECT_EQ(CPostEffects::CompositeAlpha(false, blur), 255);
}

// ---------------------------------------------------------------------------------------------
// Render-to-texture targets: bound during a frame's draw, redrawn before the next frame's scene.

namespace {

// A level object that binds one texture a number of times in each of its draws.
class TextureUser : public CEngineObject {
public:
    TextureUser(CTexture* texture, int binds) : m_texture(texture), m_binds(binds) {}
    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine*) override {
        for (int i = 0; i < m_binds; ++i) m_texture->Bind(device, 0);
        return 0;
    }

private:
    CTexture* m_texture;
    int m_binds;
};

// Lua's QueueRect(x, y, w, h, argb) queues a plain screen item, as the game's 2D calls do.
int LuaQueueRect(lua_State* L) {
    CScreenItem item;
    item.x = static_cast<float>(lua_tonumber(L, 1));
    item.y = static_cast<float>(lua_tonumber(L, 2));
    item.w = static_cast<float>(lua_tonumber(L, 3));
    item.h = static_cast<float>(lua_tonumber(L, 4));
    item.colour = static_cast<D3DCOLOR>(lua_tonumber(L, 5));
    vyxLib::GetEngine()->GetScreen()->AddItem(item);
    return 0;
}

class RenderTarget : public Frame {
protected:
    // A level whose object binds the material's target `binds` times a draw.
    CTexture* StartWithTarget(float interval, int binds) {
        StartSettled();
        CMaterial* material = engine->GetMaterial("panel");
        material->renderToTexture = true;
        material->renderFunction = "DrawPanel";
        material->renderWidth = 128;
        material->renderHeight = 64;
        material->renderInterval = interval;
        EXPECT_TRUE(engine->LoadTexture(".\\Textures\\", "panel", 1, D3DFMT_UNKNOWN));
        CTexture* texture = engine->FindTexture("panel");
        engine->AddObject(new TextureUser(texture, binds), engine->GetLevel(), true);
        engine->GetLevel()->FlushPending(engine.get());
        lua_register(engine->GetScriptHost()->GetLuaState(), "QueueRect", &LuaQueueRect);
        Lua("draws = 0\nfunction DrawPanel(w, h, interval)\n"
            "  draws = draws + 1\n  Note(format('DrawPanel %d %d %.2f', w, h, interval))\n"
            "  QueueRect(0, 0, w, h, 4278190335)\nend");
        return texture;
    }
};

}  // namespace

TEST_F(RenderTarget, IsRedrawnBeforeTheNextSceneOncePerIntervalWhileBound) {
    StartWithTarget(0.1f, 3);   // frames of 0.05 s: due every second frame
    for (int i = 0; i < 6; ++i) engine->Frame();
    EXPECT_EQ(engine->GetScriptHost()->GetGlobalNumber("draws"), 3.0f);
    const std::vector<std::string> order = Calls({"DrawPanel", "BeginScene", "Present"});
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], "BeginScene");   // the first frame binds it, the next draws it first
    EXPECT_EQ(order[2], "BeginScene");
    EXPECT_EQ(order[3], "DrawPanel 128 64 0.10");
}

TEST_F(RenderTarget, ItsScreenItemsLandInTheTargetAndTheScreenKeepsItsOwnQueue) {
    StartWithTarget(0.0f, 1);
    CScreenItem own;
    own.w = own.h = 10.0f;
    engine->Frame();   // binds and queues
    engine->GetScreen()->AddItem(own);
    recorder->ClearCalls();
    engine->Frame();   // draws the target, then the scene
    const std::vector<std::string> got = Calls({"DrawPanel", "SetRenderTarget(", "DrawPrimitiveUP", "boat Render"});
    ASSERT_GE(got.size(), 5u) << ::testing::PrintToString(got);
    EXPECT_EQ(got[0].rfind("SetRenderTarget(surface", 0), 0u) << got[0];
    EXPECT_EQ(got[1], "DrawPanel 128 64 0.00");
    EXPECT_EQ(got[2].rfind("DrawPrimitiveUP", 0), 0u) << got[2];   // the queued rectangle, in the target
    EXPECT_EQ(got[3].rfind("SetRenderTarget(backbuffer", 0), 0u) << got[3];
    // The item queued before the frame is still the screen's, drawn over the scene.
    const auto scene = std::find(got.begin(), got.end(), "boat Render");
    ASSERT_NE(scene, got.end());
    EXPECT_NE(std::find_if(scene, got.end(), [](const std::string& c) { return c.rfind("DrawPrimitiveUP", 0) == 0; }),
              got.end());
}

TEST_F(Frame, ALevelMaterialAddedToARunningLevelFindsItsTexturesAtOnce) {
    StartSettled();
    dir.Write("Textures/hull.tga", std::string(18, '\0'));
    ASSERT_TRUE(engine->LoadTexture(".\\Textures\\", "hull", 1, D3DFMT_UNKNOWN));
    auto* stages = new CTextureStages();
    stages->SetTexture(0, "hull", nullptr);
    ASSERT_TRUE(engine->AddLevelMaterial(stages, engine->GetLevel(), "hull"));
    EXPECT_EQ(stages->GetTexture(0), engine->FindTexture("hull"));
}

TEST_F(RenderTarget, UnusingTheTextureDropsItFromTheQueue) {
    StartWithTarget(0.0f, 1);
    engine->Frame();   // queued
    engine->GetLevel()->QueueRemoval(engine->GetLevel()->GetObjectAt(engine->GetLevel()->GetObjectCount() - 1));
    engine->GetLevel()->FlushPending(engine.get());
    engine->UnuseTexture("panel");
    EXPECT_NO_THROW(engine->Frame());
    EXPECT_EQ(engine->GetScriptHost()->GetGlobalNumber("draws"), 0.0f);
}

// On a real context: a target drawn by its Lua function is shown by a screen item naming it (no
// picture file of its name is needed), and the capture writes what the composite showed.
TEST(FrameGL, ALiveRenderTargetIsShownAndCapturedFrames) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nVideoWidth=320\nVideoHeight=240\n");
    DWORD shown = 0, captured = 0;
    testsupport::SAviInfo info;
    bool probed = false;
    const bool created = RunOnGLEngine(320, 240, [&](CEngine& engine) {
        CMaterial* material = engine.GetMaterial("panel");
        material->renderToTexture = true;
        material->renderFunction = "DrawPanel";
        material->renderWidth = material->renderHeight = 64;
        ASSERT_TRUE(engine.LoadTexture(".\\Textures\\", "panel", 1, D3DFMT_UNKNOWN));
        lua_register(engine.GetScriptHost()->GetLuaState(), "QueueRect", &LuaQueueRect);
        const char* draw = "function DrawPanel(w, h) QueueRect(0, 0, w, h, 4294901760) end";   // red
        engine.GetScriptHost()->RunBuffer(&engine, draw, std::strlen(draw), "test");
        CScreenItem panel;
        panel.w = panel.h = 100.0f;
        panel.text = "panel";
        auto* clock = static_cast<testsupport::FakeClock*>(vyxPlatform::GetClock());
        for (int frame = 0; frame < 14; ++frame) {
            if (frame == 12) engine.EnableCapture(true);
            engine.GetScreen()->AddItem(panel);
            engine.Frame();
            clock->now += 40000;   // a frame of the recording
        }
        shown = BackBufferPixel(engine.GetDevice(), 50, 50) & 0xFFFFFF;
        captured = BackBufferPixel(engine.GetDevice(), 200, 200) & 0xFFFFFF;
        engine.EnableCapture(false);
        probed = testsupport::ProbeAvi(dir.Path() + "/video01.avi", info);
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    EXPECT_EQ(shown, 0xFF0000u) << std::hex << shown;
    EXPECT_EQ(captured, 0u) << std::hex << captured;
    ASSERT_TRUE(probed);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.frameCount, 2);
    int r = 0, g = 0, b = 0;
    info.Pixel(50, 50, r, g, b);
    // Neutral brightness and contrast scale by 255/256.
    EXPECT_NEAR(r, 254, 2);
    EXPECT_NEAR(g, 0, 2);
    EXPECT_NEAR(b, 0, 2);
}

// On a real context: a capture larger than the 512 x 512 read-back surface records at its full
// size (the settings' size, here the whole screen).
TEST(FrameGL, ALargeCaptureRecordsAtItsSize) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nVideoWidth=800\nVideoHeight=600\n");
    testsupport::SAviInfo info;
    bool probed = false;
    const bool created = RunOnGLEngine(800, 600, [&](CEngine& engine) {
        for (int frame = 0; frame < 10; ++frame) engine.Frame();
        engine.EnableCapture(true);
        engine.Frame();
        engine.EnableCapture(false);
        probed = testsupport::ProbeAvi(dir.Path() + "/video01.avi", info, false);
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    EXPECT_EQ(dir.Read("log.txt").find("Can't copy rect"), std::string::npos) << dir.Read("log.txt");
    ASSERT_TRUE(probed);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_EQ(info.frameCount, 1);
}

// On a real context: the glow lies over the picture. The scene texture of a 320 x 240 frame is
// 512 x 256, the picture its top left; a white block in the frame's lower right glows there, not
// where it lies in the whole texture.
TEST(FrameGL, BloomGlowsWhereThePictureIs) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=320\nScreenHeight=240\n");
    DWORD onBlock = 0, shrunk = 0, elsewhere = 0;
    const bool created = RunOnGLEngine(320, 240, [&](CEngine& engine) {
        engine.SetBackground(0xFF000000, true);
        engine.GetScriptHost()->SetGlobalNumber("BLOOMEFFECT", 1.0f);   // the glow alone is shown
        CScreenItem block;
        block.x = 240.0f, block.y = 180.0f, block.w = 80.0f, block.h = 60.0f;
        block.colour = 0xFFFFFFFF;
        for (int frame = 0; frame < 14; ++frame) {
            engine.GetScreen()->AddItem(block);
            engine.Frame();
        }
        onBlock = BackBufferPixel(engine.GetDevice(), 280, 210);
        // The block's centre in the whole texture, (280 / 512, 210 / 256), seen on the frame.
        shrunk = BackBufferPixel(engine.GetDevice(), 175, 197);
        elsewhere = BackBufferPixel(engine.GetDevice(), 60, 60);
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    const auto green = [](DWORD pixel) { return static_cast<int>((pixel >> 8) & 0xFF); };
    EXPECT_GT(green(onBlock), 100) << std::hex << onBlock;
    EXPECT_LT(green(shrunk), 30) << std::hex << shrunk;
    EXPECT_LT(green(elsewhere), 30) << std::hex << elsewhere;
}

// On a real context: a debug line keeps its own colour whatever the draws before it left set (a
// particle's texture factor, a flare's additive blend, a texture on stage 0).
TEST(FrameGL, ADebugLineShowsItsOwnColour) {
    TempDir dir;
    DWORD line = 0;
    const bool created = RunOnGLEngine(320, 240, [&](CEngine& engine) {
        IDirect3DDevice8* device = engine.GetDevice();
        engine.LookAt(Vector3D(0, 0, -100), Vector3D(0, 0, 0), 0.0f);
        engine.AddDebugLine(Vector3D(-200, 0, 0), Vector3D(200, 0, 0), 0xFFFFFF00);   // yellow, across
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        engine.RenderDebugLines(device);
        device->EndScene();
        for (int y = 115; y <= 125; ++y) line = std::max(line, BackBufferPixel(device, 160, y) & 0xFFFFFF);
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    EXPECT_EQ(line, 0xFFFF00u) << std::hex << line;
}

// On a real context: the glow stops at the picture's edges. A white band down the frame's left
// edge glows there and nowhere on the right edge; a frame white all over glows white to its top row.
TEST(FrameGL, BloomDoesNotWrapAroundThePicture) {
    TempDir dir;
    dir.Write("Config.ini", "[OPTIONS]\nScreenWidth=320\nScreenHeight=240\n");
    struct Edges {
        int left = 0, right = 0, top = 0, middle = 0;
    } band, white;
    const auto green = [](DWORD pixel) { return static_cast<int>((pixel >> 8) & 0xFF); };
    const bool created = RunOnGLEngine(320, 240, [&](CEngine& engine) {
        engine.SetBackground(0xFF000000, true);
        engine.GetScriptHost()->SetGlobalNumber("BLOOMEFFECT", 1.0f);   // the glow alone is shown
        const auto glow = [&](const CScreenItem& item, Edges& out) {
            for (int frame = 0; frame < 14; ++frame) {
                engine.GetScreen()->AddItem(item);
                engine.Frame();
            }
            IDirect3DDevice8* device = engine.GetDevice();
            for (int y = 20; y < 220; y += 10) {
                out.left = std::max(out.left, green(BackBufferPixel(device, 0, y)));
                out.right = std::max(out.right, green(BackBufferPixel(device, 319, y)));
            }
            out.top = green(BackBufferPixel(device, 160, 0));
            out.middle = green(BackBufferPixel(device, 160, 120));
        };
        CScreenItem item;
        item.w = 24.0f, item.h = 240.0f;
        item.colour = 0xFFFFFFFF;
        glow(item, band);
        item.w = 320.0f;
        glow(item, white);
    });
    if (!created) GTEST_SKIP() << "no GL device on this machine";
    EXPECT_GT(band.left, 200);
    EXPECT_LT(band.right, 10);
    EXPECT_GT(white.middle, 240);
    EXPECT_GE(white.top, white.middle - 8);
}

// ---------------------------------------------------------------------------------------------
// The free-fly camera, moved by the update from the keys and the mouse.

namespace {

class FreeFly : public ::testing::Test {
protected:
    void TearDown() override {
        for (int key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_RBUTTON, VK_BACK})
            vyxPlatform::SetKeyStateForTests(key, false);
    }
    // The camera's position after one update with these keys held.
    Vector3D PositionAfter(std::initializer_list<int> keys) {
        for (int key : keys) vyxPlatform::SetKeyStateForTests(key, true);
        engine.Update(&engine);
        for (int key : keys) vyxPlatform::SetKeyStateForTests(key, false);
        return engine.GetMatrix(CEngine::MATRIX_INVERSE_VIEW)->GetPosition();
    }

    testsupport::TempDir dir;
    CEngine engine;
};

}  // namespace

TEST_F(FreeFly, ArrowsStepAlongTheViewAndShiftStepsTenTimesFarther) {
    engine.SetConfig("FlySpeed", "2");
    engine.ToggleFreeFly();
    const Vector3D start = PositionAfter({});
    const Vector3D forward = PositionAfter({VK_UP});
    EXPECT_NEAR(forward.z - start.z, 2.0f, 1e-4f);   // yaw 0: straight ahead along +z
    const Vector3D fast = PositionAfter({VK_UP, VK_SHIFT});
    EXPECT_NEAR(fast.z - forward.z, 20.0f, 1e-3f);
    const Vector3D both = PositionAfter({VK_UP, VK_DOWN});   // up wins
    EXPECT_NEAR(both.z - fast.z, 2.0f, 1e-4f);
    const Vector3D left = PositionAfter({VK_LEFT});
    EXPECT_NEAR(left.x - both.x, -2.0f, 1e-4f);
}

TEST_F(FreeFly, TheRightButtonTurnsUnlessBackspaceIsHeld) {
    engine.ToggleFreeFly();
    engine.SetMouseDelta(90, 0);
    PositionAfter({VK_RBUTTON, VK_BACK});
    const Matrix4D held = *engine.GetMatrix(CEngine::MATRIX_VIEW);
    EXPECT_NEAR(held(0, 0), 1.0f, 1e-5f);
    PositionAfter({VK_RBUTTON});
    // 90 pixels turn by half a radian.
    EXPECT_NEAR(engine.GetMatrix(CEngine::MATRIX_VIEW)->operator()(0, 0), std::cos(0.5f), 1e-5f);
}

TEST_F(FreeFly, OffTheUpdateLeavesTheCamera) {
    engine.SetConfig("FlySpeed", "2");
    const Vector3D start = PositionAfter({});
    EXPECT_FLOAT_EQ(PositionAfter({VK_UP}).z, start.z);
}
