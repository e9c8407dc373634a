// A video's sound track on the sound system. The playback graph hands the samples over on its
// streaming thread; the sound system's update feeds them to one fed sound on the main thread, the
// only thread that calls OpenAL. There is one for the program: a graph may hold it longer than the
// sound system that installed it lives.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/video/vyxVideoSoundSink.h"

class CSoundSystem;

class CVideoSound final : public vyxPlatform::IVideoSoundSink {
public:
    // The fed sound's name: with a space in it, no script command can reach it.
    static constexpr const char* kSoundName = "video sound";
    // Samples kept while no update feeds them (a long load): older ones are dropped.
    static constexpr int kMaxPendingSeconds = 2;

    static CVideoSound& Get();

    bool Open(int samplesPerSecond, int channels) override;
    void Queue(const std::int16_t* samples, std::size_t frames) override;
    void SetPaused(bool paused) override;
    void Flush() override;
    void Close() override;

    // True from Open to Close.
    bool IsOpen() const;

    // Main thread. The system plays the video's sound from now on (installed as the graph's sink).
    void Attach(CSoundSystem& system);
    // The system goes: its sound is dropped, and new videos play silent.
    void Detach(CSoundSystem& system);
    // Brings the fed sound in line with the video (opened, fed, paused, dropped); only the attached
    // system's update does anything.
    void Update(CSoundSystem& system);

private:
    CVideoSound() = default;
    void Drop(CSoundSystem& system);

    mutable std::mutex m_mutex;
    bool m_open = false;
    bool m_restart = false;   // a new video or a jump: what the sound holds is stale
    bool m_paused = true;
    int m_rate = 0;
    int m_channels = 0;
    std::vector<std::int16_t> m_pending;

    // Main thread only.
    CSoundSystem* m_system = nullptr;
    bool m_playing = false;   // Play was called and no Pause since
    bool m_refused = false;   // the sound system could not open the sound; logged once
};
