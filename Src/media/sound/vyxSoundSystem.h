// The sound system: named 3D sounds over OpenAL, driven by the text commands scripts send with Cmd.
// An engine object of no level; the engine updates it each frame and finds it as "OpenAL". It follows
// the camera as the listener, refills streams, frees finished sounds every three seconds and sets
// the listener environment (EAX 2.0's, as EFX reverb).
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/vyxEngineObject.h"
#include "math/vyxMatrix4D.h"
#include "media/sound/vyxSound.h"
#include "media/sound/vyxSoundBuffer.h"
#include "platform/sound/vyxEaxEnvironment.h"

class CSoundSystem : public CEngineObject {
public:
    static constexpr float kCollectInterval = 3.0f;
    static constexpr int kNoEnvironment = -10000;
    // Only the first characters of a command are read.
    static constexpr size_t kCommandLength = 254;

    CSoundSystem();
    ~CSoundSystem() override;

    // The newest sound system, null when none lives.
    static CSoundSystem* Get();
    // The engine's sound system, made on first use; one whose device did not open looks for it
    // again. EnableOpenAL and a video with sound start it.
    static CSoundSystem* Start(CEngine& engine);

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    // Opens the device and its context, sets the listener and looks for the environments.
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
    // Status -1 only: a command text (the script function Cmd).
    int Command(CEngine* engine, int status, void* argument) override;

    // Nothing to do when the device is open already.
    bool Init();
    // One command text: "Open file loop stream name", "Play name", ... (see the command table).
    void Execute(const char* text);
    // The frame's work without the engine: listener at the camera, collection, stream refills.
    void Update(const Matrix4D& inverseView, float frameTime);
    void UpdateListener(const Matrix4D& inverseView);
    void CollectGarbage();

    CSound* FindSound(std::string_view name) const;
    void RemoveSound(std::string_view name);
    // A sound fed by its owner through CSound::QueuePcm (a video's sound track), stored under the
    // name; null when the name is taken or OpenAL fails.
    CSound* OpenPcmSound(const std::string& name, int channels, int frequency);

    // Log the pending OpenAL (context) error with OpenAL's text; an error brings the next collection
    // forward. True when there was none.
    bool CheckALC();
    bool CheckAL();
    bool HasContext() const { return m_context != nullptr; }
    ALCdevice* GetDevice() const { return m_device; }

    std::map<ALuint, CSoundBuffer>& Buffers() { return m_buffers; }
    // The last non-streaming buffer decoded from the path, else null.
    const CSoundBuffer* FindSharedBuffer(const std::string& path) const;
    // Deletes the buffer in OpenAL and forgets it.
    void DeleteBuffer(ALuint id);
    // Sends a new source through the listener environment.
    void AttachToEnvironment(ALuint source) const { m_eax.AttachSource(source); }

    size_t GetSoundCount() const { return m_sounds.size(); }
    size_t GetBufferCount() const { return m_buffers.size(); }
    float GetGlobalGain() const { return m_globalGain; }
    int GetEnvironment() const { return m_environment; }
    bool IsEaxPresent() const { return m_eaxPresent; }
    const vyxPlatform::CEaxEnvironment& GetEaxEnvironment() const { return m_eax; }
    float GetCollectCountdown() const { return m_collectCountdown; }

private:
    // FNV-1a: sound names are short, and looked up for every command.
    struct SNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const {
            size_t hash = 14695981039346656037ull;
            for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            return hash;
        }
    };
    using SoundMap = std::unordered_map<std::string, std::unique_ptr<CSound>, SNameHash, std::equal_to<>>;

    void OpenSound(std::string_view file, std::string_view loop, std::string_view stream, std::string_view name);
    void SetGlobalGain(float gain);
    void SetEnvironment(std::string_view kind);
    void PrintStatus(const char* title) const;
    // Closes and deletes every sound, deletes every buffer.
    void Kill();
    void Shutdown();

    float m_globalGain = 1.0f;
    std::map<ALuint, CSoundBuffer> m_buffers;
    SoundMap m_sounds;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    int m_environment = kNoEnvironment;
    bool m_eaxPresent = false;
    vyxPlatform::CEaxEnvironment m_eax;
    float m_collectCountdown = 0.0f;
};
