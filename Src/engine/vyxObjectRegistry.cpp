#include "engine/vyxObjectRegistry.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "platform/system/vyxHandleIds.h"

using vyxPlatform::CHandleIds;

namespace {
std::unordered_map<std::uint64_t, CEngineObject*>& LiveObjects() {
    static std::unordered_map<std::uint64_t, CEngineObject*> objects;
    return objects;
}

std::vector<IObjectRemovalListener*>& Listeners() {
    static std::vector<IObjectRemovalListener*> listeners;
    return listeners;
}
}  // namespace

std::uint64_t CObjectRegistry::Add(CEngineObject* object) {
    if (!object) return 0;
    const std::uint64_t handle = CHandleIds::Next();
    LiveObjects().emplace(handle, object);
    return handle;
}

void CObjectRegistry::Remove(CEngineObject* object) {
    if (!object) return;
    const std::uint64_t handle = object->GetHandle();
    if (handle == s_lastHandle) Remember(0, nullptr);
    LiveObjects().erase(handle);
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

void CObjectRegistry::Remember(std::uint64_t handle, CEngineObject* object) {
    s_lastHandle = handle;
    s_lastNumber = static_cast<double>(handle);
    s_lastObject = object;
}

CEngineObject* CObjectRegistry::Find(std::uint64_t handle) {
    if (handle == 0) return nullptr;
    if (handle != s_lastHandle) {
        const auto it = LiveObjects().find(handle);
        if (it == LiveObjects().end()) return nullptr;
        Remember(handle, it->second);
    }
    return s_lastObject;
}

CEngineObject* CObjectRegistry::FindHandleSlow(double handle) { return Find(CHandleIds::FromNumber(handle)); }
