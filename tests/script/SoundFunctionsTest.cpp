/*
 * Tests the sound script functions against a CSoundSystem playing to a loopback audio output.
 * SoundFunctions turns loopback on before the base SetUp builds the engine and writes two
 * half-second 440 Hz tones as beep.wav and hum.wav. TearDown destroys the engine before switching
 * the audio-output test settings back, so the system closes under the settings it opened with.
 */
#include <gtest/gtest.h>

#include <AL/al.h>

#include <memory>
#include <vector>

#include "ScriptFunctionsFixture.h"
#include "WavWriter.h"
#include "engine/vyxScene.h"
#include "media/sound/vyxMixer.h"
#include "media/sound/vyxSoundSystem.h"
#include "platform/sound/vyxAudioOutput.h"
#include "support/FakeMixer.h"

using scripttest::ScriptFunctions;

namespace {

class SoundFunctions : public ScriptFunctions {
protected:
    void SetUp() override {
        vyxPlatform::CAudioOutput::UseLoopback(true);
        ScriptFunctions::SetUp();
        vyxWriters::CWavWriter wav;
        wav.AddTone(0.5, 440.0);
        ASSERT_TRUE(wav.Save(dir.Path() + "/beep.wav"));
        ASSERT_TRUE(wav.Save(dir.Path() + "/hum.wav"));
    }
    void TearDown() override {
        engine.reset();
        vyxPlatform::CAudioOutput::RefuseDevicesForTests(false);
        vyxPlatform::CAudioOutput::UseLoopback(false);
    }
    // GetSoundSystem gives a base pointer; the cast reaches HasContext, FindSound and
    // GetSoundCount.
    CSoundSystem* System() { return static_cast<CSoundSystem*>(engine->GetSoundSystem()); }
};

TEST_F(SoundFunctions, EnableOpenALMakesOneSystemThatFindObjectFinds) {
    EXPECT_EQ(engine->FindObject("OpenAL"), nullptr);
    // Both EnableOpenAL calls and FindObject give the same nonzero handle.
    ASSERT_EQ(Run("a = EnableOpenAL() b = EnableOpenAL() f = FindObject('OpenAL')"), 0);
    EXPECT_NE(Number("a"), 0.0);
    EXPECT_EQ(Number("b"), Number("a"));
    EXPECT_EQ(Number("f"), Number("a"));
    ASSERT_NE(System(), nullptr);
    EXPECT_EQ(CSoundSystem::Get(), System());
    EXPECT_TRUE(System()->HasContext());
}

// A device missing at the first EnableOpenAL (no sound card yet, or a busy one) is looked for
// again by the next: the same system, with the handle scripts already hold, then plays.
TEST_F(SoundFunctions, ADeviceMissingAtTheFirstCallIsLookedForAgain) {
    vyxPlatform::CAudioOutput::RefuseDevicesForTests(true);
    // With devices refused the system is still made and its handle given, but it has no context
    // and the log says so.
    ASSERT_EQ(Run("a = EnableOpenAL()"), 0);
    vyxPlatform::CAudioOutput::RefuseDevicesForTests(false);
    ASSERT_NE(System(), nullptr);
    EXPECT_FALSE(System()->HasContext());
    EXPECT_NE(dir.Read("log.txt").find("Default sound device not present"), std::string::npos);
    // Cmd names the sound by the last word of its Open line, which FindSound('loop') then finds.
    ASSERT_EQ(Run("b = EnableOpenAL() Cmd(b, 'Open beep.wav 1 0 loop')"), 0);
    EXPECT_EQ(Number("b"), Number("a"));
    EXPECT_TRUE(System()->HasContext());
    EXPECT_NE(System()->FindSound("loop"), nullptr);
    // Once open, a further call changes nothing.
    ASSERT_EQ(Run("c = EnableOpenAL()"), 0);
    EXPECT_EQ(Number("c"), Number("a"));
    EXPECT_NE(System()->FindSound("loop"), nullptr);
}

TEST_F(SoundFunctions, CmdDrivesTheSystemAndTheEngineUpdatesIt) {
    ASSERT_EQ(Run("s = EnableOpenAL() Cmd(s, 'Open beep.wav 1 0 loop') Cmd(s, 'Play loop') "
                  "Cmd(s, 'Open hum.wav 0 0 idle')"),
              0);
    EXPECT_EQ(System()->GetSoundCount(), 2u);
    // The engine's update runs the system's: its first collection takes the idle sound.
    engine->Update(engine.get());
    EXPECT_EQ(System()->FindSound("idle"), nullptr);
    EXPECT_NE(System()->FindSound("loop"), nullptr);
    // Not while it is switched off.
    ASSERT_EQ(Run("Cmd(s, 'Open hum.wav 0 0 idle') SetUpdatable(s, 0)"), 0);
    for (int i = 0; i < 200; ++i) engine->Update(engine.get());
    EXPECT_NE(System()->FindSound("idle"), nullptr);
}

TEST_F(SoundFunctions, TheListenerIsTheCamera) {
    ASSERT_EQ(Run("s = EnableOpenAL()"), 0);
    engine->LookAt(Vector3D(100.0f, 200.0f, 300.0f), Vector3D(100.0f, 200.0f, 1300.0f), 0.0f);
    engine->Update(engine.get());
    float p[3] = {}, o[6] = {};
    alGetListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
    alGetListenerfv(AL_ORIENTATION, o);
    EXPECT_NEAR(p[0], 100.0f, 1e-3f);
    EXPECT_NEAR(p[1], 200.0f, 1e-3f);
    // Position z is negated: engine z 300 reads -300 in OpenAL.
    EXPECT_NEAR(p[2], -300.0f, 1e-3f);
    // Looking down +z in the engine is looking down -z in OpenAL.
    EXPECT_NEAR(o[2], -1.0f, 1e-5f);
    // Elements 3 to 5 of the orientation are the up vector, +y here with roll 0.
    EXPECT_NEAR(o[4], 1.0f, 1e-5f);
}

TEST_F(SoundFunctions, VolumeFunctionsScaleTheSavedVolumes) {
    testsupport::FakeMixerControl master({1000, 2000});
    testsupport::FakeMixerControl cd({400});
    {
        CMixer mixer(std::make_unique<testsupport::FakeMixerSystem>(
            std::vector<testsupport::FakeMixerControl*>{&master}, std::vector<testsupport::FakeMixerControl*>{&cd}));
        ASSERT_EQ(Run("SetMasterVolume(0.5) SetCDVolume(0.25)"), 0);
        // Values scale the saved volumes: 0.5 of 1000 and 2000 gives 500 and 1000, 0.25 of 400
        // gives 100; scaling by 1 brings the saved ones back.
        EXPECT_EQ(master.values, (std::vector<long>{500, 1000}));
        EXPECT_EQ(cd.values, (std::vector<long>{100}));
        ASSERT_EQ(Run("SetMasterVolume() SetCDVolume()"), 0);   // 1 by default
        EXPECT_EQ(master.values, (std::vector<long>{1000, 2000}));
        EXPECT_EQ(cd.values, (std::vector<long>{400}));
        ASSERT_EQ(Run("SetMasterVolume(0)"), 0);
    }
    // Destroying the mixer puts the saved volumes back even after SetMasterVolume(0).
    EXPECT_EQ(master.values, (std::vector<long>{1000, 2000}));
    // Without a mixer they do nothing.
    EXPECT_EQ(Run("SetMasterVolume(0.5) SetCDVolume(0.5)"), 0);
}

}  // namespace
