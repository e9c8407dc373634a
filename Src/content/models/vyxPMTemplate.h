// A model template: the shared, read-only geometry of every object made from one ".pm" file
// (positions, triangles with their texture mapping, helpers, materials, optional normals,
// light-map coordinates and tags), its skeletal animations, its deformers, its per-material draw
// batches and the static vertex and index buffers its objects are drawn from. It is an engine
// object that joins each level using it, unowned; the engine's registry owns it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/models/vyxPMFormat.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "files/vyxEntryBytes.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"

class CALFAnimation;
class CByteCursor;
class CDeformer;
class CPMObject;
class CTextureStages;
class CWAF;

class CPMTemplate : public CEngineObject {
public:
    // Model vertices: position, normal, one texture coordinate.
    static constexpr DWORD kStaticFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    static constexpr UINT kStaticStride = 32;
    // The material word of the batch that gathers every transparent material's triangles.
    static constexpr std::uint16_t kMergedBatch = 0x8000;

    struct SBatch {
        std::uint16_t material = 0xFFFF;
        std::vector<std::uint32_t> triangles;      // indices into the triangle records, file order
        std::int16_t envMaterial = -1;             // level material of the environment pass
        UINT firstIndex = 0;
        UINT lowestVertex = 0;
        UINT vertexSpan = 0;
    };

    struct SStaticVertex {
        float position[3];
        float normal[3];
        float u, v;
    };
    static_assert(sizeof(SStaticVertex) == kStaticStride);

    // The CPU side of the static buffers. A template vertex becomes one static vertex per distinct
    // texture coordinate its triangles give it; the variants of vertex 0 come first.
    struct SStaticRecord {
        std::vector<std::uint32_t> variantCounts;   // per template vertex
        std::vector<std::uint32_t> firstVariant;    // per template vertex: its first static vertex
        std::vector<std::uint32_t> variantVertex;   // per static vertex: its template vertex
        std::vector<SStaticVertex> vertices;
        std::vector<std::uint32_t> indices;         // batch after batch, corners 2, 1, 0
        DWORD fvf = kStaticFVF;
        UINT stride = kStaticStride;
        bool Index32() const { return indices.size() >= 0xFFFF; }
        UINT SizeInBytes() const { return static_cast<UINT>(vertices.size() * sizeof(SStaticVertex)); }
    };

    // Per vertex, the triangles using it in triangle order; a triangle using it twice is listed
    // twice. One array for every vertex: vertex v's list runs from first[v] to first[v + 1].
    struct SAdjacency {
        std::vector<std::uint32_t> first;   // one more than the vertices
        std::vector<std::uint32_t, vyxLib::DefaultInitAllocator<std::uint32_t>> triangles;
        std::span<const std::uint32_t> operator[](std::size_t vertex) const {
            return {triangles.data() + first[vertex], first[vertex + 1] - first[vertex]};
        }
    };

    // Extra per-object bone transforms by bone name (the object's own map).
    using BoneTransforms = std::map<std::string, Matrix4D>;

    explicit CPMTemplate(const std::string& name);
    ~CPMTemplate() override;

    // Loads "<level path><fileName>" through the virtual file system. False for a missing or a
    // damaged file (logged); the template is then empty. `reserved` is not used.
    bool Load(CLevel* level, const char* fileName, CEngine* engine, int reserved, bool buildMaterials);

    // The name the registry knows it by (not the object name of the base).
    const std::string& GetName() const { return m_templateName; }
    const std::string& GetTemplateName() const { return m_templateName; }
    const std::string& GetPath() const { return m_path; }
    const std::array<std::uint8_t, vyxPM::kHeaderSize>& GetHeader() const { return m_header; }
    std::uint8_t GetFlags() const { return m_header[vyxPM::kFlagsAt]; }

