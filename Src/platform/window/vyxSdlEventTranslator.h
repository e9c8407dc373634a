// Turns SDL events into the Windows messages the window procedure expects: virtual-key codes and
// lParam bits as Windows builds them, activation, sizing, mouse buttons and the wheel. Platform
// code and tests only: it sees SDL.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/window/vyxKeyStateTable.h"
#include "platform/window/vyxWindows.h"

namespace vyxPlatform {

class CSdlEventTranslator {
public:
    // Finds the window of an SDL window id; id 0 asks for the window that takes events without a
    // window (SDL_QUIT): the active one.
    using WindowLookup = std::function<HWND(std::uint32_t sdlWindowId)>;

    struct KeyCode {
        int vk = 0;              // side-specific for Shift, Ctrl and Alt (VK_LSHIFT ...); 0: unknown key
        int scan = 0;            // PC set-1 scan code
        bool extended = false;   // the E0-prefixed keys
    };

    CSdlEventTranslator(CKeyStateTable& keys, WindowLookup lookup);

    // The messages one event makes, in order; updates the key-state table on the way.
    std::vector<MSG> Translate(const SDL_Event& event);

    // Letters follow the keyboard layout (as Windows' VK_A..VK_Z do); every other key is taken by
    // its position on a US keyboard. The keypad gives navigation keys while Num Lock is off.
    static KeyCode KeyFor(SDL_Scancode scancode, SDL_Keycode sym, std::uint16_t mod);
    // The code the message carries: VK_SHIFT, VK_CONTROL and VK_MENU for either side.
    static int GenericKey(int vk);

private:
    void TranslateKey(const SDL_KeyboardEvent& key, std::vector<MSG>& out);
    void TranslateText(const SDL_TextInputEvent& text, std::vector<MSG>& out);
    void TranslateWindowEvent(const SDL_WindowEvent& window, std::vector<MSG>& out);
    void TranslateButton(const SDL_MouseButtonEvent& button, std::vector<MSG>& out);
    void TranslateWheel(const SDL_MouseWheelEvent& wheel, std::vector<MSG>& out);
    WPARAM MouseKeyFlags() const;
    static MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    CKeyStateTable& m_keys;
    WindowLookup m_lookup;
};

}  // namespace vyxPlatform
