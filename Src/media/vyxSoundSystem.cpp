/*
 * Runs the engine's OpenAL output. Init opens the device and context and places the listener. Each
 * Update moves the listener to the camera, refills the sounds and, every kCollectInterval seconds,
 * collects sounds and buffers that nothing plays. Shutdown tears everything down. Sounds are owned
 * by a map keyed by name and refer to buffers kept in m_buffers; the engine's text commands reach
 * them through Execute. Any error the AL or ALC check logs zeroes the countdown, so the next
 * Update collects at once.
 */
#include "media/vyxSoundSystem.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "platform/sound/vyxAudioOutput.h"

namespace {

// The system built last, which Get returns. The destructor clears it only while it still points at
// the system being destroyed, so a newer system stays reachable.
CSoundSystem* g_newest = nullptr;

// Open takes the most words: its own name and four arguments. Any words past the fifth are
// ignored.
constexpr int kMaxWords = 5;

// A command's words: its first characters split at white space into NUL-terminated words; missing
// words read as empty.
struct SWords {
    explicit SWords(const char* text) {
        // The copy is cut at kCommandLength characters and then terminated, so a longer command
        // loses its end.
        std::strncpy(line, text, CSoundSystem::kCommandLength);
        line[CSoundSystem::kCommandLength] = '\0';
        char* p = line;
        while (count < kMaxWords) {
            while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (!*p) break;
            words[count++] = p;
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (!*p) break;
            *p++ = '\0';
        }
    }
    // Missing words read as "", which atof and atoi turn into 0: "Move snd" moves the sound to 0,
    // 0, 0.
    const char* operator[](int i) const { return i < count ? words[i] : ""; }
    bool Has(int i) const { return i < count; }

    char line[CSoundSystem::kCommandLength + 1] = {};
    const char* words[kMaxWords] = {};
    int count = 0;
};

float Float(const char* word) { return static_cast<float>(std::atof(word)); }

}  // namespace

CSoundSystem::CSoundSystem() {
    SetName("OpenAL");
    g_newest = this;
}

CSoundSystem::~CSoundSystem() {
    Shutdown();
    if (g_newest == this) g_newest = nullptr;
}

CSoundSystem* CSoundSystem::Get() { return g_newest; }

bool CSoundSystem::InitialUpdate(CEngine*, CLevel*) { return Init(); }

bool CSoundSystem::Init() {
    std::vector<ALCint> attributes;
    m_device = vyxPlatform::CAudioOutput::OpenDevice(attributes);
    if (!m_device) {
        vyxLib::LogPrint("Default sound device not present");
        return false;
    }
    // OpenDevice may fill the attributes; an empty list passes null, which asks for OpenAL's
    // defaults.
    m_context = alcCreateContext(m_device, attributes.empty() ? nullptr : attributes.data());
    // The error is read first, so a failed creation is logged even when a context came back. The
    // device is closed as well, so a later Init starts afresh.
    if (!CheckALC() || !m_context) {
        if (m_context) alcDestroyContext(m_context);
        m_context = nullptr;
        alcCloseDevice(m_device);
        m_device = nullptr;
        return false;
    }
    alcMakeContextCurrent(m_context);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    m_eaxPresent = m_eax.Create(m_device);
    // kNoEnvironment is neither kind, so the first environment command is always applied.
    m_environment = kNoEnvironment;
    vyxLib::LogPrint("EAX 2.0 presented: %s", m_eaxPresent ? "yes" : "no");
    return true;
}

void CSoundSystem::Shutdown() {
    if (!m_context) return;
    // Made current again so that Kill's buffer deletes and the EAX release act on this context.
    alcMakeContextCurrent(m_context);
    Kill();
    m_eax.Release();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
    m_context = nullptr;
    m_device = nullptr;
    m_eaxPresent = false;
}

bool CSoundSystem::CheckALC() {
    const ALCenum error = alcGetError(m_device);
    if (error == ALC_NO_ERROR) return true;
    vyxLib::LogPrint("ALC error: %s", alcGetString(m_device, error));
    m_collectCountdown = 0.0f;
    return false;
}

bool CSoundSystem::CheckAL() {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return true;
    const ALchar* text = alGetString(error);
    vyxLib::LogPrint("OpenAL error: %s", text ? text : "unknown");
    m_collectCountdown = 0.0f;
    return false;
}

bool CSoundSystem::Update(CEngine* engine) {
    if (engine) Update(*engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW), engine->GetFrameTime());
    return true;
}