    unsigned GetNumVertices() const { return static_cast<unsigned>(m_positions.size()); }
    const Vector3D* GetVertices() const { return m_positions.data(); }
    // Null when the file had none and ComputeNormals was not called.
    const Vector3D* GetNormals() const { return m_normals.empty() ? nullptr : m_normals.data(); }
    unsigned GetNumTriangles() const { return static_cast<unsigned>(m_triangles.size()); }
    const vyxPM::STriangle* GetTriangles() const { return m_triangles.data(); }
    const std::uint8_t* GetTriangleTags() const { return m_tags.empty() ? nullptr : m_tags.data(); }
    const vyxPM::SLightmapUV* GetLightmapUVs() const { return m_lightmapUVs.empty() ? nullptr : m_lightmapUVs.data(); }
    CTexture* GetLightmap() const { return m_lightmap; }
    unsigned GetNumMaterials() const { return static_cast<unsigned>(m_materials.size()); }
    const vyxPM::SMaterial* GetMaterials() const { return m_materials.data(); }
    const std::string& GetTextureName(unsigned material) const { return m_textureNames[material]; }
    // The level's material table index of each template material.
    const std::vector<std::uint16_t>& GetMaterialIds() const { return m_materialIds; }
    unsigned GetNumHelpers() const { return static_cast<unsigned>(m_helpers.size()); }
    const vyxPM::SHelper* GetHelpers() const { return m_helpers.data(); }
    // First helper of that name, ignoring case; null when none.
    const vyxPM::SHelper* FindHelper(const std::string& name) const;
    unsigned GetNumBatches() const { return static_cast<unsigned>(m_batches.size()); }
    const std::vector<SBatch>& Batches() const { return m_batches; }

    // The bounds of the positions (after recentring).
    const Vector3D& GetBoxMin() const { return m_boxMin; }
    const Vector3D& GetBoxMax() const { return m_boxMax; }
    const Vector3D& GetCenter() const { return m_center; }
    float GetRadius() const { return m_radius; }

    // The texture coordinate of a triangle's corner as drawn: (u, -v), explicit or planar.
    void GetCornerUV(unsigned triangle, int corner, float& u, float& v) const;

    // Fills `count` vertex records (x, y, z, w = 1) from the positions, at most the vertex count;
    // how an object gets its vertices before any pose. Returns the records written.
    unsigned CopyVertices(float* vertices, unsigned count) const;
    // Per vertex, the triangles using it, made on the first call (nothing in the engine walks them).
    const SAdjacency& GetAdjacency() const;
    // Face normals (p0 - p1) x (p2 - p0) and their unnormalized sums per vertex, from `count`
    // vertex records (x, y, z, w). Nothing when count is not the template's vertex count.
    void GenNormals(const float* vertices, unsigned count, Vector3D* faceNormals, Vector3D* vertexNormals) const;
    // The same, with vertex normals of unit length ((0, 1, 0) for a sum shorter than 1e-10); a null
    // `faceNormals` skips storing the face normals, and then the normals of one of the last eight
    // shapes with the very same vertex bits are copied rather than summed again.
    void GenUnitNormals(const float* vertices, unsigned count, Vector3D* faceNormals, Vector3D* vertexNormals) const;
    // Only the face normals, from records of `stride` floats.
    void FaceNormals(const float* vertices, unsigned stride, Vector3D* faceNormals) const;
    // Template normals when the file has none: the normalized sums, (0, 1, 0) for a degenerate one.
    void ComputeNormals();

    // Switches set by the registry before loading.
    void SetSeparateMaterialBatches(bool on) { m_separateBatches = on; }
    bool HasSeparateMaterialBatches() const { return m_separateBatches; }
    void SetRecenter(bool on) { m_recenter = on; }
    bool IsRecenter() const { return m_recenter; }

