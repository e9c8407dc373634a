/*
 * Passes a video's samples from the graph's streaming thread to the main thread. Open, Queue,
 * SetPaused, Flush and Close only change the state they share under m_mutex. Update copies that
 * state, takes the pending samples and then drives the one named fed sound through OpenAL without
 * holding the lock. Attach installs the object as the platform's sink, and Detach removes it.
 */
#include "media/video/vyxVideoSound.h"

#include "engine/vyxLog.h"
#include "media/sound/vyxSoundSystem.h"

CVideoSound& CVideoSound::Get() {
    // A function-local static, built on the first call; C++11 makes that construction thread-safe.
    static CVideoSound sound;
    return sound;
}

bool CVideoSound::Open(int samplesPerSecond, int channels) {
    // The fed sound takes mono and stereo.
    if (samplesPerSecond <= 0 || channels < 1 || channels > 2) {
        vyxLib::LogPrint("Video sound: %d channels at %d Hz cannot be played; the video plays silent", channels,
                         samplesPerSecond);
        return false;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_open = true;
    // Restart makes the next Update drop any sound left from the previous video, and paused holds
    // playback until SetPaused(false).
    m_restart = true;
    m_paused = true;
    m_rate = samplesPerSecond;
    m_channels = channels;
    m_pending.clear();
    return true;
}

void CVideoSound::Queue(const std::int16_t* samples, std::size_t frames) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_open || !samples) return;
    // Frames are interleaved, so 100 stereo frames are 200 samples.
    const std::size_t count = frames * static_cast<std::size_t>(m_channels);
    m_pending.insert(m_pending.end(), samples, samples + count);
    const std::size_t most = static_cast<std::size_t>(m_rate) * m_channels * kMaxPendingSeconds;
    // Keeps only the newest kMaxPendingSeconds: at 44100 Hz stereo the cap is 176400 samples, and
    // anything older is cut from the front.
    if (m_pending.size() > most) m_pending.erase(m_pending.begin(), m_pending.end() - static_cast<std::ptrdiff_t>(most));
}

void CVideoSound::SetPaused(bool paused) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paused = paused;
}

void CVideoSound::Flush() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_restart = true;
    m_pending.clear();
}

void CVideoSound::Close() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_open = false;
    m_pending.clear();
}

bool CVideoSound::IsOpen() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_open;
}

void CVideoSound::Attach(CSoundSystem& system) {
    m_system = &system;
    m_playing = false;
    m_refused = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Only the flag is set here; the next Update drops any sound of this name still in the
        // system.
        m_restart = true;
    }
    vyxPlatform::SetVideoSoundSink(this);
}

void CVideoSound::Detach(CSoundSystem& system) {
    if (m_system != &system) return;
    Drop(system);
    m_system = nullptr;
    // Cleared only while this object is still the installed sink, so a sink installed meanwhile
    // stays.
    if (vyxPlatform::GetVideoSoundSink() == this) vyxPlatform::SetVideoSoundSink(nullptr);
}

void CVideoSound::Drop(CSoundSystem& system) {
    if (CSound* sound = system.FindSound(kSoundName)) {
        sound->Close(system);
        system.RemoveSound(kSoundName);
    }
    m_playing = false;
}

void CVideoSound::Update(CSoundSystem& system) {
    if (m_system != &system) return;
    std::vector<std::int16_t> samples;
    bool open, restart, paused;
    int rate, channels;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        open = m_open;
        restart = m_restart;
        paused = m_paused;
        rate = m_rate;
        channels = m_channels;
        // The swap empties m_pending and hands its samples over without copying, which keeps the
        // lock short.
        samples.swap(m_pending);
        m_restart = false;
    }
    CSound* sound = system.FindSound(kSoundName);
    // A source that ran dry has played its whole queue: playing it again would repeat it.
    if (!open || restart || (sound && m_playing && !sound->IsPlaying())) {
        Drop(system);
        sound = nullptr;
        // A refusal lasts only until a new video or a flush, so one failed open is not retried
        // every frame.
        if (restart) m_refused = false;
    }
    if (!open || m_refused) return;
    if (!sound) {
        // The source is opened only once samples arrive, with the rate and channels that Open
        // recorded.
        if (samples.empty()) return;
        sound = system.OpenPcmSound(kSoundName, channels, rate);
        if (!sound) {
            vyxLib::LogPrint("Video sound: the sound system could not open the video's sound");
            m_refused = true;
            return;
        }
    }
    if (!samples.empty()) sound->QueuePcm(system, samples.data(), samples.size());
    if (paused && m_playing) {
        sound->Pause();
        m_playing = false;
    } else if (!paused && !m_playing) {
        sound->Play();
        m_playing = true;
    }
}
