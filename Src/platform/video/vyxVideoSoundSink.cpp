#include "platform/video/vyxVideoSoundSink.h"

#include <atomic>

namespace vyxPlatform {

namespace {
std::atomic<IVideoSoundSink*> g_sink{nullptr};
}

void SetVideoSoundSink(IVideoSoundSink* sink) { g_sink.store(sink); }
IVideoSoundSink* GetVideoSoundSink() { return g_sink.load(); }

}  // namespace vyxPlatform
