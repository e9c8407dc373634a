// The mixer of every ALSA sound card: its "Master" and "CD" simple controls.
#pragma once

#include <memory>
#include <vector>

#include "platform/system/vyxMixerControls.h"

namespace vyxPlatform {

class CAlsaMixer : public IMixerSystem {
public:
    // Opens the mixer of every card; null when no card has one.
    static std::unique_ptr<CAlsaMixer> Open();
    ~CAlsaMixer() override;

    std::vector<IMixerControl*> GetMasterControls() override;
    std::vector<IMixerControl*> GetCDControls() override;

private:
    class CControl;
    CAlsaMixer() = default;
    void AddCard(int card);

    std::vector<void*> m_mixers;   // snd_mixer_t, one per card
    std::vector<std::unique_ptr<CControl>> m_master;
    std::vector<std::unique_ptr<CControl>> m_cd;
};

}  // namespace vyxPlatform
