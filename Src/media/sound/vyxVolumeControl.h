// The master and CD-audio volumes the scripts turn (SetMasterVolume, SetCDVolume), as fractions of
// the levels the user had when the program started. The mixer connects itself here when it starts
// and disconnects before it goes; while nothing is connected the calls change nothing.
#pragma once

class IVolumeControl {
public:
    virtual ~IVolumeControl() = default;
    // Every master (speaker) line to `fraction` times its saved volume.
    virtual void SetMasterVolume(double fraction) = 0;
    // Every CD-audio line to `fraction` times its saved volume.
    virtual void SetCDVolume(double fraction) = 0;
};

namespace vyxLib {
// Null disconnects. The control must outlive its connection.
void ConnectVolumeControl(IVolumeControl* control);
IVolumeControl* GetVolumeControl();
}  // namespace vyxLib
