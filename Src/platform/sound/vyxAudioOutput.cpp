/*
 * Opens the device the sound system plays on, chosen by two process-wide flags that each later
 * OpenDevice call reads. The refusal flag makes opening fail outright. The loopback flag swaps the
 * default output for a loopback device whose mix the caller pulls through Render. The two loopback
 * entry points are looked up once and cached in function-local statics.
 */
#include "platform/sound/vyxAudioOutput.h"

#include <AL/alext.h>

namespace vyxPlatform {

namespace {

bool g_loopback = false;
bool g_refuse = false;

LPALCLOOPBACKOPENDEVICESOFT LoopbackOpen() {
    static const auto open =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open;
}

LPALCRENDERSAMPLESSOFT RenderSamples() {
    static const auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return render;
}

}  // namespace

ALCdevice* CAudioOutput::OpenDevice(std::vector<ALCint>& attributes) {
    attributes.clear();
    if (g_refuse) return nullptr;
    if (!g_loopback) return alcOpenDevice(nullptr);
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") || !LoopbackOpen()) return nullptr;
    ALCdevice* device = LoopbackOpen()(nullptr);
    if (!device) return nullptr;
    // Fixes the loopback format at 16-bit stereo, which is what Render's int16 buffer of 2 x
    // frames values assumes.
    attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                  ALC_FREQUENCY, kLoopbackFrequency, 0};
    return device;
}

void CAudioOutput::UseLoopback(bool on) { g_loopback = on; }

bool CAudioOutput::IsLoopbackChosen() { return g_loopback; }

void CAudioOutput::RefuseDevicesForTests(bool on) { g_refuse = on; }

bool CAudioOutput::Render(ALCdevice* device, std::int16_t* samples, int frames) {
    if (!device || !samples || frames <= 0 || !RenderSamples()) return false;
    // Clears any pending error so that the check after rendering reflects only this call.
    alcGetError(device);
    RenderSamples()(device, samples, frames);
    return alcGetError(device) == ALC_NO_ERROR;
}

}  // namespace vyxPlatform