    // Static buffers. Made at each reset from the CPU record; the renderer refreshes their positions.
    void UseStaticBuffers(bool on);
    bool IsUsingStaticBuffers() const { return m_useStaticBuffers; }
    void SetDispBump(bool on);
    bool IsDispBump() const { return m_dispBump; }
    bool HasEnvMappedBatches() const { return m_hasEnvBatches; }
    bool AreMaterialsResolved() const { return m_materialsResolved; }
    const SStaticRecord& GetStaticRecord() const { return m_static; }
    SStaticRecord& StaticRecord() { return m_static; }
    IDirect3DVertexBuffer8* GetStaticVB() const { return m_staticVB; }
    IDirect3DIndexBuffer8* GetStaticIB() const { return m_staticIB; }
    bool OwnsStaticVB() const { return m_ownsStaticVB; }
    // Creates the buffers from the CPU record when static buffers are on and a buffer is missing.
    // A failure is logged with the path and switches static buffers off.
    bool CreateStaticBuffers(IDirect3DDevice8* device, CEngine* engine);
    void ReleaseStaticBuffers();
    int GetTimeOut() const { return m_timeOut; }
    void SetTimeOut(int ticks) { m_timeOut = ticks; }
    int GetLastVertexUpdate() const { return m_lastVertexUpdate; }
    void SetLastVertexUpdate(int tick) { m_lastVertexUpdate = tick; }
    // The vertex version of the object whose shape the static vertex buffer and its CPU copy hold
    // (0: the template's own shape).
    std::uint64_t GetStaticVersion() const { return m_staticVersion; }
    void SetStaticVersion(std::uint64_t version) { m_staticVersion = version; }

    // Drawing one model object (CMeshRenderer).
    int RenderObject(IDirect3DDevice8* device, CEngine* engine, CPMObject* object);
    bool UpdateVertices(CEngine* engine, CPMObject* object);
    int DrawMesh(IDirect3DDevice8* device, CEngine* engine, CPMObject* object, int pass);
    int DrawStatic(IDirect3DDevice8* device, CEngine* engine, CPMObject* object, int pass);

    // Animations, loaded by name on first use from "animations\<file title>\<name>.alf".
    int FindAnimation(const std::string& name);
    unsigned GetNumAnimations() const { return static_cast<unsigned>(m_animations.size()); }
    const CALFAnimation* GetALFAnimation(int index) const;
    int GetNumberOfFrames(int index) const;
    const char* GetAnimationName(int index) const;
    int FindBone(int animation, const std::string& name) const;
    // A bone's matrix of a frame in the engine's row-vector form; false for a bad animation or bone.
    bool GetBoneMatrix(int animation, int bone, int frame, Matrix4D& out) const;
    // The same matrix as the pose applies it to the animation's vertices: without the axis change
    // GetBoneMatrix makes for what is linked to a bone.
    bool GetPoseMatrix(int animation, int bone, int frame, Matrix4D& out) const;
    // Poses `count` vertex records (x, y, z, w) of an object: min(count, the animation's vertices)
    // are written, one bone each. False for an animation index outside the list.
    bool ComputePose(int animation, int frame, float* vertices, unsigned count,
                     const BoneTransforms* boneTransforms = nullptr) const;
    // Poses from an object's animation and frame (its integer part); false without animations or
    // with an animation index outside the list.
    bool UpdatePose(int animation, float frame, float* vertices, unsigned count,
                    const BoneTransforms* boneTransforms = nullptr) const;
    // Bone hierarchy correction used when an object has extra bone transforms.
    void AddRecalcHierarchy(const std::string& child, const std::string& parent);
    const std::map<std::string, std::string>& GetRecalcHierarchy() const { return m_hierarchy; }

