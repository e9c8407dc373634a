#include "platform/physics/vyxKitWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/vyxKitBody.h"
#include "platform/physics/vyxKitJoint.h"
#include "platform/physics/vyxKitMath.h"
#include "platform/physics/vyxKitRagDoll.h"
#include "platform/physics/vyxKitPolyhedron.h"
#include "platform/physics/vyxKitShape.h"

namespace vyxPlatform::physics {

namespace {
// Substeps of at most this long keep fast bodies (the engine's gravity is 980) from tunnelling.
constexpr btScalar kMaxSubstep = 1.0f / 120.0f;
constexpr int kMaxSubsteps = 64;
// Bullet's own sleep timer never runs out; the kit counts still frames itself and then lets
// Bullet put the body's island to sleep.
constexpr btScalar kNeverSleep = 1e6f;
constexpr btScalar kSleepNow = 2e6f;
// Drag per second of a fully submerged body at viscosity 1.
constexpr btScalar kViscosityRate = 5.0f;
// A contact approached no faster than the bodies' forces speed them up in this many substeps is a
// resting one: it does not bounce, whatever the scale of the gravity the forces carry.
constexpr btScalar kRestingSubsteps = 2.0f;

// Whether the object collides as triangles (a triangle collision's tree), by the shape the
// collision just used rather than the kit's record of it.
bool HasTriangles(const btCollisionObject* object) {
    return object->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
}

// What a body asks of its island once it has been still long enough.
void WantSleep(btRigidBody* rigid, bool on) { rigid->setDeactivationTime(on ? kSleepNow : 0); }
}  // namespace

class CKitWorld::CDynamics : public btDiscreteDynamicsWorld {
public:
    CDynamics(CKitWorld* owner, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
              btConstraintSolver* solver, btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), m_owner(owner) {}

protected:
    void internalSingleStepSimulation(btScalar dt) override {
        m_owner->BeforeSubstep(dt);
        btDiscreteDynamicsWorld::internalSingleStepSimulation(dt);
    }

    // Bullet's damping and predicted motion, with the kit's forces and buoyancy applied to each body
    // in the same pass over the bodies.
    void predictUnconstraintMotion(btScalar dt) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* rigid = m_nonStaticRigidBodies[i];
            if (rigid->isStaticOrKinematicObject()) continue;
            if (auto* body = static_cast<CKitBody*>(rigid->getUserPointer())) m_owner->ApplyForces(body, dt);
            rigid->applyDamping(dt);
            rigid->predictIntegratedTransform(dt, rigid->getInterpolationWorldTransform());
        }
    }

    // Bullet's own continuous collision knows nothing of the material callbacks (a disabled face
    // would stop a body) and passes over compound shapes: the kit sweeps its bodies itself.
    void integrateTransforms(btScalar dt) override {
        btTransform predicted;
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* rigid = m_nonStaticRigidBodies[i];
            rigid->setHitFraction(1);
            if (!rigid->isActive() || rigid->isStaticOrKinematicObject()) continue;
            rigid->predictIntegratedTransform(dt, predicted);
            if (auto* body = static_cast<CKitBody*>(rigid->getUserPointer())) {
                const btScalar fraction = m_owner->SweepFraction(body, predicted);
                if (fraction < 1) rigid->predictIntegratedTransform(dt * fraction, predicted);
            }
            rigid->proceedToTransform(predicted);
        }
    }

public:
    void performDiscreteCollisionDetection() override {
        // Bullet's compound pass refreshes a pair's contacts before it collides the pair again:
        // placed shapes keep that order, and touch as they did wrapped in one-child compounds.
        const int count = getDispatcher()->getNumManifolds();
        for (int i = 0; i < count; ++i) {
            btPersistentManifold* manifold = getDispatcher()->getManifoldByIndexInternal(i);
            const btCollisionObject* a = manifold->getBody0();
            const btCollisionObject* b = manifold->getBody1();
            if (manifold->getNumContacts() > 0 && (IsPlaced(a) || IsPlaced(b)))
                manifold->refreshContactPoints(a->getWorldTransform(), b->getWorldTransform());
        }
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
        m_owner->ProcessContacts();
    }

private:
    static bool IsPlaced(const btCollisionObject* object) {
        return object->getCollisionShape()->getShapeType() == CUSTOM_CONVEX_SHAPE_TYPE;
    }

    CKitWorld* m_owner;
};

