// The set of live engine objects. Scripts hold objects as plain numbers, so every number that comes
// back from a script is checked here before it is used as an object.
#pragma once

#include <cstdint>

class CEngineObject;

// Told of every object as it is deleted (from the base destructor: only the address may be used).
class IObjectRemovalListener {
public:
    virtual void OnObjectRemoved(CEngineObject* object) = 0;

protected:
    ~IObjectRemovalListener() = default;
};

class CObjectRegistry {
public:
    static void Add(CEngineObject* object);
    static void Remove(CEngineObject* object);
    static void AddRemovalListener(IObjectRemovalListener* listener);
    static void RemoveRemovalListener(IObjectRemovalListener* listener);
    // The live object at that address, or null for 0, a deleted object or any other number.
    static CEngineObject* Find(std::uintptr_t address);
};
