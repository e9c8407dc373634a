// The kit's functions over its world, shape, body, joint and rag-doll classes.
#include "platform/physics/vyxPhysicsKit.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <LinearMath/btConvexHullComputer.h>

#include "platform/physics/vyxKitBody.h"
#include "platform/physics/vyxKitJoint.h"
#include "platform/physics/vyxKitMath.h"
#include "platform/physics/vyxKitRagDoll.h"
#include "platform/physics/vyxKitShape.h"
#include "platform/physics/vyxKitWorld.h"

namespace vyxPlatform::physics {

namespace {
// Collision margin for convex hulls. An ellipsoid's hull takes a smaller margin when one of its
// radii is short.
constexpr btScalar kMargin = 0.01f;

// Boxes and cylinders keep Bullet's margin inside their faces; it may not exceed a fifth of the
// thinnest half extent.
btScalar InnerMargin(const btVector3& half) { return std::min<btScalar>(0.04f, half[half.minAxis()] * 0.2f); }

// Sizes of no extent (a flat model's box, a radius of 0) would make shapes Bullet cannot collide.
constexpr btScalar kSmallest = 1e-3f;
// NaN and infinities become kSmallest, and zero or negative sizes are raised to it, so a box given
// size (0, 2, -1) is built as (0.001, 2, 0.001).
float AtLeast(float size) { return std::isfinite(size) ? std::max(size, kSmallest) : kSmallest; }
}  // namespace

// ---- World ----------------------------------------------------------------------------------

CKitWorld* CreateWorld() { return new CKitWorld(); }

// Deletes the world, whose destructor removes rag dolls, joints and bodies before the Bullet
// world. The caller's pointers to them dangle afterwards.
void DestroyWorld(CKitWorld* world) { delete world; }

// A null world is ignored. A dt of zero, negative or NaN does nothing in CKitWorld::Step.
void Step(CKitWorld* world, float dt) {
    if (world) world->Step(dt);
}

// Reports how many substeps a step of dt would be split into, for example 2 for 1/60 and 1 for
// 1/200.
int StepSubsteps(float dt) { return CKitWorld::Substeps(dt); }

// Sets the box that AfterStep tests after every step: a dynamic body whose bounds lie wholly
// outside it is put to sleep and its velocities zeroed.
void SetWorldSize(CKitWorld* world, const float* minimum, const float* maximum) {
    world->boxMin = ToBt(minimum);
    world->boxMax = ToBt(maximum);
}

// Writes the current box back out as two float triples.
void GetWorldSize(const CKitWorld* world, float* minimum, float* maximum) {
    FromBt(world->boxMin, minimum);
    FromBt(world->boxMax, maximum);
}

namespace {
// Passes each ray hit on a kit body to the caller's filter with its world-space normal and, for
// tree shapes, the triangle's face attribute. Objects with no kit body behind them are skipped.
struct SFilterCallback : btCollisionWorld::RayResultCallback {
    RayFilter filter;
    void* user;
    // The filter's answer becomes m_closestHitFraction, the bound Bullet clips later hits against.
    // Returning the hit's fraction keeps only nearer hits, and returning 1 lets every hit along
    // the segment through.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        auto* body = static_cast<CKitBody*>(result.m_collisionObject->getUserPointer());
        if (!body) return m_closestHitFraction;
        // Bullet may report the normal in the object's local space; the object's rotation turns it
        // into world space.
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        int attribute = 0;
        // Only tree shapes carry per-triangle attributes, and only when Bullet names the triangle
        // hit. Every other hit reports 0.
        if (body->shape->Kind() == CKitShape::kTree && result.m_localShapeInfo)
            attribute = body->shape->Attribute(result.m_localShapeInfo->m_triangleIndex);
        float n[3];
        FromBt(normal, n);
        // The hit's fraction is the parameter along start to end, from 0 at start to 1 at end.
        m_closestHitFraction = filter(body, n, attribute, user, result.m_hitFraction);
        return m_closestHitFraction;
    }
};
}  // namespace

// A null world or filter casts nothing.
void WorldRayCast(CKitWorld* world, const float* start, const float* end, RayFilter filter, void* user) {
    if (!world || !filter) return;
    SFilterCallback callback;
    callback.filter = filter;
    callback.user = user;
    // Parameters beyond the segment's end are never reported; the filter may still answer above 1.
    callback.m_closestHitFraction = 1;
    world->Dynamics().rayTest(ToBt(start), ToBt(end), callback);
}

// Forces the body asleep and stops it wherever it is. Unlike UnfreezeBody, it does not check
// whether the body is dynamic.
void FreezeBody(CKitWorld*, CKitBody* body) {
    btRigidBody* rigid = body->Rigid();
    rigid->forceActivationState(ISLAND_SLEEPING);
    rigid->setLinearVelocity(btVector3(0, 0, 0));
    rigid->setAngularVelocity(btVector3(0, 0, 0));
}

