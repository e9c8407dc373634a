// Rag dolls of the kit: bones with bodies, each joined to its parent bone by a ball joint at its own
// origin, limited to a cone; bones of one rag doll do not collide with each other.
#pragma once

#include <memory>
#include <vector>

#include <LinearMath/btTransform.h>

#include "platform/physics/vyxPhysicsKit.h"

namespace vyxPlatform::physics {

class CKitRagDollBone {
public:
    CKitRagDoll* ragDoll = nullptr;
    CKitRagDollBone* parent = nullptr;
    void* userData = nullptr;
    CKitBody* body = nullptr;
    CKitJoint* joint = nullptr;   // to the parent's body; null for a root
    btVector3 size{0, 0, 0};
    float maxCone = 0.0f;
    float maxTwist = 0.0f;
};

class CKitRagDoll {
public:
    explicit CKitRagDoll(CKitWorld* w) : world(w) {}

    CKitWorld* world;
    std::vector<std::unique_ptr<CKitRagDollBone>> bones;
    RagDollTransformCallback transformCallback = nullptr;
    ForceCallback forceCallback = nullptr;
};

}  // namespace vyxPlatform::physics
