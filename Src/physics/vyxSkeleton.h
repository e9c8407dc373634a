// A named set of bones owned by a physics world, loaded from a SKEL file or built as a chain of
// segments along a model. It gets bodies as a kit rag doll or as a chain of ball-jointed bodies;
// once bound to a model object it drives it every frame: bones follow their bodies and the
// object's vertices are skinned rigidly to the bones, or a segment chain is drawn as a tube.
#pragma once

#include <string>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "physics/vyxSkelFile.h"
#include "physics/vyxSkeletonBone.h"
#include "physics/vyxTubeMesh.h"

class CEngine;
class CPhysicsWorld;
class CPMObject;
struct IDirect3DDevice8;

class CSkeleton {
public:
    // A point of a segment chain's tube: where it is, where it sits on its bone, and whether the
    // tube runs on from it to the next point.
    struct SSegmentPoint {
        Vector3D point;
        Vector3D offset;
        int bone = 0;
        bool connected = true;
    };

    explicit CSkeleton(CPhysicsWorld* world);
    // Destroys the rag doll, every bone's link joint and every bone's body.
    ~CSkeleton();
    CSkeleton(const CSkeleton&) = delete;
    CSkeleton& operator=(const CSkeleton&) = delete;

    // Reads a SKEL file; false when it cannot be read (nothing is registered then). Damaged files
    // are refused and repairs (names cut, parent loops broken) are logged.
    bool Load(const char* path);
    // The same from a file image; `path` names it in the log.
    bool LoadImage(const std::uint8_t* data, std::size_t size, const char* path);
    // Appends a bone (parent -1 for a root); its index.
    int AddBone(const std::string& name, int parent);
    // The first bone of that name, ignoring case; -1 for none or a null name.
    int FindBone(const char* name) const;
    CSkeletonBone* Bone(int index) {
        return index >= 0 && index < static_cast<int>(m_bones.size()) ? &m_bones[static_cast<size_t>(index)] : nullptr;
    }
    std::vector<CSkeletonBone>& Bones() { return m_bones; }
    std::vector<CSkelFile::SBone>& FileBones() { return m_file.Bones(); }

    // Local matrices from the file bones' world matrices (world x inverse parent world).
    void ComputeLocalMatrices();
    // World matrices from the local ones, into the bones and the file bones.
    void ComputeWorldMatrices();
    // The same into the bones only.
    void RefreshBoneMatrices();

    // Bodies for the bones: a kit rag doll, or a chain of bodies joined by ball joints.
    void BuildPhysics(bool ragDoll);
    // Poses the bones from the object's animation through its "skeleton" animation and binds it.
    void Align(CPMObject* object);
    // Skins the vertices of the "skeleton" animation's bones to the bones standing for them.
    void AssignVertices(CPMObject* object);
    // A chain of `count` segments along the model's Z axis; false (nothing built) for a count below
    // 1 or a model without depth.
    bool BuildSegments(CPMObject* object, int count, const Vector3D& scale, float limit, bool tube, float radius,
                       CTexture* texture, bool pinEnds);
    // Cuts a chain at the bone whose body that is; false when no bone has it.
    bool BreakRope(vyxPlatform::physics::CKitBody* body);
    void Update(CEngine* engine, IDirect3DDevice8* device, bool debug);
    void UpdateTube(CEngine* engine, IDirect3DDevice8* device);
    void Freeze();
    void Unfreeze();
    bool IsFrozen() const { return m_frozen; }
    // Wakes the bones' bodies the kit put to sleep, unless the skeleton is frozen.
    void Wake();

    // The object the skeleton drives; binding clears the object's box test, unbinding sets it again.
    void Bind(CPMObject* object);
    // An object the skeleton lets go of: box-tested and posed by its animation again.
    static void Release(CPMObject* object);
    CPMObject* GetBoundObject() const { return m_bound; }
    vyxPlatform::physics::CKitRagDoll* GetRagDoll() const { return m_ragDoll; }
    void SetLimit(float limit) { m_limit = limit; }
    float GetLimit() const { return m_limit; }
    void SetVerticalForce(float force) { m_verticalForce = force; }
    float GetVerticalForce() const { return m_verticalForce; }
    void SetCapsules(bool on) { m_capsules = on; }
    bool IsCapsules() const { return m_capsules; }
    void SetScale(float scale) { m_scale = scale; }
    float GetScale() const { return m_scale; }
    float GetTime() const { return m_time; }
    bool IsTube() const { return m_tube; }
    const std::vector<SSegmentPoint>& SegmentPoints() const { return m_points; }
    // The tube's vertices for the current points, as UpdateTube draws them.
    void BuildTubeMesh(CTubeMesh& mesh) const;

private:
    void AddRagDollBone(int index);
    void AddChainBody(int index);
    // Parents from the file bones' names; a bone that is its own ancestor becomes a root.
    void ResolveParents(const char* path);
    // The rotation of the bone's current matrix turning the unit axis of the box's longest side.
    Vector3D ConePin(const Vector3D& size, const Matrix4D& turn) const;
    // Box size and centre of a bone in metres (at the skeleton's scale); never flat.
    void BoxInMetres(int index, Vector3D& size, Vector3D& centre) const;
    void DrawDebug(CEngine* engine, IDirect3DDevice8* device);

    float m_time = 0.0f;
    bool m_capsules = true;
    bool m_frozen = false;
    bool m_tube = false;
    CPhysicsWorld* m_world;
    vyxPlatform::physics::CKitRagDoll* m_ragDoll = nullptr;
    CTextureRef m_tubeTexture;   // counted: the script may unuse it while the tube lives
    CMaterialRef m_tubeMaterial;
    float m_tubeRadius = 0.0f;
    std::vector<SSegmentPoint> m_points;
    CSkelFile m_file;
    std::vector<CSkeletonBone> m_bones;
    float m_scale = 1.0f;
    bool m_pinEnds = false;
    float m_limit = 1.0f;
    float m_verticalForce = 0.0f;
    CPMObject* m_bound = nullptr;
    CTubeMesh m_mesh;
};