// Only dynamic bodies can wake. stillFrames is reset so that AfterStep does not ask for sleep
// again on the next step, and the deactivation time is cleared to drop any earlier sleep request.
void UnfreezeBody(CKitWorld*, CKitBody* body) {
    if (!body->IsDynamic()) return;
    btRigidBody* rigid = body->Rigid();
    body->stillFrames = 0;
    rigid->forceActivationState(body->AwakeState());
    rigid->setDeactivationTime(0);
}

// Static bodies never count as frozen, even though they are never active.
bool IsBodyFrozen(const CKitBody* body) { return body->IsDynamic() && !body->Rigid()->isActive(); }

// ---- Material groups and contacts -----------------------------------------------------------

int DefaultMaterialGroup(const CKitWorld*) { return 0; }

// Groups are numbered from 1 upward in order of creation; 0 is the default group.
int CreateMaterialGroup(CKitWorld* world) { return world->CreateGroup(); }

// Pair orders the two groups, so (a, b) and (b, a) set the same entry. A pair is created with the
// SMaterialPair defaults the first time it is named.
void SetMaterialCollisionCallbacks(CKitWorld* world, int group0, int group1, void* user, ContactBegin begin,
                                   ContactProcess process, ContactEnd end) {
    // Null callbacks are allowed. ProcessContacts then keeps every contact and skips the begin and
    // end calls.
    CKitWorld::SMaterialPair& pair = world->Pair(group0, group1);
    pair.user = user;
    pair.begin = begin;
    pair.process = process;
    pair.end = end;
}

// Both values are stored on the pair. ProcessContacts copies staticFriction into every kept
// contact point.
void SetMaterialDefaultFriction(CKitWorld* world, int group0, int group1, float staticFriction, float kineticFriction) {
    CKitWorld::SMaterialPair& pair = world->Pair(group0, group1);
    pair.staticFriction = staticFriction;
    pair.kineticFriction = kineticFriction;
}

// Used as a contact's restitution unless IsResting judges the contact to be resting, in which case
// it is 0.
void SetMaterialDefaultElasticity(CKitWorld* world, int group0, int group1, float elasticity) {
    world->Pair(group0, group1).elasticity = elasticity;
}

// Valid only while a material callback runs, since contacts live on the stack of ProcessContacts
// or the sweep.
int ContactFaceAttribute(const CKitContact* contact) { return contact->attribute; }

// The normal points toward ContactBody(contact, 0).
void ContactPositionAndNormal(const CKitContact* contact, float* position, float* normal) {
    FromBt(contact->position, position);
    FromBt(contact->normal, normal);
}

// Any nonzero index selects the second body. The order follows SwapPair: a static body comes
// second, otherwise the upper body comes first.
CKitBody* ContactBody(const CKitContact* contact, int index) { return contact->bodies[index ? 1 : 0]; }

// ---- Shapes ---------------------------------------------------------------------------------

CKitShape* CreateBox(CKitWorld*, float dx, float dy, float dz, const float* offset) {
    // Sizes are full lengths and are halved below.
    dx = AtLeast(dx);
    dy = AtLeast(dy);
    dz = AtLeast(dz);
    // For a 2 x 0.1 x 4 box, half is (1, 0.05, 2), and InnerMargin gives min(0.04, 0.05 * 0.2) =
    // 0.01.
    const btVector3 half(dx / 2, dy / 2, dz / 2);
    auto* box = new btBoxShape(half);
    box->setMargin(InnerMargin(half));
    // Polyhedral features let Bullet's SAT path, which the world enables, build whole contact
    // faces for this box.
    box->initializePolyhedralFeatures();
    // The volume is that of the full box, dx * dy * dz.
    return CKitShape::Convex(box, MatrixToBt(offset), CKitPolyhedron::Box(half), dx * dy * dz);
}

// Radii are half axes along X, Y and Z.
CKitShape* CreateEllipsoid(CKitWorld*, float rx, float ry, float rz, const float* offset) {
    rx = AtLeast(rx);
    ry = AtLeast(ry);
    rz = AtLeast(rz);
    CKitPolyhedron mesh = CKitPolyhedron::Ellipsoid(rx, ry, rz);
    btCollisionShape* primitive;
    // Equal radii use Bullet's exact sphere. Any other triple collides as the hull of the
    // ellipsoid mesh's vertices.
    if (rx == ry && ry == rz) {
        primitive = new btSphereShape(rx);
    } else {
        auto* hull = new btConvexHullShape(&mesh.vertices[0].x(), static_cast<int>(mesh.vertices.size()), sizeof(btVector3));
        // The margin is kMargin, or a fifth of the shortest radius if that is smaller.
        hull->setMargin(std::min<btScalar>(kMargin, std::min({rx, ry, rz}) * 0.2f));
        primitive = hull;
    }
    // The volume is 4/3·π·rx·ry·rz, so radii 1, 2 and 3 give 8π, about 25.1.
    return CKitShape::Convex(primitive, MatrixToBt(offset), std::move(mesh), SIMD_PI * 4 / 3 * rx * ry * rz);
}

