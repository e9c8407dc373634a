/*
 * Plays sounds through one OpenAL source each. Open resolves the path, falling back from ".wav" to
 * ".ogg", creates the source through GenerateSource and sets its properties, then LoadWav or
 * OpenOgg attaches the sound data. Buffers decoded whole are recorded in the system's map under
 * the file path, so FindSharedBuffer lets later sounds of the same file attach them without
 * decoding; streamed Ogg files and PCM-fed sounds own their buffers, listed in m_ownBuffers and
 * deleted at Close. RefillStream, called repeatedly, rotates played buffers back through
 * DecodeChunk and uses m_endCounter to decide when a non-looping stream has finished.
 */
#include "media/sound/vyxSound.h"

#include <algorithm>
#include <climits>

#include "engine/vyxLog.h"
#include "engine/vyxStringUtil.h"
#include "files/vyxEntryBytes.h"
#include "files/vyxVirtualFile.h"
#include "media/sound/vyxOggStream.h"
#include "media/sound/vyxSoundSystem.h"
#include "media/sound/vyxWavData.h"

namespace {

// The same path ending in "ogg" in place of its last three characters.
std::string OggSibling(const std::string& path) { return path.substr(0, path.size() - 3) + "ogg"; }

// OpenAL is right-handed, the engine left-handed: z changes sign on the way.
void SetSourceVector(ALuint source, ALenum parameter, const Vector3D& v) {
    alSource3f(source, parameter, v.x, v.y, -v.z);
}

}  // namespace

CSound::CSound() = default;

CSound::~CSound() = default;

bool CSound::GenerateSource(CSoundSystem& system) {
    // Up to ten attempts; when all fail, m_source is zeroed so the source checks elsewhere see no
    // source.
    for (int attempt = 0; attempt < 10; ++attempt) {
        alGenSources(1, &m_source);
        if (system.CheckAL()) return true;
    }
    m_source = 0;
    return false;
}

bool CSound::Open(CSoundSystem& system, const std::string& requested, bool loop, bool streamed) {
    // Without a device nothing plays; its absence was logged when the system started.
    if (!system.HasContext()) return false;
    std::string path = requested;
    std::string ext = vyxLib::GetFileExtensionUpper(path);
    if (!CVirtualFile::CanOpen(path.c_str())) {
        // The fallback is tried only for a ".wav" request longer than four characters whose ".ogg"
        // sibling exists: "music.wav" becomes "music.ogg".
        if (ext != "WAV" || path.size() <= 4 || !CVirtualFile::CanOpen(OggSibling(path).c_str())) {
            vyxLib::LogPrint("Failed to open sound: '%s'", requested.c_str());
            return false;
        }
        path = OggSibling(path);
        ext = "OGG";
    }
    // Set before OpenOgg, since DecodeChunk reads it to continue a looping stream from its start.
    m_loop = loop;
    if (!GenerateSource(system)) return false;
    alSourcef(m_source, AL_PITCH, 1.0f);
    alSourcef(m_source, AL_GAIN, 1.0f);
    // Position and velocity are those already stored, so a SetPosition made before Open takes
    // effect here.
    SetSourceVector(m_source, AL_POSITION, m_position);
    SetSourceVector(m_source, AL_VELOCITY, m_velocity);
    alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    system.AttachToEnvironment(m_source);
    if (ext == "WAV") {
        if (LoadWav(system, path)) return true;
        // Not a WAV inside: an Ogg Vorbis file of the same name may stand in.
        if (path.size() > 4) path = OggSibling(path);
        // Set even when the path was too short to change, so OpenOgg then tries the original path.
        ext = "OGG";
    }
    if (ext == "OGG") return OpenOgg(system, path, streamed);
    vyxLib::LogPrint("Unknown sound format: '%s'", requested.c_str());
    return false;
}

