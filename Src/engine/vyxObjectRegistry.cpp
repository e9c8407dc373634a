#include "engine/vyxObjectRegistry.h"

#include <unordered_set>

namespace {
std::unordered_set<std::uintptr_t>& LiveObjects() {
    static std::unordered_set<std::uintptr_t> objects;
    return objects;
}
}  // namespace

void CObjectRegistry::Add(CEngineObject* object) {
    if (object) LiveObjects().insert(reinterpret_cast<std::uintptr_t>(object));
}

void CObjectRegistry::Remove(CEngineObject* object) { LiveObjects().erase(reinterpret_cast<std::uintptr_t>(object)); }

CEngineObject* CObjectRegistry::Find(std::uintptr_t address) {
    if (address == 0 || !LiveObjects().count(address)) return nullptr;
    return reinterpret_cast<CEngineObject*>(address);
}
