// Receives the key and character events that a closed console passes on. Listener and console know
// each other both ways; changes that arrive while a listener is being destroyed are queued, so the
// registration stays consistent whichever side goes first.
#pragma once

#include <set>

class CConsole;

class CKeyListener {
public:
    CKeyListener() = default;
    virtual ~CKeyListener() = 0;
    CKeyListener(const CKeyListener&) = delete;
    CKeyListener& operator=(const CKeyListener&) = delete;

    virtual void OnKeyUp(int key, int repeat, int scanCode, bool extended) {}
    virtual void OnKeyDown(int key, int repeat, int scanCode, bool extended) {}
    virtual void OnChar(int character, int repeat) {}

    // The console side of the registration (CConsole::AddKeyListener and RemoveKeyListener).
    void AttachConsole(CConsole* console);
    void DetachConsole(CConsole* console);
    // Ends the busy state and applies the queued registrations.
    void UnregisterAll();
    const std::set<CConsole*>& Consoles() const { return m_consoles; }

private:
    bool m_busy = false;
    std::set<CConsole*> m_consoles;
    std::set<CConsole*> m_consolesToAdd;
    std::set<CConsole*> m_consolesToRemove;
};
