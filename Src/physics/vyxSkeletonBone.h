// One bone of a skeleton: its joints and bodies in the kit, the force scripts add to it, its place,
// the object vertices skinned to it and the animation bones that stand for it.
#pragma once

#include <string>
#include <vector>

#include "math/vyxMatrix4D.h"
#include "math/vyxVector3D.h"
#include "platform/physics/vyxPhysicsKit.h"

class CSkeleton;

class CSkeletonBone {
public:
    struct SVertexLink {
        int vertex;
        Vector3D offset;
    };

    vyxPlatform::physics::CKitJoint* linkJoint = nullptr;
    CSkeleton* owner = nullptr;
    vyxPlatform::physics::CKitRagDollBone* ragDollBone = nullptr;
    vyxPlatform::physics::CKitBody* body = nullptr;
    Vector3D force;
    int parent = -1;
    Matrix4D matrix{1.0f};   // world, scene units
    std::vector<SVertexLink> vertexLinks;
    std::vector<std::string> subBones;
    bool subBonesFull = false;   // a sub-bone beyond the most a bone takes was refused (and logged)
    std::string name;
};