void CSoundSystem::Update(const Matrix4D& inverseView, float frameTime) {
    UpdateListener(inverseView);
    m_collectCountdown -= frameTime;
    if (m_collectCountdown <= 0.0f) {
        CollectGarbage();
        m_collectCountdown = kCollectInterval;
    }
    if (!m_context) return;
    for (auto& [name, sound] : m_sounds) sound->RefillStream(*this);
}

void CSoundSystem::UpdateListener(const Matrix4D& inverseView) {
    if (!m_context) return;
    // The camera's own axes; OpenAL is right-handed, so z changes sign as for every position.
    const Vector3D position = inverseView.GetPosition();
    // Rows 1 and 2 of the inverse view are the camera's up and forward axes in world space.
    const Vector3D up(inverseView(1, 0), inverseView(1, 1), inverseView(1, 2));
    const Vector3D forward(inverseView(2, 0), inverseView(2, 1), inverseView(2, 2));
    const ALfloat orientation[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
    alListener3f(AL_POSITION, position.x, position.y, -position.z);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
}

void CSoundSystem::CollectGarbage() {
    if (!m_context) return;
    // Users are recounted from zero on each pass, and only non-streamed sounds that are playing
    // count toward their buffer.
    for (auto& [id, buffer] : m_buffers) buffer.users = 0;
    for (auto& [name, sound] : m_sounds) {
        if (sound->IsStreamed() || !sound->IsPlaying()) continue;
        const auto buffer = m_buffers.find(sound->GetAttachedBuffer());
        if (buffer != m_buffers.end()) ++buffer->second.users;
    }
    // Streamed sounds are never collected; every other sound whose buffer nothing plays goes.
    for (auto it = m_sounds.begin(); it != m_sounds.end();) {
        CSound& sound = *it->second;
        const auto buffer = m_buffers.find(sound.GetAttachedBuffer());
        // A stopped sound stays while another playing sound shares its buffer. A sound whose
        // buffer is not in the map always goes.
        if (sound.IsStreamed() || (buffer != m_buffers.end() && buffer->second.users > 0)) {
            ++it;
            continue;
        }
        // Closed before it is erased, because erasing destroys the owning pointer.
        sound.Close(*this);
        it = m_sounds.erase(it);
    }
    for (auto it = m_buffers.begin(); it != m_buffers.end();) {
        // Streaming buffers stay whatever their count; only shared buffers with no playing user
        // are deleted.
        if (it->second.users == 0 && !it->second.streaming) {
            alDeleteBuffers(1, &it->second.id);
            it = m_buffers.erase(it);
        } else {
            ++it;
        }
    }
    CheckAL();
}

CSound* CSoundSystem::FindSound(std::string_view name) const {
    const auto it = m_sounds.find(name);
    return it == m_sounds.end() ? nullptr : it->second.get();
}

void CSoundSystem::RemoveSound(std::string_view name) {
    const auto it = m_sounds.find(name);
    if (it != m_sounds.end()) m_sounds.erase(it);
}

const CSoundBuffer* CSoundSystem::FindSharedBuffer(const std::string& path) const {
    const CSoundBuffer* found = nullptr;
    for (const auto& [id, buffer] : m_buffers)
        if (!buffer.streaming && buffer.name == path) found = &buffer;
    return found;
}

void CSoundSystem::DeleteBuffer(ALuint id) {
    if (m_context) {
        alDeleteBuffers(1, &id);
        CheckAL();
    }
    // The entry is erased even when no context is left to delete the AL buffer with.
    m_buffers.erase(id);
}

CSound* CSoundSystem::OpenPcmSound(const std::string& name, int channels, int frequency) {
    // A name already in use gives null, just as a failed open does.
    if (FindSound(name)) return nullptr;
    auto sound = std::make_unique<CSound>();
    if (!sound->OpenPcm(*this, channels, frequency)) {
        // A half-opened sound is closed before it is destroyed, so whatever OpenPcm created is
        // given back.
        sound->Close(*this);
        return nullptr;
    }
    CSound* opened = sound.get();
    m_sounds.emplace(name, std::move(sound));
    return opened;
}

int CSoundSystem::Command(CEngine*, int status, void* argument) {
    // Only text commands are handled, and every status passes back unchanged.
    if (status != COMMAND_TEXT || !argument) return status;
    Execute(static_cast<const char*>(argument));
    return status;
}

void CSoundSystem::Execute(const char* text) {
    if (!text) return;
    const SWords w(text);
    const char* command = w[0];
    // Commands match regardless of case, so "play" and "PLAY" are the same command.
    const auto is = [command](const char* word) { return strcasecmp(command, word) == 0; };

    if (is("Open")) {
        OpenSound(w[1], w[2], w[3], w[4]);
        return;
    }
    if (is("Kill")) {
        Kill();
        return;
    }
    if (is("Stat")) {
        PrintStatus("OpenAL Status: ");
        return;
    }
    if (is("Clean")) {
        PrintStatus("OpenAL Clean: ");
        CollectGarbage();
        return;
    }
    if (is("GlobalGain")) {
        SetGlobalGain(Float(w[1]));
        return;
    }
    if (is("environment")) {
        SetEnvironment(w[1]);
        return;
    }

    // Every remaining command names a sound in its second word. An unknown sound or an unknown
    // command does nothing.
    CSound* sound = FindSound(w[1]);
    if (!sound) return;
    if (is("Play")) {
        sound->Play();
    } else if (is("Stop")) {
        sound->Stop();
    } else if (is("Move")) {
        sound->SetPosition(Float(w[2]), Float(w[3]), Float(w[4]));
    } else if (is("DoGlobalGain")) {
        // Any count above 0 switches global gain on: "DoGlobalGain snd 2" turns it on, while "0"
        // or a missing word turns it off.
        sound->SetUseGlobalGain(std::atoi(w[2]) > 0);
        return;
    } else if (is("Pitch")) {
        alSourcef(sound->GetSource(), AL_PITCH, Float(w[2]));
    } else if (is("Gain")) {
        sound->SetGains(Float(w[2]), Float(w[3]), Float(w[4]));
        // The new gains are applied at once, with the current global gain.
        sound->ApplyGains(m_globalGain);
    } else if (is("Dist")) {
        // Each distance is set only when its word is present, so "Dist snd 50" leaves the
        // reference distance as it was.
        if (w.Has(2)) alSourcef(sound->GetSource(), AL_MAX_DISTANCE, Float(w[2]));
        if (w.Has(3)) alSourcef(sound->GetSource(), AL_REFERENCE_DISTANCE, Float(w[3]));
    } else if (is("Close")) {
        sound->Close(*this);
        RemoveSound(w[1]);
        return;
    } else {
        return;
    }
    // A value OpenAL refuses (a pitch of 0, a negative gain) is logged here, not by a later call.
    if (m_context) CheckAL();
}

void CSoundSystem::OpenSound(const char* file, const char* loop, const char* stream, const char* name) {
    // Missing words read as empty, so "Open a.wav" is refused here.
    if (!*file || !*name) {
        vyxLib::LogPrint("OpenAL: Open needs a file and a name: Open <file> <loop> <stream> <name>");
        return;
    }
    // A name already in use keeps its existing sound, and nothing is logged.
    if (FindSound(name)) return;
    auto sound = std::make_unique<CSound>();
    // Any nonzero number turns looping or streaming on.
    if (!sound->Open(*this, file, std::atoi(loop) != 0, std::atoi(stream) != 0)) {
        sound->Close(*this);
        return;
    }
    m_sounds.emplace(name, std::move(sound));
}

void CSoundSystem::SetGlobalGain(float gain) {
    // Stored so that later Gain commands use it; only sounds that use global gain are re-applied
    // now.
    m_globalGain = gain;
    for (auto& [name, sound] : m_sounds)
        if (sound->UsesGlobalGain()) sound->ApplyGains(gain);
    if (m_context) CheckAL();
}

void CSoundSystem::SetEnvironment(const char* kind) {
    // Any word other than "underwater" (matched in any case), or no word at all, selects the
    // generic environment.
    const int environment = strcasecmp(kind, "underwater") == 0 ? vyxPlatform::CEaxEnvironment::kUnderwater
                                                                  : vyxPlatform::CEaxEnvironment::kGeneric;
    if (environment == m_environment) return;
    // Recorded even without EAX, so the same kind is not applied twice.
    m_environment = environment;
    if (m_eaxPresent && !m_eax.Set(environment)) CheckAL();
}

void CSoundSystem::PrintStatus(const char* title) const {
    vyxLib::LogPrint("%s", title);
    vyxLib::LogPrint("%d buffers, %d sounds", static_cast<int>(m_buffers.size()), static_cast<int>(m_sounds.size()));
}

void CSoundSystem::Kill() {
    for (auto& [name, sound] : m_sounds) sound->Close(*this);
    m_sounds.clear();
    if (m_context) {
        // Buffers are deleted only while a context is live, but the map is emptied either way.
        for (auto& [id, buffer] : m_buffers) alDeleteBuffers(1, &buffer.id);
        CheckAL();
    }
    m_buffers.clear();
}
