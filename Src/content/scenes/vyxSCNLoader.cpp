/*
 * Turns a scene image read from bytes or from a file into drawable sub-meshes, a material table,
 * draw attributes and a box tree, and then serves the level. The constructor reads and prepares
 * everything; InitialUpdate resolves textures and materials and runs the Lua creators of the
 * references; OnReset rebuilds the device buffers and the per-sub-mesh runs. Each frame,
 * CullAndRefill walks the tree and copies the visible runs into the index buffer, grouped by
 * attribute, before Render draws them. After loading, m_image still holds the helpers, grass,
 * references, cameras and header that commands and queries read. A face id packs the sub-mesh
 * index in its high 16 bits and the face index in its low 16 bits.
 */
#include "content/scenes/vyxSCNLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "content/models/vyxMeshRenderer.h"
#include "content/models/vyxPMTemplate.h"
#include "content/scenes/vyxSCNRenderer.h"
#include "content/scenes/vyxSCNVertexVariants.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxCommandWords.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/water/vyxWater.h"
#include "files/vyxVirtualFile.h"
#include "platform/system/vyxRandom.h"
#include "script/host/vyxScriptArgs.h"
#include "script/host/vyxScriptHost.h"

extern "C" {
#include <lua.h>
}

using kivMath::Vector4D;

