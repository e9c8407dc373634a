/*
 * Turns command texts into OpenAL work on named sounds and runs the per-frame upkeep. Execute
 * splits a text into words and picks the command by its first word. It then either acts on the
 * whole system or looks up the sound named by the second word. Sounds live in m_sounds keyed by
 * name, and decoded buffers live in m_buffers keyed by OpenAL id. CollectGarbage counts which
 * buffers playing sounds hold, then closes idle sounds and deletes unused buffers. Init must
 * succeed before OpenAL is touched, and any OpenAL error makes the next Update collect at once.
 */
#include "media/sound/vyxSoundSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "media/video/vyxVideoSound.h"
#include "platform/sound/vyxAudioOutput.h"

namespace {

// Set by each constructor and cleared only by that same object's destructor; an older system still
// alive is then not returned by Get.
CSoundSystem* g_newest = nullptr;

constexpr int kMaxWords = 5;

// A command's words: its first characters split at white space; missing words read as empty.
struct SWords {
    // Example: "Move  door 1 2 3" gives the five words Move, door, 1, 2 and 3; a sixth word would
    // be ignored.
    explicit SWords(const char* text) {
        const char* p = text;
        const char* const end = text + CSoundSystem::kCommandLength;
        // Never past the text's terminator, nor past the characters that are read.
        while (count < kMaxWords) {
            while (p < end && IsBlank(*p)) ++p;
            // Trailing blanks reach the end or the terminator here, so they add no empty word.
            if (p == end || !*p) break;
            const char* const start = p;
            while (p < end && *p && !IsBlank(*p)) ++p;
            // The views point into the caller's text, which must outlive this object.
            words[count++] = std::string_view(start, static_cast<size_t>(p - start));
        }
    }
    // Asking past the last word gives an empty view, which Float and Int both read as 0, so
    // missing arguments act as zeros.
    std::string_view operator[](int i) const { return i < count ? words[i] : std::string_view(); }
    bool Has(int i) const { return i < count; }

    // White space as the C library's scanf sees it.
    static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    std::string_view words[kMaxWords];
    int count = 0;
};

// atof's and atoi's readings of a word: the common forms read here (Move runs for every positioned
// sound every frame), the rest by the C library from a terminated copy.
bool FastInt(std::string_view word, int& value) {
    const char* first = word.data();
    const char* const last = first + word.size();
    // from_chars takes no leading '+', so one is dropped; "+-5" and "++5" keep it, fail here and
    // go to strtoll, which reads them as 0.
    if (word.size() > 1 && word[0] == '+' && word[1] != '+' && word[1] != '-') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    // A number running on into a point or an x is refused and left to the C library ("3.7" then
    // reads 3); an out-of-range value also fails here, and Int clamps strtoll's reading instead.
    return error == std::errc() && end != first && (end == last || (*end != 'x' && *end != 'X' && *end != '.'));
}

// A plain decimal (sign, digits, point, digits; at most 15 digits) gives atof's double exactly: its
// digits and the power of ten are both exact doubles, and one division rounds correctly.
bool PlainDecimal(std::string_view word, double& value) {
    // Indexed by the count of digits after the point, which the 15-digit limit keeps within the
    // table.
    constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = 0;
    const bool negative = i < word.size() && word[i] == '-';
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) ++i;
    std::int64_t digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c >= '0' && c <= '9') {
            // Fifteen digits stay below 2^53, so the int64 converts to double exactly.
            if (++count > 15) return false;
            digits = digits * 10 + (c - '0');
            if (point) ++decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            // Any other character ends the number, as it ends atof's reading: "1.5cm" reads 1.5
            // and "1.2.3" reads 1.2.
            break;
        }
    }
    // An exponent or a hexadecimal number is the C library's to read.
    if (count == 0 || (i < word.size() && (word[i] == 'e' || word[i] == 'E' || word[i] == 'x' || word[i] == 'X')))
        return false;
    // For "-12.5": digits 125, decimals 1, 125 / 10 = 12.5, then negated below.
    value = static_cast<double>(digits) / kPowers[decimals];
    if (negative) value = -value;
    return true;
}

float Float(std::string_view word) {
    double value = 0.0;
    // Anything else, such as "1e3" or more than 15 digits, is read by atof from a terminated copy,
    // since the view's data need not end where the word does.
    if (PlainDecimal(word, value)) return static_cast<float>(value);
    const std::string copy(word);
    return static_cast<float>(std::atof(copy.c_str()));
}

int Int(std::string_view word) {
    int value = 0;
    if (FastInt(word, value)) return value;
    const std::string copy(word);
    // Base 10 only, as atoi reads; "99999999999" is clamped to INT_MAX.
    const long long wide = std::strtoll(copy.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(wide, INT_MIN, INT_MAX));
}