CKitWorld::CKitWorld() {
    gDeactivationTime = kNeverSleep;
    m_config = std::make_unique<btDefaultCollisionConfiguration>();
    m_dispatcher = std::make_unique<btCollisionDispatcher>(m_config.get());
    m_broadphase = std::make_unique<btDbvtBroadphase>();
    m_solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    m_dynamics = std::make_unique<CDynamics>(this, m_dispatcher.get(), m_broadphase.get(), m_solver.get(), m_config.get());
    m_dynamics->setGravity(btVector3(0, 0, 0));
    // Whole contact faces at once for boxes and hulls: a body resting under a large gravity keeps
    // its four corners instead of gathering them over several steps.
    m_dynamics->getDispatchInfo().m_enableSatConvex = true;
    // Under a large gravity a resting body sinks centimetres into what holds it in every substep:
    // pushed back out by a velocity, it would be thrown up again and never come to rest.
    m_dynamics->getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
}

CKitWorld::~CKitWorld() {
    m_ragDolls.clear();
    while (!m_joints.empty()) RemoveJoint(m_joints.begin()->first);
    for (CKitBody* body : m_order) m_dynamics->removeRigidBody(body->Rigid());
    m_bodies.clear();
    m_order.clear();
    m_dynamics.reset();
}

btDiscreteDynamicsWorld& CKitWorld::Dynamics() { return *m_dynamics; }

CKitBody* CKitWorld::AddBody(CKitShape* shape) {
    auto body = std::make_unique<CKitBody>(this, shape);
    CKitBody* raw = body.get();
    m_bodies.emplace(raw, std::move(body));
    m_order.push_back(raw);
    m_ids.emplace(raw->id, raw);
    raw->Bake(raw->MayBake());
    m_dynamics->addRigidBody(raw->Rigid());
    return raw;
}

void CKitWorld::RemoveBody(CKitBody* body) {
    const auto it = m_bodies.find(body);
    if (it == m_bodies.end()) return;
    while (!body->joints.empty()) RemoveJoint(body->joints.back());
    if (body->bone) body->bone->body = nullptr;
    m_dynamics->removeRigidBody(body->Rigid());
    std::erase(m_order, body);
    m_ids.erase(body->id);
    m_bodies.erase(it);
}

CKitBody* CKitWorld::Find(std::uint64_t id) const {
    const auto it = m_ids.find(id);
    return it == m_ids.end() ? nullptr : it->second;
}

void CKitWorld::Refile(CKitBody* body) {
    btRigidBody* rigid = body->Rigid();
    m_dynamics->removeRigidBody(rigid);
    body->Bake(body->MayBake());
    rigid->setMassProps(body->m_mass, body->m_inertia);
    rigid->updateInertiaTensor();
    if (body->IsDynamic()) {
        // Continuous collision for anything that moves more than half its thickness in a substep.
        btVector3 lo, hi;
        body->shape->Bounds(btTransform::getIdentity(), lo, hi);
        const btVector3 extent = hi - lo;
        const btScalar thin = std::max<btScalar>(extent[extent.minAxis()], 0.01f);
        body->ccdThreshold = thin * 0.5f;
        body->ccdRadius = thin * 0.4f;
        body->ccdCentre = (lo + hi) * 0.5f;
        body->reach = btVector3(std::max(-lo.x(), hi.x()), std::max(-lo.y(), hi.y()), std::max(-lo.z(), hi.z())).length();
        rigid->setSleepingThresholds(std::sqrt(body->freezeSpeed2), std::sqrt(body->freezeOmega2));
        rigid->forceActivationState(body->AwakeState());
    }
    m_dynamics->addRigidBody(rigid);
}

CKitJoint* CKitWorld::AddJoint(std::unique_ptr<CKitJoint> joint) {
    CKitJoint* raw = joint.get();
    raw->child->joints.push_back(raw);
    if (raw->parent) raw->parent->joints.push_back(raw);
    m_joints.emplace(raw, std::move(joint));
    // Joints hold frames in Bullet's frame of their bodies: a baked body takes its placed shape back.
    for (CKitBody* body : {raw->child, raw->parent})
        if (body && body->IsBaked()) {
            m_dynamics->removeRigidBody(body->Rigid());
            body->Bake(false);
            m_dynamics->addRigidBody(body->Rigid());
        }
    return raw;
}

