/*
 * Keeps a soft body of named particles. Particles are added by name and found ignoring case.
 * Constraints and bones store particle indices that are resolved once, when they are added.
 * Iterate halves each particle's acceleration, takes a Verlet step, then relaxes soft constraints
 * (only when too close) and hard constraints (both ways) for m_iterations passes, pushing each
 * hard-constrained particle out of the level after it moves. Every list is capped through HasRoom,
 * and switching the solver on empties all lists, so content must be added after Enable(true).
 */
#include "physics/vyxCPSolver.h"

#include <cmath>
#include <strings.h>

#include "content/models/vyxALFAnimation.h"
#include "content/models/vyxPMObject.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxSphereContact.h"
#include "math/vyxMathFunctions.h"

using kivMath::Vector4D;

namespace {
// Particles at one place would give a distance of no direction.
constexpr float kShortest = 0.01f;

// The distance from a to b and its length, never shorter than kShortest.
float Separation(const CCPParticle& a, const CCPParticle& b, Vector3D& d) {
    // d is b minus a and is left as it is, so it is zero for coincident particles; only the
    // returned length is floored, e.g. 0.004 becomes 0.01.
    d = b.position - a.position;
    const float l = d.Length();
    return std::fabs(l) < kShortest ? kShortest : l;
}

// Rejects the -1 that failed name lookups leave behind, as well as any index past the end of the
// list.
bool Exists(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }
}  // namespace

void CCPSolver::Enable(bool on) {
    // Repeating the current state returns here, so a second Enable(true) does not wipe a body that
    // is already built.
    if (on == m_enabled) return;
    m_enabled = on;
    // Switching off keeps every list; only going from off to on clears them.
    if (!on) return;
    m_particles.clear();
    m_constraints.clear();
    m_softConstraints.clear();
    m_bones.clear();
    m_vertexLinks.clear();
    m_collisionObjects.clear();
}

