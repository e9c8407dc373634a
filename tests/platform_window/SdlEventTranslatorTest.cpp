/*
 * Tests CSdlEventTranslator, which turns one SDL event into zero or more Windows messages and
 * keeps the shared CKeyStateTable in step as keys and buttons change. The fixture builds the
 * translator over its own key table and a lookup that maps SDL window IDs 7 and 0 to its PlWindow
 * and every other ID to nullptr. Key, WindowEvent and Only build events aimed at window 7 and feed
 * them to Translate one at a time. The table therefore carries state from event to event within a
 * test, and the Alt and shift tests depend on that order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/window/vyxPlWindow.h"
#include "platform/window/vyxSdlEventTranslator.h"

using vyxPlatform::CKeyStateTable;
using vyxPlatform::CSdlEventTranslator;

namespace {

class Translator : public ::testing::Test {
protected:
    PlWindow window;
    CKeyStateTable keys;
    // ID 0 also finds the window, so an event whose window ID stays 0, like the SDL_QUIT in the
    // window-event test, is still delivered.
    CSdlEventTranslator translator{keys, [this](std::uint32_t id) -> HWND { return id == 7 || id == 0 ? &window : nullptr; }};

    // The default modifier is KMOD_NUM, num lock on, so keypad keys give digits unless a case
    // passes KMOD_NONE.
    static SDL_Event Key(bool down, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NUM, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = 7;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }

    static SDL_Event WindowEvent(Uint8 event, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = 7;
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }

    // Expects exactly one message and returns an empty MSG when there is none, so the calling test
    // can go on.
    MSG Only(const SDL_Event& e) {
        const std::vector<MSG> out = translator.Translate(e);
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? MSG{} : out[0];
    }
};

}  // namespace

TEST_F(Translator, KeysGetWindowsVirtualKeysAndLParamBits) {
    struct Case {
        const char* name;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        Uint16 mod;
        WPARAM vk;
        int scan;
        bool extended;
    };
    // The virtual key follows the layout's symbol (scancode Q with symbol a gives 'A'), while the
    // scan code follows the physical key. Both shifts give VK_SHIFT with different scan codes, and
    // right ctrl differs from left only by the extended bit. With num lock off, keypad 8 becomes
    // VK_UP without the extended bit the real up arrow has.
    const Case cases[] = {
        {"letter", SDL_SCANCODE_W, SDLK_w, KMOD_NUM, 'W', 0x11, false},
        {"letter by layout", SDL_SCANCODE_Q, SDLK_a, KMOD_NUM, 'A', 0x10, false},
        {"digit", SDL_SCANCODE_1, SDLK_1, KMOD_NUM, '1', 0x02, false},
        {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NUM, VK_F1, 0x3B, false},
        {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NUM, VK_F12, 0x58, false},
        {"up arrow", SDL_SCANCODE_UP, SDLK_UP, KMOD_NUM, VK_UP, 0x48, true},
        {"delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NUM, VK_DELETE, 0x53, true},
        {"enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NUM, VK_RETURN, 0x1C, false},
        {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, VK_RETURN, 0x1C, true},
        {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NUM, VK_SPACE, 0x39, false},
        {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NUM, VK_SHIFT, 0x2A, false},
        {"right shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_NUM, VK_SHIFT, 0x36, false},
        {"left ctrl", SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_NUM, VK_CONTROL, 0x1D, false},
        {"right ctrl", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_NUM, VK_CONTROL, 0x1D, true},
        {"console key", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_NUM, VK_OEM_3, 0x29, false},
        {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_NUM, VK_OEM_MINUS, 0x0C, false},
        {"keypad 5, num lock on", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, VK_NUMPAD0 + 5, 0x4C, false},
        {"keypad 5, num lock off", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, VK_CLEAR, 0x4C, false},
        {"keypad 8, num lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, VK_UP, 0x48, false},
        {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, VK_ADD, 0x4E, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MSG down = Only(Key(true, c.scancode, c.sym, c.mod));
        EXPECT_EQ(down.hwnd, &window);
        EXPECT_EQ(down.message, WM_KEYDOWN);
        EXPECT_EQ(down.wParam, c.vk);
        // Bits 16 to 23 hold the scan code and bit 24 the extended flag; for the up arrow that is
        // 1 | 0x48 << 16 | 1 << 24.
        const auto lp = static_cast<std::uint32_t>(down.lParam);
        EXPECT_EQ(lp & 0xFFFF, 1u);                    // repeat count
        EXPECT_EQ((lp >> 16) & 0xFF, static_cast<std::uint32_t>(c.scan));
        EXPECT_EQ((lp >> 24) & 1, c.extended ? 1u : 0u);
        EXPECT_EQ(lp >> 30, 0u);                       // was up, goes down

        const MSG up = Only(Key(false, c.scancode, c.sym, c.mod));
        EXPECT_EQ(up.message, WM_KEYUP);
        EXPECT_EQ(up.wParam, c.vk);
        EXPECT_EQ(static_cast<std::uint32_t>(up.lParam) >> 30, 3u);   // was down, goes up
    }
}

TEST_F(Translator, AutoRepeatSetsThePreviousStateBit) {
    Only(Key(true, SDL_SCANCODE_A, SDLK_a));
    // A repeat sets bit 30 because the key was already down, while bit 31 stays 0 because it is
    // still going down, so the top two bits read 1.
    const MSG repeat = Only(Key(true, SDL_SCANCODE_A, SDLK_a, KMOD_NUM, true));
    EXPECT_EQ(repeat.message, WM_KEYDOWN);
    EXPECT_EQ((static_cast<std::uint32_t>(repeat.lParam) >> 30) & 3, 1u);
}

TEST_F(Translator, KeysWithAltAreSystemKeysButCtrlAltIsNot) {
    // Once Alt is held, later key messages are system messages.
    EXPECT_EQ(Only(Key(true, SDL_SCANCODE_LALT, SDLK_LALT)).message, WM_SYSKEYDOWN);
    const MSG altF = Only(Key(true, SDL_SCANCODE_F, SDLK_f));
    EXPECT_EQ(altF.message, WM_SYSKEYDOWN);
    EXPECT_EQ(altF.wParam, static_cast<WPARAM>('F'));
    // Bit 29 of lParam is set while Alt is held.
    EXPECT_EQ((static_cast<std::uint32_t>(altF.lParam) >> 29) & 1, 1u);
    EXPECT_EQ(Only(Key(false, SDL_SCANCODE_F, SDLK_f)).message, WM_SYSKEYUP);

    // Right ctrl held together with Alt makes keys ordinary again, so Q comes as WM_KEYDOWN.
    Only(Key(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL));
    EXPECT_EQ(Only(Key(true, SDL_SCANCODE_Q, SDLK_q)).message, WM_KEYDOWN);
    Only(Key(false, SDL_SCANCODE_RCTRL, SDLK_RCTRL));
    // Alt's own release is still a system key, and afterwards VK_MENU reads up.
    EXPECT_EQ(Only(Key(false, SDL_SCANCODE_LALT, SDLK_LALT)).message, WM_SYSKEYUP);
    EXPECT_FALSE(keys.IsDown(VK_MENU));
}

TEST_F(Translator, KeyStateTracksBothSidesOfAModifier) {
    Only(Key(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
    Only(Key(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT));
    Only(Key(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
    // The generic VK_SHIFT stays down while either side is down.
    EXPECT_TRUE(keys.IsDown(VK_SHIFT));
    EXPECT_TRUE(keys.IsDown(VK_RSHIFT));
    Only(Key(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT));
    EXPECT_FALSE(keys.IsDown(VK_SHIFT));
}

TEST_F(Translator, TextBecomesLatin1CharactersAndDropsTheRest) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = 7;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "a\xC3\xA9\xE2\x82\xAC~");   // a, e acute, euro, tilde
    const std::vector<MSG> out = translator.Translate(e);
    // UTF-8 is split into characters; each one up to 0xFF becomes a WM_CHAR with repeat count 1,
    // and the euro sign, beyond that range, is dropped, so four characters give three messages.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].message, WM_CHAR);
    EXPECT_EQ(out[0].wParam, static_cast<WPARAM>('a'));
    EXPECT_EQ(out[1].wParam, 0xE9u);
    EXPECT_EQ(out[2].wParam, static_cast<WPARAM>('~'));
    EXPECT_EQ(out[0].lParam & 0xFFFF, 1);
}

TEST_F(Translator, MouseButtonsCarryClientCoordinatesAndHeldButtons) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = 7;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 300;
    e.button.y = 200;
    const MSG down = Only(e);
    EXPECT_EQ(down.message, WM_LBUTTONDOWN);
    // The client position is packed with x in the low word and y in the high word: 300 | 200 <<
    // 16. wParam lists the buttons held after the event, and the key table marks the left button
    // down.
    EXPECT_EQ(down.lParam, 300 | (200 << 16));
    EXPECT_EQ(down.wParam, MK_LBUTTON);
    EXPECT_LT(keys.State(VK_LBUTTON), 0);

    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    EXPECT_EQ(Only(e).message, WM_RBUTTONUP);
    e.button.button = SDL_BUTTON_MIDDLE;
    e.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_EQ(Only(e).message, WM_MBUTTONDOWN);
}

// Each wheel step gives 120, with the sign of e.wheel.y and negated when SDL flags the direction
// as flipped. The window-relative mouse position becomes screen coordinates by adding window.x and
// window.y: 10 + 100 = 110 and 20 + 50 = 70.
TEST_F(Translator, TheWheelGivesSignedMultiplesOf120InScreenCoordinates) {
    window.x = 100;
    window.y = 50;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = 7;
    e.wheel.y = -1;
    e.wheel.mouseX = 10;
    e.wheel.mouseY = 20;
    const MSG back = Only(e);
    EXPECT_EQ(back.message, WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(back.wParam), -120);
    EXPECT_EQ(back.lParam, 110 | (70 << 16));
    e.wheel.y = 2;
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Only(e).wParam), 240);
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Only(e).wParam), -240);
    e.wheel.y = 0;
    // A zero step gives no message.
    EXPECT_TRUE(translator.Translate(e).empty());
}

TEST_F(Translator, WindowEventsBecomeActivationSizeAndClose) {
    // Focus gained gives WM_ACTIVATEAPP with 1 first and then WM_ACTIVATE with WA_ACTIVE; focus
    // lost only has to include WM_ACTIVATEAPP with 0 among its messages.
    const std::vector<MSG> gained = translator.Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_GE(gained.size(), 2u);
    EXPECT_EQ(gained[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(gained[0].wParam, 1u);
    EXPECT_EQ(gained[1].message, WM_ACTIVATE);
    EXPECT_EQ(gained[1].wParam, WA_ACTIVE);

    const std::vector<MSG> lost = translator.Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    bool appOff = false;
    for (const MSG& m : lost) appOff |= m.message == WM_ACTIVATEAPP && m.wParam == 0;
    EXPECT_TRUE(appOff);

    const MSG minimized = Only(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    EXPECT_EQ(minimized.message, WM_SIZE);
    EXPECT_EQ(minimized.wParam, SIZE_MINIMIZED);
    // A size change is reported as SIZE_RESTORED with the width in the low word and the height in
    // the high word.
    const MSG resized = Only(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1280, 720));
    EXPECT_EQ(resized.wParam, SIZE_RESTORED);
    EXPECT_EQ(LOWORD(resized.lParam), 1280);
    EXPECT_EQ(HIWORD(resized.lParam), 720);
    EXPECT_EQ(Only(WindowEvent(SDL_WINDOWEVENT_CLOSE)).message, WM_CLOSE);

    SDL_Event quit{};
    // SDL_QUIT leaves the window ID at 0 and also becomes WM_CLOSE.
    quit.type = SDL_QUIT;
    EXPECT_EQ(Only(quit).message, WM_CLOSE);
}

TEST_F(Translator, EventsOfUnknownWindowsAreDropped) {
    SDL_Event e = WindowEvent(SDL_WINDOWEVENT_CLOSE);
    e.window.windowID = 99;
    EXPECT_TRUE(translator.Translate(e).empty());
    // A key with no known virtual key is dropped even though it is aimed at window 7.
    EXPECT_TRUE(translator.Translate(Key(true, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN)).empty());
}