void CKitWorld::RemoveJoint(CKitJoint* joint) {
    const auto it = m_joints.find(joint);
    if (it == m_joints.end()) return;
    for (CKitBody* body : {joint->child, joint->parent})
        if (body) std::erase(body->joints, joint);
    std::erase(m_limited, joint);
    for (auto& ragDoll : m_ragDolls)
        for (auto& bone : ragDoll->bones)
            if (bone->joint == joint) bone->joint = nullptr;
    if (jointDestroyed) jointDestroyed(jointDestroyedUser, joint);
    m_joints.erase(it);
}

void CKitWorld::SetLimitCallback(CKitJoint* joint, JointLimitCallback callback) {
    if (!joint->limitCallback && callback) m_limited.push_back(joint);
    if (joint->limitCallback && !callback) std::erase(m_limited, joint);
    joint->limitCallback = callback;
}

CKitRagDoll* CKitWorld::AddRagDoll() {
    m_ragDolls.push_back(std::make_unique<CKitRagDoll>(this));
    return m_ragDolls.back().get();
}

void CKitWorld::RemoveRagDoll(CKitRagDoll* ragDoll) {
    const auto it = std::find_if(m_ragDolls.begin(), m_ragDolls.end(),
                                 [ragDoll](const auto& r) { return r.get() == ragDoll; });
    if (it == m_ragDolls.end()) return;
    for (auto bone = ragDoll->bones.rbegin(); bone != ragDoll->bones.rend(); ++bone)
        if ((*bone)->body) RemoveBody((*bone)->body);
    m_ragDolls.erase(it);
}

void CKitWorld::Step(btScalar dt) {
    if (!(dt > 0)) return;
    // The force callbacks of the awake bodies, once for the whole step; they may not add or remove
    // bodies, but a copy of the list costs little.
    const std::vector<CKitBody*> bodies = m_order;
    for (CKitBody* body : bodies) {
        body->force.setZero();
        body->buoyancy.on = false;
        if (body->forceCallback && body->IsDynamic() && body->Rigid()->isActive()) body->forceCallback(body);
        if (body->buoyancy.on) MeasureBuoyancy(body);
    }
    const int substeps = Substeps(dt);
    const btScalar h = dt / static_cast<btScalar>(substeps);
    for (int i = 0; i < substeps; ++i) m_dynamics->stepSimulation(h, 0);
    AfterStep();
}

int CKitWorld::Substeps(btScalar dt) {
    if (!(dt > 0)) return 0;
    return std::clamp(static_cast<int>(std::ceil(dt / kMaxSubstep)), 1, kMaxSubsteps);
}

void CKitWorld::BeforeSubstep(btScalar dt) {
    m_substep = dt;
    for (CKitJoint* joint : m_limited) joint->ApplyLimit();
}

void CKitWorld::ApplyForces(CKitBody* body, btScalar dt) {
    btRigidBody* rigid = body->Rigid();
    if (!body->IsDynamic() || !rigid->isActive()) return;
    rigid->clearForces();
    rigid->applyCentralForce(body->force);
    if (body->buoyancy.on) ApplyBuoyancy(body, dt);
}

void CKitWorld::MeasureBuoyancy(CKitBody* body) {
    CKitBody::SBuoyancy& b = body->buoyancy;
    b.measured = false;
    btRigidBody* rigid = body->Rigid();
    float m[16], plane[4];
    MatrixFromBt(rigid->getWorldTransform(), m);
    if (!b.plane || !b.plane(b.context, m, plane) || body->shape->MeshVolume() <= 0) return;
    btVector3 n(plane[0], plane[1], plane[2]);
    const btScalar length = n.length();
    if (!(length > 0)) return;
    b.normal = n / length;
    b.d = plane[3] / length;
    SSubmerged below;
    for (const CKitPolyhedron& part : body->shape->Parts())
        AddBelowPlane(part, rigid->getWorldTransform(), b.normal, b.d, m_scratch, m_distances, below);
    b.volume = below.volume;
    b.area = std::fabs(below.cut.dot(b.normal)) * btScalar(0.5);
    b.centre = rigid->getCenterOfMassPosition();
    b.arm = below.volume > 0 ? below.moment / below.volume - b.centre : btVector3(0, 0, 0);
    b.measured = true;
}

