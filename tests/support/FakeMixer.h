// A mixer system of fake volume controls: values per channel in a range, held in memory.
#pragma once

#include <memory>
#include <vector>

#include "platform/system/vyxMixerControls.h"

namespace testsupport {

class FakeMixerControl : public vyxPlatform::IMixerControl {
public:
    FakeMixerControl(std::vector<long> values, long min = 0, long max = 65535)
        : values(std::move(values)), min(min), max(max) {}

    int GetChannelCount() const override { return static_cast<int>(values.size()); }
    long GetMin() const override { return min; }
    long GetMax() const override { return max; }
    bool GetVolume(int channel, long& value) const override {
        if (channel < 0 || channel >= GetChannelCount()) return false;
        value = values[channel];
        return true;
    }
    bool SetVolume(int channel, long value) override {
        if (channel < 0 || channel >= GetChannelCount() || value < min || value > max) return false;
        values[channel] = value;
        ++sets;
        return true;
    }

    std::vector<long> values;
    long min;
    long max;
    int sets = 0;
};

// Owns nothing: the controls live in the test, which keeps them past the mixer.
class FakeMixerSystem : public vyxPlatform::IMixerSystem {
public:
    FakeMixerSystem(std::vector<FakeMixerControl*> master, std::vector<FakeMixerControl*> cd)
        : m_master(std::move(master)), m_cd(std::move(cd)) {}

    std::vector<vyxPlatform::IMixerControl*> GetMasterControls() override { return {m_master.begin(), m_master.end()}; }
    std::vector<vyxPlatform::IMixerControl*> GetCDControls() override { return {m_cd.begin(), m_cd.end()}; }

private:
    std::vector<FakeMixerControl*> m_master;
    std::vector<FakeMixerControl*> m_cd;
};

}  // namespace testsupport