// The length is the whole capsule's length along X, caps included.
CKitShape* CreateCapsule(CKitWorld*, float radius, float length, const float* offset) {
    radius = AtLeast(radius);
    length = AtLeast(length);
    // The straight part is length minus both caps, floored at 0. With radius 0.5 and length 3 it
    // is 2, and the volume is π·0.25·2 + 4/3·π·0.125, about 2.09. A length under twice the radius
    // leaves a sphere.
    const btScalar middle = std::max<btScalar>(length - 2 * radius, 0);
    const btScalar volume = SIMD_PI * radius * radius * middle + SIMD_PI * 4 / 3 * radius * radius * radius;
    return CKitShape::Convex(new btCapsuleShapeX(radius, middle), MatrixToBt(offset),
                             CKitPolyhedron::Capsule(radius, length), volume);
}

// The cylinder lies along X: the half extent is length/2 on X and the radius on Y and Z. The
// volume is π·r²·length.
CKitShape* CreateCylinder(CKitWorld*, float radius, float length, const float* offset) {
    radius = AtLeast(radius);
    length = AtLeast(length);
    const btVector3 half(length / 2, radius, radius);
    auto* cylinder = new btCylinderShapeX(half);
    cylinder->setMargin(InnerMargin(half));
    return CKitShape::Convex(cylinder, MatrixToBt(offset), CKitPolyhedron::Cylinder(radius, length),
                             SIMD_PI * radius * radius * length);
}

// Fewer than four points, a null array or a stride shorter than three floats yields no shape. The
// stride is in bytes.
CKitShape* CreateConvexHull(CKitWorld*, int count, const float* points, int strideBytes, const float* offset) {
    if (count < 4 || !points || strideBytes < static_cast<int>(3 * sizeof(float))) return nullptr;
    btConvexHullComputer hull;
    // Zero shrink and zero clamp take the hull of the points as given.
    hull.compute(points, strideBytes, count, 0, 0);
    CKitPolyhedron mesh;
    for (int i = 0; i < hull.vertices.size(); ++i) mesh.vertices.push_back(hull.vertices[i]);
    // Each hull face is fanned into triangles from its first vertex, so a face of five vertices
    // becomes three triangles.
    for (int f = 0; f < hull.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        const int root = first->getSourceVertex();
        for (; edge->getTargetVertex() != root; edge = edge->getNextEdgeOfFace())
            mesh.triangles.insert(mesh.triangles.end(), {root, edge->getSourceVertex(), edge->getTargetVertex()});
    }
    // Orienting the triangles first lets Volume sum signed tetrahedra consistently.
    mesh.Orient();
    const btScalar volume = mesh.Volume();
    // Coplanar, collinear or repeated points give a zero volume, and a NaN volume fails the test
    // too. Either way no shape is returned.
    if (!(volume > 1e-9f)) return nullptr;
    auto* shape = new btConvexHullShape(&mesh.vertices[0].x(), static_cast<int>(mesh.vertices.size()), sizeof(btVector3));
    shape->setMargin(kMargin);
    // As with boxes, polyhedral features let the SAT contact path handle hulls.
    shape->initializePolyhedralFeatures();
    return CKitShape::Convex(shape, MatrixToBt(offset), std::move(mesh), volume);
}

// A negative count is treated as 0.
CKitShape* CreateCompound(CKitWorld*, int count, CKitShape* const* shapes) {
    return CKitShape::Compound(std::max(count, 0), shapes);
}

// A null shape has volume 0.
float ConvexVolume(const CKitShape* shape) { return shape ? shape->Volume() : 0.0f; }

// Release is left to the shape itself. A null shape is ignored.
void ReleaseShape(CKitWorld*, CKitShape* shape) {
    if (shape) shape->Release();
}

// An empty tree collision. Faces go in between TreeCollisionBeginBuild and TreeCollisionEndBuild.
CKitShape* CreateTreeCollision(CKitWorld*) { return CKitShape::Tree(); }

void TreeCollisionBeginBuild(CKitShape* shape) { shape->BeginBuild(); }

// Vertices are read every strideBytes bytes. A polygon is fanned from its first vertex: n vertices
// give n - 2 triangles, and fewer than three give none. Every triangle carries faceAttribute.
void TreeCollisionAddFace(CKitShape* shape, int vertexCount, const float* vertices, int strideBytes, int faceAttribute) {
    const auto vertex = [&](int i) {
        return ToBt(reinterpret_cast<const float*>(reinterpret_cast<const char*>(vertices) + i * strideBytes));
    };
    for (int i = 1; i + 1 < vertexCount; ++i) shape->AddTriangle(vertex(0), vertex(i), vertex(i + 1), faceAttribute);
}