// Linear scan that returns the first name equal to `name` ignoring case, so of two particles named
// "Tip" and "tip" only the earlier is ever found.
int CCPSolver::FindParticleIndex(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_particles.size(); ++i)
        if (strcasecmp(m_particles[i].name.c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

CCPParticle* CCPSolver::FindParticle(const char* name) {
    const int i = FindParticleIndex(name);
    // The pointer points into m_particles, so an AddParticle that makes the vector reallocate
    // leaves it dangling.
    return i < 0 ? nullptr : &m_particles[static_cast<size_t>(i)];
}

bool CCPSolver::HasRoom(std::size_t size) {
    // A list of size 65535 still takes one more entry; at 65536 the entry is refused.
    if (size < kMaxEntries) return true;
    if (!m_fullLogged) vyxLib::LogPrint("Soft body: more than %zu particles, constraints or bones are not added", kMaxEntries);
    // Nothing resets m_fullLogged, not even Enable, so only the first refusal of a solver's
    // lifetime is logged.
    m_fullLogged = true;
    return false;
}

void CCPSolver::AddCollisionObject(CEngineObject* object) {
    if (HasRoom(m_collisionObjects.size())) m_collisionObjects.push_back(object);
}

void CCPSolver::AddParticle(const std::string& name, const Vector3D& position, float invMass, float radius) {
    if (!HasRoom(m_particles.size())) return;
    CCPParticle p;
    p.name = name;
    // Position and previous are equal, so the particle starts with no implied Verlet velocity.
    p.position = p.previous = position;
    p.invMass = invMass;
    p.radius = radius;
    m_particles.push_back(std::move(p));
}

void CCPSolver::AddConstraint(const std::string& name, const char* a, const char* b, float rest) {
    const int ia = FindParticleIndex(a), ib = FindParticleIndex(b);
    // The constraint is silently dropped when either name is unknown; a particle added later under
    // that name does not revive it.
    if (ia >= 0 && ib >= 0 && HasRoom(m_constraints.size())) m_constraints.push_back({name, ia, ib, rest});
}

void CCPSolver::AddSoftConstraint(const std::string& name, const char* a, const char* b, float rest) {
    const int ia = FindParticleIndex(a), ib = FindParticleIndex(b);
    if (ia >= 0 && ib >= 0 && HasRoom(m_softConstraints.size())) m_softConstraints.push_back({name, ia, ib, rest});
}

void CCPSolver::AddBone(const std::string& name, const char* origin, const char* xFrom, const char* xTo,
                        const char* yFrom, const char* yTo, int flag) {
    // The names are not checked: unresolved ones stay -1, and BoneFrame then yields identity or a
    // zero origin.
    if (!HasRoom(m_bones.size())) return;
    SBone bone;
    bone.name = name;
    bone.xFrom = FindParticleIndex(xFrom);
    bone.xTo = FindParticleIndex(xTo);
    bone.yFrom = FindParticleIndex(yFrom);
    bone.yTo = FindParticleIndex(yTo);
    bone.origin = FindParticleIndex(origin);
    bone.flag = flag;
    m_bones.push_back(std::move(bone));
}

// Row 1 is the x axis from xFrom to xTo. Row 0 is perpendicular to x and to the yFrom-yTo
// direction. Row 2 is cross(row0, x), which is y made square to x. Row 3 is the origin particle's
// position, so translation lives in the last row.
Matrix4D CCPSolver::BoneFrame(const SBone& bone) const {
    Matrix4D frame(1.0f);
    const size_t n = m_particles.size();
    // A missing axis particle gives identity, but a missing origin particle only zeroes the
    // translation.
    if (!Exists(bone.xFrom, n) || !Exists(bone.xTo, n) || !Exists(bone.yFrom, n) || !Exists(bone.yTo, n))
        return frame;
    const auto at = [this](int i) { return m_particles[static_cast<size_t>(i)].position; };
    const Vector3D x = (at(bone.xTo) - at(bone.xFrom)).GetNormalized();
    const Vector3D y0 = (at(bone.yTo) - at(bone.yFrom)).GetNormalized();
    const Vector3D row0 = kivMath::Cross(x, y0).GetNormalized();
    const Vector3D row2 = kivMath::Cross(row0, x).GetNormalized();
    const Vector3D origin = Exists(bone.origin, n) ? at(bone.origin) : Vector3D();
    frame.m[0] = Vector4D(row0.x, row0.y, row0.z, 0.0f);
    frame.m[1] = Vector4D(x.x, x.y, x.z, 0.0f);
    frame.m[2] = Vector4D(row2.x, row2.y, row2.z, 0.0f);
    frame.m[3] = Vector4D(origin.x, origin.y, origin.z, 1.0f);
    return frame;
}

// Finds the solver bone by name (first match, ignoring case) and the animation bone in the
// object's current animation. It then stores each vertex of that animation bone as an offset in
// the solver bone's current frame, using the current whole frame.
void CCPSolver::AssignVertices(const char* boneName, const char* animationBone, CPMObject* object) {
    CPMTemplate* tmpl = object ? object->GetTemplate() : nullptr;
    if (!tmpl || !boneName || !animationBone) return;
    int bone = -1;
    for (size_t i = 0; i < m_bones.size() && bone < 0; ++i)
        if (strcasecmp(m_bones[i].name.c_str(), boneName) == 0) bone = static_cast<int>(i);
    const int animation = object->GetAnimationID();
    const CALFAnimation* alf = tmpl->GetALFAnimation(animation);
    const int e = tmpl->FindBone(animation, animationBone);
    if (bone < 0 || !alf || e < 0) return;
    const int frames = alf->GetNumFrames();
    if (frames <= 0) return;
    // A NaN or infinite frame counts as 0; other frames are truncated toward zero, so 7.9 gives 7
    // and -3.7 gives -3.
    const float whole = std::isfinite(object->GetFrame()) ? std::trunc(object->GetFrame()) : 0.0f;
    int f = static_cast<int>(std::fmod(whole, static_cast<float>(frames)));
    // fmod keeps the sign, so with 10 frames -3 gives -3 and is moved to 7, while 23 gives 3.
    if (f < 0) f += frames;
    Matrix4D boneMatrix;
    if (!tmpl->GetBoneMatrix(animation, e, f, boneMatrix)) return;
    // Translation sits in row 3, so v * toFrame applies the animation bone matrix first, then the
    // object's matrix, then the inverse of the particle-built frame.
    const Matrix4D toFrame = boneMatrix * *object->GetMatrix() * BoneFrame(m_bones[static_cast<size_t>(bone)]).GetInverse();
    const auto& vertices = alf->Vertices();
    for (size_t j = 0; j < vertices.size(); ++j) {
        if (vertices[j].bone != e) continue;
        // At the cap, the remaining vertices of this bone stay unlinked.
        if (!HasRoom(m_vertexLinks.size())) return;
        const Vector3D v(vertices[j].x, vertices[j].y, vertices[j].z);
        m_vertexLinks.push_back({bone, static_cast<int>(j), v * toFrame});
    }
}

void CCPSolver::Move(const char* name, const Vector3D& position) {
    if (CCPParticle* p = FindParticle(name)) {
        // Setting previous as well teleports the particle without giving it a velocity; its
        // pending acceleration is dropped too.
        p->position = p->previous = position;
        p->acceleration = Vector3D();
    }
}

void CCPSolver::SetInvMass(const char* name, float invMass) {
    if (CCPParticle* p = FindParticle(name)) p->invMass = invMass;
}

void CCPSolver::SetFriction(const char* name, float friction) {
    if (CCPParticle* p = FindParticle(name)) p->friction = friction;
}

void CCPSolver::Accelerate(const char* name, const Vector3D& acceleration) {
    // Replaces the acceleration rather than adding to it, and each Iterate halves it afterwards.
    if (CCPParticle* p = FindParticle(name)) p->acceleration = acceleration;
}

float CCPSolver::GetDist(const char* a, const char* b) {
    const CCPParticle* pa = FindParticle(a);
    const CCPParticle* pb = FindParticle(b);
    // A missing particle and two coincident particles both give 0.
    return pa && pb ? (pb->position - pa->position).Length() : 0.0f;
}

Vector3D CCPSolver::GetPos(const char* name) {
    const CCPParticle* p = FindParticle(name);
    return p ? p->position : Vector3D();
}

void CCPSolver::Collide(CEngine* engine, CCPParticle& p, const Vector3D& before) {
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    // A particle with inverse mass 0 (pinned) is never pushed, and neither is any particle when
    // there is no level.
    if (!level || p.invMass == 0.0f) return;
    SphereContacts contacts;
    level->CollideStaticObjects(p.position, before, p.radius, &contacts);
    if (contacts.empty()) return;
    // Pushes add up over contacts: two contacts of depth 1 along the same normal move the particle
    // by 2.
    for (const SSphereContact& c : contacts) p.position += c.normal * c.depth;
    // Only x and z motion since the previous position is scaled by friction. For example,
    // previous.x 0, position.x 10 and friction 0.5 give 5, while y is left to the pushes.
    p.position.x = p.previous.x + (p.position.x - p.previous.x) * p.friction;
    p.position.z = p.previous.z + (p.position.z - p.previous.z) * p.friction;
}

void CCPSolver::Iterate(CEngine* engine, float dt) {
    if (!m_enabled) return;
    // Acceleration is halved before the step, so a value of 8 set by Accelerate is 4 on the next
    // step and 2 on the one after.
    for (CCPParticle& p : m_particles) p.acceleration *= 0.5f;
    for (CCPParticle& p : m_particles) vyxLib::VerletStep(p, m_gravity, dt);
    const size_t n = m_particles.size();
    // Zero or negative iterations mean no relaxation at all. In each pass the hard constraints
    // come after the soft ones and so get the last word.
    for (int pass = 0; pass < m_iterations; ++pass) {
        for (const CCPConstraint& c : m_softConstraints) {
            if (!Exists(c.a, n) || !Exists(c.b, n)) continue;
            CCPParticle& a = m_particles[static_cast<size_t>(c.a)];
            CCPParticle& b = m_particles[static_cast<size_t>(c.b)];
            Vector3D d;
            const float l = Separation(a, b, d);
            // Soft constraints only push apart, and only when closer than rest, with factor 0.3
            // against 1.0 for hard ones.
            if (l < c.rest) vyxLib::RelaxDistance(a, b, d, l, c.rest, 0.3f);
        }
        for (const CCPConstraint& c : m_constraints) {
            if (!Exists(c.a, n) || !Exists(c.b, n)) continue;
            CCPParticle& a = m_particles[static_cast<size_t>(c.a)];
            CCPParticle& b = m_particles[static_cast<size_t>(c.b)];
            // The positions before relaxing are where the collision sweep starts.
            const Vector3D beforeA = a.position, beforeB = b.position;
            Vector3D d;
            const float l = Separation(a, b, d);
            vyxLib::RelaxDistance(a, b, d, l, c.rest, 1.0f);
            // Collision happens only here, so a particle without a hard constraint is never
            // collided with the level.
            Collide(engine, a, beforeA);
            Collide(engine, b, beforeB);
        }
    }
}
