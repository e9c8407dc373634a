// A loaded SCN scene: a large static mesh in sub-meshes, drawn from one vertex buffer and one
// index buffer refilled each frame with the visible faces grouped by attribute (material, and with
// light maps the sub-mesh too); its materials, helpers, cameras, references to script-made
// objects and grass. Scripts make it with InsertSCNFile and drive it with Cmd and Fnc.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "content/scenes/vyxSCNBoxTree.h"
#include "content/scenes/vyxSCNCluster.h"
#include "content/scenes/vyxSCNImage.h"
#include "content/scenes/vyxSCNSubMesh.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxDeferredRenderable.h"
#include "engine/vyxEngineObject.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"


class SCNLoader : public CEngineObject, public CDeferredRenderable {
public:
    // Sub-meshes a scene keeps: an id's sub-mesh part is read as a signed 16-bit number.
    static constexpr std::size_t kMaxSubMeshes = 0x8000;

    struct SMaterialEntry {
        vyxSCN::SMaterial record{};
        CMaterialRef material;
        CTextureRef base;
        CTextureRef normal;
        bool standIn = false;   // drawn for faces that name a material the file does not have
        std::string Name() const;
        bool IsAlphaTested() const { return (record.flags & vyxSCN::kMaterialAlphaTested) != 0; }
        // Loaded but never drawn: a name of six characters or more ending in "hidden", any case.
        bool IsHidden() const;
    };
    struct SAttribute {
        std::uint32_t material = 0;
        std::string lightmapName;
        CTextureRef lightmap;
        // This frame's faces: buffer index range, count of indices, first index in the buffer.
        std::uint32_t lowest = 0xFFFFFFFFu, highest = 0, count = 0, first = 0;
        bool alpha = false;
        bool visible = true;
    };

    // Loads from `path` through the virtual file system, or from `image` when it is given (the
    // generator's memory file; the path then only names it). Tangent frames are never made with
    // light maps, and only while the setting BumpMapping is on.
    SCNLoader(CEngine* engine, const std::string& path, const std::vector<std::uint8_t>* image, bool lightmaps,
              bool tangents, bool blendAll, bool extras);
    ~SCNLoader() override;

    bool GetHelper(const char* name, Vector3D& position, bool local) override;
    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool InitialUpdate(CEngine* engine, CLevel* level) override;
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    // Ids are (sub-mesh index << 16) | face index; `context` is not used.
    void EnumTriangles(void* collector, void* context) override;
    int ScriptFunction(CEngine* engine, lua_State* L) override;
    int Command(CEngine* engine, int status, void* argument) override;
    int EnumTriangles(const TriangleCollector& collector) const;

    // Groups the grass items into clusters (once, at the first draw that finds grass).
    void BuildClusters(CEngine* engine);
    // Visits the box tree with `frustum` and refills the index buffer with the faces of the visible
    // sub-meshes, attribute after attribute. False when the buffer cannot be locked (logged).
    bool CullAndRefill(CEngine* engine, const CFrustum& frustum);
    // The matrix of a reference record in row-vector form (versions 2 and up converted).
    Matrix4D ReferenceMatrix(const vyxSCN::SReference& reference) const;
    // The grass build's view of the scene at caustic scale S.
    CSCNCluster::SBuildContext ClusterContext(CEngine* engine, float causticScale) const;