// The second argument is ignored. EndBuild finishes the tree.
void TreeCollisionEndBuild(CKitShape* shape, bool) { shape->EndBuild(); }

// A null shape reports 0 faces.
int TreeCollisionFaceCount(const CKitShape* shape) { return shape ? shape->TriangleCount() : 0; }

// With no attributes, both outputs are 0.
void TreeCollisionAttributeRange(const CKitShape* shape, int* minimum, int* maximum) {
    const std::vector<int>& a = shape->Attributes();
    *minimum = a.empty() ? 0 : *std::min_element(a.begin(), a.end());
    *maximum = a.empty() ? 0 : *std::max_element(a.begin(), a.end());
}

namespace {
// Bullet calls addSingleResult only for a hit nearer than the current m_closestHitFraction, so the
// last hit stored is the closest one.
struct SClosestCallback : btCollisionWorld::RayResultCallback {
    btVector3 normal{0, 0, 0};
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool) override {
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        normal = result.m_hitNormalLocal;
        // The triangle index is -1 when Bullet gives no shape part. It is only looked up for tree
        // shapes.
        triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return m_closestHitFraction;
    }
};
}  // namespace

// The ray is cast in the shape's own space (an identity transform). On a miss or a null shape the
// function returns 1.2, above any hit fraction in 0 to 1, with the normal zeroed and the attribute
// 0.
float ShapeRayCast(const CKitShape* shape, const float* start, const float* end, float* normal, int* faceAttribute) {
    if (normal) normal[0] = normal[1] = normal[2] = 0.0f;
    if (faceAttribute) *faceAttribute = 0;
    if (!shape) return 1.2f;
    // Bullet tests rays against collision objects, so a temporary object on the stack carries the
    // shape for this one test.
    btCollisionObject object;
    object.setCollisionShape(shape->Collision());
    SClosestCallback callback;
    btTransform from(btMatrix3x3::getIdentity(), ToBt(start)), to(btMatrix3x3::getIdentity(), ToBt(end));
    btCollisionWorld::rayTestSingle(from, to, &object, shape->Collision(), btTransform::getIdentity(), callback);
    if (!callback.hasHit()) return 1.2f;
    // The normal is written as Bullet reports it in m_hitNormalLocal, without any rotation.
    if (normal) FromBt(callback.normal, normal);
    if (faceAttribute && shape->Kind() == CKitShape::kTree) *faceAttribute = shape->Attribute(callback.triangle);
    return callback.m_closestHitFraction;
}

// A null shape yields an all-zero box.
void ShapeBoundingBox(const CKitShape* shape, const float* matrix, float* minimum, float* maximum) {
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    if (shape) shape->Bounds(MatrixToBt(matrix), lo, hi);
    FromBt(lo, minimum);
    FromBt(hi, maximum);
}

// ---- Bodies ---------------------------------------------------------------------------------

CKitBody* CreateBody(CKitWorld* world, CKitShape* shape) { return world && shape ? world->AddBody(shape) : nullptr; }

// Both null checks make the call a no-op on missing arguments. RemoveBody also ignores bodies this
// world does not own.
void DestroyBody(CKitWorld* world, CKitBody* body) {
    if (world && body) world->RemoveBody(body);
}

// Ids map to bodies through the world's index, and removed bodies drop out of it.
CKitBody* FindBody(const CKitWorld* world, std::uint64_t id) { return world ? world->Find(id) : nullptr; }
// A null body reports id 0.
std::uint64_t BodyId(const CKitBody* body) { return body ? body->id : 0; }

void BodySetUserData(CKitBody* body, void* data) { body->userData = data; }
void* BodyGetUserData(const CKitBody* body) { return body->userData; }
// Null for bodies that no rag doll created.
CKitRagDollBone* BodyGetRagDollBone(const CKitBody* body) { return body->bone; }
CKitWorld* BodyGetWorld(const CKitBody* body) { return body->world; }
// Called once at the start of each Step for dynamic, awake bodies only.
void BodySetForceCallback(CKitBody* body, ForceCallback callback) { body->forceCallback = callback; }

void BodySetMass(CKitBody* body, float mass, float ixx, float iyy, float izz) {
    // Zero, negative or NaN mass makes the body static, since NaN > 0 is false.
    body->m_mass = mass > 0 ? mass : 0;
    body->m_inertia = btVector3(ixx, iyy, izz);
    // Refile takes the body out of Bullet and adds it again, so the new mass changes whether
    // Bullet treats it as static and resets its continuous-collision sizes.
    body->world->Refile(body);
}

void BodyGetMass(const CKitBody* body, float* mass, float* ixx, float* iyy, float* izz) {
    *mass = body->m_mass;
    *ixx = body->m_inertia.x();
    *iyy = body->m_inertia.y();
    *izz = body->m_inertia.z();
}

