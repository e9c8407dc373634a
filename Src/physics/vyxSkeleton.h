// A named set of bones owned by a physics world. Scripts find bones by name, push them, link them
// to bodies and read where they are; the world deletes a skeleton with the object bound to it.
// Loading SKEL files, building rag dolls and chains, aligning to animations, skinning and tubes are
// the parts still to come: until then those operations build nothing.
#pragma once

#include <string>
#include <vector>

#include "physics/vyxSkeletonBone.h"

class CEngine;
class CPhysicsWorld;
class CPMObject;
class CTexture;
struct IDirect3DDevice8;

class CSkeleton {
public:
    explicit CSkeleton(CPhysicsWorld* world);
    // Destroys the rag doll, every bone's link joint and every bone's body.
    ~CSkeleton();
    CSkeleton(const CSkeleton&) = delete;
    CSkeleton& operator=(const CSkeleton&) = delete;

    // Reads a SKEL file; false when it cannot be read (nothing is registered then).
    bool Load(const char* path);
    // Appends a bone (parent -1 for a root); its index.
    int AddBone(const std::string& name, int parent);
    // The first bone of that name, ignoring case; -1 for none or a null name.
    int FindBone(const char* name) const;
    CSkeletonBone* Bone(int index) {
        return index >= 0 && index < static_cast<int>(m_bones.size()) ? &m_bones[static_cast<size_t>(index)] : nullptr;
    }
    std::vector<CSkeletonBone>& Bones() { return m_bones; }

    // Bodies for the bones: a kit rag doll, or a chain of bodies joined by ball joints.
    void BuildPhysics(bool ragDoll);
    void Align(CPMObject* object);
    void AssignVertices(CPMObject* object);
    void BuildSegments(CPMObject* object, int count, const Vector3D& scale, float limit, bool tube, float radius,
                       CTexture* texture, bool pinEnds);
    // Cuts a chain at the bone whose body that is; false when no bone has it.
    bool BreakRope(vyxPlatform::physics::CKitBody* body);
    void Update(CEngine* engine, IDirect3DDevice8* device, bool debug);
    void Freeze();
    void Unfreeze();

    // The object the skeleton drives; binding clears the object's box test, unbinding sets it again.
    void Bind(CPMObject* object);
    CPMObject* GetBoundObject() const { return m_bound; }
    vyxPlatform::physics::CKitRagDoll* GetRagDoll() const { return m_ragDoll; }
    void SetLimit(float limit) { m_limit = limit; }
    float GetLimit() const { return m_limit; }
    void SetVerticalForce(float force) { m_verticalForce = force; }
    float GetVerticalForce() const { return m_verticalForce; }

private:
    CPhysicsWorld* m_world;
    bool m_frozen = false;
    vyxPlatform::physics::CKitRagDoll* m_ragDoll = nullptr;
    std::vector<CSkeletonBone> m_bones;
    float m_limit = 1.0f;
    float m_verticalForce = 0.0f;
    CPMObject* m_bound = nullptr;
};
