/*
 * Turns one SDL event into the Windows messages it stands for, updating the shared key table on
 * the way so GetKeyState and the mouse flags match the messages. Keys go through a position table
 * to a virtual key and scan code, then become key or system-key messages with Windows' lParam
 * bits. Text becomes one WM_CHAR per Latin-1 code point. Window, button and wheel events map to
 * their own messages. Windows are found through the lookup given at construction, and an event
 * whose window cannot be found yields no message.
 */
#include "platform/window/vyxSdlEventTranslator.h"

#include <utility>

#include "platform/window/vyxPlWindow.h"

namespace vyxPlatform {

namespace {

// One row of kKeys: an SDL key position, the virtual key and scan code Windows reports for it, and
// whether the key sets the extended bit.
struct KeyEntry {
    SDL_Scancode scancode;
    int vk;
    int scan;
    bool extended;
    int vkWithoutNumLock;        // the keypad's second meaning; 0 for other keys
};

// Windows' virtual keys and set-1 scan codes by key position (US layout).
constexpr KeyEntry kKeys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false, 0}, {SDL_SCANCODE_B, 'B', 0x30, false, 0},
    {SDL_SCANCODE_C, 'C', 0x2E, false, 0}, {SDL_SCANCODE_D, 'D', 0x20, false, 0},
    {SDL_SCANCODE_E, 'E', 0x12, false, 0}, {SDL_SCANCODE_F, 'F', 0x21, false, 0},
    {SDL_SCANCODE_G, 'G', 0x22, false, 0}, {SDL_SCANCODE_H, 'H', 0x23, false, 0},
    {SDL_SCANCODE_I, 'I', 0x17, false, 0}, {SDL_SCANCODE_J, 'J', 0x24, false, 0},
    {SDL_SCANCODE_K, 'K', 0x25, false, 0}, {SDL_SCANCODE_L, 'L', 0x26, false, 0},
    {SDL_SCANCODE_M, 'M', 0x32, false, 0}, {SDL_SCANCODE_N, 'N', 0x31, false, 0},
    {SDL_SCANCODE_O, 'O', 0x18, false, 0}, {SDL_SCANCODE_P, 'P', 0x19, false, 0},
    {SDL_SCANCODE_Q, 'Q', 0x10, false, 0}, {SDL_SCANCODE_R, 'R', 0x13, false, 0},
    {SDL_SCANCODE_S, 'S', 0x1F, false, 0}, {SDL_SCANCODE_T, 'T', 0x14, false, 0},
    {SDL_SCANCODE_U, 'U', 0x16, false, 0}, {SDL_SCANCODE_V, 'V', 0x2F, false, 0},
    {SDL_SCANCODE_W, 'W', 0x11, false, 0}, {SDL_SCANCODE_X, 'X', 0x2D, false, 0},
    {SDL_SCANCODE_Y, 'Y', 0x15, false, 0}, {SDL_SCANCODE_Z, 'Z', 0x2C, false, 0},
    {SDL_SCANCODE_1, '1', 0x02, false, 0}, {SDL_SCANCODE_2, '2', 0x03, false, 0},
    {SDL_SCANCODE_3, '3', 0x04, false, 0}, {SDL_SCANCODE_4, '4', 0x05, false, 0},
    {SDL_SCANCODE_5, '5', 0x06, false, 0}, {SDL_SCANCODE_6, '6', 0x07, false, 0},
    {SDL_SCANCODE_7, '7', 0x08, false, 0}, {SDL_SCANCODE_8, '8', 0x09, false, 0},
    {SDL_SCANCODE_9, '9', 0x0A, false, 0}, {SDL_SCANCODE_0, '0', 0x0B, false, 0},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false, 0}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false, 0},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false, 0}, {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false, 0},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false, 0},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false, 0}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false, 0},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false, 0},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false, 0},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false, 0}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false, 0},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false, 0}, {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false, 0},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false, 0}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false, 0},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false, 0}, {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false, 0},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false, 0},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false, 0}, {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C, false, 0},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D, false, 0}, {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E, false, 0},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F, false, 0}, {SDL_SCANCODE_F6, VK_F1 + 5, 0x40, false, 0},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41, false, 0}, {SDL_SCANCODE_F8, VK_F1 + 7, 0x42, false, 0},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43, false, 0}, {SDL_SCANCODE_F10, VK_F10, 0x44, false, 0},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57, false, 0}, {SDL_SCANCODE_F12, VK_F12, 0x58, false, 0},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true, 0}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false, 0},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false, 0},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true, 0}, {SDL_SCANCODE_HOME, VK_HOME, 0x47, true, 0},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true, 0}, {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true, 0},
    {SDL_SCANCODE_END, VK_END, 0x4F, true, 0}, {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true, 0},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true, 0}, {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true, 0},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true, 0}, {SDL_SCANCODE_UP, VK_UP, 0x48, true, 0},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true, 0},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true, 0}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false, 0},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false, 0}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false, 0},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true, 0},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false, VK_END},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false, VK_DOWN},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false, VK_NEXT},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false, VK_LEFT},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false, VK_CLEAR},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false, VK_RIGHT},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false, VK_HOME},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false, VK_UP},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false, VK_PRIOR},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false, VK_INSERT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false, VK_DELETE},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D, false, 0}, {SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x1D, true, 0},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A, false, 0}, {SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36, false, 0},
    {SDL_SCANCODE_LALT, VK_LMENU, 0x38, false, 0}, {SDL_SCANCODE_RALT, VK_RMENU, 0x38, true, 0},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true, 0}, {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true, 0},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true, 0},
};

