// What the kit calls back during a step: the body force callback, the contact callbacks, the joint
// limits, the water plane for buoyancy, the ray filter of intersectall and the debug lines; and the
// subsystem's global gravity.
#pragma once

#include <cstdint>

#include "math/vyxVector3D.h"
#include "platform/physics/vyxPhysicsKit.h"

class CTransformable;

namespace vyxLib {

// The gravity of every body force callback, unscaled (980 by default).
float GetPhysicsGravity();
void SetPhysicsGravity(float g);
// How much faster than at real gravity (9.8 in the kit's metres) things move under the gravity
// set: at least 1, 10 at the engine's default of 980.
float PhysicsSpeedScale();
// True while the Lua global DEBUGCOL is above 0 (refreshed by the world's update).
void SetPhysicsDebug(bool on);
bool IsPhysicsDebug();

// Where a body is, in the kit's metres.
Vector3D BodyPosition(const vyxPlatform::physics::CKitBody* body);

void BodyForceCallback(vyxPlatform::physics::CKitBody* body);
// A rag-doll bone's body: the bone's accumulated force, half gravity (much more near the surface),
// and the velocities faded by the frame time.
void RagDollBoneForceCallback(vyxPlatform::physics::CKitBody* body);
// A rag-doll bone's new place becomes its skeleton bone's matrix (scene units).
void RagDollTransformCallback(vyxPlatform::physics::CKitRagDollBone* bone);
int ContactBeginCallback(vyxPlatform::physics::CKitBody* body0, vyxPlatform::physics::CKitBody* body1, void* user);
int ContactProcessCallback(const vyxPlatform::physics::CKitContact* contact, void* user);
void ContactEndCallback(void* user);
int SliderLimitCallback(vyxPlatform::physics::CKitJoint* joint, vyxPlatform::physics::SJointUpdate* update);
int HingeLimitCallback(vyxPlatform::physics::CKitJoint* joint, vyxPlatform::physics::SJointUpdate* update);
bool WaterPlaneCallback(void* context, const float* matrix, float* plane);
// Draws a body's faces as debug lines (scene units).
void DrawBodyLines(const vyxPlatform::physics::CKitBody* body);

// What intersectall's world ray found so far.
struct SWorldRayRecord {
    bool levelHit = false;
    CTransformable* object = nullptr;
    vyxPlatform::physics::CKitBody* body = nullptr;
    std::int32_t faceId = -1;
    float best = 1.2f;
    // The nearest level face the ray crossed (before best), which saves casting against the level again.
    float levelT = 2.0f;
    int levelAttribute = 0;
};
float WorldRayFilter(vyxPlatform::physics::CKitBody* body, const float* normal, int faceAttribute, void* user, float t);

}  // namespace vyxLib