namespace {

// The most words CommandWords splits a command into: the command and up to 10 arguments, which is
// as far as AssignColour reads (words 1 to 10).
constexpr std::size_t kSceneCommandWords = 11;

// Reads three consecutive floats, so `v` must point at least at three.
Vector3D VectorOf(const float* v) { return Vector3D(v[0], v[1], v[2]); }

// A command's number; a word that is no number counts as 0.
using vyxLib::CommandInteger;
using vyxLib::CommandNumber;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Materials

std::string SCNLoader::SMaterialEntry::Name() const { return std::string(record.name, strnlen(record.name, 68)); }

// Compares lower-cased, so "Glass_HIDDEN" and "wallhidden" are both hidden; Name reads at most the
// 68-byte field, so a name without a terminator still works.
bool SCNLoader::SMaterialEntry::IsHidden() const {
    const std::string name = vyxLib::ToLower(Name());
    return name.size() >= 6 && name.ends_with("hidden");
}

// ---------------------------------------------------------------------------------------------
// Loading

SCNLoader::SCNLoader(CEngine* engine, const std::string& path, const std::vector<std::uint8_t>* image,
                     bool lightmaps, bool tangents, bool blendAll, bool extras)
    : m_lightmaps(lightmaps), m_extras(extras), m_tangentsRequested(tangents && !lightmaps) {
    // Tangent frames are built only when they were asked for, lightmaps are off, and the engine's
    // "BumpMapping" setting parses true (false when missing). OnReset evaluates this again.
    m_tangentsActive =
        m_tangentsRequested && engine && vyxLib::ParseBool(engine->GetConfig("BumpMapping"), false);
    Load(engine, path, image, blendAll);
}

// Releases the device buffers and the clusters' resources through the same path a device reset
// uses.
SCNLoader::~SCNLoader() { OnEvict(); }

// An in-memory image wins over the file path; the file is closed here because Read leaves it open.
void SCNLoader::Load(CEngine* engine, const std::string& path, const std::vector<std::uint8_t>* image,
                     bool blendAll) {
    vyxLib::LogPrint("Loading scene: %s", path.c_str());
    bool read = false;
    if (image) {
        read = m_image.Read(image->data(), image->size(), m_extras, path);
    } else if (CVirtualFile* file = CVirtualFile::Open(path.c_str(), "rb")) {
        read = m_image.Read(file, m_extras, path);
        CVirtualFile::Close(file);
    } else {
        vyxLib::LogPrint("Err: Scene [%s] not found", path.c_str());
    }
    // A failed read leaves the image empty, so the loader has no sub-meshes, materials or
    // attributes, and the bounds keep their defaults.
    if (!read) return;

    const vyxSCN::SHeader& header = m_image.header;
    vyxLib::LogPrint("Total subs: %d", static_cast<int>(header.subMeshCount));
    m_boxMin = VectorOf(header.boxMin);
    m_boxMax = VectorOf(header.boxMax);
    // Box (0,0,0)-(2,2,1) gives centre (1,1,0.5) and radius 1.5, half the diagonal of length 3.
    m_centre = (m_boxMin + m_boxMax) * 0.5f;
    m_radius = (m_boxMax - m_boxMin).Length() * 0.5f;
    // Run once per final sub-mesh, after any split, so that bounds, tangent frames and the
    // per-face index table match the faces it ends up with; faceIndex gets one default entry per
    // face, which GroupAttributes fills in later.
    const auto prepare = [this](CSCNSubMesh& sub) {
        sub.ComputeBounds();
        if (m_tangentsActive) sub.ComputeTangentFrames();
        sub.faceIndex.assign(sub.faces.size(), CSCNSubMesh::SFaceIndex{});
        vyxLib::LogPrint("\t\t%s [%d vtx %d tris] hasalpha = %s", sub.name.c_str(),
                         static_cast<int>(sub.header.vertexCount), static_cast<int>(sub.header.faceCount),
                         sub.hasAlpha ? "true" : "false");
    };
    // Sub-meshes split off for their ids go after all others, so that every other id stays.
    std::vector<CSCNSubMesh> split;
    // Nothing else is appended inside the loop, so this reserve keeps the `sub` reference valid
    // while pieces are split off.
    m_subMeshes.reserve(m_image.subMeshes.size());
    for (CSCNImage::SSubMesh& source : m_image.subMeshes) {
        // Vertices and faces are moved out of the image, which is why its sub-mesh list is cleared
        // afterwards.
        CSCNSubMesh& sub = m_subMeshes.emplace_back(source.header, std::move(source.vertices), std::move(source.faces));
        // Blending can add faces, so `faces` is read after it and the log counts what blending
        // added.
        if (blendAll || (sub.header.flags & vyxSCN::kSubMeshBlendBorders)) sub.BlendBorders();
        const std::size_t faces = sub.faces.size();
        // Pieces beyond what a 16-bit face id can name come back here, and `sub` keeps the rest.
        // Two returned pieces are logged as "split in 3". The logged index is `sub`'s own, the
        // last one emplaced.
        std::vector<CSCNSubMesh> pieces = sub.SplitOverflow();
        if (!pieces.empty())
            vyxLib::LogPrint("Err: Scene [%s]: sub-mesh %d has %d faces with its blended borders, split in %d to keep "
                             "face ids within 65535",
                             path.c_str(), static_cast<int>(m_subMeshes.size() - 1), static_cast<int>(faces),
                             static_cast<int>(pieces.size() + 1));
        prepare(sub);
        for (CSCNSubMesh& piece : pieces) split.push_back(std::move(piece));
    }
    m_image.subMeshes.clear();
    // This emplace may reallocate, but prepare takes the reference it returns, so no stale
    // reference is used.
    for (CSCNSubMesh& piece : split) prepare(m_subMeshes.emplace_back(std::move(piece)));
    // Split pieces come last, so they are the first to be dropped when there are too many.
    if (m_subMeshes.size() > kMaxSubMeshes) {
        vyxLib::LogPrint("Err: Scene [%s]: %d sub-meshes, the %d past the %d that ids can name are skipped",
                         path.c_str(), static_cast<int>(m_subMeshes.size()),
                         static_cast<int>(m_subMeshes.size() - kMaxSubMeshes), static_cast<int>(kMaxSubMeshes));
        m_subMeshes.resize(kMaxSubMeshes);
    }
    // Without extras no materials, attributes or tree are built, and OnReset and InitialUpdate
    // return early.
    if (!m_extras) return;

    vyxLib::LogPrint("Total helpers: %d", static_cast<int>(m_image.helpers.size()));
    vyxLib::LogPrint("Total grass: %d", static_cast<int>(m_image.grass.size()));
    vyxLib::LogPrint("Total refs: %d", static_cast<int>(m_image.references.size()));
    vyxLib::LogPrint("Total cams: %d", static_cast<int>(m_image.cameras.size()));
    vyxLib::LogPrint("Total materials: %d", static_cast<int>(m_image.materials.size()));
    // Only the record is copied; textures and the engine material are found in InitialUpdate.
    for (const vyxSCN::SMaterial& record : m_image.materials) m_materials.emplace_back().record = record;

    // Faces that name a material the table does not have are drawn with "default".
    const std::uint32_t known = static_cast<std::uint32_t>(m_materials.size());
    int missing = 0;
    for (CSCNSubMesh& sub : m_subMeshes)
        for (vyxSCN::SFace& face : sub.faces)
            if (face.material >= known) {
                face.material = known;
                ++missing;
            }
    if (missing) {
        vyxLib::LogPrint("Err: Scene [%s]: %d faces name a material it does not have, drawn with \"default\"",
                         path.c_str(), missing);
        SMaterialEntry standIn;
        std::snprintf(standIn.record.name, sizeof standIn.record.name, "default");
        standIn.standIn = true;
        m_materials.push_back(standIn);
    }
    GroupAttributes();
    vyxLib::LogPrint("Total attribs: %d", static_cast<int>(m_attributes.size()));
    BuildTree();
}

// One attribute per distinct key. With lightmaps the key is (sub-mesh << 32 | material), giving
// one attribute per sub-mesh and material pair, each with its own lightmap. Without lightmaps,
// alpha-tested materials are shifted by the material count. With 4 materials and material 2
// alpha-tested, its faces get key 6, and key 6 decodes back to material 2.
void SCNLoader::GroupAttributes() {
    const std::uint64_t count = m_materials.size();
    const auto keyOf = [this, count](std::size_t sub, std::uint32_t material) -> std::uint64_t {
        if (m_lightmaps) return static_cast<std::uint64_t>(sub) << 32 | material;
        return material + (m_materials[material].IsAlphaTested() ? count : 0);
    };
    // The map orders attributes by key. Without lightmaps every key below the material count
    // (opaque) comes before the shifted alpha-tested ones; with lightmaps they are ordered by
    // sub-mesh, then material.
    std::map<std::uint64_t, std::uint32_t> keys;
    for (std::size_t s = 0; s < m_subMeshes.size(); ++s) {
        for (const vyxSCN::SFace& face : m_subMeshes[s].faces) {
            // operator[] inserts the key with index 0; the real index is given in the next loop.
            keys[keyOf(s, face.material)];
            // Also registers the plain material key, so an alpha-tested material gets an attribute
            // at its own index too, although its faces use the shifted one.
            if (!m_lightmaps) keys[face.material];
        }
    }
    m_attributes.clear();
    for (auto& [key, index] : keys) {
        index = static_cast<std::uint32_t>(m_attributes.size());
        SAttribute& a = m_attributes.emplace_back();
        if (m_lightmaps) {
            a.material = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
            // Folder "maps" and sub-mesh "Floor" give "maps\FloorLightingMap".
            a.lightmapName = std::string(m_image.header.lightmapFolder) + "\\" + m_subMeshes[key >> 32].name +
                             "LightingMap";
        } else {
            a.material = static_cast<std::uint32_t>(key >= count ? key - count : key);
        }
        a.alpha = m_materials[a.material].IsAlphaTested();
        a.visible = !m_materials[a.material].IsHidden();
    }
    for (std::size_t s = 0; s < m_subMeshes.size(); ++s) {
        CSCNSubMesh& sub = m_subMeshes[s];
        for (std::size_t f = 0; f < sub.faces.size(); ++f) {
            // The same keyOf as in the first pass, so this lookup finds the key that pass
            // inserted.
            const std::uint32_t attribute = keys[keyOf(s, sub.faces[f].material)];
            sub.faceIndex[f].attribute = attribute;
            // A sub-mesh with alpha marks every attribute its faces use as alpha. Without
            // lightmaps attributes are shared across sub-meshes, so this affects the other
            // sub-meshes' faces of that material too.
            if (sub.hasAlpha) m_attributes[attribute].alpha = true;
        }
    }
}

// Leaves are pushed in sub-mesh order, and the index Cull passes back is used directly as a
// sub-mesh index in CullAndRefill.
void SCNLoader::BuildTree() {
    std::vector<CSCNBoxTree::SLeaf> leaves;
    leaves.reserve(m_subMeshes.size());
    for (const CSCNSubMesh& sub : m_subMeshes) leaves.push_back({sub.boxMin, sub.boxMax, sub.centre, sub.radius});
    m_tree.Build(leaves);
}

// ---------------------------------------------------------------------------------------------
// Device objects

float SCNLoader::CausticTextureScale(CEngine* engine, float factor) const {
    // With water the scale follows its god-ray size (times 0.8); otherwise it is the setting times
    // `factor`. For example, causticScale 0.5 and factor 512 give 256.
    const CWater* water = engine ? engine->GetWater() : nullptr;
    if (water) return water->GetGodRaySize() * m_settings.causticScale * 0.8f;
    return m_settings.causticScale * factor;
}

CTexture* SCNLoader::DrawTexture(CEngine* engine, const std::string& name, UINT levels) {
    if (CTexture* found = engine->FindTexture(name)) return found;
    // Names that failed to load before are remembered, so a missing texture is not looked for on
    // disk every time.
    if (m_missingTextures.count(name)) return nullptr;
    if (engine->LoadTexture(".\\textures\\", name, levels, D3DFMT_UNKNOWN)) return engine->FindTexture(name);
    m_missingTextures.insert(name);
    return nullptr;
}

// Always succeeds. Releasing the default-pool buffers here is what lets the device be reset; the
// clusters also drop their resources and their failure state.
bool SCNLoader::OnEvict() {
    vyxLib::ReleaseInterface(m_vb);
    vyxLib::ReleaseInterface(m_ib);
    CMeshRenderer::ForgetCausticsShader();
    for (const auto& cluster : m_clusters) {
        cluster->Release();
        cluster->ClearFailure();
    }
    return true;
}

bool SCNLoader::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    OnEvict();
    // Evicts even when nothing is rebuilt, so no buffer outlives a reset.
    if (!m_extras || !device || !engine) return true;
    m_tangentsActive = m_tangentsRequested && vyxLib::ParseBool(engine->GetConfig("BumpMapping"), false);
    return CreateBuffers(device, engine);
}