// Measured whole once a step, then followed in every substep by how far the body has risen or sunk
// through its waterline: the stiff bobbing keeps the substeps' pace without clipping the shape again.
// A body that met the surface after the measurement is measured again.
void CKitWorld::ApplyBuoyancy(CKitBody* body, btScalar dt) {
    CKitBody::SBuoyancy& b = body->buoyancy;
    if (!b.measured) return;
    btRigidBody* rigid = body->Rigid();
    btScalar rise = b.normal.dot(rigid->getCenterOfMassPosition() - b.centre);
    if (b.area == 0 && std::fabs(b.normal.dot(rigid->getCenterOfMassPosition()) + b.d) <= body->reach) {
        MeasureBuoyancy(body);
        rise = 0;
    }
    const btScalar total = body->shape->MeshVolume();
    const btScalar submerged = std::clamp<btScalar>(b.volume - b.area * rise, 0, total);
    if (submerged <= 0) return;
    const btScalar fraction = submerged / total;
    rigid->applyForce(b.gravity * (-b.density * fraction), b.arm);
    const btScalar linear = std::max<btScalar>(0, 1 - b.linearViscosity * fraction * kViscosityRate * dt);
    const btScalar angular = std::max<btScalar>(0, 1 - b.angularViscosity * fraction * kViscosityRate * dt);
    rigid->setLinearVelocity(rigid->getLinearVelocity() * linear);
    rigid->setAngularVelocity(rigid->getAngularVelocity() * angular);
}

bool CKitWorld::SwapPair(const CKitBody* first, const CKitBody* second, const btVector3& normalTowardFirst) {
    if (first->IsDynamic() != second->IsDynamic()) return !first->IsDynamic();
    return first->IsDynamic() && normalTowardFirst.y() < 0;
}

bool CKitWorld::KeepContact(const CKitContact& contact) {
    const SMaterialPair& pair = Pair(contact.bodies[0]->group, contact.bodies[1]->group);
    return !pair.process || pair.process(&contact, pair.user) != 0;
}

void CKitWorld::ProcessContacts() {
    const int count = m_dispatcher->getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* manifold = m_dispatcher->getManifoldByIndexInternal(i);
        auto* b0 = static_cast<CKitBody*>(manifold->getBody0()->getUserPointer());
        auto* b1 = static_cast<CKitBody*>(manifold->getBody1()->getUserPointer());
        if (!b0 || !b1 || manifold->getNumContacts() == 0) continue;
        const bool swapped = SwapPair(b0, b1, manifold->getContactPoint(0).m_normalWorldOnB);
        CKitContact contact{{swapped ? b1 : b0, swapped ? b0 : b1}, {0, 0, 0}, {0, 0, 0}, 0};
        SMaterialPair& pair = Pair(contact.bodies[0]->group, contact.bodies[1]->group);
        if (pair.begin && !pair.begin(contact.bodies[0], contact.bodies[1], pair.user)) {
            manifold->clearManifold();
            continue;
        }
        // The triangle the contact lies on, on whichever side has triangles.
        const bool tree0 = HasTriangles(manifold->getBody0()), tree1 = HasTriangles(manifold->getBody1());
        for (int k = manifold->getNumContacts() - 1; k >= 0; --k) {
            btManifoldPoint& point = manifold->getContactPoint(k);
            contact.position = (point.m_positionWorldOnA + point.m_positionWorldOnB) * 0.5f;
            // Bullet's normal points toward the manifold's first body.
            contact.normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            contact.attribute = tree0 ? b0->shape->Attribute(point.m_index0) : tree1 ? b1->shape->Attribute(point.m_index1) : 0;
            if (pair.process && !pair.process(&contact, pair.user)) {
                manifold->removeContactPoint(k);
                continue;
            }
            point.m_combinedFriction = pair.staticFriction;
            point.m_combinedRestitution = IsResting(b0, b1, point) ? 0 : pair.elasticity;
        }
        if (pair.end) pair.end(pair.user);
    }
}

bool CKitWorld::IsResting(const CKitBody* b0, const CKitBody* b1, const btManifoldPoint& point) const {
    const auto speedUp = [](const CKitBody* b) { return b->IsDynamic() ? b->force.length() / b->m_mass : 0; };
    const auto at = [](const CKitBody* b, const btVector3& p) {
        const btRigidBody* rigid = b->Rigid();
        return rigid->getVelocityInLocalPoint(p - rigid->getCenterOfMassPosition());
    };
    const btScalar approach = (at(b1, point.m_positionWorldOnB) - at(b0, point.m_positionWorldOnA)).dot(point.m_normalWorldOnB);
    return approach < kRestingSubsteps * m_substep * (speedUp(b0) + speedUp(b1));
}

