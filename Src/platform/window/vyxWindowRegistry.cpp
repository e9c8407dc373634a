/*
 * Keeps the process-wide record behind the window calls: classes in a map keyed by lower-cased
 * name, owned windows in a vector in creation order, and the active window, all under one mutex.
 * CreateWindow-style callers hand windows in with Add, and Remove or Clear hand them back so the
 * caller destroys the native window after the lock is released. Each Remove and each Clear raises
 * a removal counter, so a caller that looked a window up can compare the count before and after to
 * learn whether it may have gone.
 */
#include "platform/window/vyxWindowRegistry.h"

#include <algorithm>
#include <cctype>

namespace vyxPlatform {

CWindowRegistry& CWindowRegistry::Get() {
    // A function-local static, built on first use with thread-safe initialization.
    static CWindowRegistry registry;
    return registry;
}

std::string CWindowRegistry::Key(const std::string& name) {
    std::string key = name;
    // The cast to unsigned char keeps tolower defined for bytes above 127; folding follows the
    // current C locale.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

bool CWindowRegistry::AddClass(const WNDCLASS& wc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string name = wc.lpszClassName;
    // try_emplace inserts only a new key: "Main" then "MAIN" share the key "main", so the second
    // call fails and the first class stays as it was.
    auto [it, added] = m_classes.try_emplace(Key(name));
    if (!added) return false;
    it->second.name = name;
    it->second.wc = wc;
    // The pointer now aims at the map's own string; std::map nodes never move, so it stays valid
    // until the entry is erased.
    it->second.wc.lpszClassName = it->second.name.c_str();   // the caller's string may not live on
    return true;
}

bool CWindowRegistry::FindClass(const std::string& name, WNDCLASS* out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_classes.find(Key(name));
    if (it == m_classes.end()) return false;
    *out = it->second.wc;
    return true;
}

HWND CWindowRegistry::Add(std::unique_ptr<PlWindow> window, std::uint32_t sdlId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The HWND is the PlWindow's address; the vector may reallocate, but the unique_ptr keeps the
    // object where it is.
    HWND hwnd = window.get();
    m_windows.push_back(Entry{std::move(window), sdlId});
    return hwnd;
}

std::unique_ptr<PlWindow> CWindowRegistry::Remove(HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [hwnd](const Entry& e) { return e.window.get() == hwnd; });
    if (it == m_windows.end()) return nullptr;
    std::unique_ptr<PlWindow> window = std::move(it->window);
    m_windows.erase(it);
    // The release store pairs with the acquire load in Removals.
    m_removals.fetch_add(1, std::memory_order_release);
    // Clearing the active window keeps Active and FromSdlId(0) from returning a window that is
    // about to be destroyed.
    if (m_active == hwnd) m_active = nullptr;
    return window;
}

bool CWindowRegistry::Contains(HWND hwnd) const {
    if (!hwnd) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_windows.begin(), m_windows.end(),
                       [hwnd](const Entry& e) { return e.window.get() == hwnd; });
}

HWND CWindowRegistry::FromSdlId(std::uint32_t sdlId) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (sdlId == 0) {
        if (m_active) return m_active;
        // Without an active window the newest one (the back of the vector) takes the event.
        return m_windows.empty() ? nullptr : m_windows.back().window.get();
    }
    for (const Entry& e : m_windows)
        if (e.sdlId == sdlId) return e.window.get();
    return nullptr;
}

HWND CWindowRegistry::LastCreated() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows.empty() ? nullptr : m_windows.back().window.get();
}

std::vector<HWND> CWindowRegistry::All() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<HWND> all;
    for (const Entry& e : m_windows) all.push_back(e.window.get());
    return all;
}

HWND CWindowRegistry::Active() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_active;
}

void CWindowRegistry::SetActive(HWND hwnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active = hwnd;
}

std::vector<std::unique_ptr<PlWindow>> CWindowRegistry::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::unique_ptr<PlWindow>> windows;
    for (Entry& e : m_windows) windows.push_back(std::move(e.window));
    m_windows.clear();
    // One increment however many windows were cleared: the count only has to change.
    m_removals.fetch_add(1, std::memory_order_release);
    m_classes.clear();
    m_active = nullptr;
    return windows;
}

}  // namespace vyxPlatform
