// The soft-body solver every model object carries: named particles tied by hard constraints (held
// at their length both ways) and soft ones (only pushed apart), stepped by Verlet integration in
// scene units, colliding with the level's static objects. Scripts build and step it and read the
// particles back to shape cloth-like things themselves; bones give frames made from particles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "math/vyxMatrix4D.h"
#include "physics/vyxCPParticle.h"

class CEngine;
class CEngineObject;
class CPMObject;

class CCPSolver {
public:
    struct SBone {
        std::string name;
        int xFrom = -1, xTo = -1, yFrom = -1, yTo = -1, origin = -1;
        int flag = 0;
        Matrix4D frame{1.0f};
    };
    struct SVertexLink {
        int bone;
        int vertex;
        Vector3D offset;
    };

    // Switching on empties everything first; the same state again changes nothing.
    void Enable(bool on);
    // Far beyond any cloth or tentacle: each list of the solver holds at most this many entries,
    // and what a script adds beyond is left out (logged once a solver).
    static constexpr std::size_t kMaxEntries = 65536;
    bool IsEnabled() const { return m_enabled; }

    void AddParticle(const std::string& name, const Vector3D& position, float invMass, float radius);
    // Appended only when both particles exist.
    void AddConstraint(const std::string& name, const char* a, const char* b, float rest);
    void AddSoftConstraint(const std::string& name, const char* a, const char* b, float rest);
    // Appended even when names are missing (their indices are -1).
    void AddBone(const std::string& name, const char* origin, const char* xFrom, const char* xTo, const char* yFrom,
                 const char* yTo, int flag);
    // Links the vertices of an animation bone of the object's current animation to a solver bone.
    void AssignVertices(const char* bone, const char* animationBone, CPMObject* object);
    void AddCollisionObject(CEngineObject* object);

    // The particle of that name, ignoring case (the first one); null when none.
    CCPParticle* FindParticle(const char* name);
    int FindParticleIndex(const char* name) const;
    void Move(const char* name, const Vector3D& position);
    void SetInvMass(const char* name, float invMass);
    void SetFriction(const char* name, float friction);
    void Accelerate(const char* name, const Vector3D& acceleration);
    void SetGravity(const Vector3D& gravity) { m_gravity = gravity; }
    const Vector3D& GetGravity() const { return m_gravity; }
    // 0 when either is missing.
    float GetDist(const char* a, const char* b);
    // (0, 0, 0) when missing.
    Vector3D GetPos(const char* name);

    // One step of dt seconds; the level's static objects are collided with when the engine has a level.
    void Iterate(CEngine* engine, float dt);

    // The frame of a bone from its particles (identity while an axis particle is missing).
    Matrix4D BoneFrame(const SBone& bone) const;

    void SetIterations(int n) { m_iterations = n; }
    std::vector<CCPParticle>& Particles() { return m_particles; }
    const std::vector<CCPConstraint>& Constraints() const { return m_constraints; }
    const std::vector<CCPConstraint>& SoftConstraints() const { return m_softConstraints; }
    const std::vector<SBone>& Bones() const { return m_bones; }
    const std::vector<SVertexLink>& VertexLinks() const { return m_vertexLinks; }
    const std::vector<CEngineObject*>& CollisionObjects() const { return m_collisionObjects; }

private:
    // False (logged the first time) when a list of `size` entries is full.
    bool HasRoom(std::size_t size);
    // Pushes the particle out of the level along the contacts of its sweep from `before`.
    void Collide(CEngine* engine, CCPParticle& p, const Vector3D& before);

    int m_iterations = 3;
    bool m_enabled = false;
    std::vector<CCPParticle> m_particles;
    std::vector<CCPConstraint> m_constraints;
    std::vector<CCPConstraint> m_softConstraints;
    std::vector<SBone> m_bones;
    std::vector<SVertexLink> m_vertexLinks;
    std::vector<CEngineObject*> m_collisionObjects;
    Vector3D m_gravity{0.0f, -50.0f, 0.0f};
    bool m_fullLogged = false;
};
