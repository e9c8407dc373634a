// Where the sound system plays: the system's default output device, or a loopback device whose mix
// the caller renders itself (the tests and the benchmarks, which must not need a sound card).
#pragma once

#include <AL/alc.h>

#include <cstdint>
#include <vector>

namespace vyxPlatform {

class CAudioOutput {
public:
    static constexpr int kLoopbackFrequency = 44100;

    // The device to play on: the default output, or a loopback device while loopback is chosen.
    // `attributes` receives the context attributes the device needs (zero-terminated, or empty for
    // the defaults). Null when no device opens.
    static ALCdevice* OpenDevice(std::vector<ALCint>& attributes);
    // Later OpenDevice calls open loopback devices (16-bit stereo at kLoopbackFrequency).
    static void UseLoopback(bool on);
    static bool IsLoopbackChosen();
    // Later OpenDevice calls find no device, as on a machine whose sound card is missing or busy.
    static void RefuseDevicesForTests(bool on);
    // Mixes `frames` stereo frames of a loopback device's current context into `samples`
    // (2 x frames values). False for a device that is not a loopback device.
    static bool Render(ALCdevice* device, std::int16_t* samples, int frames);
};

}  // namespace vyxPlatform
