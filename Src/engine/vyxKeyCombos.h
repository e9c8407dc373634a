// Named key combos ('U' for up, '~' for escape, ...) tracked from the key events.
// For now only the registry of combos and their resets; the state machine follows.
#pragma once

#include <vector>

#include "engine/vyxKeyListener.h"

class CKeyCombos : public CKeyListener {
public:
    struct Combo {
        int key;
        char id;
        int alternateKey;
        int state = 0;
        bool down = false;
        bool wasDown = false;
    };

    void AddCombo(int key, char id, int alternateKey);
    // Every combo whose id is `id` gets `key` as its key code.
    void SetCombo(int key, char id, int alternateKey);
    // mode -1 clears every state; mode 8 moves each down flag into was-down and clears it.
    void ResetCombos(int mode);
    const std::vector<Combo>& Combos() const { return m_combos; }

private:
    std::vector<Combo> m_combos;
};
