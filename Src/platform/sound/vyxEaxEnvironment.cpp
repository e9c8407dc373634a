/*
 * Maps the 26 EAX 2.0 environment numbers to EFX reverb presets and plays them through one effect
 * in one auxiliary slot. Create loads the EFX entry points into a shared table and makes the
 * effect and the slot. The effect is an EAX reverb when the driver accepts that type, else a
 * standard reverb. Set copies a preset's values into the effect and reattaches it to the slot,
 * AttachSource routes a source's send 0 to the slot, and Release deletes both. The entry-point
 * table is shared by every instance.
 */
#include "platform/sound/vyxEaxEnvironment.h"

#include <AL/efx-presets.h>
#include <AL/efx.h>

namespace vyxPlatform {

namespace {

// EAX 2.0's environments in its own numbering.
const EFXEAXREVERBPROPERTIES kPresets[CEaxEnvironment::kEnvironments] = {
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,      EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,   EFX_REVERB_PRESET_LIVINGROOM,      EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,     EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,      EFX_REVERB_PRESET_HANGAR,          EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR,   EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,     EFX_REVERB_PRESET_CITY,            EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,           EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,  EFX_REVERB_PRESET_UNDERWATER,      EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
};

// EFX entry points, fetched by name because EFX is an extension. Every use below is reached only
// after a Create that loaded them, since Release, Set and ReadBack all need a nonzero slot first.
struct SEfxFunctions {
    LPALGENEFFECTS genEffects = nullptr;
    LPALDELETEEFFECTS deleteEffects = nullptr;
    LPALEFFECTI effecti = nullptr;
    LPALEFFECTF effectf = nullptr;
    LPALEFFECTFV effectfv = nullptr;
    LPALGETEFFECTF getEffectf = nullptr;
    LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
    LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
    LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
};

// Shared by every CEaxEnvironment; each Create loads it again.
SEfxFunctions g_efx;

// Stores the looked-up address into the given pointer and reports whether the driver had that
// name.
template <typename T>
bool Load(T& function, const char* name) {
    function = reinterpret_cast<T>(alGetProcAddress(name));
    return function != nullptr;
}

// The preset's values by their parameter in each reverb; the standard reverb lacks some (0).
struct SReverbParameter {
    ALenum eax;
    ALenum standard;
    float EFXEAXREVERBPROPERTIES::*value;
};

// Each row gives the EAX parameter, the standard parameter (0 where the standard reverb has none)
// and the preset member that supplies the value. For example, GAINLF is skipped for a standard
// reverb, while DENSITY is written to either type.
constexpr SReverbParameter kParameters[] = {
    {AL_EAXREVERB_DENSITY, AL_REVERB_DENSITY, &EFXEAXREVERBPROPERTIES::flDensity},
    {AL_EAXREVERB_DIFFUSION, AL_REVERB_DIFFUSION, &EFXEAXREVERBPROPERTIES::flDiffusion},
    {AL_EAXREVERB_GAIN, AL_REVERB_GAIN, &EFXEAXREVERBPROPERTIES::flGain},
    {AL_EAXREVERB_GAINHF, AL_REVERB_GAINHF, &EFXEAXREVERBPROPERTIES::flGainHF},
    {AL_EAXREVERB_GAINLF, 0, &EFXEAXREVERBPROPERTIES::flGainLF},
    {AL_EAXREVERB_DECAY_TIME, AL_REVERB_DECAY_TIME, &EFXEAXREVERBPROPERTIES::flDecayTime},
    {AL_EAXREVERB_DECAY_HFRATIO, AL_REVERB_DECAY_HFRATIO, &EFXEAXREVERBPROPERTIES::flDecayHFRatio},
    {AL_EAXREVERB_DECAY_LFRATIO, 0, &EFXEAXREVERBPROPERTIES::flDecayLFRatio},
    {AL_EAXREVERB_REFLECTIONS_GAIN, AL_REVERB_REFLECTIONS_GAIN, &EFXEAXREVERBPROPERTIES::flReflectionsGain},
    {AL_EAXREVERB_REFLECTIONS_DELAY, AL_REVERB_REFLECTIONS_DELAY, &EFXEAXREVERBPROPERTIES::flReflectionsDelay},
    {AL_EAXREVERB_LATE_REVERB_GAIN, AL_REVERB_LATE_REVERB_GAIN, &EFXEAXREVERBPROPERTIES::flLateReverbGain},
    {AL_EAXREVERB_LATE_REVERB_DELAY, AL_REVERB_LATE_REVERB_DELAY, &EFXEAXREVERBPROPERTIES::flLateReverbDelay},
    {AL_EAXREVERB_ECHO_TIME, 0, &EFXEAXREVERBPROPERTIES::flEchoTime},
    {AL_EAXREVERB_ECHO_DEPTH, 0, &EFXEAXREVERBPROPERTIES::flEchoDepth},
    {AL_EAXREVERB_MODULATION_TIME, 0, &EFXEAXREVERBPROPERTIES::flModulationTime},
    {AL_EAXREVERB_MODULATION_DEPTH, 0, &EFXEAXREVERBPROPERTIES::flModulationDepth},
    {AL_EAXREVERB_AIR_ABSORPTION_GAINHF, AL_REVERB_AIR_ABSORPTION_GAINHF,
     &EFXEAXREVERBPROPERTIES::flAirAbsorptionGainHF},
    {AL_EAXREVERB_HFREFERENCE, 0, &EFXEAXREVERBPROPERTIES::flHFReference},
    {AL_EAXREVERB_LFREFERENCE, 0, &EFXEAXREVERBPROPERTIES::flLFReference},
    {AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, AL_REVERB_ROOM_ROLLOFF_FACTOR, &EFXEAXREVERBPROPERTIES::flRoomRolloffFactor},
};

// Writes every row for the EAX reverb, but only rows with a nonzero standard enum otherwise. The
// two pan vectors exist only in the EAX reverb, and the HF limit flag goes to whichever type the
// effect has.
void LoadReverb(ALuint effect, bool eax, const EFXEAXREVERBPROPERTIES& preset) {
    for (const SReverbParameter& p : kParameters) {
        if (eax)
            g_efx.effectf(effect, p.eax, preset.*p.value);
        else if (p.standard)
            g_efx.effectf(effect, p.standard, preset.*p.value);
    }
    if (eax) {
        g_efx.effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, preset.flReflectionsPan);
        g_efx.effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, preset.flLateReverbPan);
    }
    g_efx.effecti(effect, eax ? AL_EAXREVERB_DECAY_HFLIMIT : AL_REVERB_DECAY_HFLIMIT, preset.iDecayHFLimit);
}

}  // namespace

