// One volume control of the system mixer with the values its channels had when the program started.
// Volumes are set as a fraction of those values, channel by channel, so the user's balance stays.
#pragma once

#include <vector>

namespace vyxPlatform {
class IMixerControl;
}

class CMixerLine {
public:
    // Reads the control's channels; the control must outlive the line.
    explicit CMixerLine(vyxPlatform::IMixerControl* control);
    // Puts the saved values back.
    ~CMixerLine();
    CMixerLine(const CMixerLine&) = delete;
    CMixerLine& operator=(const CMixerLine&) = delete;

    // Each channel to fraction x its saved value (counted from the bottom of the control's range),
    // kept inside the range and cut toward zero.
    void SetVolume(double fraction);
    // Device writes only, so that it also serves after a crash.
    void Restore();
    const std::vector<long>& GetSavedVolumes() const { return m_saved; }

private:
    vyxPlatform::IMixerControl* m_control;
    std::vector<long> m_saved;   // by channel
};