    // Deformers run on every object of the template after posing; the template owns them.
    void AddDeformer(CDeformer* deformer);
    std::vector<std::unique_ptr<CDeformer>>& Deformers() { return m_deformers; }
    // The deformer list is being walked for one of the objects (and the deformers' script functions
    // may be running): it stays as it is until the walk is done.
    bool IsDeforming() const { return m_deforming > 0; }
    void MarkDeforming(bool on) { m_deforming += on ? 1 : -1; }
    // The ".waf" set, null until one is loaded.
    CWAF* GetWAF() const { return m_waf.get(); }
    CWAF* MakeWAF();

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

private:
    void FreeContent();
    bool Parse(const std::uint8_t* data, std::size_t size, std::string& error);
    // Copies the triangle records; gives the highest vertex and material they name.
    bool TakeTriangles(CByteCursor& in, std::size_t count, std::uint16_t& highestVertex, std::uint16_t& highestMaterial);
    void Recenter();
    void ComputeBounds();
    void BuildMaterials(CLevel* level, CEngine* engine);
    void BuildBatches();
    void BuildStaticRecord();
    std::string LevelMaterialName(unsigned material) const;
    // The triangles' corners as offsets of four-float vertex records, made on first use.
    const std::vector<std::uint32_t>& CornerOffsets() const;

    std::unique_ptr<CWAF> m_waf;
    std::array<std::uint8_t, vyxPM::kHeaderSize> m_header{};
    std::vector<std::unique_ptr<CALFAnimation>> m_animations;
    std::vector<std::string> m_animationLookupNames;   // the name each animation was asked by
    std::vector<Vector3D> m_positions;
    std::vector<Vector3D> m_normals;
    std::vector<vyxPM::SLightmapUV> m_lightmapUVs;
    std::vector<vyxPM::SMaterial> m_materials;
    std::vector<std::uint16_t> m_vertexValues;   // read, not used
    // The triangle records: in the file's bytes, kept whole when the records lie on their alignment
    // there, else in a copy (filled from the file at once: not zeroed first).
    std::span<const vyxPM::STriangle> m_triangles;
    vyxLib::EntryBytes m_fileBytes;
    std::vector<vyxPM::STriangle, vyxLib::DefaultInitAllocator<vyxPM::STriangle>> m_triangleCopy;
    bool m_trianglesInFile = false;
    bool m_oneMaterial = false;   // every triangle names the same material
    std::vector<std::uint8_t> m_tags;
    std::vector<vyxPM::SHelper> m_helpers;
    mutable SAdjacency m_adjacency;
    mutable bool m_adjacencyListed = false;
    // Per triangle corner, its vertex's offset in a 4-float vertex array; made on first use.
    mutable std::vector<std::uint32_t> m_cornerOffsets;
    // Posed records of whole animation frames by (animation, frame index), x, y, z and an unused w,
    // at most 4 MB a template: the frames past it are posed each time.
    static constexpr std::size_t kPosedFrameBudget = 4u << 20;
    mutable std::unordered_map<std::uint64_t, std::vector<float>> m_posedFrames;
    mutable std::size_t m_posedBytes = 0;
    // The last shapes given unit normals, with their normals.
    struct SRecentShape {
        std::vector<float> vertices;
        std::vector<Vector3D> normals;
    };
    mutable std::array<SRecentShape, 8> m_recentShapes;
    mutable unsigned m_nextRecentShape = 0;
    mutable unsigned m_shapeMissRun = 0;   // shapes not found since the last one found
    CTextureRef m_lightmap;
    std::vector<SBatch> m_batches;
    std::vector<std::uint16_t> m_materialIds;
    Vector3D m_boxMin;
    Vector3D m_boxMax;
    Vector3D m_center;
    float m_radius = 0.0f;
    std::string m_path;
    std::string m_templateName;
    std::map<std::string, std::string> m_hierarchy;
    std::vector<std::string> m_textureNames;
    bool m_hasEnvBatches = false;
    bool m_materialsResolved = false;
    bool m_useStaticBuffers = false;
    bool m_dispBump = false;
    bool m_separateBatches = false;
    bool m_recenter = false;
    bool m_ownsStaticVB = true;
    IDirect3DVertexBuffer8* m_staticVB = nullptr;
    IDirect3DIndexBuffer8* m_staticIB = nullptr;
    SStaticRecord m_static;
    std::vector<std::unique_ptr<CDeformer>> m_deformers;
    int m_deforming = 0;
    int m_lastVertexUpdate = 0;
    std::uint64_t m_staticVersion = 0;
    int m_timeOut = 1;
};
