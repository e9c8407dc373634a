// Named key combos ('U' for up, '~' for escape, ...) tracked from the key events: whether a combo
// was pressed, pressed again quickly, released, and whether it is held down.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/vyxKeyListener.h"

class CKeyCombos : public CKeyListener {
public:
    enum EState : std::uint8_t { STATE_NONE = 0, STATE_PRESSED = 1, STATE_REPRESSED = 2, STATE_RELEASED = 4 };
    // A press this soon after the last release or press reads as pressed again.
    static constexpr std::uint32_t kQuickRepressMs = 100;
    // GetComboStatus: this bit asks for the down flag instead of a state.
    static constexpr int kDownQuery = 0x800;
    // ResetCombos: -1 clears every state; this mask moves each down flag into was-down.
    static constexpr int kResetDown = 8;

    struct Combo {
        int key;
        int alternateKey;
        char id;
        std::uint8_t state = STATE_NONE;
        bool down = false;
        bool wasDown = false;
        std::uint32_t tick = 0;
    };

    CKeyCombos() = default;
    ~CKeyCombos() override = default;

    void AddCombo(int key, char id, int alternateKey);
    // Every combo whose id is `id` gets `key`, and `alternateKey` unless it is -1.
    void SetCombo(int key, char id, int alternateKey);
    // The low byte names the combo; with kDownQuery its down flag, else 1 when its state equals the
    // second byte. 0 for an unknown id.
    int GetComboStatus(int code) const;
    void ResetCombos(int mask);
    void KeyDown(int key);
    void KeyUp(int key);
    const std::vector<Combo>& Combos() const { return m_combos; }

    void OnKeyDown(int key, int repeat, int scanCode, bool extended) override { KeyDown(key); }
    void OnKeyUp(int key, int repeat, int scanCode, bool extended) override { KeyUp(key); }

private:
    Combo* FindByKey(int key);

    std::vector<Combo> m_combos;
};