CEaxEnvironment::~CEaxEnvironment() { Release(); }

// Stops at the first missing name, so on false some entries may be freshly loaded and the rest
// left as they were.
bool CEaxEnvironment::LoadFunctions() {
    return Load(g_efx.genEffects, "alGenEffects") && Load(g_efx.deleteEffects, "alDeleteEffects") &&
           Load(g_efx.effecti, "alEffecti") && Load(g_efx.effectf, "alEffectf") &&
           Load(g_efx.effectfv, "alEffectfv") && Load(g_efx.getEffectf, "alGetEffectf") &&
           Load(g_efx.genSlots, "alGenAuxiliaryEffectSlots") &&
           Load(g_efx.deleteSlots, "alDeleteAuxiliaryEffectSlots") && Load(g_efx.sloti, "alAuxiliaryEffectSloti");
}

bool CEaxEnvironment::Create(ALCdevice* device) {
    // Makes a second Create delete the earlier effect and slot before it makes new ones.
    Release();
    if (!device || !alcIsExtensionPresent(device, "ALC_EXT_EFX") || !LoadFunctions()) return false;
    // Clears a pending error so that the check after alGenEffects reflects only that call.
    alGetError();
    g_efx.genEffects(1, &m_effect);
    if (alGetError() != AL_NO_ERROR) {
        m_effect = 0;
        return false;
    }
    // The error after asking for the EAX type decides m_eaxReverb, which later picks the parameter
    // set used by LoadReverb and ReadBack.
    g_efx.effecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    m_eaxReverb = alGetError() == AL_NO_ERROR;
    if (!m_eaxReverb) g_efx.effecti(m_effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    g_efx.genSlots(1, &m_slot);
    // m_effect is already made here, so Release deletes it; m_slot is zeroed first so that Release
    // does not touch a slot that was never made.
    if (alGetError() != AL_NO_ERROR) {
        m_slot = 0;
        Release();
        return false;
    }
    // A new slot holds no effect yet, so no environment is loaded and the count restarts.
    m_environment = -1;
    m_loads = 0;
    return true;
}

void CEaxEnvironment::Release() {
    if (m_slot) {
        // Detaches the effect from the slot before both are deleted.
        g_efx.sloti(m_slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        g_efx.deleteSlots(1, &m_slot);
    }
    if (m_effect) g_efx.deleteEffects(1, &m_effect);
    m_slot = 0;
    m_effect = 0;
    m_environment = -1;
}

bool CEaxEnvironment::Set(int environment) {
    // Valid numbers are 0..25: kUnderwater (22) passes, while 26 or -1 returns false without any
    // OpenAL call.
    if (!IsPresent() || environment < 0 || environment >= kEnvironments) return false;
    alGetError();
    LoadReverb(m_effect, m_eaxReverb, kPresets[environment]);
    // The slot takes a copy of the effect when it is attached: attach again after every change.
    g_efx.sloti(m_slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(m_effect));
    // Counted before the error check, so the count is of load attempts, not successes.
    ++m_loads;
    // On error, Get still returns the previous environment.
    if (alGetError() != AL_NO_ERROR) return false;
    m_environment = environment;
    return true;
}

void CEaxEnvironment::AttachSource(ALuint source) const {
    if (!IsPresent()) return;
    // Send 0 of the source goes to the slot with no filter on it.
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(m_slot), 0, AL_FILTER_NULL);
}

// Reads four values using the enums of the reverb type Create chose; with no slot, every value
// stays zero.
CEaxEnvironment::SReverbValues CEaxEnvironment::ReadBack() const {
    SReverbValues values;
    if (!IsPresent()) return values;
    g_efx.getEffectf(m_effect, m_eaxReverb ? AL_EAXREVERB_DENSITY : AL_REVERB_DENSITY, &values.density);
    g_efx.getEffectf(m_effect, m_eaxReverb ? AL_EAXREVERB_GAIN : AL_REVERB_GAIN, &values.gain);
    g_efx.getEffectf(m_effect, m_eaxReverb ? AL_EAXREVERB_GAINHF : AL_REVERB_GAINHF, &values.gainHF);
    g_efx.getEffectf(m_effect, m_eaxReverb ? AL_EAXREVERB_DECAY_TIME : AL_REVERB_DECAY_TIME, &values.decayTime);
    return values;
}

}  // namespace vyxPlatform
