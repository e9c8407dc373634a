// Cursor and keyboard state calls.
#include <cstring>

#include "platform/window/vyxCursorState.h"
#include "platform/window/vyxMessagePump.h"
#include "platform/window/vyxWindows.h"

using vyxPlatform::CCursorState;

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    // Only the system arrow exists; the engine loads no cursor resources.
    if (name && std::strcmp(name, IDC_ARROW) == 0) return CCursorState::Get().Arrow();
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    return CCursorState::Get().Set(cursor);
}

int ShowCursor(BOOL show) {
    return CCursorState::Get().Show(show != FALSE);
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    *pt = CCursorState::Get().Position();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    CCursorState::Get().SetPosition(x, y);
    return TRUE;
}

short GetKeyState(int vk) {
    return vyxPlatform::CMessagePump::Get().Keys().State(vk);
}

short GetAsyncKeyState(int vk) {
    // The table follows the events as they are pumped, which is as current as SDL knows.
    return static_cast<short>(vyxPlatform::CMessagePump::Get().Keys().State(vk) & 0x8000);
}