// Vertex data is written once here; the index buffer is only sized here and filled each frame by
// CullAndRefill. Runs are rebuilt before the empty check, so they always match the current
// attributes.
bool SCNLoader::CreateBuffers(IDirect3DDevice8* device, CEngine* engine) {
    CSCNVertexVariants::SOptions options;
    options.lightmaps = m_lightmaps;
    options.tangents = m_tangentsActive;
    options.causticScale = CausticTextureScale(engine, 512.0f);
    for (int c = 0; c < 3; ++c) {
        options.multiply[c] = m_settings.colourMultiply[c];
        options.add[c] = m_settings.colourAdd[c];
        options.light[c] = m_settings.lightFactor[c];
    }
    m_faceCount = 0;
    for (CSCNSubMesh& sub : m_subMeshes) {
        // Frames go stale when bump mapping is switched on after loading, because Load then
        // skipped them.
        if (m_tangentsActive && sub.frames.size() != sub.vertices.size()) sub.ComputeTangentFrames();
        m_faceCount += static_cast<std::uint32_t>(sub.faces.size());
    }
    std::vector<CSCNVertexVariants::SSource> sources;
    // The vertex count depends on the options, and the sources it records are what Fill consumes
    // later.
    m_vertexCount = CSCNVertexVariants::Number(m_subMeshes, options, sources);
    BuildRuns();
    if (m_vertexCount == 0 || m_faceCount == 0) return true;   // nothing to draw

    // Default-pool buffers must be released before a device reset, which OnEvict does; managed
    // ones are used in compatibility mode.
    const D3DPOOL pool = engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    // With tangents, the vertex format is left as 0 instead of the fixed-function format.
    const DWORD fvf = m_tangentsActive ? 0 : CSCNVertexVariants::kFVF;
    const UINT vertexBytes = m_vertexCount * CSCNVertexVariants::Stride(options);
    if (FAILED(device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, fvf, pool, &m_vb)) || !m_vb) {
        // Cleared so the rest of the code sees no buffer after a failed create.
        m_vb = nullptr;
        vyxLib::LogPrint("SCNLoader: Failed to create VB");
        return false;
    }
    BYTE* data = nullptr;
    if (FAILED(m_vb->Lock(0, vertexBytes, &data, 0)) || !data) {
        vyxLib::LogPrint("SCNLoader: Failed to lock VB");
        // A buffer that could not be filled is released rather than kept empty.
        vyxLib::ReleaseInterface(m_vb);
        return false;
    }
    CSCNVertexVariants::Fill(m_subMeshes, options, sources, data);
    m_vb->Unlock();
    // 32-bit indices, three per face: 1000 faces need 12000 bytes. Dynamic, so CullAndRefill can
    // discard and refill it every frame.
    const UINT indexBytes = m_faceCount * 3 * sizeof(std::uint32_t);
    if (FAILED(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFMT_INDEX32, pool,
                                         &m_ib)) ||
        !m_ib) {
        m_ib = nullptr;
        vyxLib::LogPrint("SCNLoader: Failed to create IB");
        // The vertex buffer goes too, so either both buffers exist or neither does.
        vyxLib::ReleaseInterface(m_vb);
        return false;
    }
    vyxLib::LogPrint("SCNLoader: Reset (%d vtx, size VB: %d kb), size IB: %d kb", static_cast<int>(m_vertexCount),
                     static_cast<int>(vertexBytes / 1024), static_cast<int>(indexBytes / 1024));
    return true;
}

