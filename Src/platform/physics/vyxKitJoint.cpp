/*
 * Owns the Bullet constraint behind each kit joint and keeps it in the world's dynamics:
 * SetConstraint removes the old one, adds the new one and sets it up, and the destructor removes
 * it before the unique_ptr frees it. ApplyStiffness turns the joint's stiffness into Bullet's
 * error reduction for ball joints. ApplyLimit asks the limit callback and sets a one-sided stop on
 * hinges and sliders. A null parent stands for the static world through Bullet's fixed body.
 */
#include "platform/physics/vyxKitJoint.h"

#include <algorithm>

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>

#include "platform/physics/vyxKitBody.h"
#include "platform/physics/vyxKitWorld.h"

namespace vyxPlatform::physics {

CKitJoint::CKitJoint(CKitWorld* w, EKind k, CKitBody* c, CKitBody* p) : world(w), kind(k), child(c), parent(p) {}

CKitJoint::~CKitJoint() {
    if (m_constraint) world->Dynamics().removeConstraint(m_constraint.get());
}

void CKitJoint::SetConstraint(btTypedConstraint* constraint) {
    if (m_constraint) world->Dynamics().removeConstraint(m_constraint.get());
    m_constraint.reset(constraint);
    // A null constraint leaves the joint with none in the world.
    if (!constraint) return;
    // Chains of ball joints (rag dolls, hoses) hang many bodies on one another: the solver needs more
    // passes over them than over a lone joint to keep them closed.
    if (kind == kBall) constraint->setOverrideNumSolverIterations(20);
    // Collisions between the two bodies are switched off only when there is a parent body.
    world->Dynamics().addConstraint(constraint, parent != nullptr);
    ApplyStiffness();
    // Wakes the child so that a sleeping body feels the new constraint.
    child->Rigid()->activate(true);
}

btTransform CKitJoint::LocalFrame(CKitBody* body, const btTransform& frame) {
    if (!body) return frame;
    // World to body space through the inverse of the body's world transform; with no body, the
    // world frame is already the static world's.
    return body->Rigid()->getWorldTransform().inverse() * frame;
}

btRigidBody& CKitJoint::ChildRigid() const { return *child->Rigid(); }

btRigidBody& CKitJoint::ParentRigid() const {
    return parent ? *parent->Rigid() : btTypedConstraint::getFixedBody();
}

// The stiffness pulls a ball joint's bodies back together: Bullet's error reduction.
void CKitJoint::ApplyStiffness() {
    if (!m_constraint || kind != kBall) return;
    // E.g. stiffness 1.0 gives 0.95, and 0 gives 0.05.
    const float erp = std::clamp(stiffness, 0.05f, 0.95f);
    // A point-to-point constraint takes one ERP for all axes (axis -1); any other type gets it on
    // each of axes 0 to 2.
    if (m_constraint->getConstraintType() == POINT2POINT_CONSTRAINT_TYPE) {
        m_constraint->setParam(BT_CONSTRAINT_ERP, erp, -1);
        return;
    }
    for (int axis = 0; axis < 3; ++axis) m_constraint->setParam(BT_CONSTRAINT_ERP, erp, axis);
}

void CKitJoint::ApplyLimit() {
    if (!limitCallback || !m_constraint || (kind != kHinge && kind != kSlider)) return;
    SJointUpdate update;
    // A stop is set only when the callback returns nonzero and also sets stop.
    const bool stop = limitCallback(this, &update) != 0 && update.stop;
    if (kind == kHinge) {
        auto* hinge = static_cast<btHingeConstraint*>(m_constraint.get());
        if (!stop) {
            // A lower limit above the upper leaves the hinge free.
            hinge->setLimit(1, -1);   // free
        } else if (hinge->getHingeAngle() < update.limit) {
            // The current angle decides which end the limit bounds; e.g. limit 0.5 with angle 0.2
            // gives the range [0.5, π].
            hinge->setLimit(update.limit, SIMD_PI);
        } else {
            hinge->setLimit(-SIMD_PI, update.limit);
        }
        return;
    }
    auto* slider = static_cast<btSliderConstraint*>(m_constraint.get());
    // Refreshes the slider's position from the bodies' current transforms, so getLinearPos is not
    // read stale.
    slider->calculateTransforms(ParentRigid().getCenterOfMassTransform(), ChildRigid().getCenterOfMassTransform());
    if (!stop) {
        // A lower limit above the upper frees the linear axis.
        slider->setLowerLinLimit(1);
        slider->setUpperLinLimit(-1);
    } else if (slider->getLinearPos() < update.limit) {
        slider->setLowerLinLimit(update.limit);
        // BT_LARGE_FLOAT leaves the other end of the range open.
        slider->setUpperLinLimit(BT_LARGE_FLOAT);
    } else {
        slider->setLowerLinLimit(-BT_LARGE_FLOAT);
        slider->setUpperLinLimit(update.limit);
    }
}

}  // namespace vyxPlatform::physics