// Compared without regard to case, in ASCII: command words are plain English.
bool SameWord(std::string_view word, std::string_view expected) {
    if (word.size() != expected.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        // Adding 32 lowers an ASCII capital; every other byte compares as it is.
        const char a = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
        const char b = expected[i] >= 'A' && expected[i] <= 'Z' ? static_cast<char>(expected[i] + 32) : expected[i];
        if (a != b) return false;
    }
    return true;
}

enum class ECommand {
    None, Open, Play, Stop, Move, DoGlobalGain, Pitch, Gain, GlobalGain, Dist, Close, Kill, Stat, Clean, Environment
};

struct SCommandWord {
    std::string_view word;
    ECommand command;
};

// Compared without regard to case; Move first, as the one sent for every sound every frame.
constexpr SCommandWord kCommands[] = {
    {"Move", ECommand::Move},   {"Play", ECommand::Play},
    {"Stop", ECommand::Stop},   {"Open", ECommand::Open},
    {"Gain", ECommand::Gain},   {"Pitch", ECommand::Pitch},
    {"Dist", ECommand::Dist},   {"DoGlobalGain", ECommand::DoGlobalGain},
    {"GlobalGain", ECommand::GlobalGain}, {"Close", ECommand::Close},
    {"Kill", ECommand::Kill},   {"Stat", ECommand::Stat},
    {"Clean", ECommand::Clean}, {"environment", ECommand::Environment},
};

ECommand CommandOf(std::string_view word) {
    // A linear scan in table order; an unknown word gives None, which Execute ignores.
    for (const SCommandWord& c : kCommands)
        if (SameWord(word, c.word)) return c.command;
    return ECommand::None;
}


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

CSoundSystem* CSoundSystem::Start(CEngine& engine) {
    auto* system = dynamic_cast<CSoundSystem*>(engine.GetSoundSystem());
    if (!system) {
        auto made = std::make_unique<CSoundSystem>();
        system = made.get();
        // The engine takes ownership through the moved unique_ptr; the raw pointer is what the
        // caller gets back.
        engine.SetSoundSystem(std::move(made));
    }
    // A system whose device failed to open tries again on each Start.
    if (!system->HasContext()) system->InitialUpdate(&engine, engine.GetLevel());
    return system;
}

bool CSoundSystem::InitialUpdate(CEngine*, CLevel*) { return Init(); }

bool CSoundSystem::Init() {
    // An open context means nothing is done.
    if (m_context) return true;
    std::vector<ALCint> attributes;
    // The platform layer may fill context attributes; with none, a null list asks OpenAL for its
    // defaults.
    m_device = vyxPlatform::CAudioOutput::OpenDevice(attributes);
    if (!m_device) {
        vyxLib::LogPrint("Default sound device not present");
        return false;
    }
    m_context = alcCreateContext(m_device, attributes.empty() ? nullptr : attributes.data());
    // Both the error state and the pointer are checked; on failure the partly made context and the
    // device are released, so a later Init starts over.
    if (!CheckALC() || !m_context) {
        if (m_context) alcDestroyContext(m_context);
        m_context = nullptr;
        alcCloseDevice(m_device);
        m_device = nullptr;
        return false;
    }
    // The context must be current before any al call; the listener starts at the origin, looking
    // down -z with +y up.
    alcMakeContextCurrent(m_context);
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    const ALfloat orientation[6] = {0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    // Create reports whether the environment effect is available; without it, environments are
    // still recorded but never sent.
    m_eaxPresent = m_eax.Create(m_device);
    m_environment = kNoEnvironment;
    vyxLib::LogPrint("EAX 2.0 presented: %s", m_eaxPresent ? "yes" : "no");
    // Videos opened from now on play their sound here.
    CVideoSound::Get().Attach(*this);
    return true;
}

// The context is made current first so Kill can delete sources and buffers in it; the device
// closes last, after its context is destroyed.
void CSoundSystem::Shutdown() {
    if (!m_context) return;
    alcMakeContextCurrent(m_context);
    CVideoSound::Get().Detach(*this);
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
    // Reading the device's pending error also clears it.
    const ALCenum error = alcGetError(m_device);
    if (error == ALC_NO_ERROR) return true;
    vyxLib::LogPrint("ALC error: %s", alcGetString(m_device, error));
    // Zero makes the next Update run CollectGarbage at once.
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
    // Without an engine the frame is skipped; the result is true either way.
    if (engine) Update(*engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW), engine->GetFrameTime());
    return true;
}

