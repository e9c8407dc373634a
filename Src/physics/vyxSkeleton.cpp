/*
 * Builds and drives a physics skeleton for a model. A skeleton file image is parsed, and its bones
 * are turned from Z-up source units into the engine's frame. The bones then become a rag doll or a
 * chain of ball-jointed bodies. The file records keep local and world matrices transposed, so each
 * use transposes them back. Align poses the bones from the object's animation and binds it,
 * AssignVertices stores vertex offsets in bone frames, and BuildPhysics makes the bodies. Each
 * frame, Update reads the bodies back, skins the bound object around the bones' centre, and
 * freezes the bodies while it is out of sight.
 */
#include "physics/vyxSkeleton.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "content/models/vyxALFAnimation.h"
#include "content/models/vyxPMObject.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"
#include "engine/vyxViewCulling.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxBoundingBox.h"
#include "math/vyxMathFunctions.h"
#include "physics/vyxPhysicsCallbacks.h"
#include "physics/vyxPhysicsWorld.h"

namespace kit = vyxPlatform::physics;

namespace {
// A quarter turn in radians: LoadImage turns the mirrored Z-up frame about X by it, and capsules
// built along X are turned onto Z or Y by it.
constexpr float kQuarterTurn = 1.5707964f;
// A bone box thinner than this (metres) would give a body without mass.
constexpr float kThinnest = 0.01f;
// A rag-doll bone at real gravity is still below these speeds (metres a second, radians a second)
// for this many steps.
constexpr float kRestSpeed = 0.1f;
constexpr float kRestSpin = 0.2f;
constexpr int kRestFrames = 10;
// Twice the vertices an animation can have.
constexpr size_t kMaxVertexLinks = 131072;

// Sets the matrix's scale to one, so a body gets only rotation and position; box sizes carry the
// object's scale separately through m_scale.
Matrix4D Unscaled(Matrix4D m) {
    m.SetScale(Vector3D(1.0f, 1.0f, 1.0f));
    return m;
}

// With Maximum, rebuilds a box from two corners that a transform may have swapped, as the x mirror
// in LoadImage does.
Vector3D Minimum(const Vector3D& a, const Vector3D& b) {
    return Vector3D(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3D Maximum(const Vector3D& a, const Vector3D& b) {
    return Vector3D(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The "skeleton" animation of the object's template, with at least one frame; -1 without it.
int SkeletonAnimation(CPMObject* object) {
    CPMTemplate* tmpl = object ? object->GetTemplate() : nullptr;
    if (!tmpl) return -1;
    const int index = tmpl->FindAnimation("skeleton");
    return index >= 0 && tmpl->GetNumberOfFrames(index) > 0 ? index : -1;
}
}  // namespace

CSkeleton::CSkeleton(CPhysicsWorld* world) : m_world(world) {}

// Needs m_world, which it dereferences without a check. The rag doll goes first; then each chain
// bone's link joint is destroyed before its body, and both pointers are nulled.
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

// ---- Loading --------------------------------------------------------------------------------

bool CSkeleton::Load(const char* path) {
    std::string bytes;
    // A null path or an unreadable file fails before any parsing.
    if (!path || !CVirtualFile::ReadWhole(path, bytes)) return false;
    return LoadImage(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), path);
}

// path only names the skeleton in log lines.
bool CSkeleton::LoadImage(const std::uint8_t* data, std::size_t size, const char* path) {
    std::string error;
    std::vector<std::string> repairs;
    // A refused image leaves m_file with no bones, and m_bones as it was; an image of another kind
    // returns false without a log line.
    if (!m_file.Parse(data, size, error, repairs)) {
        if (!error.empty()) vyxLib::LogPrint("Skeleton %s refused: %s", path, error.c_str());
        m_file.Bones().clear();
        return false;
    }
    // Repairs are only logged; loading carries on.
    for (const std::string& repair : repairs) vyxLib::LogPrint("Skeleton %s: %s", path, repair.c_str());
    // One runtime bone per record, in file order, so index i names the same bone in m_bones and in
    // m_file.Bones() everywhere below.
    m_bones.assign(m_file.Bones().size(), CSkeletonBone());
    for (size_t i = 0; i < m_bones.size(); ++i) {
        m_bones[i].owner = this;
        m_bones[i].name = m_file.Bones()[i].name;
    }
    // Parents are found by name, so names must be set first, and this must run before
    // ComputeLocalMatrices, which reads parent.
    ResolveParents(path);
    Matrix4D quarter(1.0f);
    quarter.RotateX(kQuarterTurn);
    for (CSkelFile::SBone& file : m_file.Bones()) {
        // Z-up source units into the engine's: x mirrored, then a quarter turn about X.
        Matrix4D w = file.world.GetTransposed();
        Vector3D a = file.boxMin * w, b = file.boxMax * w;
        w.m[3].x = -w.m[3].x;
        const Matrix4D inverse = w.GetInverse();
        a.x = -a.x;
        b.x = -b.x;
        a = a * inverse;
        b = b * inverse;
        file.boxMin = Minimum(a, b);
        file.boxMax = Maximum(a, b);
        // The mirrored matrix gets the quarter turn about X and is stored transposed again, as the
        // record's layout needs.
        file.world = (w * quarter).GetTransposed();
    }
    // Locals are derived from the converted worlds, so a load ends with both matrices in each
    // record agreeing.
    ComputeLocalMatrices();
    return true;
}

// A name that matches no bone gives -1, a root. The lookup ignores case and takes the first match,
// so a duplicate name points to the earlier bone.
void CSkeleton::ResolveParents(const char* path) {
    const int count = static_cast<int>(m_bones.size());
    for (int i = 0; i < count; ++i) {
        m_bones[static_cast<size_t>(i)].parent = FindBone(m_file.Bones()[static_cast<size_t>(i)].parentName.c_str());
        if (m_bones[static_cast<size_t>(i)].parent == i) {
            vyxLib::LogPrint("Skeleton %s: bone %d is its own parent, made a root", path, i);
            m_bones[static_cast<size_t>(i)].parent = -1;
        }
    }
    // A walk up from a bone that comes back to it is a loop: the bone closing it becomes a root.
    for (int i = 0; i < count; ++i) {
        int at = m_bones[static_cast<size_t>(i)].parent;
        // The walk stops at a root, back at i, or after count steps; the step bound ends walks
        // that enter a loop not passing through i.
        for (int steps = 0; at >= 0 && at != i && steps < count; ++steps) at = m_bones[static_cast<size_t>(at)].parent;
        // Cutting i's own link ends every loop through i. Example with 0→1 and 1→0: bone 0's walk
        // reaches 1, then 0, so bone 0 becomes a root, and bone 1's walk then ends at a root.
        if (at == i) {
            vyxLib::LogPrint("Skeleton %s: bone %d is its own ancestor, made a root", path, i);
            m_bones[static_cast<size_t>(i)].parent = -1;
        }
    }
}

// Appends to both lists at once to keep their indices paired. The record gets identity matrices
// and no parent name, so the parent index is taken as given rather than resolved by name. Returns
// the new index.
int CSkeleton::AddBone(const std::string& name, int parent) {
    CSkeletonBone bone;
    bone.owner = this;
    bone.name = name;
    bone.parent = parent;
    m_bones.push_back(std::move(bone));
    CSkelFile::SBone file;
    file.name = name;
    file.local = file.world = Matrix4D(1.0f);
    m_file.Bones().push_back(file);
    return static_cast<int>(m_bones.size()) - 1;
}

// A linear search that ignores case and returns the first match; -1 for null or an unknown name.
int CSkeleton::FindBone(const char* name) const {
    if (!name) return -1;
    for (size_t i = 0; i < m_bones.size(); ++i)
        if (strcasecmp(m_bones[i].name.c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// local = world × inverse(parent's world), so local × parent's world gives the world back; roots
// keep their world. It reads only stored worlds, so bones need no parent-before-child order.
void CSkeleton::ComputeLocalMatrices() {
    std::vector<CSkelFile::SBone>& file = m_file.Bones();
    for (size_t i = 0; i < file.size(); ++i) {
        const Matrix4D world = file[i].world.GetTransposed();
        const int parent = m_bones[i].parent;
        const Matrix4D local = parent < 0 ? world : world * file[static_cast<size_t>(parent)].world.GetTransposed().GetInverse();
        file[i].local = local.GetTransposed();
    }
}

// Each bone's matrix is its own local followed by each ancestor's local up to the root. It is
// rebuilt from scratch for each bone, so cost grows with depth, but no bone order is needed.
void CSkeleton::RefreshBoneMatrices() {
    const std::vector<CSkelFile::SBone>& file = m_file.Bones();
    for (size_t i = 0; i < m_bones.size(); ++i) {
        Matrix4D world = file[i].local.GetTransposed();
        // Parents are resolved loop-free; the step bound keeps a hand-made loop finite too.
        int parent = m_bones[i].parent;
        for (size_t steps = 0; parent >= 0 && steps < m_bones.size(); ++steps) {
            world = world * file[static_cast<size_t>(parent)].local.GetTransposed();
            parent = m_bones[static_cast<size_t>(parent)].parent;
        }
        m_bones[i].matrix = world;
    }
}

// The reverse of ComputeLocalMatrices: the chained matrices are written back as the records'
// worlds, transposed.
void CSkeleton::ComputeWorldMatrices() {
    RefreshBoneMatrices();
    for (size_t i = 0; i < m_bones.size(); ++i) m_file.Bones()[i].world = m_bones[i].matrix.GetTransposed();
}

// ---- Bodies ---------------------------------------------------------------------------------

void CSkeleton::BoxInMetres(int index, Vector3D& size, Vector3D& centre) const {
    const CSkelFile::SBone& file = m_file.Bones()[static_cast<size_t>(index)];
    const float k = 0.01f * m_scale;
    size = (file.boxMax - file.boxMin) * k;
    centre = (file.boxMin + file.boxMax) * (0.5f * k);
    for (float* s : {&size.x, &size.y, &size.z})
        if (!(std::fabs(*s) >= kThinnest)) *s = kThinnest;
        else *s = std::fabs(*s);
}

// The pin is the box's longest axis, turned into the frame of turn and normalised. X wins ties
// with it, Y wins ties with Z, and a negative x counts as zero. Example: sizes (1,2,2) pick Y, and
// (2,2,1) pick X.
Vector3D CSkeleton::ConePin(const Vector3D& s, const Matrix4D& turn) const {
    Vector3D axis(1.0f, 0.0f, 0.0f);
    const float x = std::max(s.x, 0.0f);
    if (s.y > x && s.y >= s.z) axis = Vector3D(0.0f, 1.0f, 0.0f);
    else if (s.z > x && s.z > s.y) axis = Vector3D(0.0f, 0.0f, 1.0f);
    return kivMath::TransformDirection(axis, turn).GetNormalized();
}

// Recurses to the parent first, so each rag-doll bone is added after its parent's. The early
// return makes repeats and shared ancestors cost nothing, and loop-free parents bound the
// recursion.
void CSkeleton::AddRagDollBone(int index) {
    CSkeletonBone& bone = m_bones[static_cast<size_t>(index)];
    if (bone.ragDollBone) return;
    const int parent = bone.parent;
    if (parent >= 0) AddRagDollBone(parent);
    kit::CKitWorld* kitWorld = m_world->Kit();

    Matrix4D m = Unscaled(m_file.Bones()[static_cast<size_t>(index)].local.GetTransposed());
    // A root's position goes to metres by 0.01 alone; a child's offset from its parent also takes
    // the object's scale.
    m.SetPosition(m.GetPosition() * (parent >= 0 ? 0.01f * m_scale : 0.01f));
    Vector3D s, c;
    BoxInMetres(index, s, c);
    Matrix4D offset = Matrix4D::Translation(c.x - s.x / 2, c.y, c.z);
    kit::CKitShape* shape;
    // The comparisons are strict, so a box whose two longest sides are equal takes none of the
    // capsule branches and becomes a box.
    const bool longestZ = s.z > s.x && s.z > s.y, longestX = s.x > s.y && s.x > s.z, longestY = s.y > s.x && s.y > s.z;
    const Matrix4D ry = Matrix4D::RotationY(kQuarterTurn), rx = Matrix4D::RotationX(kQuarterTurn);
    if (m_capsules && longestZ) {
        offset = ry * offset;
        // Radius 0.4 of the cross-section's diagonal and height the long side. Example: sizes
        // (0.1,0.1,0.5) give a radius of about 0.057 and a height of 0.5.
        shape = kit::CreateCapsule(kitWorld, 0.4f * std::sqrt(s.x * s.x + s.y * s.y), s.z, offset.Data());
    } else if (m_capsules && longestX) {
        shape = kit::CreateCapsule(kitWorld, 0.4f * std::sqrt(s.y * s.y + s.z * s.z), s.x, offset.Data());
    } else if (m_capsules && longestY) {
        offset = ry * rx * offset;
        shape = kit::CreateCapsule(kitWorld, 0.4f * std::sqrt(s.x * s.x + s.z * s.z), s.y, offset.Data());
    } else {
        shape = kit::CreateBox(kitWorld, s.x, s.y, s.z, offset.Data());
    }
    kit::CKitRagDollBone* parentBone = parent >= 0 ? m_bones[static_cast<size_t>(parent)].ragDollBone : nullptr;
    // The shape is released once the bone has been handed it. If no bone comes back, the method
    // stops before setting limits and mass.
    bone.ragDollBone = kit::RagDollAddBone(m_ragDoll, parentBone, &bone, 20.0f * s.x * s.y * s.z, m.Data(), shape, &s.x);
    kit::ReleaseShape(kitWorld, shape);
    if (!bone.ragDollBone) return;

    // A bone at the root or one level below it gets twice the cone's swing.
    const bool nearRoot = parent < 0 || m_bones[static_cast<size_t>(parent)].parent < 0;
    const float k = nearRoot ? 2.0f : 1.0f;
    const Matrix4D& turn = parent > 0 ? m_bones[static_cast<size_t>(parent)].matrix : bone.matrix;
    const Vector3D pin = ConePin(s, turn);
    const float none[3] = {0.0f, 0.0f, 0.0f};
    kit::RagDollBoneSetLimits(bone.ragDollBone, &pin.x, 0.0f, k * m_limit * 0.47123889803846897f,
                              m_limit * 0.15707964f, none, 0.0f, 0.0f);
    // Inertia about each axis is the mass, times one factor, times the sum of the squares of the
    // other two sides.
    const float mass = 0.3f * s.x * s.y * s.z;
    const float i = mass * 0.058333334f;
    kit::CKitBody* body = kit::RagDollBoneGetBody(bone.ragDollBone);
    kit::BodySetMass(body, mass, i * (s.y * s.y + s.z * s.z), i * (s.x * s.x + s.z * s.z), i * (s.x * s.x + s.y * s.y));
    // At rest in the scene's units: under the engine's gravity of 980 a lying rag doll's joints and
    // contacts keep it trembling well above what is still at real gravity.
    const float scale = vyxLib::PhysicsSpeedScale();
    // Both thresholds are squared speeds, so the scale is squared as well: for a scale of 100, the
    // linear one is 0.01·10000 = 100.
    kit::BodySetFreezeThreshold(body, kRestSpeed * kRestSpeed * scale * scale, kRestSpin * kRestSpin * scale * scale,
                                kRestFrames);
}

// Parent first, as for rag-doll bones, so a child always finds its parent's body if one was made.
void CSkeleton::AddChainBody(int index) {
    CSkeletonBone& bone = m_bones[static_cast<size_t>(index)];
    if (bone.body) return;
    const int parent = bone.parent;
    if (parent >= 0) AddChainBody(parent);
    kit::CKitWorld* kitWorld = m_world->Kit();

    // Where the bone stands now: after an align that is the object's pose, not the file's.
    Matrix4D m = Unscaled(bone.matrix);
    m.SetPosition(m.GetPosition() * 0.01f);
    Vector3D s, c;
    BoxInMetres(index, s, c);
    Matrix4D offset = Matrix4D::Translation(c);
    kit::CKitShape* shape;
    if (m_capsules) {
        // The radius follows the x-y cross-section. The body moves back by r along the bone's
        // third row, and the length adds 2r to s.z. Example: sizes (0.3,0.4,1) give r = 0.2 and a
        // length of 1.4.
        const float r = 0.4f * std::sqrt(s.x * s.x + s.y * s.y);
        m.SetPosition(m.GetPosition() - m.GetRow(2) * r);
        offset = Matrix4D::RotationY(kQuarterTurn) * offset;
        shape = kit::CreateCapsule(kitWorld, r, 2.0f * r + s.z, offset.Data());
    } else {
        shape = kit::CreateBox(kitWorld, s.x, s.y, s.z, offset.Data());
    }
    kit::CKitBody* body = kit::CreateBody(kitWorld, shape);
    // If no body is made, the bone keeps none, and its children find no parent body, so they stand
    // without a joint.
    kit::ReleaseShape(kitWorld, shape);
    if (!body) return;
    bone.body = body;
    kit::BodySetLinearDamping(body, 0.2f);
    const float angular[3] = {0.1f, 0.1f, 0.1f};
    kit::BodySetAngularDamping(body, angular);
    CBodyData* data = m_world->AttachData(body, m_bound);
    data->noGravity = true;
    data->sinkFactor = 2.0f;
    data->extraGravity = 0.2f;
    kit::BodySetForceCallback(body, vyxLib::BodyForceCallback);
    kit::BodySetAutoFreeze(body, false);
    // Mass is twice the volume, with unit inertia on every axis.
    kit::BodySetMass(body, 2.0f * s.x * s.y * s.z, 1.0f, 1.0f, 1.0f);
    kit::BodySetMatrix(body, m.Data());
    kit::CKitBody* parentBody = parent >= 0 ? m_bones[static_cast<size_t>(parent)].body : nullptr;
    if (!parentBody) return;
    // The ball sits at the child's position, which with capsules is r behind the bone's origin.
    const Vector3D pivot = m.GetPosition();
    // The joint is kept on the child's body data, which is where BreakRope finds it.
    data->chainJoint = kit::CreateBall(kitWorld, &pivot.x, body, parentBody);
    if (!data->chainJoint) return;
    kit::JointSetStiffness(data->chainJoint, 0.9f);
    const Vector3D pin = ConePin(s, m);
    kit::BallSetConeLimits(data->chainJoint, &pin.x, m_limit * 0.785398163397448f, m_limit * 0.785398163397448f);
}

// Rag-doll bones are handed the address of their CSkeletonBone, so m_bones must not grow or move
// once they exist.
void CSkeleton::BuildPhysics(bool ragDoll) {
    for (CSkeletonBone& bone : m_bones) bone.owner = this;
    const int count = static_cast<int>(m_bones.size());
    if (!ragDoll) {
        // AddChainBody reads bone.matrix, so the matrices are rebuilt from the locals first.
        RefreshBoneMatrices();
        for (int i = 0; i < count; ++i) AddChainBody(i);
        return;
    }
    // Bones that already have rag-doll bones keep them; a rag doll with nothing new to add is not made.
    const bool missing = std::any_of(m_bones.begin(), m_bones.end(), [](const CSkeletonBone& b) { return !b.ragDollBone; });
    if (!missing || m_ragDoll) return;
    m_ragDoll = kit::CreateRagDoll(m_world->Kit());
    if (!m_ragDoll) return;
    // All bones are added between Begin and End. Each call adds its missing ancestors first.
    kit::RagDollBegin(m_ragDoll);
    kit::RagDollSetForceCallback(m_ragDoll, vyxLib::RagDollBoneForceCallback);
    kit::RagDollSetTransformCallback(m_ragDoll, vyxLib::RagDollTransformCallback);
    for (int i = 0; i < count; ++i) AddRagDollBone(i);
    kit::RagDollEnd(m_ragDoll);
}

// Gives the object back its own box test and a pose tick in the far past, so its animation is due
// to pose it again.
void CSkeleton::Release(CPMObject* object) {
    object->SetBoxTest(true);
    object->SetLastPoseTick(INT32_MIN);
}

// The flag makes repeated calls cheap; Update calls this every frame the object is out of sight.
void CSkeleton::Freeze() {
    if (m_frozen) return;
    m_frozen = true;
    for (CSkeletonBone& bone : m_bones) {
        if (bone.body) kit::FreezeBody(m_world->Kit(), bone.body);
        if (bone.ragDollBone) kit::FreezeBody(m_world->Kit(), kit::RagDollBoneGetBody(bone.ragDollBone));
    }
}

// Only this clears the flag that makes Wake do nothing.
void CSkeleton::Unfreeze() {
    if (!m_frozen) return;
    m_frozen = false;
    Wake();
}

// Does nothing while frozen, so a wake elsewhere cannot undo Freeze.
void CSkeleton::Wake() {
    if (m_frozen) return;
    for (CSkeletonBone& bone : m_bones) {
        if (bone.body) kit::UnfreezeBody(m_world->Kit(), bone.body);
        if (bone.ragDollBone) kit::UnfreezeBody(m_world->Kit(), kit::RagDollBoneGetBody(bone.ragDollBone));
    }
}

void CSkeleton::Bind(CPMObject* object) {
    // The previous object is released first; binding null only releases.
    if (m_bound) Release(m_bound);
    m_bound = object;
    if (!m_bound) return;
    m_bound->SetBoxTest(false);
    // The skeleton skins the object after it is drawn this frame: until then it keeps the pose it
    // was last drawn in. Posed again now, from an animation the binding may just have loaded, it
    // would be drawn once in another pose, left behind wherever nothing is drawn over it.
    m_bound->SetLastPoseTick(INT32_MAX);
}

// ---- Animation ------------------------------------------------------------------------------

void CSkeleton::Align(CPMObject* object) {
    // Each bone with sub-bones is carried by what moved its first sub-bone from rest. That is the
    // skeleton animation's frame 0 against the current animation's frame, so matrix = file world ×
    // inverse rest × posed × object world.
    const int skeleton = SkeletonAnimation(object);
    if (skeleton < 0) return;
    CPMTemplate* tmpl = object->GetTemplate();
    const CALFAnimation* a = tmpl->GetALFAnimation(skeleton);
    const int current = object->GetAnimationID();
    const CALFAnimation* k = tmpl->GetALFAnimation(current);
    const Matrix4D o = *object->GetWorldMatrix();
    // The largest axis scale stands for the whole object in box sizes and offsets.
    m_scale = o.GetScale().GetMaxComponent();
    // A NaN or infinite frame counts as frame 0; any other is cut to a whole frame.
    const float frame = std::isfinite(object->GetFrame()) ? std::trunc(object->GetFrame()) : 0.0f;
    // Without a current animation no bone is posed, but locals are still derived from the matrices
    // the bones already hold.
    for (size_t i = 0; i < m_bones.size() && k; ++i) {
        CSkeletonBone& bone = m_bones[i];
        if (bone.subBones.empty()) continue;
        const int ia = a->FindBone(bone.subBones.front()), ic = k->FindBone(bone.subBones.front());
        if (ia < 0 || ic < 0) continue;
        const int frames = k->GetBone(static_cast<unsigned>(ic)).frameCount;
        if (frames <= 0) continue;
        // The frame wraps by this bone's own frame count, and fabs folds negative ones. Example
        // with 5 frames: frame 13 gives 3, and frame -7 gives 2.
        const int f = static_cast<int>(std::fabs(std::fmod(frame, static_cast<float>(frames))));
        Matrix4D rest, posed;
        if (!tmpl->GetPoseMatrix(skeleton, ia, 0, rest) || !tmpl->GetPoseMatrix(current, ic, f, posed)) continue;
        bone.matrix = m_file.Bones()[i].world.GetTransposed() * rest.GetInverse() * (posed * o);
    }
    // Locals are taken from the posed matrices, so RefreshBoneMatrices rebuilds the same pose and
    // the bodies start from it.
    for (size_t i = 0; i < m_bones.size(); ++i) {
        const int parent = m_bones[i].parent;
        const Matrix4D local =
            parent < 0 ? m_bones[i].matrix : m_bones[i].matrix * m_bones[static_cast<size_t>(parent)].matrix.GetInverse();
        m_file.Bones()[i].local = local.GetTransposed();
    }
    RefreshBoneMatrices();
    Bind(object);
}

// Each vertex of the skeleton animation whose bone is one of this bone's sub-bones is stored as an
// offset: its rest pose, then into the bone's file frame. Update multiplies the offset by the live
// bone matrix.
void CSkeleton::AssignVertices(CPMObject* object) {
    const int skeleton = SkeletonAnimation(object);
    if (skeleton < 0) return;
    CPMTemplate* tmpl = object->GetTemplate();
    const CALFAnimation* a = tmpl->GetALFAnimation(skeleton);
    const auto& vertices = a->Vertices();
    for (size_t i = 0; i < m_bones.size(); ++i) {
        const Matrix4D toBone = m_file.Bones()[i].world.GetTransposed().GetInverse();
        for (const std::string& name : m_bones[i].subBones) {
            const int e = a->FindBone(name);
            Matrix4D rest;
            // The matrix the pose applies to these vertices: skinned, they stand where they were drawn.
            if (e < 0 || !tmpl->GetPoseMatrix(skeleton, e, 0, rest)) continue;
            const Matrix4D m = rest * toBone;
            for (size_t j = 0; j < vertices.size(); ++j) {
                if (vertices[j].bone != e) continue;
                // Assigned over and over, the links would grow without end.
                if (m_bones[i].vertexLinks.size() >= kMaxVertexLinks) {
                    vyxLib::LogPrint("skeleton_vtxassign: bone %s keeps %zu vertex links, the rest are left out",
                                     m_bones[i].name.c_str(), kMaxVertexLinks);
                    break;
                }
                m_bones[i].vertexLinks.push_back(
                    {static_cast<int>(j), Vector3D(vertices[j].x, vertices[j].y, vertices[j].z) * m});
            }
        }
    }
}

// ---- Every frame ----------------------------------------------------------------------------

void CSkeleton::Update(CEngine* engine, IDirect3DDevice8* device, bool debug) {
    if (!engine) return;
    if (m_tube) {
        UpdateTube(engine, device);
        return;
    }
    // A reflection pass reads no bodies and writes no vertices.
    if (engine->IsReflectionPass()) return;
    for (CSkeletonBone& bone : m_bones) {
        if (!bone.body) continue;
        kit::BodyGetMatrix(bone.body, bone.matrix.Data());
        // Bodies hold positions in metres; 100 turns them back, undoing the 0.01 used on the way
        // in.
        bone.matrix.SetPosition(bone.matrix.GetPosition() * 100.0f);
    }
    // Time advances even with nothing bound.
    m_time += engine->GetFrameTime();
    if (!m_bound || m_bones.empty()) return;
    Vector3D c;
    for (CSkeletonBone& bone : m_bones) {
        // The scale is put back after reading, since the bodies return rotation only.
        bone.matrix.SetScale(Vector3D(m_scale, m_scale, m_scale));
        c += bone.matrix.GetPosition();
    }
    // c, the mean bone position, is both the centre the vertices are written around and the
    // object's new origin.
    c /= static_cast<float>(m_bones.size());
    const float r = (m_bound->GetTemplate() ? m_bound->GetTemplate()->GetRadius() : 0.0f) * m_scale;
    const bool outside = engine->GetFrustum()->SphereInFrustum(c, r) == CFrustum::Outside;
    // Under water, a centre farther than view distance plus radius also counts as out of sight.
    const bool tooFar = vyxLib::IsBelowWater(engine) && (*engine->GetCameraPos() - c).Length() > r + vyxLib::ViewDistance(engine);
    if (outside || tooFar) {
        Freeze();
        m_bound->SetRenderable(false);
        return;
    }
    Unfreeze();
    m_bound->SetRenderable(true);
    float* vertices = m_bound->GetVertices();
    const unsigned count = m_bound->GetVertexCount();
    for (const CSkeletonBone& bone : m_bones)
        for (const CSkeletonBone::SVertexLink& link : bone.vertexLinks) {
            // Links made for another model are skipped, not written past the object's vertices.
            if (!vertices || link.vertex < 0 || static_cast<unsigned>(link.vertex) >= count) continue;
            const Vector3D v = link.offset * bone.matrix - c;
            // Four floats a vertex, of which only the first three are written.
            float* out = vertices + static_cast<size_t>(link.vertex) * 4;
            out[0] = v.x;
            out[1] = v.y;
            out[2] = v.z;
        }
    m_bound->SetVerticesSetExternally(true);
    m_bound->MarkVerticesChanged();
    // A frame may draw the object more than once, and each draw after the first would pose it from
    // its animation again over the skinned vertices: while the skeleton drives it, it is never due.
    m_bound->SetLastPoseTick(INT32_MAX);
    // Placing the object at c puts the vertices, written relative to c, back where the bones are.
    m_bound->SetLocalMatrix(Matrix4D::Translation(c));
    if (debug && device) DrawDebug(engine, device);
}

void CSkeleton::DrawDebug(CEngine* engine, IDirect3DDevice8* device) {
    // Depth test off so the boxes show through the model; the last line restores it.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetTexture(0, nullptr);
    vyxLib::SelectVertexColour(device);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    engine->ApplyTransforms(device);
    const auto drawBox = [device](const kivMath::BoundingBox& box, float r, float g, float b) {
        kivMath::BoundingBox::DrawVertex v[kivMath::BoundingBox::kDrawVertices];
        box.BuildDrawVertices(r, g, b, 0.2f, v);
        for (int face = 0; face < kivMath::BoundingBox::kFaces; ++face)
            device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v + face * 4, sizeof(v[0]));
    };
    for (size_t i = 0; i < m_bones.size(); ++i) {
        engine->SetMatrix(CEngine::MATRIX_WORLD, m_bones[i].matrix);
        engine->ApplyTransforms(device);
        // Green is a fixed 6-unit cube at each bone's origin, red is its file box in the bone's
        // frame, and each linked vertex gets a line.
        drawBox(kivMath::BoundingBox(Vector3D(-3, -3, -3), Vector3D(3, 3, 3)), 0, 1, 0);
        drawBox(kivMath::BoundingBox(m_file.Bones()[i].boxMin, m_file.Bones()[i].boxMax), 1, 0, 0);
        for (const CSkeletonBone::SVertexLink& link : m_bones[i].vertexLinks) {
            const Vector3D p = link.offset * m_bones[i].matrix;
            engine->AddDebugLine(p, p + Vector3D(1, 1, 1), 0x800000FF);
        }
    }
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    engine->ApplyTransforms(device);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

// ---- Segment chains -------------------------------------------------------------------------

bool CSkeleton::BuildSegments(CPMObject* object, int count, const Vector3D& scale, float limit, bool tube, float radius,
                              CTexture* texture, bool pinEnds) {
    CPMTemplate* tmpl = object ? object->GetTemplate() : nullptr;
    if (!tmpl || count < 1) return false;
    const Vector3D lo(tmpl->GetBoxMin().x * scale.x, tmpl->GetBoxMin().y * scale.y, tmpl->GetBoxMin().z * scale.z);
    const Vector3D hi(tmpl->GetBoxMax().x * scale.x, tmpl->GetBoxMax().y * scale.y, tmpl->GetBoxMax().z * scale.z);
    // Example: a box from z -50 to 50 at scale 1 with count 4 gives a length of 25.
    const float length = (hi.z - lo.z) / static_cast<float>(count);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    m_pinEnds = pinEnds;
    m_tube = tube;
    m_tubeRadius = radius;
    m_tubeTexture = texture;
    m_limit = limit;
    if (tube) {
        CEngine* engine = vyxLib::GetEngine();
        m_tubeMaterial = engine ? engine->GetMaterial("default") : nullptr;
    }
    const Matrix4D o = *object->GetMatrix();
    m_scale = o.GetScale().GetMaxComponent();
    m_bones.clear();
    m_file.Bones().clear();
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seg%d", i);
        AddBone(name, i - 1);
        CSkelFile::SBone& file = m_file.Bones().back();
        // The parent is also named in the record, matching what a loaded file would hold.
        if (i > 0) file.parentName = m_bones[static_cast<size_t>(i) - 1].name;
        file.boxMin = Vector3D(lo.x, lo.y, 0.0f);
        file.boxMax = Vector3D(hi.x, hi.y, length);
        // The first local carries the object's matrix, moved to the box's low z; each later one
        // steps length along z from its parent.
        file.local = (i == 0 ? Matrix4D::Translation(0, 0, lo.z) * o : Matrix4D::Translation(0, 0, length)).GetTransposed();
    }
    // Worlds and bone matrices are ready before the points are placed from them.
    ComputeWorldMatrices();

    m_points.clear();
    m_points.push_back({Vector3D(), Vector3D(), 0, true});
    m_points.push_back({Vector3D(), Vector3D(0, 0, length), 0, true});
    // count+1 points, all connected: segment 0's origin, then the far end of each segment.
    for (int j = 1; j < count; ++j) m_points.push_back({Vector3D(), Vector3D(0, 0, length), j, true});
    for (SSegmentPoint& p : m_points) p.point = p.offset * m_bones[static_cast<size_t>(p.bone)].matrix;

    // Each vertex goes to the segment over its depth; the segments' boxes grow around them.
    std::vector<Vector3D> lows(static_cast<size_t>(count), Vector3D(FLT_MAX, FLT_MAX, 0.0f));
    std::vector<Vector3D> highs(static_cast<size_t>(count), Vector3D(-FLT_MAX, -FLT_MAX, 0.0f));
    // The object's current vertices are used when it has them, otherwise the template's.
    const unsigned vertexCount = object->GetVertices() ? object->GetVertexCount() : tmpl->GetNumVertices();
    for (unsigned k = 0; k < vertexCount; ++k) {
        const Vector3D v = object->GetVertices() ? object->GetVertex(k) : tmpl->GetVertices()[k];
        // Example with length 25 and lo.z -50: v.z 10 gives floor(60/25) = 2, so segment 2 at
        // offset z 10+50-50 = 10. Vertices outside the box clamp to an end segment, and a NaN goes
        // to segment 0.
        const float along = std::floor((v.z - lo.z) / length);
        const int j = std::isfinite(along) ? static_cast<int>(std::clamp(along, 0.0f, static_cast<float>(count - 1))) : 0;
        m_bones[static_cast<size_t>(j)].vertexLinks.push_back(
            {static_cast<int>(k), Vector3D(v.x, v.y, v.z - lo.z - static_cast<float>(j) * length)});
        lows[static_cast<size_t>(j)] = Minimum(lows[static_cast<size_t>(j)], v);
        highs[static_cast<size_t>(j)] = Maximum(highs[static_cast<size_t>(j)], v);
    }
    for (int j = 0; j < count; ++j) {
        CSkelFile::SBone& file = m_file.Bones()[static_cast<size_t>(j)];
        // Clips the box to the vertices seen inside the template box. A segment that saw none
        // keeps the full box, since FLT_MAX makes mn exceed mx. A span under 10 is widened by 5 on
        // each side.
        const auto fit = [](float& mn, float& mx, float lowest, float highest, float seenLow, float seenHigh) {
            mn = std::max(seenLow, lowest);
            mx = std::min(seenHigh, highest);
            if (mn > mx) {
                mn = lowest;
                mx = highest;
            }
            if (mx - mn < 10.0f) {
                mn -= 5.0f;
                mx += 5.0f;
            }
        };
        fit(file.boxMin.y, file.boxMax.y, lo.y, hi.y, lows[static_cast<size_t>(j)].y, highs[static_cast<size_t>(j)].y);
        fit(file.boxMin.x, file.boxMax.x, lo.x, hi.x, lows[static_cast<size_t>(j)].x, highs[static_cast<size_t>(j)].x);
    }
    Bind(object);
    // Chain bodies built from segments are capsules.
    m_capsules = true;
    return true;
}

// One ring per point, at the point and set by its bone's first two rows. Inner connected rings
// average these with the next point's bone so the tube bends at joints. An unconnected point
// starts no segment, which leaves a gap.
void CSkeleton::BuildTubeMesh(CTubeMesh& mesh) const {
    mesh.Clear();
    const size_t n = m_points.size();
    std::vector<CTubeMesh::SRing> rings(n);
    for (size_t i = 0; i < n; ++i) {
        const Matrix4D& m = m_bones[static_cast<size_t>(m_points[i].bone)].matrix;
        Vector3D x = m.GetRow(0), y = m.GetRow(1);
        if (i > 0 && i + 1 < n && m_points[i].connected) {
            const Matrix4D& next = m_bones[static_cast<size_t>(m_points[i + 1].bone)].matrix;
            x = (x + next.GetRow(0)) * 0.5f;
            y = (y + next.GetRow(1)) * 0.5f;
        }
        rings[i] = {m_points[i].point, x, y};
    }
    for (size_t i = 0; i + 1 < n; ++i)
        if (m_points[i].connected) mesh.AddSegment(rings[i], rings[i + 1], m_tubeRadius, 0.2f, 10.0f);
}

void CSkeleton::UpdateTube(CEngine* engine, IDirect3DDevice8* device) {
    // The tube is drawn in place of the object, which stays hidden.
    if (m_bound) m_bound->SetRenderable(false);
    if (engine->IsReflectionPass()) return;
    kit::CKitWorld* kitWorld = m_world->Kit();
    for (size_t i = 0; i < m_bones.size(); ++i) {
        CSkeletonBone& bone = m_bones[i];
        if (!bone.body) continue;
        kit::BodyGetMatrix(bone.body, bone.matrix.Data());
        bone.matrix.SetPosition(bone.matrix.GetPosition() * 100.0f);
        CBodyData* data = CBodyData::Of(bone.body);
        const bool end = i == 0 || i + 1 == m_bones.size();
        // With pinned ends, an end segment that reports ground contact gets a ball joint with no
        // second body at its position. The anchor check and the cleared contact keep it to one
        // joint.
        if (m_pinEnds && end && data && data->groundContact && !data->anchorJoint) {
            const Vector3D pivot = bone.matrix.GetPosition() * 0.01f;
            data->anchorJoint = kit::CreateBall(kitWorld, &pivot.x, bone.body, nullptr);
            data->groundContact = false;
        }
    }
    if (m_points.empty()) return;
    std::vector<Vector3D> points;
    points.reserve(m_points.size());
    for (SSegmentPoint& p : m_points) {
        p.point = p.offset * m_bones[static_cast<size_t>(p.bone)].matrix;
        points.push_back(p.point);
    }
    Vector3D c;
    // The tube is culled by the sphere around its points.
    const float r = CTubeMesh::Bounds(points, c);
    if (!device || engine->GetFrustum()->SphereInFrustum(c, r) == CFrustum::Outside) return;

    CTubeMesh::ApplyStates(device, engine, m_tubeTexture, m_tubeMaterial);
    engine->ApplyFogStates(device);
    // Blending is off for the tube, and lighting is turned off after the draw.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    BuildTubeMesh(m_mesh);
    m_mesh.Draw(device, engine);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
}

// True for any body of this skeleton, even one with no joint left; false otherwise. The chain
// joint on the body's data is destroyed. A copy of the first inner point on that bone is inserted
// before it, at the bone's origin. The point before the copy is marked unconnected, so
// BuildTubeMesh leaves a gap there.
bool CSkeleton::BreakRope(kit::CKitBody* body) {
    int index = -1;
    for (size_t i = 0; i < m_bones.size() && index < 0; ++i)
        if (body && m_bones[i].body == body) index = static_cast<int>(i);
    if (index < 0) return false;
    CBodyData* data = CBodyData::Of(body);
    if (!data || !data->chainJoint) return true;
    kit::DestroyJoint(m_world->Kit(), data->chainJoint);
    data->chainJoint = nullptr;
    for (size_t j = 1; j + 1 < m_points.size(); ++j) {
        if (m_points[j].bone != index) continue;
        SSegmentPoint start = m_points[j];
        start.offset = Vector3D();
        start.point = m_bones[static_cast<size_t>(index)].matrix.GetPosition();
        m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(j), start);
        m_points[j - 1].connected = false;
        break;
    }
    return true;
}
