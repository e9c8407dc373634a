// The cursor as Windows keeps it: a display counter (shown while >= 0), the current cursor image
// (none hides it too) and the cursor position in screen coordinates.
#pragma once

#include <mutex>

#include "platform/window/vyxWindows.h"

struct PlCursor {
    const char* name;
};

namespace vyxPlatform {

class CCursorState {
public:
    static CCursorState& Get();

    int Show(bool show);
    int DisplayCount() const;
    HCURSOR Arrow();
    HCURSOR Set(HCURSOR cursor);
    bool Visible() const;
    // Screen coordinates: the window's client origin plus the position inside it. Windows without
    // a display keep the last position set; so does a warp until the pointer is seen to move.
    POINT Position() const;
    void SetPosition(int x, int y);
    void Reset();

private:
    void Apply() const;

    mutable std::mutex m_mutex;
    PlCursor m_arrow{"arrow"};
    int m_displayCount = 0;
    HCURSOR m_current = &m_arrow;
    POINT m_stored;
    // A warp reaches SDL's pointer state only when the display's event for it is pumped.
    mutable bool m_warpPending = false;
    POINT m_beforeWarp{};
};

}  // namespace vyxPlatform
