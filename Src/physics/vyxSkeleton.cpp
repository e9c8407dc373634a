#include "physics/vyxSkeleton.h"

#include <strings.h>

#include "content/vyxPMObject.h"
#include "physics/vyxPhysicsWorld.h"

namespace kit = vyxPlatform::physics;

CSkeleton::CSkeleton(CPhysicsWorld* world) : m_world(world) {}

CSkeleton::~CSkeleton() {
    kit::CKitWorld* world = m_world->Kit();
    if (m_ragDoll) kit::DestroyRagDoll(world, m_ragDoll);
    for (CSkeletonBone& bone : m_bones) {
        if (bone.linkJoint) kit::DestroyJoint(world, bone.linkJoint);
        bone.linkJoint = nullptr;
        if (bone.body) m_world->DestroyBody(bone.body);
        bone.body = nullptr;
    }
}

bool CSkeleton::Load(const char*) { return false; }

int CSkeleton::AddBone(const std::string& name, int parent) {
    CSkeletonBone bone;
    bone.owner = this;
    bone.name = name;
    bone.parent = parent;
    m_bones.push_back(std::move(bone));
    return static_cast<int>(m_bones.size()) - 1;
}

int CSkeleton::FindBone(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (strcasecmp(m_bones[i].name.c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

void CSkeleton::BuildPhysics(bool) {}

void CSkeleton::Align(CPMObject*) {}

void CSkeleton::AssignVertices(CPMObject*) {}

void CSkeleton::BuildSegments(CPMObject*, int, const Vector3D&, float, bool, float, CTexture*, bool) {}

bool CSkeleton::BreakRope(kit::CKitBody* body) {
    for (const CSkeletonBone& bone : m_bones)
        if (bone.body && bone.body == body) return true;
    return false;
}

void CSkeleton::Update(CEngine*, IDirect3DDevice8*, bool) {}

void CSkeleton::Freeze() {
    if (m_frozen) return;
    m_frozen = true;
    for (CSkeletonBone& bone : m_bones) {
        if (bone.body) kit::FreezeBody(m_world->Kit(), bone.body);
        if (bone.ragDollBone) kit::FreezeBody(m_world->Kit(), kit::RagDollBoneGetBody(bone.ragDollBone));
    }
}

void CSkeleton::Unfreeze() {
    if (!m_frozen) return;
    m_frozen = false;
    for (CSkeletonBone& bone : m_bones) {
        if (bone.body) kit::UnfreezeBody(m_world->Kit(), bone.body);
        if (bone.ragDollBone) kit::UnfreezeBody(m_world->Kit(), kit::RagDollBoneGetBody(bone.ragDollBone));
    }
}

void CSkeleton::Bind(CPMObject* object) {
    if (m_bound) m_bound->SetBoxTest(true);
    m_bound = object;
    if (m_bound) m_bound->SetBoxTest(false);
}
