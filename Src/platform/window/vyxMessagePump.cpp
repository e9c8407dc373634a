/*
 * Owns the process's message queue, the key table and the translator that fills both, as one
 * instance made on first use. Pump drains every waiting SDL event, and WaitForEvent takes at most
 * one. Each event goes through the translator. Every message it yields first updates window
 * geometry and the active window, then is posted. Nothing happens while SDL video is down.
 */
#include "platform/window/vyxMessagePump.h"

#include "platform/window/vyxSdlVideo.h"
#include "platform/window/vyxWindowRegistry.h"

namespace vyxPlatform {

CMessagePump& CMessagePump::Get() {
    static CMessagePump pump;
    return pump;
}

CMessagePump::CMessagePump()
    : m_translator(m_keys, [](std::uint32_t id) { return CWindowRegistry::Get().FromSdlId(id); }) {}

void CMessagePump::Pump() {
    if (!CSdlVideo::IsUp()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Deliver(event);
}

bool CMessagePump::WaitForEvent(unsigned ms) {
    if (!CSdlVideo::IsUp()) return false;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, static_cast<int>(ms))) return false;
    Deliver(event);
    return true;
}

void CMessagePump::Deliver(const SDL_Event& event) {
    for (const MSG& msg : m_translator.Translate(event)) {
        // State is applied before posting, so when a message is taken, its window's size and
        // position and the active window already reflect it.
        ApplyState(msg);
        m_queue.Post(msg);
    }
}

void CMessagePump::ApplyState(const MSG& msg) {
    HWND hwnd = msg.hwnd;
    switch (msg.message) {
    case WM_SIZE:
        // Minimize messages carry no size and are skipped, so a window keeps its last client size
        // while minimized.
        if (msg.wParam == SIZE_RESTORED || msg.wParam == SIZE_MAXIMIZED) {
            hwnd->width = LOWORD(static_cast<std::uintptr_t>(msg.lParam));
            hwnd->height = HIWORD(static_cast<std::uintptr_t>(msg.lParam));
        }
        break;
    case WM_MOVE:
        // Read as short so negative positions survive the 16-bit packing: 0xFFF6 becomes -10.
        hwnd->x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(msg.lParam)));
        hwnd->y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(msg.lParam)));
        break;
    case WM_ACTIVATE:
        if (msg.wParam != WA_INACTIVE) {
            CWindowRegistry::Get().SetActive(hwnd);
        } else if (CWindowRegistry::Get().Active() == hwnd) {
            CWindowRegistry::Get().SetActive(nullptr);
        }
        break;
    default: break;
    }
}

}  // namespace vyxPlatform
