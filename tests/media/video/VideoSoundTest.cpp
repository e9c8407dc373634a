// A video's sound track on the sound system: what the playback graph hands the sink is heard once
// the system's update feeds it, and pausing, jumps and closing reach the fed sound.
#include <cstdint>
#include <vector>

#include "media/sound/SoundFixture.h"
#include "media/video/vyxVideoSound.h"
#include "platform/video/vyxVideoSoundSink.h"

namespace {

using soundtest::kSilence;

class VideoSoundTest : public soundtest::SoundTest {
protected:
    void TearDown() override {
        sink.Close();
        soundtest::SoundTest::TearDown();
    }
    // Half a second of a 440 Hz tone as the graph hands it over.
    void QueueTone(int channels = 1) {
        const std::vector<std::int16_t>& samples = soundtest::Tone(0.5, 440.0, channels, 22050).GetSamples();
        sink.Queue(samples.data(), samples.size() / static_cast<std::size_t>(channels));
    }
    CSound* Fed() const { return Sound(CVideoSound::kSoundName); }

    CVideoSound& sink = CVideoSound::Get();
};

TEST_F(VideoSoundTest, TheSoundSystemIsTheGraphsSinkWhileItsDeviceIsOpen) {
    EXPECT_EQ(vyxPlatform::GetVideoSoundSink(), &sink);
    system.reset();
    EXPECT_EQ(vyxPlatform::GetVideoSoundSink(), nullptr);
}

TEST_F(VideoSoundTest, WhatTheVideoHandsOverIsHeardAfterTheUpdate) {
    ASSERT_TRUE(sink.Open(22050, 2));
    QueueTone(2);
    sink.SetPaused(false);
    EXPECT_LT(Render(4096).Both(), kSilence);   // nothing reaches OpenAL before the update
    Update(0.0f);
    ASSERT_NE(Fed(), nullptr);
    const soundtest::SLevels heard = Settled();
    EXPECT_GT(heard.Both(), 1000.0);
    // Heard where the listener is, wherever the camera looks.
    EXPECT_NEAR(heard.left, heard.right, 0.1 * heard.Both());
}

TEST_F(VideoSoundTest, PauseHoldsTheSoundAndRunGoesOn) {
    ASSERT_TRUE(sink.Open(22050, 1));
    QueueTone();
    sink.SetPaused(false);
    Update(0.0f);
    EXPECT_GT(Settled().Both(), 1000.0);
    sink.SetPaused(true);
    Update(0.0f);
    EXPECT_LT(Settled().Both(), kSilence);
    sink.SetPaused(false);
    Update(0.0f);
    EXPECT_GT(Settled().Both(), 1000.0);
}

TEST_F(VideoSoundTest, AJumpDropsWhatWasQueuedAndClosingEndsTheSound) {
    ASSERT_TRUE(sink.Open(22050, 1));
    QueueTone();
    sink.SetPaused(false);
    Update(0.0f);
    EXPECT_GT(Settled().Both(), 1000.0);
    sink.Flush();
    Update(0.0f);
    EXPECT_EQ(Fed(), nullptr);   // nothing new yet: the old place is not heard any more
    EXPECT_LT(Settled().Both(), kSilence);
    QueueTone();
    Update(0.0f);
    EXPECT_GT(Settled().Both(), 1000.0);
    sink.Close();
    Update(0.0f);
    EXPECT_EQ(Fed(), nullptr);
    EXPECT_EQ(system->GetBufferCount(), 0u);
}

TEST_F(VideoSoundTest, ASoundThatRanDryStartsAgainWithTheNextSamples) {
    ASSERT_TRUE(sink.Open(22050, 1));
    QueueTone();
    sink.SetPaused(false);
    Update(0.0f);
    Render(22050);   // the half second played out
    EXPECT_LT(Settled().Both(), kSilence);
    QueueTone();
    Update(0.0f);
    EXPECT_GT(Settled().Both(), 1000.0);
}

TEST_F(VideoSoundTest, MoreThanTwoChannelsAreRefusedAndTheVideoPlaysSilent) {
    EXPECT_FALSE(sink.Open(22050, 6));
    EXPECT_FALSE(sink.Open(0, 2));
    EXPECT_FALSE(sink.IsOpen());
}

}  // namespace
