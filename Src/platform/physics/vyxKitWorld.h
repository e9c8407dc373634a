// A world of the kit: Bullet's discrete dynamics world with the kit's bodies, joints, rag dolls,
// material pairs and world box. Every substep applies the joints' limits and the bodies' forces and
// buoyancy before Bullet integrates, and passes the new contacts through the material pair's
// callbacks before the solver sees them.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/physics/vyxKitPolyhedron.h"
#include "platform/physics/vyxPhysicsKit.h"

namespace vyxPlatform::physics {

// One contact as the material callbacks see it: a point of a contact manifold, or the first touch
// a continuous-collision sweep finds. The normal points toward the first body.
class CKitContact {
public:
    CKitBody* bodies[2];
    btVector3 position;
    btVector3 normal;
    int attribute;
};

class CKitWorld {
public:
    struct SMaterialPair {
        void* user = nullptr;
        ContactBegin begin = nullptr;
        ContactProcess process = nullptr;
        ContactEnd end = nullptr;
        float staticFriction = 0.9f;
        float kineticFriction = 0.5f;
        float elasticity = 0.4f;
    };

    CKitWorld();
    ~CKitWorld();
    CKitWorld(const CKitWorld&) = delete;
    CKitWorld& operator=(const CKitWorld&) = delete;

    btDiscreteDynamicsWorld& Dynamics();

    CKitBody* AddBody(CKitShape* shape);
    void RemoveBody(CKitBody* body);
    CKitBody* Find(std::uint64_t id) const;
    // Re-enters a body whose mass changed, so that Bullet files it as static or dynamic again.
    void Refile(CKitBody* body);

    CKitJoint* AddJoint(std::unique_ptr<CKitJoint> joint);
    void RemoveJoint(CKitJoint* joint);
    void SetLimitCallback(CKitJoint* joint, JointLimitCallback callback);
    CKitRagDoll* AddRagDoll();
    void RemoveRagDoll(CKitRagDoll* ragDoll);

    void Step(btScalar dt);
    static int Substeps(btScalar dt);
    // The joints' limits before a substep.
    void BeforeSubstep(btScalar dt);
    // The body's force and buoyancy for a substep.
    void ApplyForces(CKitBody* body, btScalar dt);
    // The body's buoyancy at its pose now, measured whole.
    void MeasureBuoyancy(CKitBody* body);
    void ApplyBuoyancy(CKitBody* body, btScalar dt);
    void ProcessContacts();
    // Whether a contact point of the two bodies is approached too slowly to bounce: no faster than
    // their forces speed them up in a few substeps.
    bool IsResting(const CKitBody* b0, const CKitBody* b1, const btManifoldPoint& point) const;
    // How far along its motion to `predicted` a fast body may move before it first touches
    // something its material pair lets it touch; 1 for the whole way.
    btScalar SweepFraction(CKitBody* body, const btTransform& predicted);
    // Whether the pair of the two bodies keeps a contact: runs the pair's process callback.
    bool KeepContact(const CKitContact& contact);
    // The kit's order of a pair: a static body second, else the upper body first (by the normal on
    // the second body, pointing toward the first).
    static bool SwapPair(const CKitBody* first, const CKitBody* second, const btVector3& normalTowardFirst);

    SMaterialPair& Pair(int group0, int group1);
    int CreateGroup() { return m_groups++; }

    btVector3 boxMin{-10000, -10000, -10000};
    btVector3 boxMax{10000, 10000, 10000};
    JointDestroyCallback jointDestroyed = nullptr;
    void* jointDestroyedUser = nullptr;

private:
    class CDynamics;
    void AfterStep();

    std::unique_ptr<btDefaultCollisionConfiguration> m_config;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btDbvtBroadphase> m_broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<CDynamics> m_dynamics;
    std::unordered_map<CKitBody*, std::unique_ptr<CKitBody>> m_bodies;
    std::vector<CKitBody*> m_order;   // creation order, for callbacks
    std::unordered_map<std::uint64_t, CKitBody*> m_ids;   // by the numbers scripts hold
    std::unordered_map<CKitJoint*, std::unique_ptr<CKitJoint>> m_joints;
    std::vector<CKitJoint*> m_limited;   // joints with a limit callback, asked in every substep
    std::vector<std::unique_ptr<CKitRagDoll>> m_ragDolls;
    std::map<std::pair<int, int>, SMaterialPair> m_pairs;
    int m_groups = 1;
    // Buoyancy's placed vertices and their distances from the surface, kept between bodies.
    std::vector<SKitPoint> m_scratch;
    btScalar m_substep = 1.0f / 120.0f;
    std::vector<btScalar> m_distances;
};

}  // namespace vyxPlatform::physics
