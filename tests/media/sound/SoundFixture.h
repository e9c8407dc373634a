// A sound system on OpenAL Soft's loopback device in a temporary folder: the tests write their sound
// files there, send commands, render the mix themselves and read the log.
#pragma once

#include <gtest/gtest.h>

#include <AL/al.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OggWriter.h"
#include "WavWriter.h"
#include "WriterUtil.h"
#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxMatrix4D.h"
#include "media/sound/vyxSoundSystem.h"
#include "platform/sound/vyxAudioOutput.h"
#include "support/TempDir.h"

namespace soundtest {

using vyxWriters::COggWriter;
using vyxWriters::CWavWriter;

// A sine at `hz` for `seconds`.
inline CWavWriter Tone(double seconds, double hz = 440.0, int channels = 1, int rate = 22050) {
    CWavWriter wav(channels, rate);
    wav.AddTone(seconds, hz, 0.8);
    return wav;
}

// The output's dither: what a silent mix measures.
constexpr double kSilence = 10.0;

struct SLevels {
    double left = 0.0;
    double right = 0.0;
    double Both() const { return left + right; }
};

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        CVirtualFile::ResetArchivesForTests();
        vyxLib::SetLogSink([this](const std::string& line) { log.push_back(line); });
        vyxPlatform::CAudioOutput::UseLoopback(true);
        system = std::make_unique<CSoundSystem>();
        ASSERT_TRUE(system->Init());
    }
    void TearDown() override {
        system.reset();
        vyxPlatform::CAudioOutput::UseLoopback(false);
        vyxLib::SetLogSink(nullptr);
        CVirtualFile::ResetArchivesForTests();
    }

    void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        ASSERT_TRUE(vyxWriters::SaveBytes(dir.Path() + "/" + name, bytes));
    }
    void WriteWav(const std::string& name, const CWavWriter& wav) const { WriteBytes(name, wav.Build()); }
    void WriteOgg(const std::string& name, const CWavWriter& wav) const { WriteBytes(name, COggWriter().Encode(wav)); }

    void Cmd(const std::string& text) { system->Execute(text.c_str()); }
    CSound* Sound(const std::string& name) const { return system->FindSound(name); }

    ALint SourceInt(const std::string& name, ALenum parameter) const {
        ALint value = 0;
        alGetSourcei(Sound(name)->GetSource(), parameter, &value);
        return value;
    }
    float SourceFloat(const std::string& name, ALenum parameter) const {
        float value = 0.0f;
        alGetSourcef(Sound(name)->GetSource(), parameter, &value);
        return value;
    }

    // Mixes `frames` frames on the loopback device: the root mean square of each channel.
    SLevels Render(int frames) {
        std::vector<std::int16_t> samples(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(vyxPlatform::CAudioOutput::Render(system->GetDevice(), samples.data(), frames));
        SLevels levels;
        for (int i = 0; i < frames; ++i) {
            levels.left += double(samples[2 * i]) * samples[2 * i];
            levels.right += double(samples[2 * i + 1]) * samples[2 * i + 1];
        }
        levels.left = std::sqrt(levels.left / frames);
        levels.right = std::sqrt(levels.right / frames);
        return levels;
    }

    // The mix once a change has faded in (OpenAL glides to new gains over its first frames).
    SLevels Settled() {
        Render(2048);
        return Render(4096);
    }

    // One frame of the engine: the listener at `camera`, collection, refills.
    void Update(float frameTime, const Matrix4D& camera = Matrix4D(1.0f)) { system->Update(camera, frameTime); }

    bool Logged(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }

    testsupport::TempDir dir;
    std::vector<std::string> log;
    std::unique_ptr<CSoundSystem> system;
};

}  // namespace soundtest
