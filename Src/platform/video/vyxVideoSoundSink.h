// Where a video's sound goes: the sound system implements this and installs it; while none is
// installed, the graph renders no audio pin and videos play without sound (the sound stream is not
// even decoded).
//
// Calls come from the video's streaming thread (Open at connection time comes from the main
// thread) and from the main thread when the graph is paused, run or stopped; never two at once.
// A sink must therefore not call OpenAL (main-thread only in this engine) from inside them: it
// keeps the samples and feeds them from its own update on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyxPlatform {

class IVideoSoundSink {
public:
    // A video with sound was connected: 16-bit signed PCM, channels interleaved. False refuses the
    // sound (the video plays silent).
    virtual bool Open(int samplesPerSecond, int channels) = 0;
    // The next samples in play order (`frames` samples of every channel), handed over a little ahead
    // of their time; the sink copies them.
    virtual void Queue(const std::int16_t* samples, std::size_t frames) = 0;
    // The video was paused (true) or runs again (false).
    virtual void SetPaused(bool paused) = 0;
    // The video jumped (a seek, a rewind for looping): drop what is queued and not yet heard.
    virtual void Flush() = 0;
    // The video was closed; no more calls until the next Open.
    virtual void Close() = 0;

protected:
    ~IVideoSoundSink() = default;
};

// Installs the sink videos opened from now on use; null removes it. The sink must outlive every
// graph that connected to it (the sound system closes its videos before it goes).
void SetVideoSoundSink(IVideoSoundSink* sink);
IVideoSoundSink* GetVideoSoundSink();

}  // namespace vyxPlatform
