/*
 * Combos kept in a list. A key event updates the first combo bound to that key, by its key or its
 * alternate key: its state, down flags and time. Queries and resets go by id or by state mask.
 */
#include "screen/vyxKeyCombos.h"

#include "platform/window/vyxWindows.h"

void CKeyCombos::AddCombo(int key, char id, int alternateKey) {
    Combo combo{key, alternateKey, id};
    // Starting the clock now makes a press within 100 ms of adding read as repressed.
    combo.tick = GetTickCount();
    m_combos.push_back(combo);
}

void CKeyCombos::SetCombo(int key, char id, int alternateKey) {
    for (Combo& c : m_combos) {
        if (c.id != id) continue;
        c.key = key;
        if (alternateKey != -1) c.alternateKey = alternateKey;
    }
}

int CKeyCombos::GetComboStatus(int code) const {
    // For example, 0x0155 asks whether 'U' is in state 1 (pressed), and 0x0855 asks whether 'U' is
    // down. Only the first combo with that id answers.
    const char id = static_cast<char>(code & 0xFF);
    for (const Combo& c : m_combos) {
        if (c.id != id) continue;
        if (code & kDownQuery) return c.down ? 1 : 0;
        return c.state == ((code >> 8) & 0xFF) ? 1 : 0;
    }
    return 0;
}

void CKeyCombos::ResetCombos(int mask) {
    for (Combo& c : m_combos) {
        // -1 is tested first because it has every bit set and would match any state.
        if (mask == -1) {
            c.state = STATE_NONE;
        } else if (mask == kResetDown) {
            c.wasDown = c.down;
            c.down = false;
        } else if (c.state & mask) {
            c.state = STATE_NONE;
        }
    }
}

CKeyCombos::Combo* CKeyCombos::FindByKey(int key) {
    for (Combo& c : m_combos)
        if (c.key == key || c.alternateKey == key) return &c;
    return nullptr;
}

void CKeyCombos::KeyDown(int key) {
    const std::uint32_t now = GetTickCount();
    Combo* c = FindByKey(key);
    if (!c) return;
    // A held key repeats its key-down: it stays pressed however fast the repeats come.
    if (c->state != STATE_PRESSED) c->state = now - c->tick < kQuickRepressMs ? STATE_REPRESSED : STATE_PRESSED;
    c->wasDown = c->down;
    c->down = true;
    c->tick = now;
}

void CKeyCombos::KeyUp(int key) {
    const std::uint32_t now = GetTickCount();
    Combo* c = FindByKey(key);
    if (!c) return;
    // A repressed combo keeps that state through its release, so it can still be read after the
    // key is up.
    if (c->state != STATE_REPRESSED) c->state = STATE_RELEASED;
    c->wasDown = c->down;
    c->down = false;
    c->tick = now;
}
