// One particle of a particle source, in the source's local space.
#pragma once

#include <array>

#include "math/vyxVector3D.h"

class CParticle {
public:
    static constexpr int kHistory = 16;

    // What every frame reads and writes comes first, in one cache line with the newest history
    // entry of a short trail; the rest of the history follows.
    float age = 0.0f;         // thirtieths of a second
    float angle = 0.0f;       // radians, in the sprite's plane
    float spin = 0.0f;
    float travelled = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector3D position;
    Vector3D velocity;        // units per second
    bool dead = false;
    // The most recent positions, oldest first; a trail of length n uses entries 0 to n - 1.
    std::array<Vector3D, kHistory> history;
};
