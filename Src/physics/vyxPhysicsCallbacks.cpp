/*
 * Callbacks for the physics kit. The force callbacks apply gravity, queued script forces, water
 * sinking and buoyancy, velocity fades, speed clamps and one-shot resets to bodies and ragdoll
 * bones. The transform callback copies ragdoll bone matrices out, the contact callback records
 * what each body touched, the joint callbacks hold sliders and hinges inside their limits, and the
 * ray filter keeps the nearest hit. The kit works in metres and the engine in scene units, so
 * positions are converted by a factor of 100 throughout. Gravity and the debug switch are
 * file-wide state that the setters change.
 */
#include "physics/vyxPhysicsCallbacks.h"

#include <algorithm>
#include <cmath>

#include "content/models/vyxPMObject.h"
#include "engine/vyxScene.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMath.h"
#include "physics/vyxBodyData.h"
#include "physics/vyxSkeleton.h"

namespace kit = vyxPlatform::physics;

namespace vyxLib {

namespace {
// The default of 980 gives PhysicsSpeedScale 10.
float g_gravity = 980.0f;
bool g_debug = false;

// The fade of one step: a share of the velocity taken away, as the frame time gives it.
float FadeShare(float fade, float frameTime) {
    // The share is fade * 0.0005 / frameTime, kept within 0.01..0.999, and 0.999 is used when
    // frameTime is 0. For example, fade 30 at 0.02 s gives 0.75, so 25% of the velocity stays, and
    // fade 5 gives 0.125.
    return std::clamp(frameTime > 0 ? fade * 0.0005f / frameTime : 0.999f, 0.01f, 0.999f);
}

CWater* Water() {
    CEngine* engine = GetEngine();
    return engine ? engine->GetWater() : nullptr;
}

float BodyMass(const kit::CKitBody* body) {
    float m, ixx, iyy, izz;
    // The inertia values are read only because the call fills them; the mass is all that is used.
    kit::BodyGetMass(body, &m, &ixx, &iyy, &izz);
    return m;
}

// Near or above the surface a body is pushed down by `factor` times its weight; never one deep
// below the origin. Asked in every substep where the body is then: a body that falls through the
// surface within a frame is not pushed for the rest of it.
void SinkPush(const float* position, float factor, float mass, float* force) {
    CWater* water = Water();
    const Vector3D p = Vector3D(position[0], position[1], position[2]) * 100.0f;
    // Positions are in metres, so they are scaled up to scene units first. With a water height of
    // 50 the threshold is -70, so a body at y -50 is pushed down and one at -100 is not.
    if (water && p.y > -200.0f && p.y > -water->GetHeight(p) - 20.0f) force[1] -= g_gravity * factor * mass;
}

void BodySinkForce(kit::CKitBody* body, const float* position, float* force) {
    if (const CBodyData* data = CBodyData::Of(body)) SinkPush(position, data->sinkFactor, BodyMass(body), force);
}

void BoneSinkForce(kit::CKitBody* body, const float* position, float* force) {
    // Ragdoll bones always sink with 10 times their weight.
    SinkPush(position, 10.0f, BodyMass(body), force);
}

// The step's force, and the position's with it, set to nothing.
void ClearForce(kit::CKitBody* body) {
    const float none[3] = {0.0f, 0.0f, 0.0f};
    kit::BodySetForce(body, none);
    // The null callback also removes the sink push that was installed for this step.
    kit::BodySetPositionForce(body, nullptr);
}
}  // namespace

Vector3D BodyPosition(const kit::CKitBody* body) {
    Matrix4D m;
    kit::BodyGetMatrix(body, m.Data());
    return m.GetPosition();
}

float GetPhysicsGravity() { return g_gravity; }
void SetPhysicsGravity(float g) { g_gravity = g; }
// Never below 1: gravity 980 gives sqrt(100) = 10, and 9.8 or less gives 1.
float PhysicsSpeedScale() { return std::max(1.0f, std::sqrt(std::fabs(g_gravity) / 9.8f)); }
void SetPhysicsDebug(bool on) { g_debug = on; }
bool IsPhysicsDebug() { return g_debug; }

void BodyForceCallback(kit::CKitBody* body) {
    const float g = g_gravity;
    // With near-zero gravity everything below is skipped, including queued forces, fades and a
    // requested reset.
    if (std::fabs(g) < 0.001f) return;
    CBodyData* data = CBodyData::Of(body);
    if (!data) return;
    const float m = BodyMass(body);
    // noGravity skips only the base weight; extraGravity below still applies.
    if (!data->noGravity) data->force.y -= g * m;
    const Vector3D p = BodyPosition(body) * 100.0f;
    CEngine* engine = GetEngine();
    // Debug lines are drawn only for bodies within 2000 scene units of the camera.
    if (g_debug && engine && (p - *engine->GetCameraPos()).Length() < 2000.0f) DrawBodyLines(body);
    CWater* water = Water();
    // Installed on every call because ClearForce in an earlier step may have removed it.
    kit::BodySetPositionForce(body, BodySinkForce);
    if (data->extraGravity != 0.0f) data->force.y -= g * m * data->extraGravity;
    if (data->force.x != 0.0f || data->force.y != 0.0f || data->force.z != 0.0f) {
        // The weight is folded into data->force, so it reaches the kit only through this call.
        // Zeroing the force afterwards makes a queued script force last one step.
        kit::BodySetForce(body, &data->force.x);
        data->force = Vector3D();
    }
    // Buoyancy needs both the body's flag and a water object.
    if (data->buoyancy && water) {
        const float weight[3] = {0.0f, -g * m, 0.0f};
        kit::BodyAddBuoyancyForce(body, data->fluidDensity, data->linearViscosity, data->angularViscosity, weight,
                                  WaterPlaneCallback, nullptr);
    }
    const float frameTime = engine ? engine->GetFrameTime() : 0.0f;
    if (data->angularFade > 0.0f) {
        Vector3D w;
        kit::BodyGetOmega(body, &w.x);
        w *= 1.0f - FadeShare(data->angularFade, frameTime);
        kit::BodySetOmega(body, &w.x);
    }
    if (data->linearFade > 0.0f) {
        Vector3D v;
        kit::BodyGetVelocity(body, &v.x);
        v *= 1.0f - FadeShare(data->linearFade, frameTime);
        const float speed = v.Length();
        // The clamp works only inside the linear fade branch, so speedClamp has no effect while
        // linearFade is 0. For example, maxSpeed 10 and speed 20 scale v by 0.5 and drop this
        // step's force and sink push.
        if (data->speedClamp && speed > data->maxSpeed) {
            v *= data->maxSpeed / speed;
            ClearForce(body);
        }
        kit::BodySetVelocity(body, &v.x);
    }
    // Done last so that a reset overrides the fades and the clamp; the flag is cleared, so it acts
    // once.
    if (data->resetRequested) {
        const float none[3] = {0.0f, 0.0f, 0.0f};
        kit::BodySetVelocity(body, none);
        kit::BodySetOmega(body, none);
        ClearForce(body);
        data->resetRequested = false;
    }
}

void RagDollBoneForceCallback(kit::CKitBody* body) {
    if (g_debug) DrawBodyLines(body);
    kit::CKitRagDollBone* ragDollBone = kit::BodyGetRagDollBone(body);
    auto* bone = ragDollBone ? static_cast<CSkeletonBone*>(kit::RagDollBoneGetUserData(ragDollBone)) : nullptr;
    Vector3D force;
    // The script force on a bone is used once and then zeroed; a bone without user data gets only
    // the weight.
    if (bone) {
        force = bone->force;
        bone->force = Vector3D();
    }
    // Ragdoll bones feel half of the gravity force.
    force.y -= g_gravity * BodyMass(body) * 0.5f;
    kit::BodySetForce(body, &force.x);
    kit::BodySetPositionForce(body, BoneSinkForce);
    CEngine* engine = GetEngine();
    const float frameTime = engine ? engine->GetFrameTime() : 0.0f;
    Vector3D w, v;
    kit::BodyGetOmega(body, &w.x);
    // Fixed fades: 30 for spin and 5 for velocity, e.g. at 0.02 s that keeps 25% of the spin and
    // 87.5% of the velocity each step.
    w *= 1.0f - FadeShare(30.0f, frameTime);
    kit::BodySetOmega(body, &w.x);
    kit::BodyGetVelocity(body, &v.x);
    v *= 1.0f - FadeShare(5.0f, frameTime);
    kit::BodySetVelocity(body, &v.x);
}

void RagDollTransformCallback(kit::CKitRagDollBone* ragDollBone) {
    auto* bone = static_cast<CSkeletonBone*>(kit::RagDollBoneGetUserData(ragDollBone));
    if (!bone) return;
    kit::RagDollBoneGetWorldMatrix(ragDollBone, bone->matrix.Data());
    // The kit's matrix is in metres, so only the translation is scaled to scene units; the
    // rotation rows stay as they are.
    bone->matrix.SetPosition(bone->matrix.GetPosition() * 100.0f);
}

bool WaterPlaneCallback(void*, const float* matrix, float* plane) {
    CWater* water = Water();
    if (!water) return false;
    // The body's translation sits in elements 12..14 and is scaled to scene units to ask for the
    // water height at the body's x and z.
    const Vector3D p(matrix[12] * 100.0f, matrix[13] * 100.0f, matrix[14] * 100.0f);
    plane[0] = 0.0f;
    plane[1] = 1.0f;
    plane[2] = 0.0f;
    // An upward plane through the water surface at that height, given in metres; it fails (returns
    // false) when there is no water.
    plane[3] = -water->GetHeight(p) * 0.01f;
    return true;
}

// Every pair of bodies is allowed to collide.
int ContactBeginCallback(kit::CKitBody*, kit::CKitBody*, void*) { return 1; }

int ContactProcessCallback(const kit::CKitContact* contact, void*) {
    // The contact's own bodies: swept contacts come without a begin call for their pair.
    kit::CKitBody* bodies[2] = {kit::ContactBody(contact, 0), kit::ContactBody(contact, 1)};
    CBodyData* side[2] = {CBodyData::Of(bodies[0]), CBodyData::Of(bodies[1])};
    // A contact involving a body without body data is kept but records nothing.
    if (!side[0] || !side[1]) return 1;
    const int a = kit::ContactFaceAttribute(contact);
    // The face belongs to whichever side has a face table; the kit chooses the order of the pair.
    const CBodyData* faces = !side[0]->faces.empty() ? side[0] : side[1];
    // Returning 0 drops a contact on a disabled face.
    if (faces->IsFaceDisabled(a)) return 0;
    Vector3D position, normal;
    kit::ContactPositionAndNormal(contact, &position.x, &normal.x);
    // For a unit normal, a face tilted less than 60 degrees from level marks both bodies as on the
    // ground.
    if (normal.y > 0.5f) side[0]->groundContact = side[1]->groundContact = true;
    for (int i = 0; i < 2; ++i) {
        CBodyData* self = side[i];
        const CBodyData* partner = side[1 - i];
        if (partner->isLevel) {
            self->touchedLevel = true;
            self->levelContact = position;
            // The face id is recorded only when the level's face table covers the attribute; the
            // contact point is recorded regardless.
            if (partner->CoversAttribute(a)) self->levelFaceId = partner->FaceId(a);
        } else {
            self->otherObject = partner->owner;
            self->otherBody = bodies[1 - i];
        }
    }
    return 1;
}

void ContactEndCallback(void*) {}

// Returns 1 and stops the slider at the bound it passed; inside the bounds, or without data, it
// returns 0 and the slider stays free.
int SliderLimitCallback(kit::CKitJoint* joint, kit::SJointUpdate* update) {
    const auto* data = static_cast<const CBodyData*>(kit::JointGetUserData(joint));
    if (!data) return 0;
    const float position = kit::SliderGetPosition(joint);
    if (position < data->sliderMin) {
        kit::JointUpdateStopAt(update, data->sliderMin);
        return 1;
    }
    if (position > data->sliderMax) {
        kit::JointUpdateStopAt(update, data->sliderMax);
        return 1;
    }
    return 0;
}

// The limit is symmetric: a hingeLimit of 1 holds the angle within -1..1.
int HingeLimitCallback(kit::CKitJoint* joint, kit::SJointUpdate* update) {
    const auto* data = static_cast<const CBodyData*>(kit::JointGetUserData(joint));
    if (!data) return 0;
    const float angle = kit::HingeGetAngle(joint);
    if (angle < -data->hingeLimit) {
        kit::JointUpdateStopAt(update, -data->hingeLimit);
        return 1;
    }
    if (angle > data->hingeLimit) {
        kit::JointUpdateStopAt(update, data->hingeLimit);
        return 1;
    }
    return 0;
}

float WorldRayFilter(kit::CKitBody* body, const float*, int faceAttribute, void* user, float t) {
    auto* record = static_cast<SWorldRayRecord*>(user);
    // The returned value becomes the ray's new reach, so hits beyond the best one are ignored.
    if (t >= record->best) return record->best;
    // A ragdoll bone always counts as a hit, with the object of its skeleton's owner or null.
    if (kit::CKitRagDollBone* bone = kit::BodyGetRagDollBone(body)) {
        const auto* skeletonBone = static_cast<const CSkeletonBone*>(kit::RagDollBoneGetUserData(bone));
        record->best = t;
        record->object = skeletonBone && skeletonBone->owner ? skeletonBone->owner->GetBoundObject() : nullptr;
        record->body = body;
        return record->best;
    }
    const CBodyData* data = CBodyData::Of(body);
    if (!data) return record->best;
    // Level hits are kept apart in levelT and leave best unchanged, so the ray continues past the
    // level to bodies behind it.
    if (data->isLevel) {
        record->levelHit = true;
        if (t < record->levelT) {
            record->levelT = t;
            record->levelAttribute = faceAttribute;
        }
        return record->best;
    }
    // Other bodies count only when they are marked rayHittable.
    if (data->rayHittable) {
        record->best = t;
        record->object = data->owner;
        record->body = body;
    }
    return record->best;
}

namespace {
// Draws a closed outline: the edge from the last vertex to the first comes first, then the
// consecutive edges, all in scene units; fewer than two vertices draw nothing.
void PolygonLines(void*, int count, const float* v) {
    CEngine* engine = GetEngine();
    if (!engine || count < 2) return;
    const auto at = [v](int i) { return Vector3D(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]) * 100.0f; };
    engine->AddDebugLine(at(count - 1), at(0), 0xFFFF00FF);
    for (int i = 0; i + 1 < count; ++i) engine->AddDebugLine(at(i), at(i + 1), 0xFFFF00FF);
}
}  // namespace

// Outlines every polygon of the body's collision.
void DrawBodyLines(const kit::CKitBody* body) { kit::BodyForEachPolygon(body, PolygonLines, nullptr); }

}  // namespace vyxLib