// The matrix becomes the body's frame through SetFrame.
void BodySetMatrix(CKitBody* body, const float* matrix) {
    body->SetFrame(MatrixToBt(matrix));
    // Static bodies moved by hand: the broadphase must see the new place at once.
    body->world->Dynamics().updateSingleAabb(body->Rigid());
}

void BodyGetMatrix(const CKitBody* body, float* matrix) { MatrixFromBt(body->Frame(), matrix); }

CKitShape* BodyGetShape(const CKitBody* body) { return body->shape; }

// The group is read on every contact, so a change takes effect at the next collision pass.
void BodySetMaterialGroup(CKitBody* body, int group) { body->group = group; }
int BodyGetMaterialGroup(const CKitBody* body) { return body->group; }

// Clearing the deactivation time drops any sleep already requested by AfterStep. A static body
// only records the flag.
void BodySetAutoFreeze(CKitBody* body, bool on) {
    body->autoFreeze = on;
    body->stillFrames = 0;
    btRigidBody* rigid = body->Rigid();
    if (!body->IsDynamic()) return;
    rigid->setDeactivationTime(0);
    if (rigid->isActive()) rigid->forceActivationState(body->AwakeState());
}

void BodySetFreezeThreshold(CKitBody* body, float speed2, float omega2, int frames) {
    body->freezeSpeed2 = std::max(speed2, 0.0f);
    body->freezeOmega2 = std::max(omega2, 0.0f);
    body->freezeFrames = std::max(frames, 0);
    body->Rigid()->setSleepingThresholds(std::sqrt(body->freezeSpeed2), std::sqrt(body->freezeOmega2));
}

void BodyGetVelocity(const CKitBody* body, float* v) { FromBt(body->Rigid()->getLinearVelocity(), v); }
void BodySetVelocity(CKitBody* body, const float* v) { body->Rigid()->setLinearVelocity(ToBt(v)); }
void BodyGetOmega(const CKitBody* body, float* w) { FromBt(body->Rigid()->getAngularVelocity(), w); }
void BodySetOmega(CKitBody* body, const float* w) { body->Rigid()->setAngularVelocity(ToBt(w)); }
// Step zeroes the force before the force callbacks run, so it must be set anew each step, normally
// from inside the callback. It is applied as a central force in every substep.
void BodySetForce(CKitBody* body, const float* force) { body->force = ToBt(force); }

// Step clears buoyancy.on before the force callbacks and measures afterwards, so buoyancy lasts
// one step and must be requested from the force callback each time.
void BodyAddBuoyancyForce(CKitBody* body, float fluidDensity, float linearViscosity, float angularViscosity,
                          const float* gravity, FluidPlaneCallback plane, void* context) {
    CKitBody::SBuoyancy& b = body->buoyancy;
    b.on = true;
    b.density = fluidDensity;
    b.linearViscosity = linearViscosity;
    b.angularViscosity = angularViscosity;
    b.gravity = ToBt(gravity);
    b.plane = plane;
    b.context = context;
}

// Damping is clamped to 0 to 1. The angular damping is kept as it is.
void BodySetLinearDamping(CKitBody* body, float damping) {
    btRigidBody* rigid = body->Rigid();
    rigid->setDamping(std::clamp(damping, 0.0f, 1.0f), rigid->getAngularDamping());
}

// Bullet has one angular damping, so the mean of the three is used: (0.1, 0.2, 0.6) gives 0.3,
// clamped to 0 to 1.
void BodySetAngularDamping(CKitBody* body, const float* damping) {
    btRigidBody* rigid = body->Rigid();
    const float mean = (damping[0] + damping[1] + damping[2]) / 3;
    rigid->setDamping(rigid->getLinearDamping(), std::clamp(mean, 0.0f, 1.0f));
}

// Static bodies ignore impulses.
void BodyAddImpulse(CKitBody* body, const float* velocity, const float* point) {
    btRigidBody* rigid = body->Rigid();
    if (!body->IsDynamic()) return;
    // A change of velocity: the impulse is that velocity times the mass.
    rigid->applyImpulse(ToBt(velocity) * body->m_mass, ToBt(point) - rigid->getCenterOfMassPosition());
    // Wakes the body so a sleeping one responds.
    rigid->activate(true);
}