bool CSound::OpenPcm(CSoundSystem& system, int channels, int frequency) {
    // Only mono and stereo 16-bit formats are built, so other channel counts are refused.
    if (!system.HasContext() || channels < 1 || channels > 2 || frequency <= 0) return false;
    if (!GenerateSource(system)) return false;
    m_streamed = true;
    m_format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    m_frequency = frequency;
    SetSourceVector(m_source, AL_POSITION, m_position);
    SetSourceVector(m_source, AL_VELOCITY, m_velocity);
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    // Source-relative with the default position (0, 0, 0) keeps the sound at the listener.
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
    system.AttachToEnvironment(m_source);
    return system.CheckAL();
}

bool CSound::QueuePcm(CSoundSystem& system, const std::int16_t* samples, size_t count) {
    // count is refused above INT_MAX / 2 because its byte size (count x 2) must fit the int length
    // OpenAL takes; an Ogg stream in m_stream owns the queue.
    if (!m_source || m_stream || !m_streamed || !samples || count == 0 || count > INT_MAX / 2) return false;
    ALuint id = 0;
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // A played buffer is taken back and reused; only while none has played yet is a new buffer
    // made, so the queue grows just until playback catches up.
    if (processed > 0) {
        alSourceUnqueueBuffers(m_source, 1, &id);
        if (!system.CheckAL()) return false;
    } else if ((id = NewBuffer(system, "", true)) == 0) {
        return false;
    }
    if (!Upload(system, id, samples, count * sizeof(std::int16_t))) return false;
    alSourceQueueBuffers(m_source, 1, &id);
    return system.CheckAL();
}

ALuint CSound::NewBuffer(CSoundSystem& system, const std::string& name, bool streaming) {
    ALuint id = 0;
    // One retry: a failed generation may be a passing shortage.
    for (int attempt = 0; attempt < 2; ++attempt) {
        alGenBuffers(1, &id);
        if (system.CheckAL()) {
            // The entry records the format and frequency current at this call, so callers set them
            // first; streaming buffers also go into m_ownBuffers for Close.
            system.Buffers()[id] = CSoundBuffer{id, name, m_frequency, m_format, 0, streaming};
            if (streaming) m_ownBuffers.push_back(id);
            return id;
        }
    }
    return 0;
}

bool CSound::Upload(CSoundSystem& system, ALuint buffer, const void* data, size_t bytes) {
    // The cast to ALsizei holds because callers keep the size within int: QueuePcm's limit,
    // OpenOgg's INT_MAX check and kChunkBytes.
    alBufferData(buffer, m_format, data, static_cast<ALsizei>(bytes), m_frequency);
    return system.CheckAL();
}

bool CSound::LoadWav(CSoundSystem& system, const std::string& path) {
    // A buffer already decoded from the same path is attached without reading the file.
    if (const CSoundBuffer* shared = system.FindSharedBuffer(path)) {
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(shared->id));
        return system.CheckAL();
    }
    vyxLib::EntryBytes image;
    if (!CVirtualFile::ReadWhole(path.c_str(), image)) {
        vyxLib::LogPrint("Failed to open sound: '%s'", path.c_str());
        return false;
    }
    CWavData wav;
    if (!wav.Decode(image.data(), image.size())) {
        vyxLib::LogPrint("Bad WAV sound '%s': %s", path.c_str(), wav.GetError().c_str());
        return false;
    }
    // Set before NewBuffer, which records them in the buffer's entry.
    m_format = wav.GetFormat();
    m_frequency = wav.GetFrequency();
    const ALuint id = NewBuffer(system, path, false);
    if (!id) return false;
    if (!Upload(system, id, wav.GetData(), static_cast<size_t>(wav.GetSize()))) {
        // The failed buffer is removed so no later sound finds it as shared.
        system.DeleteBuffer(id);
        return false;
    }
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(id));
    return system.CheckAL();
}

