// The set of live engine objects by handle. Scripts hold objects as plain numbers, so every number
// that comes back from a script is looked up here before it is used as an object.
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
    // Enters the object and returns its handle, a number no other object of the run gets.
    static std::uint64_t Add(CEngineObject* object);
    static void Remove(CEngineObject* object);
    static void AddRemovalListener(IObjectRemovalListener* listener);
    static void RemoveRemovalListener(IObjectRemovalListener* listener);
    // The live object with that handle, or null for 0 or the handle of a deleted object.
    static CEngineObject* Find(std::uint64_t handle);
    // The live object that a script number names, or null for 0, a number that is no whole handle
    // or names no live object. Scripts tend to call several functions on one object in a row: the
    // handle found last answers with one comparison.
    static CEngineObject* FindHandle(double handle) {
        return handle == s_lastNumber ? s_lastObject : FindHandleSlow(handle);
    }

private:
    static CEngineObject* FindHandleSlow(double handle);
    static void Remember(std::uint64_t handle, CEngineObject* object);

    // The last object found and its handle; 0 and null while there is none, so that a handle of
    // 0 gives null as well.
    static inline std::uint64_t s_lastHandle = 0;
    static inline double s_lastNumber = 0;
    static inline CEngineObject* s_lastObject = nullptr;
};
