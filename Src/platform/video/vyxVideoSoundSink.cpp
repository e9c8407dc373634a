/*
 * Keeps the installed sound sink in one atomic pointer, so threads can set and read it without
 * tearing.
 */
#include "platform/video/vyxVideoSoundSink.h"

#include <atomic>

namespace vyxPlatform {

namespace {
std::atomic<IVideoSoundSink*> g_videoSoundSink{nullptr};
}

void SetVideoSoundSink(IVideoSoundSink* sink) { g_videoSoundSink.store(sink); }
IVideoSoundSink* GetVideoSoundSink() { return g_videoSoundSink.load(); }

}  // namespace vyxPlatform
