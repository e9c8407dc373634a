#include "platform/physics/vyxKitBody.h"

#include "platform/physics/vyxKitShape.h"

namespace vyxPlatform::physics {

CKitBody::CKitBody(CKitWorld* w, CKitShape* s) : world(w), shape(s) {
    shape->AddRef();
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, shape->Collision());
    info.m_friction = 0.9f;
    info.m_restitution = 0.0f;
    m_rigid = std::make_unique<btRigidBody>(info);
    m_rigid->setUserPointer(this);
}

CKitBody::~CKitBody() {
    m_rigid.reset();
    shape->Release();
}

void CKitBody::SetFrame(const btTransform& frame) {
    if (m_baked) {
        m_frame = frame;
        m_rigid->setWorldTransform(frame * shape->Offset());
    } else {
        m_rigid->setWorldTransform(frame);
    }
    m_rigid->setInterpolationWorldTransform(m_rigid->getWorldTransform());
}

void CKitBody::Bake(bool on) {
    on = on && shape->IsPlaced();
    if (on == m_baked) return;
    const btTransform frame = Frame();
    m_baked = on;
    m_rigid->setCollisionShape(on ? shape->Primitive() : shape->Collision());
    SetFrame(frame);
}

int CKitBody::AwakeState() const { return autoFreeze ? ACTIVE_TAG : DISABLE_DEACTIVATION; }

void CKitBody::Wake() {
    if (!IsDynamic()) return;
    stillFrames = 0;
    m_rigid->forceActivationState(AwakeState());
    m_rigid->setDeactivationTime(0);
}

}  // namespace vyxPlatform::physics