// A counting sort of each sub-mesh's faces by attribute into groupedIndices. Attributes [2,0,2]
// over three attributes give counts [1,0,2] and runs {0: first 0, count 3} and {2: first 3, count
// 6}. Attribute 1 gets no run, and faces with an out-of-range attribute are left out.
void SCNLoader::BuildRuns() {
    std::vector<std::uint32_t> counts(m_attributes.size());
    for (CSCNSubMesh& sub : m_subMeshes) {
        sub.runs.clear();
        sub.groupedIndices.resize(sub.faces.size() * 3);
        // `counts` is shared across sub-meshes, so it is zeroed for each one.
        std::fill(counts.begin(), counts.end(), 0);
        for (const CSCNSubMesh::SFaceIndex& entry : sub.faceIndex)
            if (entry.attribute < counts.size()) ++counts[entry.attribute];
        std::uint32_t first = 0;
        std::vector<std::uint32_t> cursor(counts.size());
        for (std::uint32_t a = 0; a < counts.size(); ++a) {
            cursor[a] = first;
            // The run starts with a lowest of 0xFFFFFFFF and a highest of 0; both are set from the
            // indices below.
            if (counts[a]) sub.runs.push_back({a, first, counts[a] * 3, 0xFFFFFFFFu, 0});
            first += counts[a] * 3;
        }
        // Each attribute's faces keep their order in the sub-mesh.
        for (const CSCNSubMesh::SFaceIndex& entry : sub.faceIndex) {
            if (entry.attribute >= counts.size()) continue;
            std::uint32_t& at = cursor[entry.attribute];
            for (std::uint32_t index : entry.index) sub.groupedIndices[at++] = index;
        }
        for (CSCNSubMesh::SRun& run : sub.runs) {
            const auto begin = sub.groupedIndices.begin() + run.first;
            // The lowest and highest vertex index of the run, which CullAndRefill merges per
            // attribute into the range the attribute's draw touches.
            const auto [low, high] = std::minmax_element(begin, begin + run.count);
            run.lowest = *low;
            run.highest = *high;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Level life

bool SCNLoader::InitialUpdate(CEngine* engine, CLevel*) {
    // Needs extras for the material and attribute tables; without an engine nothing is resolved.
    if (!m_extras || !engine) return true;
    CMaterial* standard = engine->FindMaterial("default");
    // Falls back from finding to getting the "default" material, so `standard` is what every
    // unmatched entry uses.
    if (!standard) standard = engine->GetMaterial("default");
    m_mipBias = FloatToDWORD(standard->mipLodBias);
    for (SMaterialEntry& entry : m_materials) {
        if (entry.standIn) {
            entry.material = standard;
            continue;
        }
        const std::string name = entry.Name();
        // The load result is not checked; FindTexture then returns null for a texture that is not
        // there, for both the base and the "_normal" map.
        engine->LoadTexture(".\\Textures\\", name, 0, D3DFMT_UNKNOWN);
        entry.base = engine->FindTexture(name);
        engine->LoadTexture(".\\Textures\\", name + "_normal", 0, D3DFMT_UNKNOWN);
        entry.normal = engine->FindTexture(name + "_normal");
        // Engine materials are looked up by the lower-cased scene material name.
        CMaterial* material = engine->FindMaterial(vyxLib::ToLower(name));
        entry.material = material ? material : standard;
    }
    for (SAttribute& attribute : m_attributes) {
        if (attribute.lightmapName.empty()) continue;
        // Lightmaps are loaded with a single mip level.
        engine->LoadTexture(".\\Textures\\", attribute.lightmapName, 1, D3DFMT_UNKNOWN);
        attribute.lightmap = engine->FindTexture(attribute.lightmapName);
    }
    CallReferenceCreators(engine);
    return true;
}

// Version 1 matrices are used as stored. Later versions store their axes and translation as
// columns in a frame whose (x, y, z) is the scene's (-x, z, -y). The axes are normalised, which
// drops any scale, and passed as -x, z, -y, then the translation with w 1. A stored translation
// (1,2,3) becomes (-1,3,-2).
Matrix4D SCNLoader::ReferenceMatrix(const vyxSCN::SReference& reference) const {
    const Matrix4D m(reference.transform);
    if (m_image.header.version < 2) return m;
    // Columns hold the axes and the translation, in a frame whose (x, y, z) is the scene's (-x, z, -y).
    const auto toScene = [](const Vector3D& v) { return Vector3D(-v.x, v.z, -v.y); };
    const Vector3D x = toScene(m.GetColumn(0)).GetNormalized();
    const Vector3D y = toScene(m.GetColumn(1)).GetNormalized();
    const Vector3D z = toScene(m.GetColumn(2)).GetNormalized();
    const Vector3D t = toScene(m.GetColumn(3));
    return Matrix4D(Vector4D(-x.x, -x.y, -x.z, 0.0f), Vector4D(z.x, z.y, z.z, 0.0f), Vector4D(-y.x, -y.y, -y.z, 0.0f),
                    Vector4D(t.x, t.y, t.z, 1.0f));
}

// For each reference whose text has a type word, calls the Lua global "<type>_Create" with
// position, rotation 0,0,0, scale 1,1,1 and the second word. "lamp red" calls lamp_Create(x, y, z,
// 0, 0, 0, 1, 1, 1, "red"). The full matrix is put on the engine's clipboard matrix before each
// call.
void SCNLoader::CallReferenceCreators(CEngine* engine) {
    CScriptHost* host = engine->GetScriptHost();
    lua_State* L = host ? host->GetLuaState() : nullptr;
    if (!L) return;
    for (const vyxSCN::SReference& reference : m_image.references) {
        const Matrix4D m = ReferenceMatrix(reference);
        engine->SetMatrix(CEngine::MATRIX_CLIPBOARD, m);
        char type[128] = "", argument[128] = "";
        // "%127s" keeps each word within its 128-byte buffer; a text with one word leaves the
        // argument empty.
        std::sscanf(reference.text, "%127s %127s", type, argument);
        if (!*type) continue;
        const std::string function = std::string(type) + "_Create";
        const Vector3D p = m.GetPosition();
        for (float value : {p.x, p.y, p.z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) lua_pushnumber(L, value);
        lua_pushstring(L, argument);
        // The existence check pushes and then pops the global, so the ten arguments stay on top of
        // the stack; the call is made even when the function is missing, after logging.
        lua_getglobal(L, function.c_str());
        const bool defined = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!defined) vyxLib::LogPrint("SCNLoader: no Lua function %s for [%s]", function.c_str(), reference.text);
        host->CallGlobal(function.c_str(), 10, 0);
    }
}

// The first helper whose name matches, ignoring case; the third parameter is not used.
bool SCNLoader::GetHelper(const char* name, Vector3D& position, bool) {
    if (!name) return false;
    for (const vyxSCN::SHelper& helper : m_image.helpers) {
        if (vyxLib::SameNameNoCase(helper.name, name)) {
            position = VectorOf(helper.position);
            return true;
        }
    }
    return false;
}

// Calls the collector with each face's nine corner floats and its id (sub-mesh << 16 | face):
// sub-mesh 2, face 5 gives 0x20005. Returns the face count even when the collector is empty. Ids
// stay distinct because Load splits oversized sub-meshes and caps their number.
int SCNLoader::EnumTriangles(const TriangleCollector& collector) const {
    float corners[9];
    int count = 0;
    for (std::size_t s = 0; s < m_subMeshes.size(); ++s) {
        const CSCNSubMesh& sub = m_subMeshes[s];
        for (std::size_t f = 0; f < sub.faces.size(); ++f, ++count) {
            for (int c = 0; c < 3; ++c)
                std::memcpy(corners + c * 3, sub.vertices[sub.faces[f].vertex[c]].position, sizeof(float) * 3);
            if (collector) collector(corners, static_cast<std::uint32_t>(s << 16 | f));
        }
    }
    return count;
}

// `collector` must point at a TriangleCollector.
void SCNLoader::EnumTriangles(void* collector, void*) {
    if (collector) EnumTriangles(*static_cast<TriangleCollector*>(collector));
}

// ---------------------------------------------------------------------------------------------
// Drawing

void SCNLoader::BuildClusters(CEngine*) {
    // Rebuilds the clusters from all grass and the current colour assignments, so grass added
    // later by command is only grouped on the next call.
    m_clusters = CSCNCluster::Group(m_image.grass, m_assignments);
}

// The context points at the loader's grass array and assignments rather than copying them. Sun
// direction and colour come from the sky dome only when an engine is given.
CSCNCluster::SBuildContext SCNLoader::ClusterContext(CEngine* engine, float causticScale) const {
    CSCNCluster::SBuildContext context;
    context.grass = &m_image.grass;
    context.assignments = &m_assignments;
    context.causticScale = causticScale;
    for (int c = 0; c < 3; ++c) {
        context.light[c] = m_settings.lightFactor[c];
        context.multiply[c] = m_settings.colourMultiply[c];
        context.add[c] = m_settings.colourAdd[c];
    }
    if (engine) {
        CSkyDome* sky = engine->GetSkyDome();
        sky->GetSunDirection(context.sunDirection);
        const D3DLIGHT8* sun = sky->GetSunLight();
        context.sun[0] = sun->Diffuse.r;
        context.sun[1] = sun->Diffuse.g;
        context.sun[2] = sun->Diffuse.b;
    }
    return context;
}

// Resets every attribute's range, collects visible sub-meshes, then lays their runs out attribute
// by attribute. Counts [6,0,9] give first [0,6,6] and 15 indices. The result is written into the
// discarded index buffer.
bool SCNLoader::CullAndRefill(CEngine* engine, const CFrustum& frustum) {
    for (SAttribute& a : m_attributes) {
        a.lowest = 0xFFFFFFFFu;
        a.highest = a.count = a.first = 0;
    }
    const CWater* water = engine ? engine->GetWater() : nullptr;
    // The height test is used only when enabled, with water present, and outside reflection and
    // skip-normal passes.
    const bool check =
        m_settings.checkAboveBelow && water && !engine->IsReflectionPass() && !engine->IsSkipNormalPass();
    const bool under = water && water->IsBelow();
    m_visible.clear();
    m_tree.Cull(
        frustum,
        [check, under](const CSCNBoxTree::SNode& node) {
            if (!check) return false;
            // Rejects a node lying wholly above y 100 when the water reports being below, or
            // wholly below y -100 otherwise.
            return under ? node.boxMin.y > 100.0f : node.boxMax.y < -100.0f;
        },
        [this](int s) {
            // Sub-meshes hidden through "subdisplay" are skipped even when the tree reports them.
            if (m_subMeshes[s].visible) m_visible.push_back(static_cast<std::uint32_t>(s));
        });
    for (std::uint32_t s : m_visible) {
        for (const CSCNSubMesh::SRun& run : m_subMeshes[s].runs) {
            SAttribute& a = m_attributes[run.attribute];
            a.count += run.count;
            a.lowest = std::min(a.lowest, run.lowest);
            a.highest = std::max(a.highest, run.highest);
        }
    }
    std::uint32_t total = 0;
    std::vector<std::uint32_t> cursor(m_attributes.size());
    for (std::size_t i = 0; i < m_attributes.size(); ++i) {
        m_attributes[i].first = cursor[i] = total;
        total += m_attributes[i].count;
    }
    // Without an index buffer the attribute counts are still computed, but nothing is written.
    if (total == 0 || !m_ib) return true;
    // The buffer holds every face: the whole visible count fits.
    BYTE* data = nullptr;
    if (FAILED(m_ib->Lock(0, total * sizeof(std::uint32_t), &data, D3DLOCK_DISCARD)) || !data) {
        vyxLib::LogPrint("Failed to lock IB");
        return false;
    }
    auto* out = reinterpret_cast<std::uint32_t*>(data);
    for (std::uint32_t s : m_visible) {
        const CSCNSubMesh& sub = m_subMeshes[s];
        for (const CSCNSubMesh::SRun& run : sub.runs) {
            std::memcpy(out + cursor[run.attribute], sub.groupedIndices.data() + run.first,
                        run.count * sizeof(std::uint32_t));
            cursor[run.attribute] += run.count;
        }
    }
    m_ib->Unlock();
    return true;
}

int SCNLoader::Render(IDirect3DDevice8* device, CEngine* engine) { return CSCNRenderer::Render(*this, device, engine); }

// ---------------------------------------------------------------------------------------------
// Commands and queries

int SCNLoader::Command(CEngine* engine, int status, void* argument) {
    // Only text commands are handled; any other status is returned unchanged, while a handled text
    // command, even an unknown word, returns 0.
    if (status != COMMAND_TEXT || !argument) return status;
    const std::vector<std::string> words = vyxLib::CommandWords(static_cast<const char*>(argument), kSceneCommandWords);
    if (words.empty()) return status;
    // Commands match case-insensitively. An argument that is missing reads as 0 unless a default
    // is passed, so "clrfactor" with no numbers zeroes the colour multiply and add.
    const std::string command = vyxLib::ToLower(words[0]);
    SSettings& s = m_settings;
    // "fogpower" is accepted and changes nothing.
    if (command == "fogpower") {
    } else if (command == "flashlight") {
        // On only for a first number above 0; missing intensity or brightness keep their values.
        s.flashlight = CommandNumber(words, 1) > 0.0f;
        s.flashlightIntensity = CommandNumber(words, 2, s.flashlightIntensity);
        s.flashlightBrightness = CommandNumber(words, 3, s.flashlightBrightness);
    } else if (command == "clrfactor") {
        for (int c = 0; c < 3; ++c) {
            s.colourMultiply[c] = CommandNumber(words, 1 + c);
            s.colourAdd[c] = CommandNumber(words, 4 + c);
        }
    } else if (command == "lightfactor") {
        for (int c = 0; c < 3; ++c) s.lightFactor[c] = CommandNumber(words, 1 + c);
    } else if (command == "grass") {
        vyxSCN::SGrass g{};
        for (int c = 0; c < 3; ++c) {
            g.position[c] = CommandNumber(words, 1 + c);
            g.normal[c] = CommandNumber(words, 4 + c);
        }
        // The three colour bytes go through ColourKey, the same key that "clr" assignments are
        // stored under.
        g.colour = vyxSCN::ColourKey(static_cast<std::uint32_t>(CommandInteger(words, 7)),
                                     static_cast<std::uint32_t>(CommandInteger(words, 8)),
                                     static_cast<std::uint32_t>(CommandInteger(words, 9)));
        m_image.grass.push_back(g);
        // The header's count follows the array.
        m_image.header.grassCount = static_cast<std::uint32_t>(m_image.grass.size());
    } else if (command == "nocullonalpha") {
        s.noCullOnAlpha = CommandNumber(words, 1) > 0.0f;
    } else if (command == "killgrass") {
        const int cluster = CommandInteger(words, 1), item = CommandInteger(words, 2);
        // The cluster index is bounds-checked; the item index is passed as given.
        if (cluster >= 0 && static_cast<std::size_t>(cluster) < m_clusters.size()) m_clusters[cluster]->Kill(item);
    } else if (command == "filtergrass") {
        FilterGrass(engine, words);
    } else if (command == "camera") {
        LookThroughCamera(engine, words);
    } else if (command == "disprefl") {
        // Only the flags whose words are present change.
        if (words.size() > 1) s.reflectionBelow = CommandNumber(words, 1) > 0.0f;
        if (words.size() > 2) s.reflectionAbove = CommandNumber(words, 2) > 0.0f;
    } else if (command == "disprefr") {
        if (words.size() > 1) s.clippedBelow = CommandNumber(words, 1) > 0.0f;
        if (words.size() > 2) s.clippedAbove = CommandNumber(words, 2) > 0.0f;
    } else if (command == "caust") {
        s.causticScale = CommandNumber(words, 1, s.causticScale);
        s.causticStrength = CommandNumber(words, 2, s.causticStrength);
    } else if (command == "clr") {
        AssignColour(engine, words);
    }
    return 0;
}

// "clr r g b model minScale maxScale percent ambient diffuse sway" with defaults 1, 1, 50, 0.5,
// 0.8 and off. "clr 0 255 0 bush 0.8 1.2" assigns bush to (0,255,0) at 50 percent. A later
// assignment for the same colour replaces the earlier one, and a model that fails to load leaves
// the old assignment in place.
void SCNLoader::AssignColour(CEngine* engine, const std::vector<std::string>& words) {
    const int r = CommandInteger(words, 1), g = CommandInteger(words, 2), b = CommandInteger(words, 3);
    const std::string model = words.size() > 4 ? words[4] : std::string();
    CSCNCluster::SAssignment a;
    a.minScale = CommandNumber(words, 5, 1.0f);
    a.maxScale = CommandNumber(words, 6, 1.0f);
    a.percent = CommandInteger(words, 7, 50);
    a.ambient = CommandNumber(words, 8, 0.5f);
    a.diffuse = CommandNumber(words, 9, 0.8f);
    a.sway = CommandNumber(words, 10) > 0.0f;
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    a.model = level && !model.empty() ? engine->LoadTemplate(model, level, 0, 1, true, false) : nullptr;
    if (!a.model) {
        vyxLib::LogPrint("AssignClr: could not load '%s'\n", model.c_str());
        return;
    }
    // Normals are computed when the template has none.
    if (!a.model->GetNormals()) a.model->ComputeNormals();
    m_assignments[vyxSCN::ColourKey(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g),
                                    static_cast<std::uint32_t>(b))] = a;
    vyxLib::LogPrint("AssignClr: '%s' assigned to %d,%d,%d [%.1f,%.1f]\n", model.c_str(), r, g, b,
                     static_cast<double>(a.minScale), static_cast<double>(a.maxScale));
}

// "filtergrass fn x y z r" calls fn(cluster, item, x, y, z, red, green, blue, model) for each
// present grass item within distance r of the centre. Clusters whose box misses the cube of
// half-size r, or that have no present items, are skipped.
void SCNLoader::FilterGrass(CEngine* engine, const std::vector<std::string>& words) {
    CScriptHost* host = engine ? engine->GetScriptHost() : nullptr;
    lua_State* L = host ? host->GetLuaState() : nullptr;
    if (!L || words.size() < 2) return;
    const std::string& function = words[1];
    const Vector3D centre(CommandNumber(words, 2), CommandNumber(words, 3), CommandNumber(words, 4));
    const float r = CommandNumber(words, 5);
    for (std::size_t c = 0; c < m_clusters.size(); ++c) {
        const CSCNCluster& cluster = *m_clusters[c];
        const Vector3D& lo = cluster.GetBoxMin();
        const Vector3D& hi = cluster.GetBoxMax();
        if (lo.x > centre.x + r || hi.x < centre.x - r || lo.y > centre.y + r || hi.y < centre.y - r ||
            lo.z > centre.z + r || hi.z < centre.z - r || !cluster.HasPresence())
            continue;
        // By index and with copies: the function may add grass (the array grows) or kill items.
        for (std::size_t i = 0; i < cluster.Items().size(); ++i) {
            // Items whose index is no longer in the grass array are skipped.
            if (!cluster.IsPresent(static_cast<int>(i)) || cluster.Items()[i] >= m_image.grass.size()) continue;
            const vyxSCN::SGrass g = m_image.grass[cluster.Items()[i]];
            const Vector3D d = VectorOf(g.position) - centre;
            // Squared distances avoid a square root: with r 2 the limit is 4, so an item exactly 2
            // away is excluded.
            if (kivMath::Dot(d, d) >= r * r) continue;
            const auto it = m_assignments.find(g.colour);
            // Empty when the colour has no assignment or its model is missing.
            const std::string model = it != m_assignments.end() && it->second.model ? it->second.model->GetName() : "";
            // The colour is split into its bytes from high to low: 0x00FF8040 gives 255, 128 and
            // 64.
            for (double value : {static_cast<double>(c), static_cast<double>(i), static_cast<double>(g.position[0]),
                                 static_cast<double>(g.position[1]), static_cast<double>(g.position[2]),
                                 static_cast<double>(g.colour >> 16 & 0xFF), static_cast<double>(g.colour >> 8 & 0xFF),
                                 static_cast<double>(g.colour & 0xFF)})
                lua_pushnumber(L, value);
            lua_pushstring(L, model.c_str());
            host->CallGlobal(function.c_str(), 9, 0);
        }
    }
}

// The first camera whose name matches, ignoring case; the pointer is into the image's camera
// array.
const vyxSCN::SCamera* SCNLoader::FindCamera(const std::string& name) const {
    for (const vyxSCN::SCamera& camera : m_image.cameras)
        if (vyxLib::SameNameNoCase(camera.name, name)) return &camera;
    return nullptr;
}

// "camera a [b t]" looks through camera a, or through the blend toward b when both b and t are
// given; t is clamped to 0..1. An eye blended from (0,0,0) toward (4,0,0) at t 0.25 sits at
// (1,0,0).
void SCNLoader::LookThroughCamera(CEngine* engine, const std::vector<std::string>& words) {
    const vyxSCN::SCamera* a = words.size() > 1 ? FindCamera(words[1]) : nullptr;
    if (!a || !engine) return;
    Vector3D eye = VectorOf(a->eye), target = VectorOf(a->target);
    const vyxSCN::SCamera* b = words.size() > 2 ? FindCamera(words[2]) : nullptr;
    if (b && words.size() > 3) {
        const float t = std::clamp(CommandNumber(words, 3), 0.0f, 1.0f);
        eye = eye + (VectorOf(b->eye) - eye) * t;
        target = target + (VectorOf(b->target) - target) * t;
    }
    engine->LookAt(eye, target, 0.0f);
}

CSCNSubMesh* SCNLoader::SubMeshOfId(double id) {
    // The high 16 bits are read as signed, so id -1 (0xFFFFFFFF) gives -1 and no sub-mesh; id
    // 0x20005 gives sub-mesh 2.
    const int sub = static_cast<std::int16_t>(static_cast<std::uint32_t>(vyxLib::ScriptInt(id)) >> 16);
    return sub >= 0 && static_cast<std::size_t>(sub) < m_subMeshes.size() ? &m_subMeshes[sub] : nullptr;
}

// Argument 2 is the query word and argument 3 a face id whose low 16 bits are the face. The return
// value is the number of values pushed, so a query that finds no sub-mesh usually returns nothing.
int SCNLoader::ScriptFunction(CEngine*, lua_State* L) {
    const char* text = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!text) return 0;
    const std::string word = vyxLib::ToLower(text);
    const double id = luaL_optnumber(L, 3, 0);
    CSCNSubMesh* sub = SubMeshOfId(id);
    const int face = vyxLib::ScriptInt(id) & 0xFFFF;
    if (word == "subdisplay") {
        if (sub) sub->visible = luaL_optnumber(L, 4, 0) > 0;
        return 0;
    }
    if (word == "mat") {
        std::string name;
        // Any id, sub-mesh, face or material out of range pushes an empty name instead of nothing.
        if (id >= 0 && sub && static_cast<std::size_t>(face) < sub->faces.size() &&
            sub->faces[face].material < m_materials.size())
            name = m_materials[sub->faces[face].material].Name();
        lua_pushstring(L, name.c_str());
        return 1;
    }
    if (word == "vtxcount") {
        if (!sub) return 0;
        lua_pushnumber(L, static_cast<lua_Number>(sub->vertices.size()));
        return 1;
    }
    if (word == "vtx") {
        // Argument 4 is the vertex index; the position is pushed as three numbers.
        const int i = vyxLib::ScriptOptInt(L, 4, 0);
        if (!sub || i < 0 || static_cast<std::size_t>(i) >= sub->vertices.size()) return 0;
        vyxLib::PushVector(L, CSCNSubMesh::Position(sub->vertices[i]));
        return 3;
    }
    if (word == "randompt") {
        Vector3D p;
        if (id >= 0 && sub && !sub->faces.empty()) {
            using vyxPlatform::CRandom;
            // A random face is picked by modulo; s and t are random numbers divided by 32767.
            const vyxSCN::SFace& f = sub->faces[static_cast<std::size_t>(CRandom::Next()) % sub->faces.size()];
            const float s = static_cast<float>(CRandom::Next()) / 32767.0f;
            const float t = static_cast<float>(CRandom::Next()) / 32767.0f;
            Vector3D normal;
            p = vyxLib::SampleTriangle(sub->Corner(f, 0), sub->Corner(f, 1), sub->Corner(f, 2), s, t, normal);
        }
        vyxLib::PushVector(L, p);
        return 3;
    }
    if (word == "center") {
        if (!sub) return 0;
        vyxLib::PushVector(L, sub->centre);
        return 3;
    }
    if (word == "radius") {
        if (!sub) return 0;
        lua_pushnumber(L, sub->radius);
        return 1;
    }
    if (word == "animationscale") {
        // Here argument 3 is the value itself, not a face id.
        m_settings.animationScale = static_cast<float>(luaL_optnumber(L, 3, 0));
        return 0;
    }
    if (word == "checkabovebelowvisibility") {
        m_settings.checkAboveBelow = luaL_optnumber(L, 3, 0) > 0;
        return 0;
    }
    return 0;
}
