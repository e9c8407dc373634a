#include "media/sound/vyxMixerLine.h"

#include <algorithm>
#include <cmath>

#include "platform/system/vyxMixerControls.h"

CMixerLine::CMixerLine(vyxPlatform::IMixerControl* control) : m_control(control) {
    if (!control) return;
    for (int channel = 0; channel < control->GetChannelCount(); ++channel) {
        long value = 0;
        // A channel that cannot be read keeps the bottom of the range; a failed read changes nothing
        // later either, since every set of it fails the same way.
        if (!control->GetVolume(channel, value)) value = control->GetMin();
        m_saved.push_back(value);
    }
}

CMixerLine::~CMixerLine() { Restore(); }

void CMixerLine::SetVolume(double fraction) {
    if (!m_control) return;
    const double low = static_cast<double>(m_control->GetMin());
    const double high = static_cast<double>(m_control->GetMax());
    for (size_t channel = 0; channel < m_saved.size(); ++channel) {
        const double wanted = low + fraction * (static_cast<double>(m_saved[channel]) - low);
        const double value = std::trunc(std::clamp(wanted, low, high));
        m_control->SetVolume(static_cast<int>(channel), static_cast<long>(value));
    }
}

void CMixerLine::Restore() {
    if (!m_control) return;
    for (size_t channel = 0; channel < m_saved.size(); ++channel)
        m_control->SetVolume(static_cast<int>(channel), m_saved[channel]);
}
