// A body of the kit: a Bullet rigid body with the kit's user data, force callback, material group,
// the net force and buoyancy request of the current step, the frame-count sleep state and the
// joints that tie it. A static body without joints whose shape is placed by an offset holds the
// bare primitive, its Bullet frame moved by the offset: nothing depends on where a static body's
// frame is, and Bullet then collides the primitive directly.
#pragma once

#include <memory>
#include <vector>

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "platform/physics/vyxKitShape.h"
#include "platform/physics/vyxPhysicsKit.h"
#include "platform/system/vyxHandleIds.h"

namespace vyxPlatform::physics {

class CKitBody {
public:
    struct SBuoyancy {
        bool on = false;
        btScalar density = 0, linearViscosity = 0, angularViscosity = 0;
        btVector3 gravity{0, 0, 0};
        FluidPlaneCallback plane = nullptr;
        void* context = nullptr;
        // Measured at the start of the step: the fluid plane, the submerged volume, the area of the
        // waterline, where the centre of mass was and the lever arm of the lift from it.
        bool measured = false;
        btVector3 normal{0, 1, 0};
        btScalar d = 0;
        btScalar volume = 0;
        btScalar area = 0;
        btVector3 centre{0, 0, 0};
        btVector3 arm{0, 0, 0};
    };

    CKitBody(CKitWorld* world, CKitShape* shape);
    ~CKitBody();
    CKitBody(const CKitBody&) = delete;
    CKitBody& operator=(const CKitBody&) = delete;

    btRigidBody* Rigid() { return m_rigid.get(); }
    const btRigidBody* Rigid() const { return m_rigid.get(); }
    bool IsDynamic() const { return m_mass > 0; }

    CKitWorld* world;
    CKitShape* shape;
    const std::uint64_t id = CHandleIds::Next();   // the body's number to scripts
    void* userData = nullptr;
    CKitRagDollBone* bone = nullptr;
    ForceCallback forceCallback = nullptr;
    int group = 0;
    btScalar m_mass = 0;
    btVector3 m_inertia{0, 0, 0};

    bool autoFreeze = true;
    btScalar freezeSpeed2 = 0.01f;
    btScalar freezeOmega2 = 0.01f;
    int freezeFrames = 10;
    int stillFrames = 0;

    // Continuous collision: a sphere of this radius about the shape's centre is swept whenever the
    // body moves more than the threshold in a substep.
    btScalar ccdThreshold = 0;
    btScalar ccdRadius = 0;
    btVector3 ccdCentre{0, 0, 0};
    // The farthest any point of the shape lies from the body's origin.
    btScalar reach = 0;

    btVector3 force{0, 0, 0};
    SBuoyancy buoyancy;
    std::vector<CKitJoint*> joints;

    // The activation Bullet should give the body while it is awake.
    int AwakeState() const;

    // The body's frame, as the engine places it.
    btTransform Frame() const { return m_baked ? m_frame : m_rigid->getWorldTransform(); }
    void SetFrame(const btTransform& frame);
    bool IsBaked() const { return m_baked; }
    // Whether the body may hold its primitive with the offset in its Bullet frame.
    bool MayBake() const { return !IsDynamic() && joints.empty() && shape->IsPlaced(); }
    // Takes the primitive (baked) or the placed shape, keeping the body where it is; Bullet's
    // pairs of the body hold the old shape, so the body must be out of the world.
    void Bake(bool on);

private:
    std::unique_ptr<btRigidBody> m_rigid;
    bool m_baked = false;
    btTransform m_frame = btTransform::getIdentity();   // while baked
};

}  // namespace vyxPlatform::physics
