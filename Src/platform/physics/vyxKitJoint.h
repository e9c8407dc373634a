// A joint of the kit over a Bullet constraint. A ball joint becomes a cone-twist constraint once it
// gets cone limits; hinge and slider limits are set by their limit callback in every substep.
#pragma once

#include <memory>

#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>

#include "platform/physics/vyxPhysicsKit.h"

namespace vyxPlatform::physics {

struct SJointUpdate {
    bool stop = false;
    float limit = 0.0f;
};

class CKitJoint {
public:
    enum EKind { kBall, kHinge, kSlider, kUpVector };

    CKitJoint(CKitWorld* world, EKind kind, CKitBody* child, CKitBody* parent);
    ~CKitJoint();
    CKitJoint(const CKitJoint&) = delete;
    CKitJoint& operator=(const CKitJoint&) = delete;

    // Replaces the Bullet constraint (added to the world, its bodies kept from colliding).
    void SetConstraint(btTypedConstraint* constraint);
    btTypedConstraint* Constraint() const { return m_constraint.get(); }
    // The body's frame in its own space for a frame given in world space.
    static btTransform LocalFrame(CKitBody* body, const btTransform& world);
    btRigidBody& ChildRigid() const;
    btRigidBody& ParentRigid() const;
    // Runs the limit callback and sets the stop it asks for, on the side the joint is on.
    void ApplyLimit();
    void ApplyStiffness();

    CKitWorld* world;
    EKind kind;
    CKitBody* child;
    CKitBody* parent;   // null: the static world
    void* userData = nullptr;
    JointLimitCallback limitCallback = nullptr;
    float stiffness = 0.9f;
    btVector3 pivot{0, 0, 0};   // world space, at creation

private:
    std::unique_ptr<btTypedConstraint> m_constraint;
};

}  // namespace vyxPlatform::physics