// Each triangle reaches the callback as 3 vertices of 9 floats in world space, through one buffer
// reused for every call.
void BodyForEachPolygon(const CKitBody* body, PolygonCallback callback, void* user) {
    const btTransform t = body->Frame();
    float v[9];
    const auto emit = [&](const btVector3& a, const btVector3& b, const btVector3& c) {
        FromBt(t * a, v);
        FromBt(t * b, v + 3);
        FromBt(t * c, v + 6);
        callback(user, 3, v);
    };
    if (body->shape->Kind() == CKitShape::kTree) {
        const std::vector<float>& tv = body->shape->TreeVertices();
        // Tree vertices are stored flat, 9 floats per triangle. A trailing incomplete triangle is
        // skipped.
        for (size_t i = 0; i + 8 < tv.size(); i += 9)
            emit(btVector3(tv[i], tv[i + 1], tv[i + 2]), btVector3(tv[i + 3], tv[i + 4], tv[i + 5]),
                 btVector3(tv[i + 6], tv[i + 7], tv[i + 8]));
        return;
    }
    // Other shapes emit every triangle of each polyhedron part.
    for (const CKitPolyhedron& part : body->shape->Parts())
        for (size_t i = 0; i + 2 < part.triangles.size(); i += 3)
            emit(part.vertices[part.triangles[i]], part.vertices[part.triangles[i + 1]],
                 part.vertices[part.triangles[i + 2]]);
}

// ---- Joints ---------------------------------------------------------------------------------

namespace {
// Rejects a null world or child and a body jointed to itself. A null parent joins the child to the
// world. AddJoint registers the joint on both bodies and unbakes them.
CKitJoint* MakeJoint(CKitWorld* world, CKitJoint::EKind kind, CKitBody* child, CKitBody* parent, const float* pivot) {
    if (!world || !child || child == parent) return nullptr;
    auto joint = std::make_unique<CKitJoint>(world, kind, child, parent);
    if (pivot) joint->pivot = ToBt(pivot);
    return world->AddJoint(std::move(joint));
}
}  // namespace

// The pivot is fixed in each body's frame at this moment, so the bodies' current poses define the
// rest position.
CKitJoint* CreateBall(CKitWorld* world, const float* pivot, CKitBody* child, CKitBody* parent) {
    CKitJoint* joint = MakeJoint(world, CKitJoint::kBall, child, parent, pivot);
    if (!joint) return nullptr;
    const btVector3 inChild = child->Rigid()->getWorldTransform().inverse() * joint->pivot;
    if (parent) {
        const btVector3 inParent = parent->Rigid()->getWorldTransform().inverse() * joint->pivot;
        joint->SetConstraint(new btPoint2PointConstraint(*child->Rigid(), *parent->Rigid(), inChild, inParent));
    } else {
        joint->SetConstraint(new btPoint2PointConstraint(*child->Rigid(), inChild));
    }
    return joint;
}

// Replaces the ball's constraint with a cone-twist constraint. Negative limits are raised to 0,
// and both swing spans take maxCone.
void BallSetConeLimits(CKitJoint* joint, const float* pin, float maxCone, float maxTwist) {
    if (!joint || joint->kind != CKitJoint::kBall) return;
    // The pivot where the child holds it now, the cone about the pin as seen now.
    btTypedConstraint* current = joint->Constraint();
    // The pivot is read from whichever constraint the ball holds now, point-to-point or an earlier
    // cone, so repeated calls keep the same pivot.
    const btVector3 inChild = current->getConstraintType() == POINT2POINT_CONSTRAINT_TYPE
                                  ? static_cast<btPoint2PointConstraint*>(current)->getPivotInA()
                                  : static_cast<btConeTwistConstraint*>(current)->getAFrame().getOrigin();
    const btVector3 pivot = joint->ChildRigid().getWorldTransform() * inChild;
    const btTransform frame = FrameAlong(pivot, ToBt(pin));
    auto* cone = new btConeTwistConstraint(joint->ChildRigid(), joint->ParentRigid(),
                                           CKitJoint::LocalFrame(joint->child, frame),
                                           CKitJoint::LocalFrame(joint->parent, frame));
    cone->setLimit(std::max(maxCone, 0.0f), std::max(maxCone, 0.0f), std::max(maxTwist, 0.0f));
    joint->SetConstraint(cone);
}

// The parent is Bullet's body A and the child its body B.
CKitJoint* CreateHinge(CKitWorld* world, const float* pivot, const float* pin, CKitBody* child, CKitBody* parent) {
    CKitJoint* joint = MakeJoint(world, CKitJoint::kHinge, child, parent, pivot);
    if (!joint) return nullptr;
    // Bullet turns hinges about their frames' Z axis: the frame's X along the pin, turned onto Z.
    btTransform frame = FrameAlong(joint->pivot, ToBt(pin));
    const btMatrix3x3& b = frame.getBasis();
    // The rows are rotated cyclically: the new Z column is the old X (the pin), and the new X and
    // Y are the old Y and Z. A cyclic shift keeps the basis right-handed.
    frame.setBasis(btMatrix3x3(b[0][1], b[0][2], b[0][0], b[1][1], b[1][2], b[1][0], b[2][1], b[2][2], b[2][0]));
    joint->SetConstraint(new btHingeConstraint(joint->ParentRigid(), joint->ChildRigid(),
                                               CKitJoint::LocalFrame(parent, frame), CKitJoint::LocalFrame(child, frame)));
    return joint;
}

