// One particle of a particle source, in the source's local space.
#pragma once

#include "math/vyxVector3D.h"

// Only what every frame reads and writes: 52 bytes, so a source's particles stay in the cache from
// the update to the draw. The positions a trail passes through are kept by the source beside them.
class CParticle {
public:
    float age = 0.0f;         // thirtieths of a second
    float angle = 0.0f;       // radians, in the sprite's plane
    float spin = 0.0f;
    float travelled = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    Vector3D position;
    Vector3D velocity;        // units per second
    bool dead = false;
};
