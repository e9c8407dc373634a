/*
 * Keeps the live engine objects in a flat key table by handle, and a list of removal listeners;
 * both are function-local statics made on first use. Add takes a fresh handle from CHandleIds and
 * enters the object. Remove drops the entry, clears the one-entry cache of the last object found
 * when it names that handle, and then tells the listeners. Find answers the cached handle with one
 * comparison, and otherwise looks in the table and caches what it found, so the cache must be
 * cleared before an object goes or Find would still hand it out.
 */
#include "engine/vyxObjectRegistry.h"

#include <algorithm>
#include <vector>

#include "engine/vyxEngineObject.h"
#include "engine/vyxKeyTable.h"
#include "platform/system/vyxHandleIds.h"

using vyxPlatform::CHandleIds;

namespace {
struct SLiveObject {
    std::uint64_t handle;
    CEngineObject* object;
};

struct SLiveObjectTraits {
    static std::uint64_t Key(const SLiveObject& entry) { return entry.handle; }
    // A handle of 0 marks an empty slot, so Find turns 0 away before it looks.
    static bool Empty(const SLiveObject& entry) { return entry.handle == 0; }
    static SLiveObject None() { return SLiveObject{0, nullptr}; }
};

// Every script call on an object looks its handle up here: a flat table, so a look-up costs one
// cache line rather than a walk through a node-based map's scattered nodes.
CKeyTable<SLiveObject, SLiveObjectTraits>& LiveObjects() {
    static CKeyTable<SLiveObject, SLiveObjectTraits> objects;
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
    LiveObjects().Insert(SLiveObject{handle, object});
    return handle;
}

void CObjectRegistry::Remove(CEngineObject* object) {
    if (!object) return;
    const std::uint64_t handle = object->GetHandle();
    // Cleared before the entry leaves the table: otherwise FindHandle's cached number would go on
    // answering with the deleted object.
    if (handle == s_lastHandle) Remember(0, nullptr);
    LiveObjects().Remove(handle);
    if (Listeners().empty()) return;
    // A copy: a listener may leave the list while it is told.
    const std::vector<IObjectRemovalListener*> listeners = Listeners();
    // Only a listener still registered at this point is told, so one that an earlier listener's
    // callback removed is skipped.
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
        const SLiveObject* live = LiveObjects().Find(handle);
        if (!live) return nullptr;
        Remember(handle, live->object);
    }
    return s_lastObject;
}

CEngineObject* CObjectRegistry::FindHandleSlow(double handle) { return Find(CHandleIds::FromNumber(handle)); }
