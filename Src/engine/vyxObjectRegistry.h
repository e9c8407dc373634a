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
    // The live object whose handle (its address as a script number) this is, or null for 0, a
    // number that is not a whole address or names no live object. Scripts tend to call several
    // functions on one object in a row: the handle found last answers with one comparison.
    static CEngineObject* FindHandle(double handle) {
        return handle == s_lastHandle ? s_lastObject : FindHandleSlow(handle);
    }

private:
    static CEngineObject* FindHandleSlow(double handle);
    static void Remember(std::uintptr_t address);

    // The last object found and its handle; 0 and null while there is none, so that a handle of
    // 0 gives null as well.
    static inline std::uintptr_t s_lastAddress = 0;
    static inline double s_lastHandle = 0;
    static inline CEngineObject* s_lastObject = nullptr;
};