// The last argument makes the slider measure in the parent's frame.
CKitJoint* CreateSlider(CKitWorld* world, const float* pivot, const float* pin, CKitBody* child, CKitBody* parent) {
    CKitJoint* joint = MakeJoint(world, CKitJoint::kSlider, child, parent, pivot);
    if (!joint) return nullptr;
    const btTransform frame = FrameAlong(joint->pivot, ToBt(pin));
    auto* slider = new btSliderConstraint(joint->ParentRigid(), joint->ChildRigid(),
                                          CKitJoint::LocalFrame(parent, frame), CKitJoint::LocalFrame(child, frame), true);
    // A lower limit above the upper one leaves Bullet's slider free along its axis.
    slider->setLowerLinLimit(1);
    slider->setUpperLinLimit(-1);
    joint->SetConstraint(slider);
    return joint;
}

// The world keeps the joint in its list for BeforeSubstep while a callback is set.
void JointSetLimitCallback(CKitJoint* joint, JointLimitCallback callback) {
    if (joint) joint->world->SetLimitCallback(joint, callback);
}

// A null joint or one of another kind reports 0.
float HingeGetAngle(const CKitJoint* joint) {
    if (!joint || joint->kind != CKitJoint::kHinge) return 0.0f;
    return static_cast<btHingeConstraint*>(joint->Constraint())->getHingeAngle();
}

// The slider's transforms are recomputed from the bodies' current poses, so the position is
// current even between solver passes.
float SliderGetPosition(const CKitJoint* joint) {
    if (!joint || joint->kind != CKitJoint::kSlider) return 0.0f;
    auto* slider = static_cast<btSliderConstraint*>(joint->Constraint());
    slider->calculateTransforms(joint->ParentRigid().getCenterOfMassTransform(),
                                joint->ChildRigid().getCenterOfMassTransform());
    return slider->getLinearPos();
}

// Marks the update so the limit callback's caller stops the joint at the given limit.
void JointUpdateStopAt(SJointUpdate* update, float limit) {
    update->stop = true;
    update->limit = limit;
}

void JointSetUserData(CKitJoint* joint, void* data) { joint->userData = data; }
void* JointGetUserData(const CKitJoint* joint) { return joint->userData; }

// The stiffness is stored and pushed to the constraint at once.
void JointSetStiffness(CKitJoint* joint, float stiffness) {
    joint->stiffness = stiffness;
    joint->ApplyStiffness();
}

// RemoveJoint runs the world's joint-destroyed callback before deleting the joint.
void DestroyJoint(CKitWorld* world, CKitJoint* joint) {
    if (world && joint) world->RemoveJoint(joint);
}

// Counts the joints on the body, as child or as parent.
int BodyJointCount(const CKitBody* body) { return static_cast<int>(body->joints.size()); }

namespace {
// The up-vector frames: X along the pin in the world, X along the body's own up axis in the body.
btTransform UpFrameInBody() {
    // The rows are (0, 0, 1), (1, 0, 0) and (0, 1, 0), so the first column, the frame's X, is the
    // body's Y axis.
    return btTransform(btMatrix3x3(0, 0, 1, 1, 0, 0, 0, 1, 0), btVector3(0, 0, 0));
}
}  // namespace

// A single-body 6-DOF constraint against the world.
CKitJoint* CreateUpVector(CKitWorld* world, const float* pin, CKitBody* body) {
    CKitJoint* joint = MakeJoint(world, CKitJoint::kUpVector, body, nullptr, nullptr);
    if (!joint) return nullptr;
    auto* dof = new btGeneric6DofConstraint(*body->Rigid(), UpFrameInBody(), true);
    // Lower limits above upper ones leave every linear axis free.
    dof->setLinearLowerLimit(btVector3(1, 1, 1));
    dof->setLinearUpperLimit(btVector3(-1, -1, -1));
    // Angular X is free, and Y and Z are locked at 0. The body may spin about its up axis, but
    // that axis stays along the pin.
    dof->setAngularLowerLimit(btVector3(1, 0, 0));
    dof->setAngularUpperLimit(btVector3(-1, 0, 0));
    joint->SetConstraint(dof);
    // Sets the world frame from the pin now that the constraint exists.
    UpVectorSetPin(joint, pin);
    return joint;
}

// Ignored unless the joint is an up vector.
void UpVectorSetPin(CKitJoint* joint, const float* pin) {
    if (!joint || joint->kind != CKitJoint::kUpVector) return;
    auto* dof = static_cast<btGeneric6DofConstraint*>(joint->Constraint());
    // The fixed frame follows the body's position; only its axes matter to the angular rows.
    const btTransform frame = FrameAlong(joint->ChildRigid().getWorldTransform().getOrigin(), ToBt(pin));
    dof->setFrames(frame, UpFrameInBody());
    // Wakes the body so a sleeping one turns to the new pin.
    joint->ChildRigid().activate(true);
}