// Bits of a key message's lParam, in Windows' layout: bit 30 says the key was down before this
// message, bit 31 that it is being released, bit 29 that Alt is held.
constexpr LPARAM kPreviousDown = LPARAM(1) << 30;
constexpr LPARAM kTransitionUp = LPARAM(1) << 31;
constexpr LPARAM kAltContext = LPARAM(1) << 29;

// Cuts each coordinate to 16 bits, so a negative value keeps its two's-complement low half.
// Example: x = -5, y = 10 gives 0x000AFFFB, and reading the halves back as shorts returns -5 and
// 10.
LPARAM PackPoint(int x, int y) {
    return static_cast<LPARAM>((static_cast<DWORD>(x) & 0xFFFF) | ((static_cast<DWORD>(y) & 0xFFFF) << 16));
}

// Decodes one UTF-8 code point and advances `p`; malformed bytes come back as 0xFFFD.
std::uint32_t NextCodePoint(const char*& p) {
    // Example: the bytes C3 A9 give lead C3 and one extra byte, so cp = 0xC3 & 0x1F = 3, then (3
    // << 6) | 0x29 = 0xE9.
    const auto lead = static_cast<unsigned char>(*p++);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A lone continuation byte (0x80 to 0xBF) cannot start a code point; it is consumed and
    // reported as 0xFFFD.
    if (extra < 0) return 0xFFFD;
    // 0x3F >> extra keeps the lead's payload bits: 5 for a two-byte lead, 4 for three bytes, 3 for
    // four.
    std::uint32_t cp = lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
        const auto next = static_cast<unsigned char>(*p);
        // A byte that is not a continuation ends the code point without being consumed, so the
        // next call reads it afresh. The terminating zero of a cut-off sequence is such a byte.
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (next & 0x3F);
        ++p;
    }
    return cp;
}

}  // namespace

CSdlEventTranslator::CSdlEventTranslator(CKeyStateTable& keys, WindowLookup lookup)
    : m_keys(keys), m_lookup(std::move(lookup)) {}

CSdlEventTranslator::KeyCode CSdlEventTranslator::KeyFor(SDL_Scancode scancode, SDL_Keycode sym,
                                                         std::uint16_t mod) {
    KeyCode code;
    // Takes the position's row for scan code, extended bit and virtual key; a position with no row
    // keeps KeyCode's defaults.
    for (const KeyEntry& entry : kKeys) {
        if (entry.scancode != scancode) continue;
        code.scan = entry.scan;
        code.extended = entry.extended;
        // Keypad digits give their navigation key while Num Lock is off: KP_1 is VK_END without
        // Num Lock and VK_NUMPAD0 + 1 with it.
        code.vk = (entry.vkWithoutNumLock && !(mod & KMOD_NUM)) ? entry.vkWithoutNumLock : entry.vk;
        break;
    }
    // Letters follow the keysym, that is the active layout, rather than the key position. Scan
    // code and extended bit still come from the position. A letter key whose position has no row
    // still gets a virtual key this way.
    if (sym >= 'a' && sym <= 'z') code.vk = 'A' + (sym - 'a');
    return code;
}

// Key messages carry the side-neutral code in wParam, while the table keeps the sided one; other
// keys pass through unchanged.
int CSdlEventTranslator::GenericKey(int vk) {
    switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

MSG CSdlEventTranslator::Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // Stamped from GetClock()'s tick count, so a clock a test installs also sets message times.
    msg.time = GetClock()->TickCount();
    return msg;
}

