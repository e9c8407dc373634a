// The rigid-body kit: worlds, collision shapes, bodies with force callbacks, buoyancy, material
// pairs with contact callbacks, triangle collision with per-face attributes, joints, rag dolls and
// ray casts. Everything is in metres and seconds; matrices are 16 floats in the engine's row order
// (row vectors, translation in the fourth row), vectors 3 floats. The engine sees only these
// opaque handles; the kit is built over Bullet, and what Bullet lacks (buoyancy, rag dolls,
// frame-count sleep, the world box) is the kit's own code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyxPlatform::physics {

class CKitWorld;
class CKitShape;
class CKitBody;
class CKitJoint;
class CKitRagDoll;
class CKitRagDollBone;
class CKitContact;
struct SJointUpdate;

// ---- World ----------------------------------------------------------------------------------
CKitWorld* CreateWorld();
// Destroys every body, joint and rag doll of the world with it.
void DestroyWorld(CKitWorld* world);
// Advances the world by dt seconds in equal substeps of at most 1/120 s. Each body's force
// callback runs once at the start of the step; buoyancy, contacts and joint limits are evaluated
// in every substep.
void Step(CKitWorld* world, float dt);
// How many substeps Step cuts dt seconds into; 0 for no time.
int StepSubsteps(float dt);
// Bodies whose bounds leave this box are frozen.
void SetWorldSize(CKitWorld* world, const float* minimum, const float* maximum);
void GetWorldSize(const CKitWorld* world, float* minimum, float* maximum);

// Called for each body the segment crosses (for a triangle collision, for each triangle) with the
// hit normal, the face attribute (0 for none) and the hit parameter (0 at the start, 1 at the end);
// hits beyond the value it returns are no longer reported.
using RayFilter = float (*)(CKitBody* body, const float* normal, int faceAttribute, void* user, float t);
void WorldRayCast(CKitWorld* world, const float* start, const float* end, RayFilter filter, void* user);

// A frozen body is not simulated until it is unfrozen (or woken by an active body touching it).
void FreezeBody(CKitWorld* world, CKitBody* body);
void UnfreezeBody(CKitWorld* world, CKitBody* body);
bool IsBodyFrozen(const CKitBody* body);

// ---- Material groups and contacts -----------------------------------------------------------
int DefaultMaterialGroup(const CKitWorld* world);
int CreateMaterialGroup(CKitWorld* world);
// Begin returns 1 to let the pair collide; process returns 0 to reject one contact; end follows the
// pair. Of a pair with a static body, the static one is the second body; the contact normal points
// toward the first body.
using ContactBegin = int (*)(CKitBody* body0, CKitBody* body1, void* user);
using ContactProcess = int (*)(const CKitContact* contact, void* user);
using ContactEnd = void (*)(void* user);
void SetMaterialCollisionCallbacks(CKitWorld* world, int group0, int group1, void* user, ContactBegin begin,
                                   ContactProcess process, ContactEnd end);
void SetMaterialDefaultFriction(CKitWorld* world, int group0, int group1, float staticFriction, float kineticFriction);
void SetMaterialDefaultElasticity(CKitWorld* world, int group0, int group1, float elasticity);
// The attribute of the triangle-collision face touched, 0 when neither body has one.
int ContactFaceAttribute(const CKitContact* contact);
void ContactPositionAndNormal(const CKitContact* contact, float* position, float* normal);
CKitBody* ContactBody(const CKitContact* contact, int index);

// ---- Shapes ---------------------------------------------------------------------------------
// Convex shapes placed by an offset matrix in body space (null: identity). Capsules and cylinders
// lie along the shape's X axis; a capsule's length includes its two caps.
CKitShape* CreateBox(CKitWorld* world, float dx, float dy, float dz, const float* offset);
CKitShape* CreateEllipsoid(CKitWorld* world, float rx, float ry, float rz, const float* offset);
CKitShape* CreateCapsule(CKitWorld* world, float radius, float length, const float* offset);
CKitShape* CreateCylinder(CKitWorld* world, float radius, float length, const float* offset);
// Null when the points span no volume.
CKitShape* CreateConvexHull(CKitWorld* world, int count, const float* points, int strideBytes, const float* offset);
CKitShape* CreateCompound(CKitWorld* world, int count, CKitShape* const* shapes);
// Cubic metres; the sum of the parts for a compound, 0 for a triangle collision.
float ConvexVolume(const CKitShape* shape);
// Drops the caller's reference; bodies keep their own.
void ReleaseShape(CKitWorld* world, CKitShape* shape);

