// A named sound of the sound system: one OpenAL source playing a WAV or Ogg Vorbis file, decoded
// whole into a buffer that sounds of the same file share, or streamed through four rotating buffers
// refilled from the engine's update. A sound may also be fed by its owner (OpenPcm, QueuePcm).
#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/vyxVector3D.h"

class COggStream;
class CSoundSystem;

class CSound {
public:
    static constexpr int kStreamBuffers = 4;
    static constexpr size_t kChunkBytes = 32768;
    // Refills that find the end of a non-looping stream before it stops; Stop counts as all of them.
    static constexpr int kEndsToStop = 5;

    CSound();
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Opens the file as this sound's source; a missing ".wav" file is looked for as ".ogg".
    bool Open(CSoundSystem& system, const std::string& path, bool loop, bool streamed);
    // A source that plays what QueuePcm hands it: 16-bit samples, 1 or 2 channels, heard at the
    // listener wherever it goes (a video's sound track).
    bool OpenPcm(CSoundSystem& system, int channels, int frequency);
    // Queues `count` interleaved samples; a buffer that has played is used again. False for an empty
    // block, a sound not opened by OpenPcm or an OpenAL error.
    bool QueuePcm(CSoundSystem& system, const std::int16_t* samples, size_t count);
    void Play();
    // Play goes on from where Pause left.
    void Pause();
    void Stop();
    // Engine coordinates (left-handed); the source gets them in OpenAL's right-handed ones.
    void SetPosition(float x, float y, float z);
    // Stops and deletes the source and the stream with its buffers.
    void Close(CSoundSystem& system);
    // Streams only: restarts a starved source, refills the buffers it has played, stops a finished
    // non-looping stream.
    void RefillStream(CSoundSystem& system);

    // The gains a "Gain" command stored, applied with the global gain when the sound uses it.
    void SetGains(float gain, float minGain, float maxGain);
    void ApplyGains(float globalGain) const;
    void SetUseGlobalGain(bool use) { m_useGlobalGain = use; }
    bool UsesGlobalGain() const { return m_useGlobalGain; }

    ALuint GetSource() const { return m_source; }
    bool IsStreamed() const { return m_streamed; }
    bool IsLooping() const { return m_loop; }
    int GetEndCounter() const { return m_endCounter; }
    // The buffer the source plays (0 for streams, whose buffers rotate).
    ALuint GetAttachedBuffer() const;
    bool IsPlaying() const;

private:
    bool GenerateSource(CSoundSystem& system);
    bool LoadWav(CSoundSystem& system, const std::string& path);
    bool OpenOgg(CSoundSystem& system, const std::string& path, bool streamed);
    // Fills the buffer with the next `bytes` of the stream (silence past its end; a loop goes on from
    // its start) and uploads it. `more` tells whether the stream goes on; false on an OpenAL error.
    bool DecodeChunk(CSoundSystem& system, ALuint buffer, size_t bytes, bool& more);
    // A new buffer recorded in the system's map with this sound's format; 0 on an OpenAL error.
    ALuint NewBuffer(CSoundSystem& system, const std::string& name, bool streaming);
    bool Upload(CSoundSystem& system, ALuint buffer, const void* data, size_t bytes);

    int m_endCounter = 0;
    Vector3D m_velocity;
    Vector3D m_position;
    bool m_loop = false;
    float m_gain = 1.0f;
    float m_minGain = 0.0f;
    float m_maxGain = 1.0f;
    bool m_useGlobalGain = true;
    ALuint m_source = 0;
    std::unique_ptr<COggStream> m_stream;
    bool m_streamed = false;
    int m_format = 0;
    int m_frequency = 0;
    std::vector<ALuint> m_ownBuffers;      // a stream's (or a fed sound's) buffers, deleted at Close
    std::vector<std::uint8_t> m_chunk;     // the decoding block, kept between refills
};
