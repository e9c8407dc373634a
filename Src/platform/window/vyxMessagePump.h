// Moves SDL's events into the message queue as Windows messages, and keeps what those messages
// change (window sizes and positions, the active window) up to date on the way.
#pragma once

#include "platform/window/vyxKeyStateTable.h"
#include "platform/window/vyxMessageQueue.h"
#include "platform/window/vyxSdlEventTranslator.h"

namespace vyxPlatform {

class CMessagePump {
public:
    static CMessagePump& Get();

    CMessageQueue& Queue() { return m_queue; }
    CKeyStateTable& Keys() { return m_keys; }

    // Translates every waiting SDL event (nothing while SDL video is down).
    void Pump();
    // Waits up to `ms` for one SDL event and translates it; false when none came.
    bool WaitForEvent(unsigned ms);

private:
    CMessagePump();
    void Deliver(const SDL_Event& event);
    static void ApplyState(const MSG& msg);

    CMessageQueue m_queue;
    CKeyStateTable m_keys;
    CSdlEventTranslator m_translator;
};

}  // namespace vyxPlatform