// RemoveJoint calls the callback with the user pointer for every joint it deletes, including those
// removed with their bodies.
void SetJointDestroyCallback(CKitWorld* world, JointDestroyCallback callback, void* user) {
    world->jointDestroyed = callback;
    world->jointDestroyedUser = user;
}

// ---- Rag dolls ------------------------------------------------------------------------------

CKitRagDoll* CreateRagDoll(CKitWorld* world) { return world ? world->AddRagDoll() : nullptr; }

// Bones' bodies are removed in reverse order of creation before the rag doll itself.
void DestroyRagDoll(CKitWorld* world, CKitRagDoll* ragDoll) {
    if (world && ragDoll) world->RemoveRagDoll(ragDoll);
}

// Does nothing. RagDollEnd does the work after the bones are added.
void RagDollBegin(CKitRagDoll*) {}

// Every pair of bone bodies is told to ignore collisions, in both directions. Bones added after
// this call still collide with the others.
void RagDollEnd(CKitRagDoll* ragDoll) {
    for (auto& a : ragDoll->bones)
        for (auto& b : ragDoll->bones)
            if (a != b && a->body && b->body) a->body->Rigid()->setIgnoreCollisionCheck(b->body->Rigid(), true);
}

// The matrix is relative to the parent bone's body, or in the world for a root bone.
CKitRagDollBone* RagDollAddBone(CKitRagDoll* ragDoll, CKitRagDollBone* parent, void* userData, float mass,
                                const float* matrix, CKitShape* shape, const float* size) {
    if (!ragDoll || !shape) return nullptr;
    auto bone = std::make_unique<CKitRagDollBone>();
    bone->ragDoll = ragDoll;
    bone->parent = parent;
    bone->userData = userData;
    if (size) bone->size = ToBt(size);
    btTransform place = MatrixToBt(matrix);
    // The parent's frame composed with the local matrix gives the bone's world placement.
    if (parent && parent->body) place = parent->body->Frame() * place;
    CKitWorld* world = ragDoll->world;
    bone->body = world->AddBody(shape);
    bone->body->bone = bone.get();
    // The bone inherits the rag doll's current force callback.
    bone->body->forceCallback = ragDoll->forceCallback;
    const btVector3 s = bone->size;
    // The inertia is that of a solid box of the given size. Mass 12 and size (1, 2, 3) give 13, 10
    // and 5.
    BodySetMass(bone->body, mass, mass * (s.y() * s.y() + s.z() * s.z()) / 12, mass * (s.x() * s.x() + s.z() * s.z()) / 12,
                mass * (s.x() * s.x() + s.y() * s.y()) / 12);
    float m[16];
    MatrixFromBt(place, m);
    // The body is placed after its mass is set, because BodySetMass refiles the body in Bullet.
    BodySetMatrix(bone->body, m);
    // A child bone is joined to its parent by a ball whose pivot is read from the three floats at
    // element 12 of the placed matrix.
    if (parent && parent->body) bone->joint = CreateBall(world, m + 12, bone->body, parent->body);
    ragDoll->bones.push_back(std::move(bone));
    return ragDoll->bones.back().get();
}

void* RagDollBoneGetUserData(const CKitRagDollBone* bone) { return bone->userData; }
CKitBody* RagDollBoneGetBody(const CKitRagDollBone* bone) { return bone->body; }

// Returns the bone's body frame, in world space.
void RagDollBoneGetWorldMatrix(const CKitRagDollBone* bone, float* matrix) { BodyGetMatrix(bone->body, matrix); }

// Stores the limits. A bone with a joint, meaning any bone that had a parent, also has its ball
// replaced by a cone about coneDir.
void RagDollBoneSetLimits(CKitRagDollBone* bone, const float* coneDir, float, float maxCone, float maxTwist,
                          const float*, float, float) {
    if (!bone) return;
    bone->maxCone = maxCone;
    bone->maxTwist = maxTwist;
    if (bone->joint) BallSetConeLimits(bone->joint, coneDir, maxCone, maxTwist);
}

// A null bone reports 0 for both.
void RagDollBoneGetLimits(const CKitRagDollBone* bone, float* maxCone, float* maxTwist) {
    *maxCone = bone ? bone->maxCone : 0.0f;
    *maxTwist = bone ? bone->maxTwist : 0.0f;
}

// AfterStep calls it for every bone at the end of each Step.
void RagDollSetTransformCallback(CKitRagDoll* ragDoll, RagDollTransformCallback callback) {
    ragDoll->transformCallback = callback;
}

// The callback is copied onto each existing bone's body. Later bones pick it up in RagDollAddBone.
void RagDollSetForceCallback(CKitRagDoll* ragDoll, ForceCallback callback) {
    ragDoll->forceCallback = callback;
    for (auto& bone : ragDoll->bones)
        if (bone->body) bone->body->forceCallback = callback;
}

}  // namespace vyxPlatform::physics