void CSoundSystem::Update(const Matrix4D& inverseView, float frameTime) {
    UpdateListener(inverseView);
    // The countdown runs even with no context; CollectGarbage then returns at once and the
    // countdown restarts at kCollectInterval.
    m_collectCountdown -= frameTime;
    if (m_collectCountdown <= 0.0f) {
        CollectGarbage();
        m_collectCountdown = kCollectInterval;
    }
    if (!m_context) return;
    // Runs every frame for every sound, after the listener has moved.
    for (auto& [name, sound] : m_sounds) sound->RefillStream(*this);
    CVideoSound::Get().Update(*this);
}

void CSoundSystem::UpdateListener(const Matrix4D& inverseView) {
    if (!m_context) return;
    // The camera's own axes; OpenAL is right-handed, so z changes sign as for every position.
    const Vector3D position = inverseView.GetPosition();
    const Vector3D up(inverseView(1, 0), inverseView(1, 1), inverseView(1, 2));
    const Vector3D forward(inverseView(2, 0), inverseView(2, 1), inverseView(2, 2));
    const ALfloat orientation[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
    // The velocity stays the (0, 0, 0) set at the start.
    alListener3f(AL_POSITION, position.x, position.y, -position.z);
    alListenerfv(AL_ORIENTATION, orientation);
}

void CSoundSystem::CollectGarbage() {
    if (!m_context) return;
    // Users are recounted from zero on each pass, so the counts only hold right after it.
    for (auto& [id, buffer] : m_buffers) buffer.users = 0;
    for (auto& [name, sound] : m_sounds) {
        // Only playing non-streamed sounds hold their buffer; a stopped sound counts for nothing.
        if (sound->IsStreamed() || !sound->IsPlaying()) continue;
        const auto buffer = m_buffers.find(sound->GetAttachedBuffer());
        if (buffer != m_buffers.end()) ++buffer->second.users;
    }
    // Streamed sounds are never collected; every other sound whose buffer nothing plays goes.
    for (auto it = m_sounds.begin(); it != m_sounds.end();) {
        CSound& sound = *it->second;
        const auto buffer = m_buffers.find(sound.GetAttachedBuffer());
        // A stopped sound stays when another playing sound uses its buffer: of two sounds on one
        // buffer with one playing, both stay.
        if (sound.IsStreamed() || (buffer != m_buffers.end() && buffer->second.users > 0)) {
            ++it;
            continue;
        }
        // Close runs before the map destroys the sound.
        sound.Close(*this);
        it = m_sounds.erase(it);
    }
    // Streaming buffers belong to their sound and are skipped; a buffer whose only sounds were
    // just closed has zero users and is deleted.
    for (auto it = m_buffers.begin(); it != m_buffers.end();) {
        if (it->second.users == 0 && !it->second.streaming) {
            alDeleteBuffers(1, &it->second.id);
            it = m_buffers.erase(it);
        } else {
            ++it;
        }
    }
    // One error check covers the whole pass.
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
    // Without a context, only the record is dropped.
    if (m_context) {
        alDeleteBuffers(1, &id);
        CheckAL();
    }
    m_buffers.erase(id);
}

CSound* CSoundSystem::OpenPcmSound(const std::string& name, int channels, int frequency) {
    // A taken name gives null and leaves the stored sound untouched.
    if (FindSound(name)) return nullptr;
    auto sound = std::make_unique<CSound>();
    if (!sound->OpenPcm(*this, channels, frequency)) {
        // Close releases whatever OpenPcm made before it failed; the unique_ptr then destroys the
        // sound.
        sound->Close(*this);
        return nullptr;
    }
    CSound* opened = sound.get();
    // The returned pointer lives as long as the map entry does.
    m_sounds.emplace(name, std::move(sound));
    return opened;
}

int CSoundSystem::Command(CEngine*, int status, void* argument) {
    // Other statuses and a null argument pass through unchanged.
    if (status != COMMAND_TEXT || !argument) return status;
    Execute(static_cast<const char*>(argument));
    return status;
}

void CSoundSystem::Execute(const char* text) {
    if (!text) return;
    const SWords w(text);
    const ECommand command = CommandOf(w[0]);
    // Commands that name no sound finish in this switch.
    switch (command) {
        case ECommand::Open: OpenSound(w[1], w[2], w[3], w[4]); return;
        case ECommand::Kill: Kill(); return;
        case ECommand::Stat: PrintStatus("OpenAL Status: "); return;
        case ECommand::Clean:
            PrintStatus("OpenAL Clean: ");
            CollectGarbage();
            return;
        case ECommand::GlobalGain: SetGlobalGain(Float(w[1])); return;
        case ECommand::Environment: SetEnvironment(w[1]); return;
        case ECommand::None: return;
        default: break;
    }
    // Every other command names its sound in the second word; an unknown name is silently ignored.
    CSound* sound = FindSound(w[1]);
    if (!sound) return;
    // Read once for the commands that set source values directly.
    const ALuint source = sound->GetSource();
    switch (command) {
        case ECommand::Play: sound->Play(); break;
        case ECommand::Stop: sound->Stop(); break;
        case ECommand::Move: {
            const float x = Float(w[2]), y = Float(w[3]), z = Float(w[4]);
            sound->SetPosition(x, y, z);
            // Only a position that is no number can fail: the others skip the error check, since
            // Move runs for every positioned sound every frame.
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return;
            // A NaN or infinite coordinate goes on to the error check below.
            break;
        }
        // Any positive integer turns the global gain on, and zero or a negative turns it off; no
        // error check follows.
        case ECommand::DoGlobalGain: sound->SetUseGlobalGain(Int(w[2]) > 0); return;
        case ECommand::Pitch: alSourcef(source, AL_PITCH, Float(w[2])); break;
        case ECommand::Gain:
            // The three gains are stored, then applied with the current global gain.
            sound->SetGains(Float(w[2]), Float(w[3]), Float(w[4]));
            sound->ApplyGains(m_globalGain);
            break;
        case ECommand::Dist:
            // Each distance is set only when its word is present, so "Dist name 50" leaves the
            // reference distance as it was.
            if (w.Has(2)) alSourcef(source, AL_MAX_DISTANCE, Float(w[2]));
            if (w.Has(3)) alSourcef(source, AL_REFERENCE_DISTANCE, Float(w[3]));
            break;
        case ECommand::Close:
            sound->Close(*this);
            // Removing the entry destroys the sound; the return skips the error check.
            RemoveSound(w[1]);
            return;
        default: return;
    }
    // A value OpenAL refuses (a negative pitch or gain) is logged here, not by a later call.
    if (m_context) CheckAL();
}

void CSoundSystem::OpenSound(std::string_view file, std::string_view loop, std::string_view stream,
                             std::string_view name) {
    // Loop and stream may be missing; they then read as 0, meaning off.
    if (file.empty() || name.empty()) {
        vyxLib::LogPrint("OpenAL: Open needs a file and a name: Open <file> <loop> <stream> <name>");
        return;
    }
    // A taken name is silently ignored, and the existing sound is kept.
    if (FindSound(name)) return;
    auto sound = std::make_unique<CSound>();
    // "Open door.wav 1 0 door" opens a looping, non-streamed sound stored under "door".
    if (!sound->Open(*this, std::string(file), Int(loop) != 0, Int(stream) != 0)) {
        sound->Close(*this);
        return;
    }
    // Stored under the fourth word, which later commands give as their second word.
    m_sounds.emplace(std::string(name), std::move(sound));
}

void CSoundSystem::SetGlobalGain(float gain) {
    // Stored even when no sound uses it, so later Gain commands apply it.
    m_globalGain = gain;
    for (auto& [name, sound] : m_sounds)
        if (sound->UsesGlobalGain()) sound->ApplyGains(gain);
    if (m_context) CheckAL();
}

void CSoundSystem::SetEnvironment(std::string_view kind) {
    // Any word other than "underwater", in any case, picks the generic environment; so does a
    // missing word.
    const int environment = SameWord(kind, "underwater") ? vyxPlatform::CEaxEnvironment::kUnderwater
                                                          : vyxPlatform::CEaxEnvironment::kGeneric;
    // The first call always applies, because the stored value starts at kNoEnvironment, which
    // matches neither kind.
    if (environment == m_environment) return;
    m_environment = environment;
    // The kind is stored even without EAX or when Set fails, so repeating the same kind does not
    // retry.
    if (m_eaxPresent && !m_eax.Set(environment)) CheckAL();
}

void CSoundSystem::PrintStatus(const char* title) const {
    vyxLib::LogPrint("%s", title);
    vyxLib::LogPrint("%d buffers, %d sounds", static_cast<int>(m_buffers.size()), static_cast<int>(m_sounds.size()));
}

void CSoundSystem::Kill() {
    // Sounds close before their buffers are deleted.
    for (auto& [name, sound] : m_sounds) sound->Close(*this);
    m_sounds.clear();
    if (m_context) {
        // Every buffer, streaming ones included, is deleted in OpenAL only while a context exists;
        // the records are dropped either way.
        for (auto& [id, buffer] : m_buffers) alDeleteBuffers(1, &buffer.id);
        CheckAL();
    }
    m_buffers.clear();
}