bool CSound::OpenOgg(CSoundSystem& system, const std::string& path, bool streamed) {
    CVirtualFile* file = CVirtualFile::Open(path.c_str(), "rb");
    if (!file) return false;
    auto stream = std::make_unique<COggStream>();
    // COggStream::Open closes the file itself on failure, so nothing is closed here.
    if (!stream->Open(file, path)) {
        vyxLib::LogPrint("Bad Ogg Vorbis sound: '%s'", path.c_str());
        return false;
    }
    if (const int part = stream->FirstDifferentPart(); part > 0) {
        vyxLib::LogPrint("Ogg Vorbis sound '%s' is chained from parts of different formats (part %d differs from "
                         "the first): not played",
                         path.c_str(), part + 1);
        return false;
    }
    const int channels = stream->GetChannels();
    if (channels < 1 || channels > 2) {
        vyxLib::LogPrint("Ogg Vorbis sound '%s' has %d channels: only mono and stereo play", path.c_str(), channels);
        return false;
    }
    // The rate must fit m_frequency, an int.
    if (stream->GetRate() <= 0 || stream->GetRate() > INT_MAX) {
        vyxLib::LogPrint("Ogg Vorbis sound '%s' has no usable sample rate", path.c_str());
        return false;
    }
    m_format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    m_frequency = static_cast<int>(stream->GetRate());
    m_streamed = streamed;
    bool more = true;
    if (streamed) {
        // Looping is the stream's own rewinding, not the source's.
        alSourcei(m_source, AL_LOOPING, AL_FALSE);
        // Moved in before the first DecodeChunk, which reads from m_stream.
        m_stream = std::move(stream);
        for (int i = 0; i < kStreamBuffers; ++i) {
            const ALuint id = NewBuffer(system, path, true);
            // An early return leaves the buffers already made in m_ownBuffers, so Close still
            // deletes them.
            if (!id || !DecodeChunk(system, id, kChunkBytes, more)) return false;
            alSourceQueueBuffers(m_source, 1, &id);
            if (!system.CheckAL()) return false;
        }
        return true;
    }
    const long long frames = stream->GetTotalFrames();
    if (frames <= 0) {
        vyxLib::LogPrint("Ogg Vorbis sound '%s' does not tell its length", path.c_str());
        return false;
    }
    // 16-bit samples take 2 bytes per channel: 60 s of stereo at 44100 Hz is 2,646,000 frames, or
    // 10,584,000 bytes.
    const long long bytes = frames * channels * 2;
    if (bytes > INT_MAX) {
        vyxLib::LogPrint("Ogg Vorbis sound '%s' is too long to decode whole: stream it", path.c_str());
        return false;
    }
    // Checked after the format and length checks; when found, the local stream goes out of scope
    // and closes the file.
    if (const CSoundBuffer* shared = system.FindSharedBuffer(path)) {
        alSourcei(m_source, AL_BUFFER, static_cast<ALint>(shared->id));
        return system.CheckAL();
    }
    // With m_streamed false, DecodeChunk does not rewind; looping of a whole buffer is left to the
    // source's AL_LOOPING set in Open.
    m_stream = std::move(stream);
    const ALuint id = NewBuffer(system, path, false);
    const bool decoded = id && DecodeChunk(system, id, static_cast<size_t>(bytes), more);
    // Decoded whole: neither the file nor the block is needed any more.
    m_stream.reset();
    // Swapping with an empty vector releases the block's memory, which clear would keep.
    std::vector<std::uint8_t>().swap(m_chunk);
    if (!decoded) {
        if (id) system.DeleteBuffer(id);
        return false;
    }
    alSourcei(m_source, AL_BUFFER, static_cast<ALint>(id));
    return system.CheckAL();
}

bool CSound::DecodeChunk(CSoundSystem& system, ALuint buffer, size_t bytes, bool& more) {
    more = false;
    // more stays false, so a missing stream also reads as ended to the caller.
    if (bytes == 0 || !m_stream) return false;
    m_chunk.resize(bytes);
    bool ended = false;
    size_t filled = m_stream->Decode(m_chunk.data(), bytes, ended);
    // Taken from the first decode only: a looping stream that wrapped around reports false, and
    // RefillStream zeroes its counter for loops anyway.
    more = !ended;
    // A loop goes on from the start in the same block, so that no silence falls at the turn.
    while (m_streamed && m_loop && ended && filled < bytes) {
        if (!m_stream->Rewind()) {
            m_loop = false;   // it cannot turn: it ends like a stream that does not loop
            break;
        }
        const size_t n = m_stream->Decode(m_chunk.data() + filled, bytes - filled, ended);
        // A stream that gives nothing after rewinding would otherwise loop without end.
        if (n == 0) break;   // nothing to loop over
        filled += n;
    }
    // Zero bytes are silence in signed 16-bit samples, and the whole block is uploaded, so every
    // buffer keeps the same size.
    std::fill(m_chunk.begin() + static_cast<std::ptrdiff_t>(filled), m_chunk.end(), 0);
    return Upload(system, buffer, m_chunk.data(), bytes);
}