// Static triangle collision: faces report the attribute they were added with.
CKitShape* CreateTreeCollision(CKitWorld* world);
void TreeCollisionBeginBuild(CKitShape* shape);
void TreeCollisionAddFace(CKitShape* shape, int vertexCount, const float* vertices, int strideBytes, int faceAttribute);
void TreeCollisionEndBuild(CKitShape* shape, bool optimize);
int TreeCollisionFaceCount(const CKitShape* shape);
// The smallest and largest attribute of the faces (0, 0 without faces).
void TreeCollisionAttributeRange(const CKitShape* shape, int* minimum, int* maximum);
// The kit's own stream of a triangle collision: a self-checking triangle list. The write callback
// gets each block; the read callback fills each block and returns false when the bytes run out.
using StreamWrite = void (*)(void* handle, const void* data, std::size_t size);
using StreamRead = bool (*)(void* handle, void* buffer, std::size_t size);
void TreeCollisionSerialize(const CKitShape* shape, StreamWrite write, void* handle);
// Null (and nothing made) when the stream is damaged: wrong magic or version, a count beyond the
// bytes, a float that is not finite, or a checksum that does not match.
CKitShape* CreateTreeCollisionFromSerialization(CKitWorld* world, StreamRead read, void* handle);
// The checksum a whole current-version stream of `size` bytes should end with (for tools and tests
// that change a stream on purpose).
std::uint64_t TreeStreamChecksum(const std::uint8_t* data, std::size_t size);

// The nearest hit of the segment in shape space: its parameter (outside 0..1 when there is none),
// normal and face attribute.
float ShapeRayCast(const CKitShape* shape, const float* start, const float* end, float* normal, int* faceAttribute);
void ShapeBoundingBox(const CKitShape* shape, const float* matrix, float* minimum, float* maximum);

// ---- Bodies ---------------------------------------------------------------------------------
// A body without mass is static.
CKitBody* CreateBody(CKitWorld* world, CKitShape* shape);
// Destroys the body's joints first.
void DestroyBody(CKitWorld* world, CKitBody* body);
// The live body with that number, or null: numbers from scripts are checked here.
CKitBody* FindBody(const CKitWorld* world, std::uint64_t id);
// The number that names the body to scripts, which no other body or object of the run gets; 0 for
// no body.
std::uint64_t BodyId(const CKitBody* body);
void BodySetUserData(CKitBody* body, void* data);
void* BodyGetUserData(const CKitBody* body);
// The rag-doll bone whose body this is, or null.
CKitRagDollBone* BodyGetRagDollBone(const CKitBody* body);
CKitWorld* BodyGetWorld(const CKitBody* body);

using ForceCallback = void (*)(CKitBody* body);
void BodySetForceCallback(CKitBody* body, ForceCallback callback);
void BodySetMass(CKitBody* body, float mass, float ixx, float iyy, float izz);
void BodyGetMass(const CKitBody* body, float* mass, float* ixx, float* iyy, float* izz);
void BodySetMatrix(CKitBody* body, const float* matrix);
void BodyGetMatrix(const CKitBody* body, float* matrix);
CKitShape* BodyGetShape(const CKitBody* body);
void BodySetMaterialGroup(CKitBody* body, int group);
int BodyGetMaterialGroup(const CKitBody* body);
// Bodies freeze on their own (on by default) once their squared speed and squared angular speed
// stay below the thresholds for that many steps.
void BodySetAutoFreeze(CKitBody* body, bool on);
void BodySetFreezeThreshold(CKitBody* body, float speed2, float omega2, int frames);
void BodyGetVelocity(const CKitBody* body, float* velocity);
void BodySetVelocity(CKitBody* body, const float* velocity);
void BodyGetOmega(const CKitBody* body, float* omega);
void BodySetOmega(CKitBody* body, const float* omega);
// The net force of this step; inside the body's force callback.
void BodySetForce(CKitBody* body, const float* force);
// The fluid plane (a, b, c, d; a x + b y + c z + d < 0 is under the surface) for a body's world
// matrix; false when there is no fluid.
using FluidPlaneCallback = bool (*)(void* context, const float* matrix, float* plane);
// Inside the force callback: buoyancy for this step. The lift is -gravity x fluid density x the
// submerged fraction of the body's volume, at the centre of the submerged part; the viscosities damp
// the velocity and the angular velocity in proportion to that fraction.
void BodyAddBuoyancyForce(CKitBody* body, float fluidDensity, float linearViscosity, float angularViscosity,
                          const float* gravity, FluidPlaneCallback plane, void* context);
