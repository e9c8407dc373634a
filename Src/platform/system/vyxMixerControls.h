// The system mixer as the engine sees it: the playback volume controls of every sound card, master
// ones and CD-audio ones, each with one value per channel. The ALSA mixer implements it; tests put
// fake controls in its place.
#pragma once

#include <memory>
#include <vector>

namespace vyxPlatform {

class IMixerControl {
public:
    virtual ~IMixerControl() = default;
    virtual int GetChannelCount() const = 0;
    // The range the control's values lie in.
    virtual long GetMin() const = 0;
    virtual long GetMax() const = 0;
    virtual bool GetVolume(int channel, long& value) const = 0;
    // Must stay safe inside a fatal-signal handler: a device write, no allocation.
    virtual bool SetVolume(int channel, long value) = 0;
};

class IMixerSystem {
public:
    virtual ~IMixerSystem() = default;
    // The controls stay valid while the mixer system lives.
    virtual std::vector<IMixerControl*> GetMasterControls() = 0;
    virtual std::vector<IMixerControl*> GetCDControls() = 0;
};

}  // namespace vyxPlatform
