/*
 * Keeps combos in insertion order and changes them in place: SetCombo rekeys every combo with the
 * id, and ResetCombos clears the states or shifts the down flags.
 */
#include "engine/vyxKeyCombos.h"

void CKeyCombos::AddCombo(int key, char id, int alternateKey) { m_combos.push_back({key, id, alternateKey}); }

void CKeyCombos::SetCombo(int key, char id, int alternateKey) {
    for (Combo& c : m_combos)
        if (c.id == id) c.key = key;
}

void CKeyCombos::ResetCombos(int mode) {
    for (Combo& c : m_combos) {
        // Any mode other than -1 or 8 leaves every combo as it is.
        if (mode == -1) {
            c.state = 0;
        } else if (mode == 8) {
            c.wasDown = c.down;
            c.down = false;
        }
    }
}