std::vector<MSG> CSdlEventTranslator::Translate(const SDL_Event& event) {
    // One event may make several messages (a focus change makes three) or none; event types not
    // listed make none.
    std::vector<MSG> out;
    switch (event.type) {
    case SDL_QUIT:
        // Quitting from SDL closes the window the lookup names for id 0, letting that window's
        // WM_CLOSE handling decide; with no such window the quit is dropped.
        if (HWND hwnd = m_lookup(0)) out.push_back(Make(hwnd, WM_CLOSE, 0, 0));
        break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(event.window, out); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: TranslateKey(event.key, out); break;
    case SDL_TEXTINPUT: TranslateText(event.text, out); break;
    case SDL_MOUSEMOTION:
        if (HWND hwnd = m_lookup(event.motion.windowID))
            out.push_back(Make(hwnd, WM_MOUSEMOVE, MouseKeyFlags(), PackPoint(event.motion.x, event.motion.y)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: TranslateButton(event.button, out); break;
    case SDL_MOUSEWHEEL: TranslateWheel(event.wheel, out); break;
    default: break;
    }
    return out;
}

void CSdlEventTranslator::TranslateKey(const SDL_KeyboardEvent& key, std::vector<MSG>& out) {
    const KeyCode code = KeyFor(key.keysym.scancode, key.keysym.sym, key.keysym.mod);
    // A key with no virtual key is ignored whole: it changes no key state and makes no message.
    if (code.vk == 0) return;
    const bool down = key.type == SDL_KEYDOWN;
    const bool repeat = down && key.repeat != 0;
    // The table is updated before the window is looked up, so key state stays right even when no
    // window gets the message.
    m_keys.Set(code.vk, down, repeat);
    HWND hwnd = m_lookup(key.windowID);
    // Keyboard events with no known window go to the window for id 0.
    if (!hwnd) hwnd = m_lookup(0);
    if (!hwnd) return;

    const int vk = GenericKey(code.vk);
    // Read after Set, so Alt's own press already counts as Alt held, and its release no longer
    // does.
    const bool altHeld = m_keys.IsDown(VK_MENU);
    // Windows makes system keys of Alt itself, F10, and keys pressed with Alt but without Ctrl
    // (Ctrl+Alt is AltGr on many layouts and types characters).
    const bool system = vk == VK_MENU || vk == VK_F10 || (altHeld && !m_keys.IsDown(VK_CONTROL));
    // The repeat count of 1 goes in bits 0-15 and the scan code in bits 16-23. Example: releasing
    // right Alt while left Alt is up sets the extended, previous-down and transition bits but not
    // the Alt context. It is still WM_SYSKEYUP because its vk is VK_MENU.
    LPARAM lParam = 1 | (static_cast<LPARAM>(code.scan & 0xFF) << 16);
    if (code.extended) lParam |= LPARAM(1) << 24;
    if (altHeld) lParam |= kAltContext;
    // An auto-repeat and a release both find the key already down.
    if (repeat || !down) lParam |= kPreviousDown;
    if (!down) lParam |= kTransitionUp;
    // Example: Alt+F4 with no Ctrl gives WM_SYSKEYDOWN for F4, while Ctrl+Alt+E gives WM_KEYDOWN.
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    out.push_back(Make(hwnd, message, static_cast<WPARAM>(vk), lParam));
}

void CSdlEventTranslator::TranslateText(const SDL_TextInputEvent& text, std::vector<MSG>& out) {
    HWND hwnd = m_lookup(text.windowID);
    if (!hwnd) hwnd = m_lookup(0);
    if (!hwnd) return;
    // Characters typed with Alt but not Ctrl become WM_SYSCHAR, just as their keys become system
    // keys.
    const bool system = m_keys.IsDown(VK_MENU) && !m_keys.IsDown(VK_CONTROL);
    for (const char* p = text.text; *p;) {
        const std::uint32_t cp = NextCodePoint(p);
        // The engine reads single-byte characters: Latin-1 passes, anything beyond it is dropped.
        // Control characters come from TranslateMessage instead, so none arrives twice.
        if (cp < 0x20 || cp == 0x7F || cp > 0xFF) continue;
        // Example: 'é' arrives as C3 A9, decodes to 0xE9 and is posted as WM_CHAR 0xE9 with repeat
        // count 1. '€' decodes above 0xFF and is dropped, as is any malformed sequence, since
        // 0xFFFD is above 0xFF too.
        out.push_back(Make(hwnd, system ? WM_SYSCHAR : WM_CHAR, cp, 1));
    }
}

void CSdlEventTranslator::TranslateWindowEvent(const SDL_WindowEvent& window, std::vector<MSG>& out) {
    HWND hwnd = m_lookup(window.windowID);
    // Window events for an unknown window are dropped, with no fallback to id 0.
    if (!hwnd) return;
    switch (window.event) {
    case SDL_WINDOWEVENT_CLOSE: out.push_back(Make(hwnd, WM_CLOSE, 0, 0)); break;
    // Activation messages come in Windows' order, and the pump applies WM_ACTIVATE to the
    // registry's active window as each is delivered.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.push_back(Make(hwnd, WM_ACTIVATEAPP, 1, 0));
        out.push_back(Make(hwnd, WM_ACTIVATE, WA_ACTIVE, 0));
        out.push_back(Make(hwnd, WM_SETFOCUS, 0, 0));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.push_back(Make(hwnd, WM_ACTIVATE, WA_INACTIVE, 0));
        out.push_back(Make(hwnd, WM_ACTIVATEAPP, 0, 0));
        out.push_back(Make(hwnd, WM_KILLFOCUS, 0, 0));
        break;
    // Minimizing carries no size, and the pump stores a size only for restored and maximized.
    case SDL_WINDOWEVENT_MINIMIZED: out.push_back(Make(hwnd, WM_SIZE, SIZE_MINIMIZED, 0)); break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Maximize and restore report the size stored so far. A new size arrives with
        // SIZE_CHANGED, reported as a restore so that the pump stores it.
        out.push_back(Make(hwnd, WM_SIZE, SIZE_MAXIMIZED, PackPoint(hwnd->width, hwnd->height)));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        out.push_back(Make(hwnd, WM_SIZE, SIZE_RESTORED, PackPoint(hwnd->width, hwnd->height)));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.push_back(Make(hwnd, WM_SIZE, SIZE_RESTORED, PackPoint(window.data1, window.data2)));
        break;
    // The new position is packed to 16 bits per axis and read back by the pump as signed shorts,
    // so a window left of or above the origin keeps its negative coordinate.
    case SDL_WINDOWEVENT_MOVED: out.push_back(Make(hwnd, WM_MOVE, 0, PackPoint(window.data1, window.data2))); break;
    default: break;
    }
}

void CSdlEventTranslator::TranslateButton(const SDL_MouseButtonEvent& button, std::vector<MSG>& out) {
    int vk = 0;
    UINT downMessage = 0, upMessage = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT: vk = VK_LBUTTON; downMessage = WM_LBUTTONDOWN; upMessage = WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: vk = VK_RBUTTON; downMessage = WM_RBUTTONDOWN; upMessage = WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON; downMessage = WM_MBUTTONDOWN; upMessage = WM_MBUTTONUP; break;
    // Other buttons make no state change and no message.
    default: return;
    }
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // Updated first, so MouseKeyFlags below includes the button on its press and leaves it out on
    // its release.
    m_keys.Set(vk, down);
    HWND hwnd = m_lookup(button.windowID);
    // Unlike key events, a button event with no known window has no fallback to id 0.
    if (!hwnd) return;
    out.push_back(Make(hwnd, down ? downMessage : upMessage, MouseKeyFlags(), PackPoint(button.x, button.y)));
}

void CSdlEventTranslator::TranslateWheel(const SDL_MouseWheelEvent& wheel, std::vector<MSG>& out) {
    // Only the vertical wheel counts. A flipped direction is negated back, so the sign does not
    // depend on that device setting.
    int steps = wheel.y;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
    if (steps == 0) return;
    HWND hwnd = m_lookup(wheel.windowID);
    if (!hwnd) return;
    // Example: steps = -1 gives -WHEEL_DELTA = -120 as a short, 0xFF88 as a WORD, which lands in
    // wParam's high word beside the mouse flags.
    const WORD delta = static_cast<WORD>(static_cast<short>(steps * WHEEL_DELTA));
    const WPARAM wParam = MouseKeyFlags() | (static_cast<WPARAM>(delta) << 16);
    // The wheel message carries screen coordinates, unlike the other mouse messages.
    out.push_back(Make(hwnd, WM_MOUSEWHEEL, wParam, PackPoint(hwnd->x + wheel.mouseX, hwnd->y + wheel.mouseY)));
}

// Built from the key table, so it reflects every button and key event translated so far, including
// the generic Shift and Control codes.
WPARAM CSdlEventTranslator::MouseKeyFlags() const {
    WPARAM flags = 0;
    if (m_keys.IsDown(VK_LBUTTON)) flags |= MK_LBUTTON;
    if (m_keys.IsDown(VK_RBUTTON)) flags |= MK_RBUTTON;
    if (m_keys.IsDown(VK_MBUTTON)) flags |= MK_MBUTTON;
    if (m_keys.IsDown(VK_SHIFT)) flags |= MK_SHIFT;
    if (m_keys.IsDown(VK_CONTROL)) flags |= MK_CONTROL;
    return flags;
}

}  // namespace vyxPlatform
