/*
 * Opens a mixer handle on each ALSA card and, on each, keeps the active simple elements named
 * Master or CD that have a playback volume. Each element is wrapped in a control that addresses
 * the element's playback channels by index 0..n-1. Open walks the cards, AddCard loads one card's
 * mixer and collects its controls, and the Get methods hand out plain pointers that stay owned by
 * the mixer. Controls hold raw element pointers into the handles, so the destructor drops them
 * before closing the handles.
 */
#include "platform/system/vyxAlsaMixer.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <string>

namespace vyxPlatform {

// One simple element's playback volume, over the channels the element has.
class CAlsaMixer::CControl : public IMixerControl {
public:
    // Reads the volume range once, then lists the channels present. A mono element gets only the
    // mono channel. Otherwise each channel id up to SND_MIXER_SCHN_LAST that the element plays is
    // kept in id order, so index 0 is the first present channel.
    explicit CControl(snd_mixer_elem_t* element) : m_element(element) {
        snd_mixer_selem_get_playback_volume_range(element, &m_min, &m_max);
        if (snd_mixer_selem_is_playback_mono(element)) {
            m_channels.push_back(SND_MIXER_SCHN_MONO);
            return;
        }
        for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
            const auto channel = static_cast<snd_mixer_selem_channel_id_t>(c);
            if (snd_mixer_selem_has_playback_channel(element, channel)) m_channels.push_back(channel);
        }
    }

    int GetChannelCount() const override { return static_cast<int>(m_channels.size()); }
    long GetMin() const override { return m_min; }
    long GetMax() const override { return m_max; }

    // False for an index outside the channel list or when ALSA reports an error.
    bool GetVolume(int channel, long& value) const override {
        if (channel < 0 || channel >= GetChannelCount()) return false;
        return snd_mixer_selem_get_playback_volume(m_element, m_channels[channel], &value) == 0;
    }

    // Sets one channel only; a caller wanting all channels loops up to GetChannelCount.
    bool SetVolume(int channel, long value) override {
        if (channel < 0 || channel >= GetChannelCount()) return false;
        return snd_mixer_selem_set_playback_volume(m_element, m_channels[channel], value) == 0;
    }

private:
    snd_mixer_elem_t* m_element;
    long m_min = 0;
    long m_max = 0;
    std::vector<snd_mixer_selem_channel_id_t> m_channels;
};

std::unique_ptr<CAlsaMixer> CAlsaMixer::Open() {
    std::unique_ptr<CAlsaMixer> mixer(new CAlsaMixer);
    // snd_card_next turns -1 into the first card number and sets card back to -1 after the last
    // card.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) mixer->AddCard(card);
    // A card counts once its mixer loads, even when it has neither a Master nor a CD control.
    if (mixer->m_mixers.empty()) return nullptr;
    return mixer;
}

void CAlsaMixer::AddCard(int card) {
    snd_mixer_t* handle = nullptr;
    // Any failure after opening closes the handle, so only fully loaded handles reach m_mixers.
    if (snd_mixer_open(&handle, 0) < 0) return;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_mixer_attach(handle, name.c_str()) < 0 || snd_mixer_selem_register(handle, nullptr, nullptr) < 0 ||
        snd_mixer_load(handle) < 0) {
        snd_mixer_close(handle);
        return;
    }
    m_mixers.push_back(handle);
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_playback_volume(e)) continue;
        const char* element = snd_mixer_selem_get_name(e);
        if (std::strcmp(element, "Master") == 0)
            m_master.push_back(std::make_unique<CControl>(e));
        else if (std::strcmp(element, "CD") == 0)
            m_cd.push_back(std::make_unique<CControl>(e));
    }
}

CAlsaMixer::~CAlsaMixer() {
    m_master.clear();
    m_cd.clear();
    for (void* handle : m_mixers) snd_mixer_close(static_cast<snd_mixer_t*>(handle));
}

namespace {
// Non-owning pointers, valid only while the mixer lives.
template <typename T>
std::vector<IMixerControl*> Pointers(const std::vector<std::unique_ptr<T>>& controls) {
    std::vector<IMixerControl*> out;
    for (const auto& c : controls) out.push_back(c.get());
    return out;
}
}  // namespace

std::vector<IMixerControl*> CAlsaMixer::GetMasterControls() { return Pointers(m_master); }
std::vector<IMixerControl*> CAlsaMixer::GetCDControls() { return Pointers(m_cd); }

}  // namespace vyxPlatform
