// Which virtual keys are down, as GetKeyState and GetAsyncKeyState report them. The generic
// modifier codes (VK_SHIFT, VK_CONTROL, VK_MENU) are down while either side is.
#pragma once

#include <array>
#include <atomic>

namespace vyxPlatform {

class CKeyStateTable {
public:
    // A press flips the key's toggle bit (Caps Lock style) unless it is an auto-repeat.
    void Set(int vk, bool down, bool repeat = false);
    bool IsDown(int vk) const;
    // Windows' form: 0x8000 while down, bit 0 the toggle.
    short State(int vk) const;
    void Clear();

private:
    static bool Valid(int vk) { return vk >= 0 && vk < 256; }
    void SetGeneric(int generic, int left, int right);

    std::array<std::atomic<bool>, 256> m_down{};
    std::array<std::atomic<bool>, 256> m_toggled{};
};

}  // namespace vyxPlatform
