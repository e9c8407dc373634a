// The sound system's frame with 64 positioned sounds (a Move command for each, then the update:
// listener, refills, the collection every three seconds) beside bare alSource3f calls for the same
// sources; and one streamed buffer refilled (unqueue, decode 32 KB, upload, queue) beside bare ov_read
// of the same bytes. On OpenAL Soft's loopback device, which mixes only when asked.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "OggWriter.h"
#include "WavWriter.h"
#include "engine/vyxLog.h"
#include "media/sound/vyxSoundSystem.h"
#include "platform/sound/vyxAudioOutput.h"

namespace {

constexpr int kSounds = 64;
constexpr float kFrameTime = 1.0f / 60.0f;

// The sound files in a scratch folder: written and read bare by absolute paths, opened by the engine
// by their names from inside the folder, as it opens a game's files.
constexpr const char* kWavName = "gull.wav";
constexpr const char* kOggName = "sea.ogg";

class SoundFolder {
public:
    SoundFolder() {
        vyxWriters::CWavWriter gull(1, 22050);
        gull.AddTone(1.0, 880.0);
        m_ok = m_folder.Ready() && gull.Save(Wav());
        vyxWriters::CWavWriter sea(2, 44100);
        sea.Generate(4.0, [](double t, int c) { return 0.4 * std::sin(6.2831853 * (220.0 + 60.0 * c) * t); });
        sea.AddNoise(1.0, 0.3);
        m_ok = m_ok && vyxWriters::COggWriter().Save(Ogg(), sea);
    }
    bool IsReady() const { return m_ok; }
    std::string Wav() const { return (m_folder.Path() / kWavName).string(); }
    std::string Ogg() const { return (m_folder.Path() / kOggName).string(); }
    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    CBenchFolder m_folder;
    bool m_ok = false;
};

SoundFolder& Sounds() {
    static SoundFolder folder;
    return folder;
}

// A started sound system on a loopback device.
std::unique_ptr<CSoundSystem> StartSystem() {
    vyxPlatform::CAudioOutput::UseLoopback(true);
    vyxLib::SetLogSink([](const std::string&) {});
    auto system = std::make_unique<CSoundSystem>();
    if (!system->Init()) system.reset();
    return system;
}

// 64 playing sounds of one shared WAV buffer, and their Move commands for two frames in turn.
struct SPositioned {
    std::unique_ptr<CSoundSystem> system;
    std::vector<std::string> moves[2];
    std::vector<ALuint> sources;
    std::vector<float> xyz[2];

    bool Start() {
        system = StartSystem();
        if (!system || !Sounds().IsReady()) return false;
        for (int i = 0; i < kSounds; ++i) {
            const std::string name = "gull" + std::to_string(i);
            system->Execute(("Open " + std::string(kWavName) + " 1 0 " + name).c_str());
            system->Execute(("Dist " + name + " 20000 300").c_str());
            system->Execute(("Play " + name).c_str());
            CSound* sound = system->FindSound(name);
            if (!sound) return false;
            sources.push_back(sound->GetSource());
            for (int f = 0; f < 2; ++f) {
                const float a = 0.1f * static_cast<float>(i) + 0.01f * static_cast<float>(f);
                const float x = 800.0f * std::cos(a), y = 120.0f + 10.0f * f, z = 800.0f * std::sin(a);
                char text[128];
                std::snprintf(text, sizeof text, "Move %s %.2f %.2f %.2f", name.c_str(), x, y, z);
                moves[f].push_back(text);
                xyz[f].insert(xyz[f].end(), {x, y, -z});
            }
        }
        return true;
    }
};

void BM_SoundSystemFrame64Sounds(benchmark::State& state) {
    const CCurrentFolder here(Sounds().Path());
    SPositioned p;
    if (!p.Start()) {
        state.SkipWithError("no loopback sound system");
        return;
    }
    const Matrix4D camera = Matrix4D::Translation(10.0f, 150.0f, -700.0f);
    int frame = 0;
    for (auto _ : state) {
        for (const std::string& move : p.moves[frame & 1]) p.system->Execute(move.c_str());
        p.system->Update(camera, kFrameTime);
        ++frame;
    }
}
BENCHMARK(BM_SoundSystemFrame64Sounds)->Unit(benchmark::kMicrosecond);

void BM_BareAlSource3f64Sounds(benchmark::State& state) {
    const CCurrentFolder here(Sounds().Path());
    SPositioned p;
    if (!p.Start()) {
        state.SkipWithError("no loopback sound system");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        const float* v = p.xyz[frame & 1].data();
        for (size_t i = 0; i < p.sources.size(); ++i, v += 3) alSource3f(p.sources[i], AL_POSITION, v[0], v[1], v[2]);
        ++frame;
    }
}
BENCHMARK(BM_BareAlSource3f64Sounds)->Unit(benchmark::kMicrosecond);

void BM_SoundStreamRefillOneBuffer(benchmark::State& state) {
    const CCurrentFolder here(Sounds().Path());
    std::unique_ptr<CSoundSystem> system = StartSystem();
    if (!system || !Sounds().IsReady()) {
        state.SkipWithError("no loopback sound system");
        return;
    }
    system->Execute(("Open " + std::string(kOggName) + " 1 1 sea").c_str());
    system->Execute("Play sea");
    CSound* sea = system->FindSound("sea");
    if (!sea) {
        state.SkipWithError("the stream did not open");
        return;
    }
    // One 32 KB buffer of 16-bit stereo is 8192 frames.
    std::vector<std::int16_t> mix(2 * 8192);
    for (auto _ : state) {
        state.PauseTiming();
        vyxPlatform::CAudioOutput::Render(system->GetDevice(), mix.data(), 8192);
        state.ResumeTiming();
        sea->RefillStream(*system);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CSound::kChunkBytes));
}
BENCHMARK(BM_SoundStreamRefillOneBuffer)->Unit(benchmark::kMicrosecond);

void BM_BareOvReadOneBuffer(benchmark::State& state) {
    const CCurrentFolder here(Sounds().Path());
    OggVorbis_File file;
    if (!Sounds().IsReady() || ov_fopen(Sounds().Ogg().c_str(), &file) != 0) {
        state.SkipWithError("the stream did not open");
        return;
    }
    std::vector<char> block(CSound::kChunkBytes);
    // Mixing between the reads as the refill has it (untimed there too), so that both find the caches
    // in the same state.
    std::unique_ptr<CSoundSystem> system = StartSystem();
    if (system) {
        system->Execute(("Open " + std::string(kOggName) + " 1 0 sea").c_str());   // the same sound, decoded whole
        system->Execute("Play sea");
    }
    std::vector<std::int16_t> mix(2 * 8192);
    for (auto _ : state) {
        state.PauseTiming();
        if (system) vyxPlatform::CAudioOutput::Render(system->GetDevice(), mix.data(), 8192);
        state.ResumeTiming();
        size_t filled = 0;
        while (filled < block.size()) {
            int section = 0;
            const long n = ov_read(&file, block.data() + filled, static_cast<int>(block.size() - filled), 0, 2, 1, &section);
            if (n == 0) {
                ov_pcm_seek(&file, 0);
            } else if (n > 0) {
                filled += static_cast<size_t>(n);
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
    ov_clear(&file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CSound::kChunkBytes));
}
BENCHMARK(BM_BareOvReadOneBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
