/*
 * The listener's side of its registration with consoles. While m_busy is set, attach and detach go
 * into queues. UnregisterAll applies the queues and clears the flag.
 */
#include "screen/vyxKeyListener.h"

#include "screen/vyxConsole.h"

CKeyListener::~CKeyListener() {
    m_busy = true;
    // Removal calls back into DetachConsole, which queues while busy: the walk sees no change.
    for (CConsole* console : m_consoles) console->RemoveKeyListener(this);
    // Applies the detaches the loop queued, so m_consoles ends up empty of those consoles.
    UnregisterAll();
}

void CKeyListener::AttachConsole(CConsole* console) {
    // Sets ignore duplicates, so attaching twice records one console.
    if (m_busy)
        m_consolesToAdd.insert(console);
    else
        m_consoles.insert(console);
}

void CKeyListener::DetachConsole(CConsole* console) {
    if (m_busy)
        m_consolesToRemove.insert(console);
    else
        m_consoles.erase(console);
}

void CKeyListener::UnregisterAll() {
    m_busy = false;
    m_consoles.insert(m_consolesToAdd.begin(), m_consolesToAdd.end());
    for (CConsole* console : m_consolesToRemove) m_consoles.erase(console);
    m_consolesToAdd.clear();
    m_consolesToRemove.clear();
}
