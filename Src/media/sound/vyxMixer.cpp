/*
 * Builds one CMixerLine for each CD and master control the mixer system reports, each saving its
 * channels' starting values, and scales those lines by a fraction on request. A file-scope pointer
 * to the live mixer lets the static crash cleanup reach it without an argument. The constructor
 * registers the instance as volume control and, when a system exists, the crash cleanup; the
 * destructor unregisters both before clearing the lines, whose destructors write the saved values
 * back.
 */
#include "media/sound/vyxMixer.h"

#include <cmath>

#include "engine/vyxLog.h"
#include "platform/system/vyxCrashReporter.h"
#include "platform/system/vyxMixerControls.h"

namespace {
CMixer* g_mixer = nullptr;
}

CMixer::CMixer(std::unique_ptr<vyxPlatform::IMixerSystem> system) : m_system(std::move(system)) {
    g_mixer = this;
    vyxLib::ConnectVolumeControl(this);
    // The line lists stay empty here, so the Set calls and Restore do nothing, and no crash
    // cleanup is registered.
    if (!m_system) {
        vyxLib::LogPrint("Mixer: no sound card; the master and CD volumes are left as they are");
        return;
    }
    for (vyxPlatform::IMixerControl* control : m_system->GetCDControls())
        m_cd.push_back(std::make_unique<CMixerLine>(control));
    for (vyxPlatform::IMixerControl* control : m_system->GetMasterControls())
        m_master.push_back(std::make_unique<CMixerLine>(control));
    vyxPlatform::CCrashReporter::AddCleanup(&CMixer::RestoreAfterCrash);
}

CMixer::~CMixer() {
    // The lines are cleared in the body, while m_system still lives, so each line's restoring
    // destructor can still reach its control.
    vyxPlatform::CCrashReporter::RemoveCleanup(&CMixer::RestoreAfterCrash);
    if (vyxLib::GetVolumeControl() == this) vyxLib::ConnectVolumeControl(nullptr);
    if (g_mixer == this) g_mixer = nullptr;
    m_master.clear();
    m_cd.clear();
}

bool CMixer::Accepts(double fraction, const char* function) {
    // NaN fails the first comparison and infinity fails isfinite; -0.5 is refused and logged with
    // the caller's name.
    if (fraction >= 0.0 && std::isfinite(fraction)) return true;
    vyxLib::LogPrint("%s: the volume %g is refused (it must be 0 or more)", function, fraction);
    return false;
}

void CMixer::SetMasterVolume(double fraction) {
    if (!Accepts(fraction, "SetMasterVolume")) return;
    for (auto& line : m_master) line->SetVolume(fraction);
}

void CMixer::SetCDVolume(double fraction) {
    if (!Accepts(fraction, "SetCDVolume")) return;
    for (auto& line : m_cd) line->SetVolume(fraction);
}

void CMixer::Restore() {
    for (auto& line : m_master) line->Restore();
    for (auto& line : m_cd) line->Restore();
}

// Called from the crash paths, a fatal-signal handler among them: walks the lines and writes.
void CMixer::RestoreAfterCrash() {
    // g_mixer is cleared by the destructor, so a crash after the mixer is gone does nothing here.
    if (g_mixer) g_mixer->Restore();
}
