/*
 * Keeps a down flag and a toggle flag for each virtual key from 0 to 255, and ignores codes
 * outside that range. Set updates both flags, and a sided modifier also recomputes its generic
 * code.
 */
#include "platform/window/vyxKeyStateTable.h"

#include "platform/window/vyxWindows.h"

namespace vyxPlatform {

void CKeyStateTable::Set(int vk, bool down, bool repeat) {
    if (!Valid(vk)) return;
    // The toggle flips only on a fresh press: a key already down or an auto-repeat leaves it
    // alone.
    if (down && !repeat && !m_down[vk]) m_toggled[vk] = !m_toggled[vk];
    m_down[vk] = down;
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: SetGeneric(VK_SHIFT, VK_LSHIFT, VK_RSHIFT); break;
    case VK_LCONTROL: case VK_RCONTROL: SetGeneric(VK_CONTROL, VK_LCONTROL, VK_RCONTROL); break;
    case VK_LMENU: case VK_RMENU: SetGeneric(VK_MENU, VK_LMENU, VK_RMENU); break;
    default: break;
    }
}

void CKeyStateTable::SetGeneric(int generic, int left, int right) {
    // Example: left and right Shift go down, then left goes up; VK_SHIFT stays down.
    m_down[generic] = m_down[left] || m_down[right];
}

bool CKeyStateTable::IsDown(int vk) const {
    return Valid(vk) && m_down[vk];
}

short CKeyStateTable::State(int vk) const {
    if (!Valid(vk)) return 0;
    // Example: Caps Lock held down after an odd number of presses gives 0x8001, a negative short.
    return static_cast<short>((m_down[vk] ? 0x8000 : 0) | (m_toggled[vk] ? 1 : 0));
}

void CKeyStateTable::Clear() {
    for (auto& k : m_down) k = false;
    for (auto& k : m_toggled) k = false;
}

}  // namespace vyxPlatform