    bool IsLoaded() const { return !m_subMeshes.empty(); }
    bool HasLightmaps() const { return m_lightmaps; }
    bool HasExtras() const { return m_extras; }
    bool AreTangentsRequested() const { return m_tangentsRequested; }
    bool AreTangentsActive() const { return m_tangentsActive; }
    const vyxSCN::SHeader& GetHeader() const { return m_image.header; }
    const std::vector<CSCNSubMesh>& SubMeshes() const { return m_subMeshes; }
    std::vector<CSCNSubMesh>& SubMeshes() { return m_subMeshes; }
    const std::vector<SMaterialEntry>& Materials() const { return m_materials; }
    const std::vector<SAttribute>& Attributes() const { return m_attributes; }
    const std::vector<vyxSCN::SHelper>& Helpers() const { return m_image.helpers; }
    const std::vector<vyxSCN::SReference>& References() const { return m_image.references; }
    const std::vector<vyxSCN::SCamera>& Cameras() const { return m_image.cameras; }
    const std::vector<vyxSCN::SGrass>& Grass() const { return m_image.grass; }
    const CSCNBoxTree& BoxTree() const { return m_tree; }
    const std::vector<std::unique_ptr<CSCNCluster>>& Clusters() const { return m_clusters; }
    const CSCNCluster::Assignments& ColourAssignments() const { return m_assignments; }
    const Vector3D& GetBoxMin() const { return m_boxMin; }
    const Vector3D& GetBoxMax() const { return m_boxMax; }
    const Vector3D& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }
    IDirect3DVertexBuffer8* GetVertexBuffer() const { return m_vb; }
    IDirect3DIndexBuffer8* GetIndexBuffer() const { return m_ib; }
    std::uint32_t GetVertexCount() const { return m_vertexCount; }
    std::uint32_t GetFaceCount() const { return m_faceCount; }

    // The values commands set.
    struct SSettings {
        float grassFadeNear = 400.0f, grassFadeFar = 500.0f;
        float causticScale = 0.2f, causticStrength = 0.3f;
        float animationScale = 1.0f;
        bool flashlight = false;
        float flashlightIntensity = 1.0f, flashlightBrightness = 1.0f;
        bool checkAboveBelow = false;
        // Drawn in the reflection / clipped pass while the view is below / above the surface.
        bool reflectionBelow = false, clippedBelow = false, reflectionAbove = false, clippedAbove = false;
        float lightFactor[3] = {1.0f, 1.0f, 1.0f};
        float colourMultiply[3] = {1.0f, 1.0f, 1.0f};
        float colourAdd[3] = {0.0f, 0.0f, 0.0f};
        bool noCullOnAlpha = true;
    };
    const SSettings& Settings() const { return m_settings; }
    DWORD GetMipBias() const { return m_mipBias; }
    // The world size of one repeat of the caustic projection: the water's tile size x caustic scale
    // x 0.8 when the level has water, else caustic scale x `factor`.
    float CausticTextureScale(CEngine* engine, float factor) const;
    // The engine texture of that name under ".\textures\", loaded on first use; a name that cannot
    // be loaded is not looked for on disk again by this scene.
    CTexture* DrawTexture(CEngine* engine, const std::string& name, UINT levels);

private:
    void Load(CEngine* engine, const std::string& path, const std::vector<std::uint8_t>* image, bool blendAll);
    void GroupAttributes();
    void BuildTree();
    // The sub-meshes' faces grouped by attribute, after the buffer numbers are known.
    void BuildRuns();
    bool CreateBuffers(IDirect3DDevice8* device, CEngine* engine);
    void CallReferenceCreators(CEngine* engine);

    // Commands.
    void AssignColour(CEngine* engine, const std::vector<std::string>& words);
    void FilterGrass(CEngine* engine, const std::vector<std::string>& words);
    void LookThroughCamera(CEngine* engine, const std::vector<std::string>& words);
    const vyxSCN::SCamera* FindCamera(const std::string& name) const;
    // The sub-mesh of a query id (upper 16 bits, signed), null when out of range.
    CSCNSubMesh* SubMeshOfId(double id);

    CSCNImage m_image;   // the header and the extras as read (the sub-meshes move out)
    std::vector<CSCNSubMesh> m_subMeshes;
    std::vector<SMaterialEntry> m_materials;
    std::vector<SAttribute> m_attributes;
    CSCNBoxTree m_tree;
    std::vector<std::unique_ptr<CSCNCluster>> m_clusters;
    CSCNCluster::Assignments m_assignments;
    SSettings m_settings;
    Vector3D m_boxMin, m_boxMax, m_centre;
    float m_radius = 0.0f;
    bool m_lightmaps;
    bool m_extras;
    bool m_tangentsRequested;
    bool m_tangentsActive;
    DWORD m_mipBias = 0;
    IDirect3DVertexBuffer8* m_vb = nullptr;
    IDirect3DIndexBuffer8* m_ib = nullptr;
    std::uint32_t m_vertexCount = 0;
    std::uint32_t m_faceCount = 0;
    std::vector<std::uint32_t> m_visible;   // the sub-meshes of the last cull, in visit order
    std::unordered_set<std::string> m_missingTextures;   // the draw's textures that could not be loaded
};
