#include "engine/vyxObjectRegistry.h"

#include <unordered_set>

namespace {
std::unordered_set<std::uintptr_t>& LiveObjects() {
    static std::unordered_set<std::uintptr_t> objects;
    return objects;
}

// Scripts tend to call several functions on one object in a row: the last live address found
// answers those without a look-up. Removing that object forgets it.
std::uintptr_t g_lastFound = 0;
}  // namespace

void CObjectRegistry::Add(CEngineObject* object) {
    if (object) LiveObjects().insert(reinterpret_cast<std::uintptr_t>(object));
}

void CObjectRegistry::Remove(CEngineObject* object) {
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    if (address == g_lastFound) g_lastFound = 0;
    LiveObjects().erase(address);
}

CEngineObject* CObjectRegistry::Find(std::uintptr_t address) {
    if (address == 0) return nullptr;
    if (address != g_lastFound) {
        if (!LiveObjects().count(address)) return nullptr;
        g_lastFound = address;
    }
    return reinterpret_cast<CEngineObject*>(address);
}
