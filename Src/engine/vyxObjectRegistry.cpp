#include "engine/vyxObjectRegistry.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {
std::unordered_set<std::uintptr_t>& LiveObjects() {
    static std::unordered_set<std::uintptr_t> objects;
    return objects;
}

std::vector<IObjectRemovalListener*>& Listeners() {
    static std::vector<IObjectRemovalListener*> listeners;
    return listeners;
}
}  // namespace

void CObjectRegistry::Add(CEngineObject* object) {
    if (object) LiveObjects().insert(reinterpret_cast<std::uintptr_t>(object));
}

void CObjectRegistry::Remove(CEngineObject* object) {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    if (address == s_lastAddress) Remember(0);
    LiveObjects().erase(address);
    if (Listeners().empty()) return;
    // A copy: a listener may leave the list while it is told.
    const std::vector<IObjectRemovalListener*> listeners = Listeners();
    for (IObjectRemovalListener* listener : listeners)
        if (std::find(Listeners().begin(), Listeners().end(), listener) != Listeners().end())
            listener->OnObjectRemoved(object);
}

void CObjectRegistry::AddRemovalListener(IObjectRemovalListener* listener) {
    if (listener) Listeners().push_back(listener);
}

void CObjectRegistry::RemoveRemovalListener(IObjectRemovalListener* listener) { std::erase(Listeners(), listener); }

void CObjectRegistry::Remember(std::uintptr_t address) {
    s_lastAddress = address;
    const auto handle = static_cast<double>(address);
    // An address a double cannot hold exactly is still remembered, but not by its handle.
    const bool exact = handle < 18446744073709551616.0 && static_cast<std::uintptr_t>(handle) == address;
    s_lastHandle = exact ? handle : 0;
    s_lastObject = exact ? reinterpret_cast<CEngineObject*>(address) : nullptr;
}

CEngineObject* CObjectRegistry::Find(std::uintptr_t address) {
    if (address == 0) return nullptr;
    if (address != s_lastAddress) {
        if (!LiveObjects().count(address)) return nullptr;
        Remember(address);
    }
    return reinterpret_cast<CEngineObject*>(address);
}

CEngineObject* CObjectRegistry::FindHandleSlow(double handle) {
    // Only whole numbers inside the address range can be handles; the rest would not even convert.
    if (!(handle >= 1 && handle < 18446744073709551616.0)) return nullptr;
    const auto address = static_cast<std::uintptr_t>(handle);
    if (static_cast<double>(address) != handle) return nullptr;
    return Find(address);
}