namespace {
// The first touch along a sweep that the material pair keeps, moving toward what it touches.
struct SSweepCallback : btCollisionWorld::ClosestConvexResultCallback {
    SSweepCallback(CKitWorld* world, CKitBody* self, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), world(world), self(self) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
        const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return other != self->Rigid() && other->hasContactResponse() && self->Rigid()->checkCollideWith(other) &&
               other->getUserPointer();
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        if (result.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
        auto* other = static_cast<CKitBody*>(result.m_hitCollisionObject->getUserPointer());
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // Moving away from the surface, or only grazing it: no time of impact.
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -allowedPenetration) return m_closestHitFraction;
        if (other) {
            int attribute = 0;
            if (other->shape->Kind() == CKitShape::kTree && result.m_localShapeInfo)
                attribute = other->shape->Attribute(result.m_localShapeInfo->m_triangleIndex);
            // The normal on the other body points toward the swept one.
            const bool swapped = CKitWorld::SwapPair(self, other, normal);
            const CKitContact contact{{swapped ? other : self, swapped ? self : other},
                                      result.m_hitPointLocal,
                                      swapped ? -normal : normal,
                                      attribute};
            if (!world->KeepContact(contact)) return m_closestHitFraction;
        }
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    CKitWorld* world;
    CKitBody* self;
    btScalar allowedPenetration = 0.04f;
};
}  // namespace

btScalar CKitWorld::SweepFraction(CKitBody* body, const btTransform& predicted) {
    if (body->ccdThreshold <= 0) return 1;
    btRigidBody* rigid = body->Rigid();
    const btVector3 from = rigid->getWorldTransform() * body->ccdCentre, to = predicted * body->ccdCentre;
    if ((to - from).length2() <= body->ccdThreshold * body->ccdThreshold) return 1;
    btSphereShape sphere(body->ccdRadius);
    SSweepCallback callback(this, body, from, to);
    callback.allowedPenetration = m_dynamics->getDispatchInfo().m_allowedCcdPenetration;
    callback.m_collisionFilterGroup = rigid->getBroadphaseProxy()->m_collisionFilterGroup;
    callback.m_collisionFilterMask = rigid->getBroadphaseProxy()->m_collisionFilterMask;
    m_dynamics->convexSweepTest(&sphere, btTransform(btMatrix3x3::getIdentity(), from),
                                btTransform(btMatrix3x3::getIdentity(), to), callback);
    return callback.hasHit() ? callback.m_closestHitFraction : 1;
}

CKitWorld::SMaterialPair& CKitWorld::Pair(int group0, int group1) {
    return m_pairs[std::minmax(group0, group1)];
}

void CKitWorld::AfterStep() {
    for (CKitBody* body : m_order) {
        btRigidBody* rigid = body->Rigid();
        if (!body->IsDynamic() || !rigid->isActive()) continue;
        // Out of the world box: frozen where it is.
        btVector3 lo, hi;
        rigid->getAabb(lo, hi);
        if (hi.x() < boxMin.x() || hi.y() < boxMin.y() || hi.z() < boxMin.z() || lo.x() > boxMax.x() ||
            lo.y() > boxMax.y() || lo.z() > boxMax.z()) {
            rigid->forceActivationState(ISLAND_SLEEPING);
            rigid->setLinearVelocity(btVector3(0, 0, 0));
            rigid->setAngularVelocity(btVector3(0, 0, 0));
            continue;
        }
        if (!body->autoFreeze) continue;
        const bool still = rigid->getLinearVelocity().length2() < body->freezeSpeed2 &&
                           rigid->getAngularVelocity().length2() < body->freezeOmega2;
        body->stillFrames = still ? body->stillFrames + 1 : 0;
        WantSleep(rigid, body->stillFrames >= body->freezeFrames);
    }
    for (auto& ragDoll : m_ragDolls)
        if (ragDoll->transformCallback)
            for (auto& bone : ragDoll->bones) ragDoll->transformCallback(bone.get());
}

}  // namespace vyxPlatform::physics
