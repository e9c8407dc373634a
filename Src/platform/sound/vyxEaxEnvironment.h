// The listener environments of EAX 2.0 (generic, padded cell, room, ... under water, drugged, dizzy,
// psychotic: 26 in EAX's order) as EFX reverb presets: one reverb in one auxiliary effect slot that
// every attached source sends to. Stands in for the EAX 2.0 extension, which OpenAL Soft lacks.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

namespace vyxPlatform {

class CEaxEnvironment {
public:
    static constexpr int kEnvironments = 26;
    static constexpr int kGeneric = 0;
    static constexpr int kUnderwater = 22;

    CEaxEnvironment() = default;
    ~CEaxEnvironment();
    CEaxEnvironment(const CEaxEnvironment&) = delete;
    CEaxEnvironment& operator=(const CEaxEnvironment&) = delete;

    // Makes the reverb and its slot on the current context; false (nothing made) when the device has
    // no EFX. Until the first Set the slot holds no effect, so attached sources stay dry.
    bool Create(ALCdevice* device);
    // Deletes the reverb and its slot; the context must still be current.
    void Release();
    bool IsPresent() const { return m_slot != 0; }

    // Loads the preset of environment 0..kEnvironments-1 into the slot; false for another number or
    // on an OpenAL error.
    bool Set(int environment);
    // The environment last loaded, -1 before the first.
    int Get() const { return m_environment; }
    // How many times a preset was loaded: each load retunes the reverb, which the listener hears.
    int GetLoadCount() const { return m_loads; }
    // Sends the source to the slot (or cuts it off with 0 in place of a source's slot).
    void AttachSource(ALuint source) const;

    // What the reverb holds now, read back from OpenAL.
    struct SReverbValues {
        float density = 0.0f;
        float gain = 0.0f;
        float gainHF = 0.0f;
        float decayTime = 0.0f;
    };
    SReverbValues ReadBack() const;

private:
    bool LoadFunctions();

    ALuint m_effect = 0;
    ALuint m_slot = 0;
    bool m_eaxReverb = false;   // the full EAX reverb; else the standard reverb's subset
    int m_environment = -1;
    int m_loads = 0;
};

}  // namespace vyxPlatform
