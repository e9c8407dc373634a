#include "engine/vyxObjectRegistry.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {
std::unordered_set<std::uintptr_t>& LiveObjects() {
    static std::unordered_set<std::uintptr_t> objects;
    return objects;
}

// Scripts tend to call several functions on one object in a row: the last live address found
// answers those without a look-up. Removing that object forgets it.
std::uintptr_t g_lastFound = 0;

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
    if (address == g_lastFound) g_lastFound = 0;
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

CEngineObject* CObjectRegistry::Find(std::uintptr_t address) {
    if (address == 0) return nullptr;
    if (address != g_lastFound) {
        if (!LiveObjects().count(address)) return nullptr;
        g_lastFound = address;
    }
    return reinterpret_cast<CEngineObject*>(address);
}
