/*
 * Keeps one Bullet rigid body per kit body: the constructor takes a reference on the shape and
 * points the rigid body back at this body, and the destructor undoes both in reverse order. While
 * baked, the engine's frame is held in m_frame and Bullet's frame carries the shape's offset;
 * SetFrame and Bake keep the two in step. LimitMotion clamps the velocities, and Wake resets the
 * frame-count sleep state.
 */
#include "platform/physics/vyxKitBody.h"

#include <cmath>

#include "platform/physics/vyxKitShape.h"

namespace vyxPlatform::physics {

CKitBody::CKitBody(CKitWorld* w, CKitShape* s) : world(w), shape(s) {
    shape->AddRef();
    // Mass zero and no motion state: the body starts static, on the placed collision shape,
    // unbaked.
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape->Collision());
    info.m_friction = 0.9f;
    info.m_restitution = 0.0f;
    m_rigid = std::make_unique<btRigidBody>(info);
    m_rigid->setUserPointer(this);
}

CKitBody::~CKitBody() {
    // The rigid body goes first, while the shape it points at is still held.
    m_rigid.reset();
    shape->Release();
}

void CKitBody::SetFrame(const btTransform& frame) {
    if (m_baked) {
        m_frame = frame;
        // Bullet's frame is the engine frame times the offset, so it sits on the bare primitive.
        m_rigid->setWorldTransform(frame * shape->Offset());
    } else {
        m_rigid->setWorldTransform(frame);
    }
    // Matching the interpolation frame keeps Bullet from treating the jump as motion across the
    // step.
    m_rigid->setInterpolationWorldTransform(m_rigid->getWorldTransform());
}

void CKitBody::Bake(bool on) {
    on = on && shape->IsPlaced();
    if (on == m_baked) return;
    // Read before m_baked flips, since Frame() depends on it; e.g. baked at engine frame F,
    // unbaking reads F from m_frame and sets Bullet's frame back to F.
    const btTransform frame = Frame();
    m_baked = on;
    m_rigid->setCollisionShape(on ? shape->Primitive() : shape->Collision());
    SetFrame(frame);
}

int CKitBody::AwakeState() const { return autoFreeze ? ACTIVE_TAG : DISABLE_DEACTIVATION; }

namespace {
// The vector at most `limit` long; measured by its largest component first, whose square might
// not fit a float.
btVector3 AtMost(const btVector3& v, btScalar limit) {
    const btVector3 size = v.absolute();
    const btScalar largest = size[size.maxAxis()];
    // E.g. (3e20, 4e20, 0) with limit 10: divided by 4e20 it is (0.75, 1, 0), normalized (0.6,
    // 0.8, 0), then scaled to (6, 8, 0).
    if (largest > limit) return (v / largest).normalized() * limit;
    const btScalar length2 = v.length2();
    // E.g. (6, 8, 0) with limit 5: length² 100 > 25, so it is scaled by 5/10 to (3, 4, 0).
    return length2 > limit * limit ? v * (limit / std::sqrt(length2)) : v;
}

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
}  // namespace

void CKitBody::LimitMotion() {
    const btVector3 v = m_rigid->getLinearVelocity(), w = m_rigid->getAngularVelocity();
    // What the solver could not keep finite stops where it is rather than poison every pair it meets.
    if (!Finite(v) || !Finite(w)) {
        m_rigid->setLinearVelocity(btVector3(0, 0, 0));
        m_rigid->setAngularVelocity(btVector3(0, 0, 0));
        return;
    }
    m_rigid->setLinearVelocity(AtMost(v, kMaxBodySpeed));
    m_rigid->setAngularVelocity(AtMost(w, kMaxBodySpin));
}

void CKitBody::Wake() {
    if (!IsDynamic()) return;
    stillFrames = 0;
    m_rigid->forceActivationState(AwakeState());
    m_rigid->setDeactivationTime(0);
}

}  // namespace vyxPlatform::physics
