/*
 * Drives the scripted Video command end to end on a headless GL engine. Each test writes a test
 * AVI, calls Video(...) through Lua with Call, and checks the answer strings, the graph's texture,
 * the engine textures, the log and, through SinkLog, the calls made on the sound sink. Playback
 * runs on the manual video clock, so SettleVideo and AdvanceVideoClock decide which frame is in
 * the texture. In these clips each 0.1 s of clock moves the black mark one row down, and MarkRow
 * reads that row back. Start must run before Call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "media/sound/vyxSoundSystem.h"
#include "media/video/vyxDShowGraph.h"
#include "media/video/vyxTextureRenderer.h"
#include "media/video/vyxVideoPlayback.h"
#include "media/video/vyxVideoSound.h"
#include "media/video/vyxVideoTexture.h"
#include "platform/gfx/vyxGfxTestHooks.h"
#include "platform/sound/vyxAudioOutput.h"
#include "platform/video/vyxVideoSoundSink.h"
#include "platform/video/vyxVideoTestHooks.h"
#include "screen/vyxScreen.h"
#include "screen/vyxScreenItem.h"
#include "script/ScriptFunctionsFixture.h"
#include "script/host/vyxScriptHost.h"
#include "script/vyxScriptFunctions.h"
#include "support/FakeClock.h"
#include "support/GLEngineTest.h"
#include "support/TempDir.h"
#include "support/TestWindow.h"
#include "support/VideoFiles.h"

using testsupport::SVideoSpec;

namespace {

// Runs at static initialisation, before any fixture starts the engine, to put SDL on its offscreen
// driver; the last argument 0 keeps a value already set in the environment.
const bool kOffscreen = [] { return ::setenv("SDL_VIDEODRIVER", "offscreen", 0) == 0; }();

// Back-buffer size, large enough to hold the 512 x 256 screen item drawn in the first test.
constexpr UINT kWidth = 640, kHeight = 480;

// Sound sink calls, one word each.
class SinkLog final : public vyxPlatform::IVideoSoundSink {
public:
    // Every open is accepted and noted, while Queue, SetPaused and Flush leave no trace, so Calls
    // shows only opens and closes, in order.
    bool Open(int, int) override { return Note("open"); }
    void Queue(const std::int16_t*, std::size_t) override {}
    void SetPaused(bool) override {}
    void Flush() override {}
    void Close() override { Note("close"); }
    // Returns a copy taken under the lock, so the list the caller compares cannot change under it.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

private:
    // Returns true so Open can hand the result straight back.
    bool Note(const char* call) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(call);
        return true;
    }
    // Guards m_calls between Note and Calls.
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// An engine with its script functions on a headless GL device, videos on the manual clock.
class VideoTextures : public testsupport::GLEngineTest {
protected:
    VideoTextures() : GLEngineTest("VideoTextures", kWidth, kHeight) {}
    // The manual clock is switched on before the engine starts, so no video the test opens runs on
    // real time.
    void SetUp() override {
        vyxPlatform::UseManualVideoClock(true);
        GLEngineTest::SetUp();
    }
    // Undoes SetUp in reverse. The video and the video textures go first, and the sink is cleared
    // so no graph reaches a SinkLog that is gone. Then the engine is torn down, and the manual
    // clock is switched off last.
    void TearDown() override {
        vyxLib::ReleaseVideo();
        vyxLib::ReleaseVideoTextures();
        vyxPlatform::SetVideoSoundSink(nullptr);
        GLEngineTest::TearDown();
        vyxPlatform::UseManualVideoClock(false);
    }
    // The Video function exists in Lua only after this, so Call needs Start first.
    void Start(const std::string& config = "") {
        StartEngine(config);
        vyxLib::RegisterScriptFunctions();
    }
    // On failure ASSERT_TRUE ends only this helper; the calling test goes on.
    void Write(const std::string& file, const SVideoSpec& spec) {
        ASSERT_TRUE(testsupport::WriteTestVideo(file, spec));
    }
    // Runs a Lua expression and gives its results as text: here a number such as "1" or "0.3", a
    // quoted string, "" when there is no result, or "error".
    std::string Call(const std::string& expression) {
        return scripttest::CallResults(engine->GetScriptHost()->GetLuaState(), expression);
    }
    std::string Log() const { return dir.Read("log.txt"); }
    // The texture the graph draws into; it is nullptr once the video is closed, as the close test
    // shows.
    static IDirect3DTexture8* Playing() { return vyxLib::GetDShowGraph().GetTexture(); }
    // Texel (x, y) of a texture as 0xRRGGBB (alpha in the top byte).
    static std::uint32_t Texel(IDirect3DTexture8* texture, int x, int y) {
        D3DLOCKED_RECT locked;
        // A null texture or a failed lock gives 0xDEADBEEF, which no expected texel equals;
        // otherwise the four bytes at y * Pitch + x * 4 are read.
        if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        std::uint32_t texel;
        std::memcpy(&texel, static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        texture->UnlockRect(0);
        return texel;
    }
    // The frame a quadrant picture in the texture shows: the row of its black mark.
    static int MarkRow(IDirect3DTexture8* texture, const SVideoSpec& spec) {
        // Scans column 0 from the top for the first pixel whose RGB is black, ignoring alpha, and
        // gives -1 when no row within the picture's height has one.
        for (int y = 0; y < spec.height; ++y)
            if ((Texel(texture, 0, y) & 0xFFFFFF) == 0) return y;
        return -1;
    }
};

TEST_F(VideoTextures, A320By240VideoFillsTheTopLeftOfA512By256TextureUpright) {
    Start();
    SVideoSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 2;
    Write("clip.avi", spec);
    EXPECT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
    // Lets the graph deliver its first frame before the texture is read.
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    IDirect3DTexture8* texture = Playing();
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // The clip's quadrants are red at top left, green at top right, blue at bottom left and white
    // at bottom right, each opaque.
    EXPECT_EQ(Texel(texture, 100, 50), 0xFFFF0000u);
    EXPECT_EQ(Texel(texture, 300, 50), 0xFF00FF00u);
    EXPECT_EQ(Texel(texture, 100, 200), 0xFF0000FFu);
    EXPECT_EQ(Texel(texture, 319, 239), 0xFFFFFFFFu);
    EXPECT_EQ(MarkRow(texture, spec), 0);
    EXPECT_EQ(Texel(texture, 320, 0), 0u);   // outside the picture
    EXPECT_EQ(Texel(texture, 0, 240), 0u);

    // Drawn through the engine texture of that name.
    ASSERT_NE(dynamic_cast<CVideoTexture*>(engine->FindTexture("video0")), nullptr);
    // A 512 x 256 item named after the texture draws it at its own size, so back-buffer pixels
    // line up with texels and show the same quadrant colours.
    CScreenItem item;
    item.text = "video0";
    item.w = 512;
    item.h = 256;
    engine->GetScreen()->AddItem(item);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    engine->GetScreen()->Render(device, engine.get());
    device->EndScene();
    EXPECT_EQ(BackBufferPixel(device, 100, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(BackBufferPixel(device, 300, 200) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(BackBufferPixel(device, 100, 200) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(VideoTextures, BlitTakesOneEventACallAndRewindsAnEndedVideoWhenLooping) {
    Start();
    SVideoSpec spec;
    spec.frames = 3;
    Write("clip.avi", spec);
    ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    // An answer of 1 means the video has not ended; 0 reports the end, or that there is no video.
    EXPECT_EQ(Call("Video('blit', 1)"), "1");   // nothing happened yet
    EXPECT_EQ(Call("Video('pause')"), "1");     // leaves a "paused" event
    EXPECT_EQ(Call("Video('play')"), "1");
    // 0.3 s of clock runs the three-frame clip to its last frame, row 2, and to its end.
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.3));
    EXPECT_EQ(MarkRow(Playing(), spec), 2);
    EXPECT_EQ(Call("Video('blit', 1)"), "1");   // the pause
    // Events come out one per call, in the order they happened, pause before end; with the
    // argument 1 the end also winds the video back to 0.
    EXPECT_EQ(Call("Video('blit', 1)"), "0");   // the end: wound back
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    EXPECT_EQ(MarkRow(Playing(), spec), 0);
    EXPECT_EQ(Call("Video('pos')"), "0");
    EXPECT_EQ(Call("Video('blit', 1)"), "1");
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.1));
    EXPECT_EQ(MarkRow(Playing(), spec), 1);

    // Without looping the end stays where it is.
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.2));
    // 0.1 s plus 0.2 s brings the clip to its end at 0.3 s again; 0.5 s more leaves pos at 0.3 and
    // the last frame, row 2, in the texture.
    EXPECT_EQ(Call("Video('blit')"), "0");
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.5));
    EXPECT_EQ(Call("Video('pos')"), "0.3");
    EXPECT_EQ(MarkRow(Playing(), spec), 2);
}

TEST_F(VideoTextures, PauseHoldsThePositionAndPlayGoesOn) {
    Start();
    Write("clip.avi", SVideoSpec());
    ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.2));
    EXPECT_EQ(Call("Video('pos')"), "0.2");
    EXPECT_EQ(Call("Video('pause')"), "1");
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(1.0));
    EXPECT_EQ(Call("Video('pos')"), "0.2");
    // Commands are matched whatever their case, so PLAY works as play.
    EXPECT_EQ(Call("Video('PLAY')"), "1");
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.1));
    EXPECT_EQ(Call("Video('pos')"), "0.3");
}

TEST_F(VideoTextures, KillAnswersZeroAndLeavesTheVideoPlaying) {
    Start();
    const SVideoSpec spec;
    Write("clip.avi", spec);
    ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
    // kill answers 0 but does not close the graph: 0.1 s later the frame has still moved on.
    EXPECT_EQ(Call("Video('kill')"), "0");
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.1));
    EXPECT_EQ(MarkRow(Playing(), spec), 1);
}

TEST_F(VideoTextures, CloseAndStopEndTheVideo) {
    Start();
    Write("clip.avi", SVideoSpec());
    // Each command is tried on a fresh open, made each time round the loop.
    for (const char* command : {"close", "stop"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
        EXPECT_EQ(Call(std::string("Video('") + command + "')"), "0");
        EXPECT_FALSE(vyxLib::GetDShowGraph().IsOpen());
        EXPECT_EQ(Playing(), nullptr);
        EXPECT_EQ(Call("Video('blit', 1)"), "0");   // no video: ended
        EXPECT_EQ(Call("Video('pos')"), "0");
    }
}

TEST_F(VideoTextures, PrepareMakesTheThreeVideoTexturesOnce) {
    Start();
    EXPECT_EQ(Call("Video('prepare')"), "0");
    std::vector<CTexture*> made;
    for (const char* name : {"video0", "video1", "video2"}) {
        made.push_back(engine->FindTexture(name));
        EXPECT_NE(dynamic_cast<CVideoTexture*>(made.back()), nullptr) << name;
    }
    // A second prepare makes nothing new: the same objects are found under each name.
    EXPECT_EQ(Call("Video('prepare')"), "0");
    EXPECT_EQ(engine->FindTexture("video0"), made[0]);
    EXPECT_EQ(engine->FindTexture("video1"), made[1]);
    EXPECT_EQ(engine->FindTexture("video2"), made[2]);
}

TEST_F(VideoTextures, OpenNamesAnyTextureAndKeepsOneThatExists) {
    Start();
    Write("clip.avi", SVideoSpec());
    // The texture is made before open so the test can check that open keeps it rather than
    // replacing it.
    ASSERT_TRUE(engine->LoadTexture(".\\Textures\\", "video5", 1, D3DFMT_UNKNOWN));   // a blank dynamic one
    CTexture* blank = engine->FindTexture("video5");
    EXPECT_EQ(Call("Video('open', 'video5', 'clip')"), "1");
    EXPECT_EQ(engine->FindTexture("video5"), blank);
    // A name with no texture yet gets a new CVideoTexture, and Open in mixed case works too.
    EXPECT_EQ(Call("Video('Open', 'screen', 'clip')"), "1");
    EXPECT_NE(dynamic_cast<CVideoTexture*>(engine->FindTexture("screen")), nullptr);
}

TEST_F(VideoTextures, UnknownCommandsAnswerNothing) {
    Start();
    // An unknown command gives no result at all, while open without its arguments raises a Lua
    // error.
    EXPECT_EQ(Call("Video('rewind')"), "");
    EXPECT_EQ(Call("Video('open')"), "error");   // the texture name and file are required
}

TEST_F(VideoTextures, ASecondOpenClosesTheFirstVideo) {
    SinkLog sink;
    // The sink is set before Start, so the first open already reports to SinkLog.
    vyxPlatform::SetVideoSoundSink(&sink);
    Start();
    SVideoSpec spec;
    spec.toneHz = 300;
    Write("first.avi", spec);
    Write("second.avi", SVideoSpec());
    ASSERT_EQ(Call("Video('open', 'video0', 'first')"), "1");
    ASSERT_TRUE(vyxPlatform::SettleVideo());
    IDirect3DTexture8* first = Playing();
    EXPECT_EQ(Texel(first, 10, 5), 0xFFFF0000u);
    EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"open"}));
    // Reopening the same texture name closes the first video's sound before the second video is
    // set up.
    ASSERT_EQ(Call("Video('open', 'video0', 'second')"), "1");
    EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"open", "close"}));
    // The second video gets a texture of its own.
    EXPECT_NE(Playing(), first);
    // The first one's picture stands still; the second one's goes on.
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.2));
    EXPECT_EQ(MarkRow(first, spec), 0);
    EXPECT_EQ(MarkRow(Playing(), spec), 2);
    // The video is released here while sink is still alive: TearDown runs only after this body has
    // destroyed it.
    vyxLib::ReleaseVideo();
}

TEST_F(VideoTextures, TheSoundIsAskedForUnlessTheSettingSaysNo) {
    const struct {
        const char* config;
        std::vector<std::string> calls;
    } cases[] = {{"", {"open"}}, {"[AUDIO]\nSound=0\n", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        SinkLog sink;
        vyxPlatform::SetVideoSoundSink(&sink);
        Start(c.config);
        SVideoSpec spec;
        spec.toneHz = 300;
        Write("clip.avi", spec);
        ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
        EXPECT_EQ(sink.Calls(), c.calls);
        // Each case releases the video and the engine, so the next Start reads its own config and
        // no graph uses a sink that has gone with its iteration.
        vyxLib::ReleaseVideo();
        engine.reset();
    }
}

// A game that never called EnableOpenAL still hears its video: the video starts the sound system
// (the one EnableOpenAL hands out later), whose update plays the sound track.
TEST_F(VideoTextures, TheSoundPlaysWithoutEnableOpenAL) {
    vyxPlatform::CAudioOutput::UseLoopback(true);
    Start();
    SVideoSpec spec;
    spec.toneHz = 300;
    spec.frames = 25;
    Write("clip.avi", spec);
    // No sound system exists until the video is opened.
    ASSERT_EQ(engine->GetSoundSystem(), nullptr);
    ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
    // Opening a video that has sound started the sound system, and the sink is now the CVideoSound
    // singleton.
    auto* system = dynamic_cast<CSoundSystem*>(engine->GetSoundSystem());
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->HasContext());
    EXPECT_EQ(vyxPlatform::GetVideoSoundSink(), &CVideoSound::Get());
    ASSERT_TRUE(vyxPlatform::AdvanceVideoClock(0.2));
    // The engine's update feeds the queued track into the sound system, so after 0.2 s of clock
    // the named sound is found and is playing.
    engine->Update(engine.get());
    const CSound* track = system->FindSound(CVideoSound::kSoundName);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->IsPlaying());
    // EnableOpenAL then returns the object the engine already holds as OpenAL rather than another
    // one.
    EXPECT_EQ(Call("tostring(EnableOpenAL() == FindObject('OpenAL'))"), "'true'");
    vyxLib::ReleaseVideo();
    engine.reset();
    vyxPlatform::CAudioOutput::UseLoopback(false);
}

// With the setting off the video plays silent and starts nothing.
TEST_F(VideoTextures, WithoutSoundNoSoundSystemStarts) {
    vyxPlatform::CAudioOutput::UseLoopback(true);
    Start("[AUDIO]\nSound=0\n");
    SVideoSpec spec;
    spec.toneHz = 300;
    Write("clip.avi", spec);
    ASSERT_EQ(Call("Video('open', 'video0', 'clip')"), "1");
    // Sound=0 keeps the engine's sound system null even after a video with a tone opens.
    EXPECT_EQ(engine->GetSoundSystem(), nullptr);
    vyxLib::ReleaseVideo();
    engine.reset();
    vyxPlatform::CAudioOutput::UseLoopback(false);
}

// One refused video; log is text that must appear somewhere in log.txt.
struct BadFile {
    const char* name;
    const char* file;       // written as "clip.avi" when not empty
    const char* argument;   // what the script names
    const char* log;
};

class VideoTexturesBadFiles : public VideoTextures, public ::testing::WithParamInterface<BadFile> {};

TEST_P(VideoTexturesBadFiles, AreRefusedWithALogLineAndTheGameGoesOn) {
    const BadFile& c = GetParam();
    Start();
    // An empty file string means nothing is written, so clip.avi does not exist.
    if (*c.file) dir.Write("clip.avi", c.file);
    EXPECT_EQ(Call(std::string("Video('open', 'video0', '") + c.argument + "')"), "0");
    EXPECT_FALSE(vyxLib::GetDShowGraph().IsOpen());
    EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    // After a refused open the game goes on as if there were no video: blit reports an end and pos
    // is 0.
    EXPECT_EQ(Call("Video('blit', 1)"), "0");
    EXPECT_EQ(Call("Video('pos')"), "0");
}

// A missing file logs "no such file", while a file that exists but is not a video, a cut-off
// header included, logs "not a video file".
INSTANTIATE_TEST_SUITE_P(
    VideoTextures, VideoTexturesBadFiles,
    ::testing::Values(BadFile{"Missing", "", "clip", "Video: can't play \"clip.avi\": no such file"},
                      BadFile{"NotAVideo", "just words", "clip", "Video: can't play \"clip.avi\": not a video file"},
                      BadFile{"DamagedHeader", "RIFF4321AVI LIST4321hdrlavih", "clip",
                              "Video: can't play \"clip.avi\": not a video file"},
                      // The extension is always added: "clip.avi" names "clip.avi.avi".
                      BadFile{"ExtensionGiven", "just words", "clip.avi", "Video: can't play \"clip.avi.avi\": no such file"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

}  // namespace
