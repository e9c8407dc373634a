// CBoid: one member of a flock, bound to one model object. The flock steers it from its
// neighbours and a wander target of its own and orients its object.
#pragma once

#include <cstdint>

#include "math/vyxVector3D.h"

class CPMObject;

class CBoid {
public:
    // Joins with the object's scale and position, a slow speed, a random wrap delay and a random
    // heading.
    explicit CBoid(CPMObject* object);

    void SetDirection(const Vector3D& direction);
    // The bound object, null once it was deleted.
    CPMObject* GetObject() const;
    std::uint64_t GetHandle() const { return m_object; }

    float pitch = 0.0f;           // radians, -0.5 to 0.5
    float yaw = 0.0f;
    float roll = 0.0f;            // grows to pi/2 while the object is dead
    float yawRate = 0.0f;         // radians per update
    Vector3D target;              // wander target
    float targetWeight = 0.0f;    // share of the target in the heading
    float retargetTimer = 0.0f;   // seconds until a new target
    Vector3D alignment;           // neighbours' directions, weighted
    Vector3D pull;                // pairwise pulls
    int neighbours = 0;
    Vector3D scale;               // the object's scale when it joined
    Vector3D position;            // where the flock last saw the object
    Vector3D direction;           // unit heading
    float speed = 0.1f;
    float wrapTimer = 0.0f;       // seconds until the next wrap check

private:
    std::uint64_t m_object = 0;   // a handle: the flock outlives objects scripts destroy
};
