#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/sound/SoundFixture.h"

using soundtest::SLevels;
using soundtest::SoundTest;
using soundtest::Tone;
using soundtest::kSilence;

namespace {

constexpr float kFrame = 1.0f / 30.0f;

// Output frames that play one 32 KB chunk of a 22050 Hz mono stream on the 44100 Hz device.
constexpr int kChunkPlayFrames = 2 * static_cast<int>(CSound::kChunkBytes / 2);

TEST_F(SoundTest, ANonLoopingStreamStopsAfterItsEndIsHitFiveTimes) {
    WriteOgg("sea.ogg", Tone(1.0));   // 1.35 chunks of samples
    Cmd("Open sea.ogg 0 1 sea");
    CSound* sea = Sound("sea");
    ASSERT_NE(sea, nullptr);
    EXPECT_TRUE(sea->IsStreamed());
    ALint queued = 0;
    alGetSourcei(sea->GetSource(), AL_BUFFERS_QUEUED, &queued);
    EXPECT_EQ(queued, CSound::kStreamBuffers);
    Cmd("Play sea");
    EXPECT_GT(Render(4096).Both(), 1000.0);

    std::vector<int> counters;
    for (int i = 0; i < 40 && SourceInt("sea", AL_SOURCE_STATE) == AL_PLAYING; ++i) {
        Render(kChunkPlayFrames / 2);
        Update(kFrame);
        if (counters.empty() || counters.back() != sea->GetEndCounter()) counters.push_back(sea->GetEndCounter());
    }
    EXPECT_EQ(SourceInt("sea", AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Stopped for good: later updates neither restart nor refill it.
    Update(kFrame);
    EXPECT_EQ(SourceInt("sea", AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_LT(Settled().Both(), kSilence);
}

TEST_F(SoundTest, ALoopingStreamRewindsAndNeverStops) {
    WriteOgg("sea.ogg", Tone(0.4, 300.0));
    Cmd("Open sea.ogg 1 1 sea");
    Cmd("Play sea");
    EXPECT_EQ(SourceInt("sea", AL_LOOPING), AL_FALSE);   // the stream loops, not the source
    for (int i = 0; i < 30; ++i) {
        // Every block holds sound: the loop runs on without a silent gap at its turn.
        EXPECT_GT(Render(kChunkPlayFrames / 2).Both(), 1000.0) << i;
        Update(kFrame);
        EXPECT_EQ(Sound("sea")->GetEndCounter(), 0);
    }
    EXPECT_EQ(SourceInt("sea", AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(SoundTest, AStarvedStreamPlaysOnAtTheNextUpdate) {
    WriteOgg("sea.ogg", Tone(3.0));
    Cmd("Open sea.ogg 1 1 sea");
    Cmd("Play sea");
    Render(CSound::kStreamBuffers * kChunkPlayFrames + 1024);   // no refill meanwhile
    ASSERT_EQ(SourceInt("sea", AL_SOURCE_STATE), AL_STOPPED);
    Update(kFrame);
    EXPECT_EQ(SourceInt("sea", AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_GT(Render(4096).Both(), 1000.0);
}

TEST_F(SoundTest, StreamBuffersAreNotSharedAndGoWithTheirSound) {
    WriteOgg("sea.ogg", Tone(1.0));
    Cmd("Open sea.ogg 1 1 a");
    Cmd("Open sea.ogg 1 1 b");
    EXPECT_EQ(system->GetBufferCount(), 2u * CSound::kStreamBuffers);
    Cmd("Open sea.ogg 0 0 whole");   // a whole sound of the same file decodes its own buffer
    EXPECT_EQ(system->GetBufferCount(), 2u * CSound::kStreamBuffers + 1);
    Cmd("Close a");
    EXPECT_EQ(system->GetBufferCount(), CSound::kStreamBuffers + 1u);
    Cmd("Close b");
    EXPECT_EQ(system->GetBufferCount(), 1u);
    for (const auto& [id, buffer] : system->Buffers()) EXPECT_FALSE(buffer.streaming);
}

TEST_F(SoundTest, AWholeOggSoundHoldsEverySample) {
    soundtest::CWavWriter stereo = Tone(0.5, 440.0, 2, 22050);
    WriteOgg("s.ogg", stereo);
    Cmd("Open s.ogg 0 0 s");
    ASSERT_NE(Sound("s"), nullptr);
    ALint size = 0, channels = 0;
    alGetBufferi(Sound("s")->GetAttachedBuffer(), AL_SIZE, &size);
    alGetBufferi(Sound("s")->GetAttachedBuffer(), AL_CHANNELS, &channels);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(size, static_cast<ALint>(stereo.GetFrames() * 2 * 2));
}

TEST_F(SoundTest, PlayIsHeardAndStopIsSilent) {
    WriteWav("beep.wav", Tone(1.0));
    Cmd("Open beep.wav 1 0 s");
    EXPECT_LT(Render(2048).Both(), kSilence);
    Cmd("Play s");
    EXPECT_GT(Settled().Both(), 1000.0);
    Cmd("Stop s");
    EXPECT_LT(Settled().Both(), kSilence);
}

// The listener is the camera: its position, its forward and its up (so right is right).
TEST_F(SoundTest, TheListenerHearsFromTheCamera) {
    WriteWav("beep.wav", Tone(1.0));
    Cmd("Open beep.wav 1 0 s");
    Cmd("Dist s 100000 1000");
    Cmd("Move s 500 0 0");
    Cmd("Play s");
    Update(kFrame);
    SLevels level = Settled();
    EXPECT_GT(level.right, 2.0 * level.left);

    // Turned about the vertical to look back along -z: the sound is on the left now.
    Update(kFrame, Matrix4D::RotationY(3.14159265f));
    level = Settled();
    EXPECT_GT(level.left, 2.0 * level.right);

    // Far away it fades.
    const double near = level.Both();
    Update(kFrame, Matrix4D::Translation(500.0f, 0.0f, -50000.0f));
    EXPECT_LT(Settled().Both(), near / 10.0);

    // Looking up (forward +y, up -z): a sound at the right is still heard on the right.
    Update(kFrame, Matrix4D::RotationX(-3.14159265f / 2.0f));
    level = Settled();
    EXPECT_GT(level.right, 2.0 * level.left);
}

TEST_F(SoundTest, AFedSoundPlaysWhatIsQueuedAndFreesItsBuffersWhenClosed) {
    CSound* fed = system->OpenPcmSound("video", 2, 22050);
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(system->OpenPcmSound("video", 2, 22050), nullptr);
    const soundtest::CWavWriter block = Tone(0.1, 440.0, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fed->QueuePcm(*system, block.GetSamples().data(), block.GetSamples().size()));
    EXPECT_FALSE(fed->QueuePcm(*system, block.GetSamples().data(), 0));
    EXPECT_EQ(system->GetBufferCount(), 3u);
    Cmd("Play video");
    EXPECT_GT(Render(4096).Both(), 1000.0);
    Render(8192);   // two blocks played: the next ones use their buffers again
    EXPECT_TRUE(fed->QueuePcm(*system, block.GetSamples().data(), block.GetSamples().size()));
    EXPECT_EQ(system->GetBufferCount(), 3u);
    Update(CSoundSystem::kCollectInterval);   // never collected
    EXPECT_EQ(Sound("video"), fed);
    Cmd("Close video");
    EXPECT_EQ(system->GetBufferCount(), 0u);
}

}  // namespace