void BodySetLinearDamping(CKitBody* body, float damping);
void BodySetAngularDamping(CKitBody* body, const float* damping);
// A change of velocity at a point (world).
void BodyAddImpulse(CKitBody* body, const float* velocity, const float* point);
// Each face of the body's collision in world metres.
using PolygonCallback = void (*)(void* user, int vertexCount, const float* vertices);
void BodyForEachPolygon(const CKitBody* body, PolygonCallback callback, void* user);

// ---- Joints ---------------------------------------------------------------------------------
// A null parent ties the child to the static world. Pivots and pins are in world space.
CKitJoint* CreateBall(CKitWorld* world, const float* pivot, CKitBody* child, CKitBody* parent);
void BallSetConeLimits(CKitJoint* joint, const float* pin, float maxCone, float maxTwist);
CKitJoint* CreateHinge(CKitWorld* world, const float* pivot, const float* pin, CKitBody* child, CKitBody* parent);
CKitJoint* CreateSlider(CKitWorld* world, const float* pivot, const float* pin, CKitBody* child, CKitBody* parent);
// Called in every substep; it may stop the joint at a limit (JointUpdateStopAt) and return 1, or
// return 0 to leave it free.
using JointLimitCallback = int (*)(CKitJoint* joint, SJointUpdate* update);
void JointSetLimitCallback(CKitJoint* joint, JointLimitCallback callback);
float HingeGetAngle(const CKitJoint* joint);
float SliderGetPosition(const CKitJoint* joint);
void JointUpdateStopAt(SJointUpdate* update, float limit);
void JointSetUserData(CKitJoint* joint, void* data);
void* JointGetUserData(const CKitJoint* joint);
void JointSetStiffness(CKitJoint* joint, float stiffness);
void DestroyJoint(CKitWorld* world, CKitJoint* joint);
// The joints that tie this body (to another body or to the world).
int BodyJointCount(const CKitBody* body);
// The body's up axis (Y) held along the pin; it still turns about the pin and moves freely.
CKitJoint* CreateUpVector(CKitWorld* world, const float* pin, CKitBody* body);
void UpVectorSetPin(CKitJoint* joint, const float* pin);
// Heard for every joint destroyed, by DestroyJoint or with its body or world.
using JointDestroyCallback = void (*)(void* user, CKitJoint* joint);
void SetJointDestroyCallback(CKitWorld* world, JointDestroyCallback callback, void* user);

// ---- Rag dolls ------------------------------------------------------------------------------
CKitRagDoll* CreateRagDoll(CKitWorld* world);
void DestroyRagDoll(CKitWorld* world, CKitRagDoll* ragDoll);
void RagDollBegin(CKitRagDoll* ragDoll);
// Bones of one rag doll do not collide with each other.
void RagDollEnd(CKitRagDoll* ragDoll);
// A bone placed by its matrix relative to its parent bone's (the world's for a root), with a body of
// that shape and mass, joined to the parent at its own origin by a ball joint with cone limits.
CKitRagDollBone* RagDollAddBone(CKitRagDoll* ragDoll, CKitRagDollBone* parent, void* userData, float mass,
                                const float* matrix, CKitShape* shape, const float* size);
void* RagDollBoneGetUserData(const CKitRagDollBone* bone);
CKitBody* RagDollBoneGetBody(const CKitRagDollBone* bone);
void RagDollBoneGetWorldMatrix(const CKitRagDollBone* bone, float* matrix);
// The cone about coneDir (world) up to maxCone radians, twist up to maxTwist; the minimum cone and
// the bilateral values are not used by this kit.
void RagDollBoneSetLimits(CKitRagDollBone* bone, const float* coneDir, float minCone, float maxCone, float maxTwist,
                          const float* bilateralDir, float negativeBilateral, float positiveBilateral);
// The cone and twist limits last set (0, 0 before).
void RagDollBoneGetLimits(const CKitRagDollBone* bone, float* maxCone, float* maxTwist);
using RagDollTransformCallback = void (*)(CKitRagDollBone* bone);
void RagDollSetTransformCallback(CKitRagDoll* ragDoll, RagDollTransformCallback callback);
void RagDollSetForceCallback(CKitRagDoll* ragDoll, ForceCallback callback);

}  // namespace vyxPlatform::physics
