// The system's master and CD-audio volumes as scripts change them: always a fraction of the values
// the user had when the program started, which are put back when the program ends (the crash path
// included). One instance at a time, built before the scripts run; it is the volume control that
// SetMasterVolume and SetCDVolume reach while it lives.
#pragma once

#include <memory>
#include <vector>

#include "media/sound/vyxMixerLine.h"
#include "media/sound/vyxVolumeControl.h"

namespace vyxPlatform {
class IMixerSystem;
}

class CMixer : public IVolumeControl {
public:
    // Saves the controls' values; without a mixer system (no sound card) it logs that once and does
    // nothing from then on.
    explicit CMixer(std::unique_ptr<vyxPlatform::IMixerSystem> system);
    // Restores every line.
    ~CMixer() override;
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    // v x the saved value on every master (CD) line; a negative v is refused.
    void SetMasterVolume(double fraction) override;
    void SetCDVolume(double fraction) override;
    void Restore();

    const std::vector<std::unique_ptr<CMixerLine>>& GetMasterLines() const { return m_master; }
    const std::vector<std::unique_ptr<CMixerLine>>& GetCDLines() const { return m_cd; }

private:
    static void RestoreAfterCrash();
    static bool Accepts(double fraction, const char* function);

    std::unique_ptr<vyxPlatform::IMixerSystem> m_system;   // first: the lines restore through it
    std::vector<std::unique_ptr<CMixerLine>> m_cd;
    std::vector<std::unique_ptr<CMixerLine>> m_master;
};