void CSound::RefillStream(CSoundSystem& system) {
    if (!m_streamed || !m_stream || !m_source) return;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Starved (the refills came too late): it plays on.
    if (state == AL_STOPPED && m_endCounter < kEndsToStop - 1) {
        m_endCounter = 0;
        alSourcePlay(m_source);
    }
    // A looping stream always refills; a non-looping one only until its end has been seen
    // kEndsToStop times.
    if (m_endCounter < kEndsToStop || m_loop) {
        ALint processed = 0;
        alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
        for (; processed > 0; --processed) {
            ALuint id = 0;
            alSourceUnqueueBuffers(m_source, 1, &id);
            if (!system.CheckAL()) return;
            bool more = true;
            DecodeChunk(system, id, kChunkBytes, more);
            // Each block decoded after the end is silence and counts once; the fifth such refill
            // stops the source below.
            if (!more) ++m_endCounter;
            if (m_loop) m_endCounter = 0;
            alSourceQueueBuffers(m_source, 1, &id);
            if (!system.CheckAL()) return;
        }
    }
    if (m_endCounter >= kEndsToStop && !m_loop) {
        // Clamped so the counter stays at kEndsToStop however often the refills run on.
        m_endCounter = kEndsToStop;
        alSourceStop(m_source);
    }
}

void CSound::Play() {
    // Zeroing the counter lets a finished or stopped stream be refilled again; the stream is not
    // rewound.
    m_endCounter = 0;
    if (m_source) alSourcePlay(m_source);
}

void CSound::Pause() {
    if (m_source) alSourcePause(m_source);
}

void CSound::Stop() {
    // At kEndsToStop, RefillStream neither restarts nor refills a non-looping stream.
    m_endCounter = kEndsToStop;
    if (m_source) alSourceStop(m_source);
}

void CSound::SetPosition(float x, float y, float z) {
    m_position = Vector3D(x, y, z);
    if (m_source) SetSourceVector(m_source, AL_POSITION, m_position);
}

void CSound::Close(CSoundSystem& system) {
    // OpenAL calls need a current context; without one only the local state is cleared.
    if (m_source && system.HasContext()) {
        alSourceStop(m_source);
        if (alIsSource(m_source)) alDeleteSources(1, &m_source);
        system.CheckAL();
    }
    // Cleared whether or not the source could be deleted, so later calls see no source.
    m_source = 0;
    m_stream.reset();
    // The source let go of its queue: a stream's buffers go with it.
    for (ALuint id : m_ownBuffers) system.DeleteBuffer(id);
    m_ownBuffers.clear();
}

void CSound::SetGains(float gain, float minGain, float maxGain) {
    // Only stored here; ApplyGains sends them to the source.
    m_gain = gain;
    m_minGain = minGain;
    m_maxGain = maxGain;
}

void CSound::ApplyGains(float globalGain) const {
    if (!m_source) return;
    // Gain 0.8 with global gain 0.5 gives AL_GAIN 0.4; without the global gain it stays 0.8.
    const float f = m_useGlobalGain ? globalGain : 1.0f;
    alSourcef(m_source, AL_GAIN, m_gain * f);
    alSourcef(m_source, AL_MIN_GAIN, m_minGain * f);
    alSourcef(m_source, AL_MAX_GAIN, m_maxGain * f);
}

ALuint CSound::GetAttachedBuffer() const {
    if (!m_source) return 0;
    ALint buffer = 0;
    alGetSourcei(m_source, AL_BUFFER, &buffer);
    return static_cast<ALuint>(buffer);
}

bool CSound::IsPlaying() const {
    if (!m_source) return false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // Paused, stopped and initial sources all give false.
    return state == AL_PLAYING;
}
