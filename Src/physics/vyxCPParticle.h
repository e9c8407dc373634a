// The records of the Verlet particle solvers (the soft bodies of model objects and the ropes): a
// particle, and a distance between two of them.
#pragma once

#include <string>

#include "math/vyxVector3D.h"

struct CCPParticle {
    std::string name;
    Vector3D position;
    Vector3D previous;
    Vector3D acceleration;
    float invMass = 1.0f;   // 0: never moved by integration or constraints
    float radius = 0.0f;
    float friction = 0.0f;
};

struct CCPConstraint {
    std::string name;
    int a = 0;
    int b = 0;
    float rest = 0.0f;
};

namespace vyxLib {

// One Verlet step of a particle: the acceleration (plus gravity) scaled by dt squared over the
// inverse mass, the velocity kept as the distance from the previous position. Pinned particles
// (inverse mass 0) stay.
inline void VerletStep(CCPParticle& p, const Vector3D& gravity, float dt) {
    if (p.invMass == 0.0f) return;
    const Vector3D next = p.position + (p.position - p.previous) + (p.acceleration + gravity) * (dt * dt / p.invMass);
    p.previous = p.position;
    p.position = next;
}

// Moves the two particles toward the rest length in proportion to their inverse masses, scaled by
// `share`. Two pinned particles, or a distance of no length, leave both where they are.
inline void RelaxDistance(CCPParticle& a, CCPParticle& b, const Vector3D& d, float length, float rest, float share) {
    const float weights = a.invMass + b.invMass;
    if (weights == 0.0f) return;
    const float h = (length - rest) / (length * weights);
    a.position += d * (share * a.invMass * h);
    b.position -= d * (share * b.invMass * h);
}

}  // namespace vyxLib
