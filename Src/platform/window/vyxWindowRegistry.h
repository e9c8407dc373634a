// The registered window classes, the live windows and the active one. The window calls run on the
// main thread; the lock is there for PostMessage, which checks its window from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/window/vyxPlWindow.h"

namespace vyxPlatform {

class CWindowRegistry {
public:
    static CWindowRegistry& Get();

    // Class names compare without case, as on Windows. A second registration of a name fails.
    bool AddClass(const WNDCLASS& wc);
    bool FindClass(const std::string& name, WNDCLASS* out) const;

    HWND Add(std::unique_ptr<PlWindow> window, std::uint32_t sdlId);
    // Forgets the window and hands it back for destruction.
    std::unique_ptr<PlWindow> Remove(HWND hwnd);
    bool Contains(HWND hwnd) const;
    // How many windows have been forgotten so far: a window found while it stays the same is
    // still there.
    std::uint64_t Removals() const { return m_removals.load(std::memory_order_acquire); }
    // Id 0: the window that takes events addressed to no window (the active one, else the newest).
    HWND FromSdlId(std::uint32_t sdlId) const;
    HWND LastCreated() const;
    std::vector<HWND> All() const;

    // The window with input focus; nullptr when none has it.
    HWND Active() const;
    void SetActive(HWND hwnd);

    // Forgets classes and windows; the windows come back for destruction.
    std::vector<std::unique_ptr<PlWindow>> Clear();

private:
    struct Entry {
        std::unique_ptr<PlWindow> window;
        std::uint32_t sdlId = 0;
    };
    struct ClassEntry {
        std::string name;
        WNDCLASS wc;
    };
    static std::string Key(const std::string& name);

    mutable std::mutex m_mutex;
    std::map<std::string, ClassEntry> m_classes;
    std::vector<Entry> m_windows;                // in creation order
    HWND m_active = nullptr;
    std::atomic<std::uint64_t> m_removals{0};
};

}  // namespace vyxPlatform
