#include "content/models/vyxPMTemplate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <type_traits>

#include "content/models/vyxALFAnimation.h"
#include "content/models/vyxDeformer.h"
#include "content/models/vyxMeshRenderer.h"
#include "content/models/vyxWAF.h"
#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxConfigParsers.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "files/vyxByteCursor.h"
#include "files/vyxVirtualFile.h"
#include "math/vyxSimd.h"
#include "platform/window/vyxWindows.h"

using kivMath::Vector4D;

namespace {

template <typename T>
T ReadAt(const std::uint8_t* bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

Vector3D ReadVector(const std::uint8_t* bytes, std::size_t at) {
    return Vector3D(ReadAt<float>(bytes, at), ReadAt<float>(bytes, at + 4), ReadAt<float>(bytes, at + 8));
}

void WriteVector(std::uint8_t* bytes, std::size_t at, const Vector3D& v) {
    std::memcpy(bytes + at, &v.x, 4);
    std::memcpy(bytes + at + 4, &v.y, 4);
    std::memcpy(bytes + at + 8, &v.z, 4);
}

// Positions and normals are three floats, as in the file.
static_assert(sizeof(Vector3D) == 12);

std::string BoundedText(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

CPMTemplate::CPMTemplate(const std::string& name) : m_templateName(name) {
    SetRenderable(false);
    SetUpdatable(false);
}

CPMTemplate::~CPMTemplate() {
    OnEvict();
}

// ---------------------------------------------------------------------------------------------
// Loading

void CPMTemplate::FreeContent() {
    m_header.fill(0);
    m_animations.clear();
    m_animationLookupNames.clear();
    m_positions.clear();
    m_normals.clear();
    m_lightmapUVs.clear();
    m_materials.clear();
    m_vertexValues.clear();
    m_triangles = {};
    m_triangleCopy.clear();
    m_trianglesInFile = false;
    m_fileBytes = vyxLib::EntryBytes();
    m_oneMaterial = false;
    m_tags.clear();
    m_helpers.clear();
    m_adjacency = SAdjacency();
    m_adjacencyListed = false;
    m_cornerOffsets.clear();
    m_posedFrames.clear();
    m_posedBytes = 0;
    m_recentShapes = {};
    m_lightmap = nullptr;
    m_batches.clear();
    m_materialIds.clear();
    m_textureNames.clear();
    m_static = SStaticRecord();
    m_deformers.clear();
    m_boxMin = m_boxMax = m_center = Vector3D();
    m_radius = 0.0f;
}

bool CPMTemplate::Load(CLevel* level, const char* fileName, CEngine* engine, int, bool buildMaterials) {
    OnEvict();
    FreeContent();
    m_useStaticBuffers = false;
    m_path = (level ? level->GetPath() : std::string()) + (fileName ? fileName : "");
    char line[1024];
    std::snprintf(line, sizeof line, "CPMTemplate::Load(%s)\n", m_path.c_str());
    OutputDebugString(line);

    vyxLib::EntryBytes bytes;
    if (!CVirtualFile::ReadWhole(m_path.c_str(), bytes)) return false;
    std::string error;
    if (!Parse(bytes.data(), bytes.size(), error)) {
        vyxLib::LogPrint("Err: Template file [%s] refused: %s", m_path.c_str(), error.c_str());
        FreeContent();
        return false;
    }
    if (m_trianglesInFile) m_fileBytes = std::move(bytes);   // the same buffer: the records stay where they are
    if (m_recenter) Recenter();
    std::snprintf(line, sizeof line, "Loaded %d vertices %d triangles %d materials %d helpers\n",
                  static_cast<int>(m_positions.size()), static_cast<int>(m_triangles.size()),
                  static_cast<int>(m_materials.size()), static_cast<int>(m_helpers.size()));
    OutputDebugString(line);

    ComputeBounds();
    m_textureNames.clear();
    for (const vyxPM::SMaterial& material : m_materials)
        m_textureNames.push_back(BoundedText(material.name, sizeof material.name));
    if (buildMaterials) BuildMaterials(level, engine);
    return true;
}

bool CPMTemplate::Parse(const std::uint8_t* data, std::size_t size, std::string& error) {
    CByteCursor in(data, size);
    if (!in.Copy(m_header.data(), m_header.size())) {
        error = "shorter than its header";
        return false;
    }
    const std::uint8_t flags = m_header[vyxPM::kFlagsAt];
    const std::size_t vertexCount = ReadAt<std::uint16_t>(m_header.data(), vyxPM::kVertexCountAt);
    const std::size_t triangleCount = ReadAt<std::uint16_t>(m_header.data(), vyxPM::kTriangleCountAt);
    const std::size_t materialCount = m_header[vyxPM::kMaterialCountAt];
    const std::size_t helperCount = m_header[vyxPM::kHelperCountAt];

    auto fail = [&error](const char* why) {
        error = why;
        return false;
    };
    if (vertexCount) {
        if (!TakeRecords(in, vertexCount, m_positions)) return fail("positions cut short");
        // Without explicit coordinates the file carries one unused u16 per vertex.
        if (!(flags & vyxPM::kExplicitUV) && !TakeRecords(in, vertexCount, m_vertexValues))
            return fail("per-vertex values cut short");
        if ((flags & vyxPM::kHasNormals) && !TakeRecords(in, vertexCount, m_normals))
            return fail("normals cut short");
    }
    // The highest vertex and material the triangles name, found while they are packed.
    std::uint16_t highestVertex = 0, highestMaterial = 0;
    if (triangleCount) {
        if (!TakeTriangles(in, triangleCount, highestVertex, highestMaterial)) return fail("triangles cut short");
        if ((flags & vyxPM::kHasLightmapUV) && !TakeRecords(in, triangleCount, m_lightmapUVs))
            return fail("light-map coordinates cut short");
    }
    if (!TakeRecords(in, helperCount, m_helpers)) return fail("helpers cut short");
    if (!TakeRecords(in, materialCount, m_materials)) return fail("materials cut short");
    if ((flags & vyxPM::kHasTags) && !TakeRecords(in, triangleCount, m_tags)) return fail("tags cut short");

    // Everything after loading indexes by these: they must lie within the counts.
    if (m_triangles.empty() || (highestVertex < vertexCount && highestMaterial < materialCount)) return true;
    // The first faulty triangle names the fault.
    for (const vyxPM::STriangle& t : m_triangles) {
        for (std::uint16_t v : t.vertex)
            if (v >= vertexCount) return fail("a triangle names a vertex the file does not have");
        if (t.material >= materialCount) return fail("a triangle names a material the file does not have");
    }
    return true;
}

bool CPMTemplate::TakeTriangles(CByteCursor& in, std::size_t count, std::uint16_t& highestVertex,
                                std::uint16_t& highestMaterial) {
    if (!in.Has(sizeof(vyxPM::STriangle), count)) return false;
    // The records are used where they lie in the file's bytes, which the template then keeps; only
    // records off their alignment (a planar file with an odd vertex count) are copied, a few at a
    // time, and checked while they are still in the cache.
    const std::uint8_t* const records = in.Take(count * sizeof(vyxPM::STriangle));
    const bool inPlace = reinterpret_cast<std::uintptr_t>(records) % alignof(vyxPM::STriangle) == 0;
    if (inPlace) {
        m_triangles = {reinterpret_cast<const vyxPM::STriangle*>(records), count};
    } else {
        m_triangleCopy.resize(count);
        m_triangles = m_triangleCopy;
    }
    m_trianglesInFile = inPlace;
    constexpr std::size_t kChunk = 64;
    // The highest vertex over the three vertex lanes of each record's first eight bytes (the fourth
    // lane masked off), two records a step; the lanes are unsigned, compared as signed after the top
    // bit is flipped.
    const __m128i vertexLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i vertexHigh = _mm_set1_epi16(static_cast<short>(0x8000));
    std::uint8_t materialLow = 0xFF, materialHigh = 0;
    const auto lead = [](const vyxPM::STriangle& triangle) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(triangle.vertex));
    };
    for (std::size_t at = 0; at < count; at += kChunk) {
        const std::size_t n = std::min(kChunk, count - at);
        if (!inPlace) std::memcpy(&m_triangleCopy[at], records + at * sizeof(vyxPM::STriangle), n * sizeof(vyxPM::STriangle));
        const vyxPM::STriangle* triangle = &m_triangles[at];
        for (std::size_t t = 0; t < n; t += 2) {
            const __m128i pair = _mm_unpacklo_epi64(lead(triangle[t]), t + 1 < n ? lead(triangle[t + 1]) : _mm_setzero_si128());
            vertexHigh = _mm_max_epi16(vertexHigh, _mm_xor_si128(_mm_and_si128(pair, vertexLanes), flip));
        }
        for (std::size_t t = 0; t < n; ++t) {
            materialLow = std::min(materialLow, triangle[t].material);
            materialHigh = std::max(materialHigh, triangle[t].material);
        }
    }
    alignas(16) std::uint16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(vertexHigh, flip));
    highestVertex = *std::max_element(lanes, lanes + 8);
    highestMaterial = materialHigh;
    m_oneMaterial = materialLow == materialHigh;
    return true;
}

void CPMTemplate::Recenter() {
    const Vector3D boxMin = ReadVector(m_header.data(), vyxPM::kBoxMinAt);
    const Vector3D boxMax = ReadVector(m_header.data(), vyxPM::kBoxMaxAt);
    const Vector3D c = (boxMin + boxMax) * 0.5f;
    for (Vector3D& p : m_positions) p -= c;
    for (vyxPM::SHelper& h : m_helpers) {
        h.position[0] -= c.x;
        h.position[1] -= c.y;
        h.position[2] -= c.z;
    }
    WriteVector(m_header.data(), vyxPM::kBoxMinAt, boxMin - c);
    WriteVector(m_header.data(), vyxPM::kBoxMaxAt, boxMax - c);
}

void CPMTemplate::ComputeBounds() {
    if (m_positions.empty()) {
        // No vertices: an empty box at the origin rather than an infinite radius.
        m_boxMin = m_boxMax = m_center = Vector3D();
        m_radius = 0.0f;
        return;
    }
    // x, y and z at once; min(p, low) keeps low unless p is below it, as std::min(low, p) does (a
    // NaN coordinate changes nothing). Four floats are read but for the last position.
    __m128 low = _mm_set1_ps(FLT_MAX), high = _mm_set1_ps(-FLT_MAX);
    const float* p = &m_positions[0].x;
    const std::size_t last = m_positions.size() - 1;
    for (std::size_t i = 0; i < last; ++i, p += 3) {
        const __m128 v = _mm_loadu_ps(p);
        low = _mm_min_ps(v, low);
        high = _mm_max_ps(v, high);
    }
    const __m128 end = vyxSimd::Load3(p);
    low = _mm_min_ps(end, low);
    high = _mm_max_ps(end, high);
    float lowest[4], highest[4];
    _mm_storeu_ps(lowest, low);
    _mm_storeu_ps(highest, high);
    m_boxMin = Vector3D(lowest[0], lowest[1], lowest[2]);
    m_boxMax = Vector3D(highest[0], highest[1], highest[2]);
    m_center = (m_boxMin + m_boxMax) * 0.5f;
    m_radius = (m_boxMax - m_boxMin).Length() * 0.5f;
}

const CPMTemplate::SAdjacency& CPMTemplate::GetAdjacency() const {
    if (m_adjacencyListed) return m_adjacency;
    m_adjacencyListed = true;
    // Where each vertex's list starts: the running sum of the uses of the vertices before it.
    std::vector<std::uint32_t>& first = m_adjacency.first;
    first.assign(m_positions.size() + 1, 0);
    for (const vyxPM::STriangle& triangle : m_triangles)
        for (std::uint16_t v : triangle.vertex) ++first[v + 1];
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<std::uint32_t> next(first);
    m_adjacency.triangles.resize(m_triangles.size() * 3);
    std::uint32_t* lists = m_adjacency.triangles.data();
    for (std::uint32_t t = 0; t < m_triangles.size(); ++t)
        for (std::uint16_t v : m_triangles[t].vertex) lists[next[v]++] = t;
    return m_adjacency;
}

std::string CPMTemplate::LevelMaterialName(unsigned material) const {
    char name[512];
    std::snprintf(name, sizeof name, "Material[%s] - [%u]", m_templateName.c_str(), material);
    return name;
}

void CPMTemplate::BuildMaterials(CLevel* level, CEngine* engine) {
    if (m_materials.empty() || !level || !engine) return;
    const bool bump = vyxLib::ParseBool(engine->GetConfig("BumpMapping"), true);
    const std::string folder = level->GetPath() + "Textures\\";
    m_materialIds.assign(m_materials.size(), 0);
    for (unsigned i = 0; i < m_materials.size(); ++i) {
        const std::string& texture = m_textureNames[i];
        auto* stages = new CTextureStages();
        if (!engine->LoadTexture(folder, texture, 0, D3DFMT_UNKNOWN))
            vyxLib::LogPrint("Warning: unable to load texture '%s\\%s'", folder.c_str(), texture.c_str());
        stages->SetTexture(0, texture, nullptr);
        if (bump) {
            const std::string normalMap = texture + "_normal";
            if (engine->LoadTexture(folder, normalMap, 0, D3DFMT_UNKNOWN)) {
                stages->SetTexture(2, normalMap, nullptr);
                SetDispBump(true);
            }
        }
        const std::string name = LevelMaterialName(i);
        // A level that has the name already (a template loaded again) keeps its own stages.
        if (!engine->AddLevelMaterial(stages, level, name)) delete stages;
        std::uint16_t id = static_cast<std::uint16_t>(level->FindMaterialIndex(name));
        if (!m_separateBatches && (m_materials[i].flags & vyxPM::kMaterialTransparent)) id |= kMergedBatch;
        m_materialIds[i] = id;
    }

    if ((GetFlags() & vyxPM::kHasLightmapUV) && !m_lightmapUVs.empty()) {
        const std::string name = vyxLib::GetFileStem(m_path) + "\\lightmap";
        vyxLib::LogPrint("using %s%s lightmap", folder.c_str(), name.c_str());
        engine->LoadTexture(folder, name, 1, D3DFMT_UNKNOWN);
        m_lightmap = engine->FindTexture(name);
    }

    BuildBatches();
    for (std::uint16_t& id : m_materialIds)
        if (id != 0xFFFF) id &= ~kMergedBatch;
    m_useStaticBuffers = true;
    BuildStaticRecord();
}

void CPMTemplate::BuildBatches() {
    // Grouped by key in ascending order; each group keeps the file order of its triangles. A
    // triangle's key depends on its material alone.
    const std::size_t materialCount = m_materials.size();
    std::vector<std::uint32_t> uses(materialCount, 0);
    if (m_oneMaterial) {
        if (!m_triangles.empty()) uses[m_triangles[0].material] = static_cast<std::uint32_t>(m_triangles.size());
    } else {
        for (const vyxPM::STriangle& triangle : m_triangles) ++uses[triangle.material];
    }
    std::vector<std::uint16_t> keys(materialCount);
    std::vector<std::uint16_t> usedKeys;
    for (unsigned material = 0; material < materialCount; ++material) {
        std::uint16_t& key = keys[material];
        if (m_separateBatches) {
            key = static_cast<std::uint16_t>(
                material + ((m_materials[material].flags & vyxPM::kMaterialTransparent) ? 1024 : 0));
        } else {
            key = (m_materialIds[material] != 0xFFFF && (m_materialIds[material] & kMergedBatch))
                      ? kMergedBatch
                      : static_cast<std::uint16_t>(material);
        }
        if (uses[material]) usedKeys.push_back(key);
    }
    std::sort(usedKeys.begin(), usedKeys.end());
    usedKeys.erase(std::unique(usedKeys.begin(), usedKeys.end()), usedKeys.end());
    m_batches.assign(usedKeys.size(), SBatch());
    std::vector<std::uint32_t> batchOf(materialCount, 0), batchSize(usedKeys.size(), 0);
    for (unsigned material = 0; material < materialCount; ++material) {
        if (!uses[material]) continue;
        batchOf[material] = static_cast<std::uint32_t>(
            std::lower_bound(usedKeys.begin(), usedKeys.end(), keys[material]) - usedKeys.begin());
        batchSize[batchOf[material]] += uses[material];
    }
    std::vector<std::uint32_t*> next(m_batches.size());
    for (std::size_t b = 0; b < m_batches.size(); ++b) {
        m_batches[b].triangles.resize(batchSize[b]);
        next[b] = m_batches[b].triangles.data();
    }
    if (m_batches.size() == 1) {
        std::iota(m_batches[0].triangles.begin(), m_batches[0].triangles.end(), 0u);
    } else {
        for (std::uint32_t t = 0; t < m_triangles.size(); ++t) *next[batchOf[m_triangles[t].material]]++ = t;
    }
    for (std::size_t b = 0; b < m_batches.size(); ++b) {
        SBatch& batch = m_batches[b];
        batch.material = (!m_separateBatches && usedKeys[b] == kMergedBatch) ? kMergedBatch
                                                                           : m_triangles[batch.triangles.front()].material;
    }
}

namespace {

// A corner's texture coordinate as drawn: (u, -v), explicit or planar from the corner's position.
inline void CornerUV(const vyxPM::STriangle& t, int corner, bool explicitUV, const Vector3D& p, float& u, float& v) {
    const float* m = t.mapping;
    if (explicitUV) {
        u = m[corner * 2];
        v = -m[corner * 2 + 1];
        return;
    }
    u = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    v = -(m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]);
}

}  // namespace

void CPMTemplate::GetCornerUV(unsigned triangle, int corner, float& u, float& v) const {
    const vyxPM::STriangle& t = m_triangles[triangle];
    CornerUV(t, corner, GetFlags() & vyxPM::kExplicitUV, m_positions[t.vertex[corner]], u, v);
}

void CPMTemplate::BuildStaticRecord() {
    using namespace vyxSimd;
    SStaticRecord record;
    const std::size_t vertexCount = m_positions.size();
    const std::size_t triangleCount = m_triangles.size();
    const bool explicitUV = GetFlags() & vyxPM::kExplicitUV;
    // Corner after corner in triangle order: a coordinate within 0.001 on both axes of one of its
    // vertex's variants takes the first such, any other starts a new one. Each vertex holds its first
    // variant inline (nearly every corner matches it), numbered as the vertex; its others are rare,
    // chained, and numbered past the vertices in the order found.
    constexpr std::uint32_t kNone = UINT32_MAX;            // no further variant
    constexpr std::uint32_t kUnused = UINT32_MAX - 1;      // no corner names the vertex
    constexpr std::uint32_t kUnclaimed = UINT32_MAX - 2;   // a first that matches nothing, not yet met
    struct alignas(16) SVariant {
        float u, v;
        std::uint32_t next;   // the vertex's next variant among the extras
        std::uint32_t unused;
    };
    std::vector<SVariant, vyxLib::DefaultInitAllocator<SVariant>> firsts(vertexCount);
    std::fill(firsts.begin(), firsts.end(), SVariant{0.0f, 0.0f, kUnused, 0});
    std::vector<SVariant> extras;
    const auto near = [](const SVariant& a, float u, float v) {
        return (std::fabs(a.u - u) < 0.001f) & (std::fabs(a.v - v) < 0.001f);
    };
    // A corner not matching its vertex's first variant.
    const auto other = [&](SVariant& first, std::uint32_t vertex, float u, float v) {
        // A first with a NaN or an infinity matches no corner, not even its own: its vertex's first
        // corner is the first to come here, and takes it.
        if (first.next == kUnclaimed) {
            first.next = kNone;
            return vertex;
        }
        std::uint32_t* link = &first.next;
        while (*link != kNone) {
            if (near(extras[*link], u, v)) return static_cast<std::uint32_t>(vertexCount + *link);
            link = &extras[*link].next;
        }
        *link = static_cast<std::uint32_t>(extras.size());
        extras.push_back(SVariant{u, v, kNone, 0});
        return static_cast<std::uint32_t>(vertexCount + extras.size() - 1);
    };

    // Each corner's variant number goes straight to its place among the indices (corners 2, 1, 0),
    // then becomes its static vertex once the vertices are laid out. A triangle's place: batch after
    // batch, each in its list's order; a template without batches (never drawn) has no indices, and
    // its corners go to a scratch triangle past the end.
    std::size_t indexCount = 0;
    for (SBatch& batch : m_batches) {
        batch.firstIndex = static_cast<UINT>(indexCount);
        indexCount += batch.triangles.size() * 3;
    }
    record.indices.resize(indexCount + 3);
    std::uint32_t* out = record.indices.data();
    std::vector<std::uint32_t, vyxLib::DefaultInitAllocator<std::uint32_t>> place;
    const bool inFileOrder = m_batches.size() == 1 && indexCount == triangleCount * 3;
    if (!inFileOrder) {
        place.assign(triangleCount, static_cast<std::uint32_t>(indexCount));
        for (const SBatch& batch : m_batches)
            for (std::size_t i = 0; i < batch.triangles.size(); ++i)
                place[batch.triangles[i]] = static_cast<std::uint32_t>(batch.firstIndex + i * 3);
    }
    const __m128 flipV = _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f);
    const auto cornerUV = [&](const vyxPM::STriangle& triangle, int c, auto explicitMapping) {
        // (u, v, 0, 0) as drawn
        if constexpr (explicitMapping) {
            const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(triangle.mapping + c * 2));
            return _mm_xor_ps(_mm_castsi128_ps(pair), flipV);
        } else {
            float u, v;
            CornerUV(triangle, c, false, m_positions[triangle.vertex[c]], u, v);
            return _mm_setr_ps(u, v, 0.0f, 0.0f);
        }
    };
    // Every vertex's first variant is its first corner's coordinate: written by all its corners from
    // the last back, the first writes last. The corners then only read: no corner waits on a store
    // of an earlier one, and none branches on being its vertex's first.
    const __m128 noNext = _mm_castsi128_ps(_mm_setr_epi32(0, 0, static_cast<int>(kNone), 0));
    const __m128 flipBothV = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 noNextHigh = _mm_movehl_ps(noNext, noNext);   // (no next, 0) in the low lanes
    const auto firstCorners = [&](auto explicitMapping) {
        for (std::size_t t = triangleCount; t-- > 0;) {
            const vyxPM::STriangle& triangle = m_triangles[t];
            if constexpr (explicitMapping) {
                // Corners 0 and 1 from one load of their coordinates.
                const __m128 uv01 = _mm_xor_ps(_mm_loadu_ps(triangle.mapping), flipBothV);
                _mm_store_ps(&firsts[triangle.vertex[2]].u, _mm_movelh_ps(cornerUV(triangle, 2, explicitMapping), noNextHigh));
                _mm_store_ps(&firsts[triangle.vertex[1]].u, _mm_shuffle_ps(uv01, noNextHigh, _MM_SHUFFLE(1, 0, 3, 2)));
                _mm_store_ps(&firsts[triangle.vertex[0]].u, _mm_movelh_ps(uv01, noNextHigh));
            } else {
                for (int c = 2; c >= 0; --c)
                    _mm_store_ps(&firsts[triangle.vertex[c]].u, _mm_or_ps(cornerUV(triangle, c, explicitMapping), noNext));
            }
        }
    };
    // Both lanes of a coordinate are compared at once, with the same operations as `near`.
    const __m128 signs = _mm_set1_ps(-0.0f);
    const __m128 tolerance = _mm_set1_ps(0.001f);
    const auto close = [&](__m128 held, __m128 uv) {
        return _mm_movemask_ps(_mm_cmplt_ps(_mm_andnot_ps(signs, _mm_sub_ps(held, uv)), tolerance));
    };
    const auto corners = [&](auto explicitMapping, auto fileOrder) {
        for (std::size_t t = 0; t < triangleCount; ++t) {
            const vyxPM::STriangle& triangle = m_triangles[t];
            std::uint32_t* const ids = out + (fileOrder ? t * 3 : place[t]);
            if constexpr (explicitMapping) {
                // The usual triangle: all three corners on their vertices' first variants, told by
                // two comparisons (corners 0 and 1 together). Deciding takes only the firsts'
                // coordinates, which the corners never change.
                const std::uint16_t a = triangle.vertex[0], b = triangle.vertex[1], c = triangle.vertex[2];
                const __m128 held = _mm_movelh_ps(_mm_load_ps(&firsts[a].u), _mm_load_ps(&firsts[b].u));
                const int bits = close(held, _mm_xor_ps(_mm_loadu_ps(triangle.mapping), flipBothV)) |
                                 (close(_mm_load_ps(&firsts[c].u), cornerUV(triangle, 2, explicitMapping)) & 3) << 4;
                if (bits == 0x3F) {
                    ids[0] = c;
                    ids[1] = b;
                    ids[2] = a;
                    continue;
                }
            }
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t vertex = triangle.vertex[c];
                const __m128 uv = cornerUV(triangle, c, explicitMapping);
                SVariant& first = firsts[vertex];
                ids[2 - c] = (close(_mm_load_ps(&first.u), uv) & 3) == 3
                                 ? vertex
                                 : other(first, vertex, _mm_cvtss_f32(uv), _mm_cvtss_f32(Splat<1>(uv)));
            }
        }
    };
    std::size_t used = 0;
    const auto build = [&](auto explicitMapping) {
        firstCorners(explicitMapping);
        for (SVariant& first : firsts) {
            used += first.next != kUnused;
            if (first.next == kNone && !near(first, first.u, first.v)) first.next = kUnclaimed;
        }
        if (inFileOrder) corners(explicitMapping, std::true_type());
        else corners(explicitMapping, std::false_type());
    };
    if (explicitUV) build(std::true_type());
    else build(std::false_type());
    record.indices.resize(indexCount);

    // Vertex after vertex, its variants in the order found; each variant's number maps to its place.
    std::vector<std::uint32_t, vyxLib::DefaultInitAllocator<std::uint32_t>> staticOf(vertexCount + extras.size());
    record.variantCounts.resize(vertexCount);
    record.firstVariant.resize(vertexCount);
    record.vertices.resize(used + extras.size());
    record.variantVertex.resize(record.vertices.size());
    SStaticVertex* const vertices = record.vertices.data();
    std::uint32_t* const variantVertex = record.variantVertex.data();
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        record.firstVariant[i] = staticOf[i] = total;
        const SVariant& first = firsts[i];
        if (first.next != kUnused) {
            const Vector3D& p = m_positions[i];
            const Vector3D n = m_normals.empty() ? Vector3D(0.0f, 1.0f, 0.0f) : m_normals[i];
            for (const SVariant* variant = &first;;) {
                vertices[total] = SStaticVertex{{p.x, p.y, p.z}, {n.x, n.y, n.z}, variant->u, variant->v};
                variantVertex[total] = i;
                ++total;
                if (variant->next == kNone) break;
                staticOf[vertexCount + variant->next] = total;
                variant = &extras[variant->next];
            }
        }
        record.variantCounts[i] = total - record.firstVariant[i];
    }
    // Every vertex used, each with one coordinate: the variant numbers are the static vertices already;
    // and one batch of all the triangles then spans every vertex.
    const bool renumber = !(extras.empty() && total == vertexCount);
    if (!renumber && inFileOrder) {
        m_batches[0].lowestVertex = 0;
        m_batches[0].vertexSpan = total - 1;
    } else {
        for (SBatch& batch : m_batches) {
            std::uint32_t* index = out + batch.firstIndex;
            std::uint32_t* const end = index + batch.triangles.size() * 3;
            std::uint32_t lowest = UINT32_MAX, highest = 0;
            for (; index < end; index += 3) {
                std::uint32_t a = index[0], b = index[1], c = index[2];
                if (renumber) {
                    a = index[0] = staticOf[a];
                    b = index[1] = staticOf[b];
                    c = index[2] = staticOf[c];
                }
                // The triangle's own extremes first: one step per triangle on the running ones.
                lowest = std::min(lowest, std::min({a, b, c}));
                highest = std::max(highest, std::max({a, b, c}));
            }
            batch.lowestVertex = batch.triangles.empty() ? 0 : lowest;
            batch.vertexSpan = batch.triangles.empty() ? 0 : highest - lowest;
        }
    }
    m_static = std::move(record);
    m_staticVersion = 0;
}

const vyxPM::SHelper* CPMTemplate::FindHelper(const std::string& name) const {
    for (const vyxPM::SHelper& helper : m_helpers)
        if (vyxLib::SameNameNoCase(BoundedText(helper.name, sizeof helper.name), name)) return &helper;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Per-vertex arrays and normals

unsigned CPMTemplate::CopyVertices(float* vertices, unsigned count) const {
    if (!vertices) return 0;
    const unsigned n = std::min<unsigned>(count, GetNumVertices());
    for (unsigned i = 0; i < n; ++i) {
        float* out = vertices + i * 4;
        out[0] = m_positions[i].x;
        out[1] = m_positions[i].y;
        out[2] = m_positions[i].z;
        out[3] = 1.0f;
    }
    return n;
}

void CPMTemplate::FaceNormals(const float* vertices, unsigned stride, Vector3D* faceNormals) const {
    for (std::size_t t = 0; t < m_triangles.size(); ++t) {
        const std::uint16_t* v = m_triangles[t].vertex;
        const float* a = vertices + v[0] * stride;
        const float* b = vertices + v[1] * stride;
        const float* c = vertices + v[2] * stride;
        const Vector3D p0(a[0], a[1], a[2]), p1(b[0], b[1], b[2]), p2(c[0], c[1], c[2]);
        faceNormals[t] = Cross(p0 - p1, p2 - p0);
    }
}

namespace {

// Writes the face normals (when asked for) and returns the per-vertex sums (x, y, z and an unused w)
// in the thread's scratch, valid until its next call. `corners` holds three vertex indices a triangle.
template <bool StoreFaces>
const float* SumFaceNormals(const std::vector<std::uint32_t>& corners, const float* vertices, unsigned count,
                            Vector3D* faceNormals) {
    using namespace vyxSimd;
    thread_local std::vector<float> scratch;
    scratch.assign(static_cast<std::size_t>(count) * 4, 0.0f);
    float* sums = scratch.data();
    // Each face is added to its corners in triangle order: the same sums, in the same order, as walking
    // each vertex's adjacency list, without the walk.
    const std::size_t triangles = corners.size() / 3;
    const std::uint32_t* v = corners.data();
    for (std::size_t t = 0; t < triangles; ++t, v += 3) {
        const __m128 p0 = _mm_loadu_ps(vertices + v[0]);
        const __m128 p1 = _mm_loadu_ps(vertices + v[1]);
        const __m128 p2 = _mm_loadu_ps(vertices + v[2]);
        const __m128 face = Cross(_mm_sub_ps(p0, p1), _mm_sub_ps(p2, p0));
        if constexpr (StoreFaces) {
            // Four floats spill into the next face's x, written next; the last face gets three.
            if (t + 1 < triangles) _mm_storeu_ps(&faceNormals[t].x, face);
            else Store3(&faceNormals[t].x, face);
        }
        _mm_storeu_ps(sums + v[0], _mm_add_ps(_mm_loadu_ps(sums + v[0]), face));
        _mm_storeu_ps(sums + v[1], _mm_add_ps(_mm_loadu_ps(sums + v[1]), face));
        _mm_storeu_ps(sums + v[2], _mm_add_ps(_mm_loadu_ps(sums + v[2]), face));
    }
    return sums;
}

}  // namespace

const std::vector<std::uint32_t>& CPMTemplate::CornerOffsets() const {
    if (m_cornerOffsets.size() != m_triangles.size() * 3) {
        m_cornerOffsets.resize(m_triangles.size() * 3);
        for (std::size_t t = 0; t < m_triangles.size(); ++t)
            for (int c = 0; c < 3; ++c) m_cornerOffsets[t * 3 + c] = m_triangles[t].vertex[c] * 4u;
    }
    return m_cornerOffsets;
}

void CPMTemplate::GenNormals(const float* vertices, unsigned count, Vector3D* faceNormals,
                             Vector3D* vertexNormals) const {
    if (!vertices || (!faceNormals && !m_triangles.empty()) || !vertexNormals || count != GetNumVertices()) return;
    const float* sums = SumFaceNormals<true>(CornerOffsets(), vertices, count, faceNormals);
    for (unsigned i = 0; i < count; ++i) vertexNormals[i] = Vector3D(sums[i * 4], sums[i * 4 + 1], sums[i * 4 + 2]);
}

void CPMTemplate::GenUnitNormals(const float* vertices, unsigned count, Vector3D* faceNormals,
                                 Vector3D* vertexNormals) const {
    using namespace vyxSimd;
    if (!vertices || !vertexNormals || count != GetNumVertices()) return;
    // Objects of one template often show the same shape in a frame (a shoal on a few frames of one
    // animation): the same vertex bits give the same normals, so a recent shape's are copied.
    const std::size_t recordBytes = static_cast<std::size_t>(count) * 4 * sizeof(float);
    if (!faceNormals) {
        for (const SRecentShape& shape : m_recentShapes) {
            if (shape.vertices.size() * sizeof(float) == recordBytes &&
                std::memcmp(shape.vertices.data(), vertices, recordBytes) == 0) {
                std::memcpy(vertexNormals, shape.normals.data(), count * sizeof(Vector3D));
                m_shapeMissRun = 0;
                return;
            }
        }
    }
    const float* sums = faceNormals ? SumFaceNormals<true>(CornerOffsets(), vertices, count, faceNormals)
                                    : SumFaceNormals<false>(CornerOffsets(), vertices, count, nullptr);
    // Four vertices at a time: n * (1 / |n|), or (0, 1, 0) below 1e-10, as Vector3D::Normalize.
    const __m128 one = _mm_set1_ps(1.0f), tiny = _mm_set1_ps(1e-10f), zero = _mm_setzero_ps();
    unsigned i = 0;
    // Stops one short of the end so that the four-float stores never pass the array.
    for (; i + 4 < count; i += 4) {
        const float* s = sums + i * 4;
        __m128 x = _mm_loadu_ps(s), y = _mm_loadu_ps(s + 4), z = _mm_loadu_ps(s + 8), w = _mm_loadu_ps(s + 12);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        const __m128 inverse = _mm_div_ps(one, length);
        const __m128 degenerate = _mm_cmplt_ps(length, tiny);
        x = Select(degenerate, zero, _mm_mul_ps(x, inverse));
        y = Select(degenerate, one, _mm_mul_ps(y, inverse));
        z = Select(degenerate, zero, _mm_mul_ps(z, inverse));
        w = zero;
        _MM_TRANSPOSE4_PS(x, y, z, w);
        _mm_storeu_ps(&vertexNormals[i].x, x);
        _mm_storeu_ps(&vertexNormals[i + 1].x, y);
        _mm_storeu_ps(&vertexNormals[i + 2].x, z);
        _mm_storeu_ps(&vertexNormals[i + 3].x, w);
    }
    for (; i < count; ++i) {
        vertexNormals[i] = Vector3D(sums[i * 4], sums[i * 4 + 1], sums[i * 4 + 2]);
        vertexNormals[i].Normalize();
    }
    // Shapes that never come back are kept only now and then, so as not to copy every shape in vain.
    if (faceNormals || (m_shapeMissRun++ >= 64 && m_shapeMissRun % 16 != 0)) return;
    SRecentShape& kept = m_recentShapes[m_nextRecentShape++ % m_recentShapes.size()];
    kept.vertices.assign(vertices, vertices + count * 4);
    kept.normals.assign(vertexNormals, vertexNormals + count);
}

void CPMTemplate::ComputeNormals() {
    if (!m_normals.empty() || m_positions.empty()) return;
    std::vector<Vector3D> faces(m_triangles.size());
    FaceNormals(&m_positions[0].x, 3, faces.data());
    // Each face added to its corners in triangle order: each vertex sums its faces in the order of
    // its triangle list.
    std::vector<Vector3D> sums(m_positions.size());
    for (std::size_t t = 0; t < m_triangles.size(); ++t)
        for (std::uint16_t v : m_triangles[t].vertex) sums[v] += faces[t];
    m_normals.resize(m_positions.size());
    for (std::size_t i = 0; i < m_positions.size(); ++i) {
        const float length = sums[i].Length();
        m_normals[i] = length < 1e-10f ? Vector3D(0.0f, 1.0f, 0.0f) : sums[i] * (1.0f / length);
    }
    // The static vertices carry the template normals from now on; buffers made before are made
    // again with them.
    for (std::size_t k = 0; k < m_static.vertices.size(); ++k) {
        const Vector3D& n = m_normals[m_static.variantVertex[k]];
        m_static.vertices[k].normal[0] = n.x;
        m_static.vertices[k].normal[1] = n.y;
        m_static.vertices[k].normal[2] = n.z;
    }
    ReleaseStaticBuffers();
}

// ---------------------------------------------------------------------------------------------
// Device objects and levels

void CPMTemplate::ReleaseStaticBuffers() {
    vyxLib::ReleaseInterface(m_staticIB);
    if (m_ownsStaticVB) vyxLib::ReleaseInterface(m_staticVB);
    m_staticVB = nullptr;
}

void CPMTemplate::UseStaticBuffers(bool on) {
    if (on == m_useStaticBuffers) return;
    m_useStaticBuffers = on;
    if (!on) ReleaseStaticBuffers();
}

void CPMTemplate::SetDispBump(bool on) {
    if (on == m_dispBump) return;
    m_dispBump = on;
    ReleaseStaticBuffers();
}

bool CPMTemplate::CreateStaticBuffers(IDirect3DDevice8* device, CEngine* engine) {
    if (!device || !m_useStaticBuffers || m_triangles.empty()) return false;
    if (m_staticVB && m_staticIB) return true;
    if (m_static.vertices.empty()) BuildStaticRecord();
    auto fail = [&](const char* message) {
        if (engine) vyxLib::LogPrint(message, m_path.c_str());
        ReleaseStaticBuffers();
        m_useStaticBuffers = false;
        return false;
    };
    const D3DPOOL pool = engine && engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    vyxLib::ReleaseInterface(m_staticIB);
    if (!m_staticVB) {
        DWORD usage = D3DUSAGE_WRITEONLY;
        if (m_timeOut <= 0 && engine) usage |= engine->GetVBUsage();
        const UINT size = m_static.SizeInBytes();
        if (FAILED(device->CreateVertexBuffer(size, usage, m_static.fvf, pool, &m_staticVB))) {
            m_staticVB = nullptr;
            return fail("Failed to create VB %s");
        }
        m_ownsStaticVB = true;
        BYTE* data = nullptr;
        if (FAILED(m_staticVB->Lock(0, size, &data, 0)) || !data) return fail("Failed to lock VB %s");
        std::memcpy(data, m_static.vertices.data(), size);
        m_staticVB->Unlock();
    }
    const bool index32 = m_static.Index32();
    const UINT indexSize = index32 ? 4 : 2;
    const UINT size = static_cast<UINT>(m_static.indices.size()) * indexSize;
    if (size == 0) return fail("Failed to create IB %s");
    if (FAILED(device->CreateIndexBuffer(size, D3DUSAGE_WRITEONLY, index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool,
                                         &m_staticIB))) {
        m_staticIB = nullptr;
        return fail("Failed to create IB %s");
    }
    BYTE* data = nullptr;
    if (FAILED(m_staticIB->Lock(0, size, &data, 0)) || !data) return fail("Failed to lock IB %s");
    if (index32) {
        std::memcpy(data, m_static.indices.data(), size);
    } else {
        for (std::size_t i = 0; i < m_static.indices.size(); ++i) {
            const std::uint16_t index = static_cast<std::uint16_t>(m_static.indices[i]);
            std::memcpy(data + i * 2, &index, 2);
        }
    }
    m_staticIB->Unlock();
    return true;
}

bool CPMTemplate::OnEvict() {
    CMeshRenderer::ForgetCausticsShader();
    m_hasEnvBatches = false;
    m_materialsResolved = false;
    ReleaseStaticBuffers();
    return true;
}

bool CPMTemplate::OnReset(IDirect3DDevice8* device, CEngine* engine) {
    if (!OnEvict()) return false;
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    if (level) {
        for (unsigned i = 0; i < m_materialIds.size(); ++i)
            m_materialIds[i] = static_cast<std::uint16_t>(level->FindMaterialIndex(LevelMaterialName(i)));
    }
    const bool envMapping = engine ? vyxLib::ParseBool(engine->GetConfig("EnvMapping"), true) : true;
    for (SBatch& batch : m_batches) {
        batch.envMaterial = -1;
        const unsigned material = batch.material == kMergedBatch ? 0 : batch.material;
        if (!level || material >= m_materialIds.size()) continue;
        const auto index = static_cast<std::int16_t>(m_materialIds[material]);
        CTextureStages* stages = level->GetMaterialAt(index);
        if (stages && envMapping && !stages->GetTextureName(CTextureStages::kEnvMapStage).empty()) {
            batch.envMaterial = index;
            m_hasEnvBatches = true;
        }
    }
    m_materialsResolved = true;
    CreateStaticBuffers(device, engine);
    return true;
}

int CPMTemplate::RenderObject(IDirect3DDevice8* device, CEngine* engine, CPMObject* object) {
    return CMeshRenderer::RenderObject(*this, device, engine, object);
}

bool CPMTemplate::UpdateVertices(CEngine* engine, CPMObject* object) {
    return CMeshRenderer::UpdateVertices(*this, engine, object);
}

int CPMTemplate::DrawMesh(IDirect3DDevice8* device, CEngine* engine, CPMObject* object, int pass) {
    return CMeshRenderer::DrawMesh(*this, device, engine, object, pass);
}

int CPMTemplate::DrawStatic(IDirect3DDevice8* device, CEngine* engine, CPMObject* object, int pass) {
    return CMeshRenderer::DrawStatic(*this, device, engine, object, pass);
}

bool CPMTemplate::InitialUpdate(CEngine* engine, CLevel* level) {
    if (!engine || !level) return true;
    const bool bump = vyxLib::ParseBool(engine->GetConfig("BumpMapping"), true);
    for (unsigned i = 0; i < m_materials.size(); ++i) {
        const std::string name = LevelMaterialName(i);
        if (level->FindMaterial(name)) continue;
        auto* stages = new CTextureStages();
        stages->SetTexture(0, m_textureNames[i], nullptr);
        if (bump) stages->SetTexture(2, m_textureNames[i] + "_normal", nullptr);
        if (!engine->AddLevelMaterial(stages, level, name)) delete stages;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Animations

namespace {

// A frame index from any frame: the remainder keeps the frame's sign, then the sign goes, so a
// negative frame plays the frame of its magnitude.
int FrameIndex(int frame, int frameCount) { return std::abs(frame % frameCount); }

// A stored frame (rows transforming column vectors) in the engine's row-vector form.
Matrix4D Transposed(const float* s) {
    return Matrix4D(Vector4D(s[0], s[4], s[8], s[12]), Vector4D(s[1], s[5], s[9], s[13]),
                    Vector4D(s[2], s[6], s[10], s[14]), Vector4D(s[3], s[7], s[11], s[15]));
}

// Poses `n` records (x, y, z; w kept) with one bone each. Each bone's frame as four columns, so
// that a vertex is (c0 x + c1 y) + c2 z + c3 in all three rows at once, the scalar order.
void PoseRecords(const CALFAnimation& animation, int f, unsigned n, float* vertices) {
    using namespace vyxSimd;
    const auto& source = animation.Vertices();
    thread_local std::vector<float> columns;
    columns.resize(static_cast<std::size_t>(animation.GetNumBones()) * 16);
    for (unsigned b = 0; b < animation.GetNumBones(); ++b) {
        const float* s = animation.GetBone(b).Frame(f);
        for (int c = 0; c < 4; ++c)
            _mm_storeu_ps(&columns[b * 16 + c * 4], _mm_setr_ps(s[c], s[4 + c], s[8 + c], 0.0f));
    }
    const __m128 xyz = MaskXYZ();
    for (unsigned i = 0; i < n; ++i) {
        const CALFAnimation::SVertex& v = source[i];
        const float* m = &columns[v.bone * 16u];
        const __m128 p = _mm_loadu_ps(&v.x);
        const __m128 posed = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), Splat<0>(p)),
                                                              _mm_mul_ps(_mm_loadu_ps(m + 4), Splat<1>(p))),
                                                   _mm_mul_ps(_mm_loadu_ps(m + 8), Splat<2>(p))),
                                        _mm_loadu_ps(m + 12));
        float* out = vertices + i * 4;
        _mm_storeu_ps(out, Select(xyz, posed, _mm_loadu_ps(out)));
    }
}

}  // namespace

int CPMTemplate::FindAnimation(const std::string& name) {
    for (std::size_t i = 0; i < m_animations.size(); ++i) {
        // The name inside the file, or the name it was asked by: a file whose inner name differs
        // is still loaded only once.
        if (vyxLib::SameNameNoCase(m_animations[i]->GetName(), name) ||
            vyxLib::SameNameNoCase(m_animationLookupNames[i], name))
            return static_cast<int>(i);
    }
    if (m_path.empty()) return -1;
    const std::string path = "animations\\" + vyxLib::GetFileStem(m_path) + "\\" + name + ".alf";
    vyxLib::EntryBytes bytes;
    if (!CVirtualFile::ReadWhole(path.c_str(), bytes)) {
        vyxLib::LogPrint("Warning: unable to load .ALF '%s'\n", path.c_str());
        return -1;
    }
    std::string error;
    std::unique_ptr<CALFAnimation> animation(vyxLib::ParseALF(bytes.data(), bytes.size(), &error));
    if (!animation) {
        vyxLib::LogPrint("Err: .ALF '%s' refused: %s", path.c_str(), error.c_str());
        return -1;
    }
    m_animations.push_back(std::move(animation));
    m_animationLookupNames.push_back(name);
    return static_cast<int>(m_animations.size() - 1);
}

const CALFAnimation* CPMTemplate::GetALFAnimation(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_animations.size() ? m_animations[index].get() : nullptr;
}

int CPMTemplate::GetNumberOfFrames(int index) const {
    const CALFAnimation* animation = GetALFAnimation(index);
    return animation ? animation->GetNumFrames() : 0;
}

const char* CPMTemplate::GetAnimationName(int index) const {
    const CALFAnimation* animation = GetALFAnimation(index);
    return animation ? animation->GetName().c_str() : nullptr;
}

int CPMTemplate::FindBone(int animation, const std::string& name) const {
    const CALFAnimation* a = GetALFAnimation(animation);
    return a ? a->FindBone(name) : -1;
}

bool CPMTemplate::GetBoneMatrix(int animation, int bone, int frame, Matrix4D& out) const {
    const CALFAnimation* a = GetALFAnimation(animation);
    if (!a || bone < 0 || static_cast<unsigned>(bone) >= a->GetNumBones()) return false;
    const CALFAnimation::SBone& b = a->GetBone(bone);
    const float* s = b.Frame(FrameIndex(frame, b.frameCount));
    // Rows: columns 1 and 2 of the stored matrix, column 0 negated, then the translation column.
    out = Matrix4D(Vector4D(s[1], s[5], s[9], s[13]), Vector4D(s[2], s[6], s[10], s[14]),
                   Vector4D(-s[0], -s[4], -s[8], -s[12]), Vector4D(s[3], s[7], s[11], s[15]));
    return true;
}

bool CPMTemplate::GetPoseMatrix(int animation, int bone, int frame, Matrix4D& out) const {
    const CALFAnimation* a = GetALFAnimation(animation);
    if (!a || bone < 0 || static_cast<unsigned>(bone) >= a->GetNumBones()) return false;
    const CALFAnimation::SBone& b = a->GetBone(bone);
    out = Transposed(b.Frame(FrameIndex(frame, b.frameCount)));
    return true;
}

bool CPMTemplate::ComputePose(int animation, int frame, float* vertices, unsigned count,
                              const BoneTransforms* boneTransforms) const {
    const CALFAnimation* a = GetALFAnimation(animation);
    if (!a || !vertices) return false;
    const int f = FrameIndex(frame, a->GetNumFrames());
    // An animation made for a bigger mesh poses only the object's vertices.
    const unsigned n = std::min(count, a->GetNumVertices());
    const auto& source = a->Vertices();

    if (!boneTransforms || boneTransforms->empty()) {
        // Every object playing this frame gets the same records: posed once, kept while the budget lasts.
        const std::uint64_t key = (static_cast<std::uint64_t>(animation) << 32) | static_cast<std::uint32_t>(f);
        auto kept = m_posedFrames.find(key);
        if (kept == m_posedFrames.end() && m_posedBytes + a->GetNumVertices() * 16u <= kPosedFrameBudget) {
            std::vector<float> records(static_cast<std::size_t>(a->GetNumVertices()) * 4, 0.0f);
            PoseRecords(*a, f, a->GetNumVertices(), records.data());
            m_posedBytes += records.size() * sizeof(float);
            kept = m_posedFrames.emplace(key, std::move(records)).first;
        }
        if (kept == m_posedFrames.end()) {
            PoseRecords(*a, f, n, vertices);
            return true;
        }
        using namespace vyxSimd;
        const __m128 xyz = MaskXYZ();
        const float* posed = kept->second.data();
        for (unsigned i = 0; i < n; ++i) {
            float* out = vertices + i * 4;
            _mm_storeu_ps(out, Select(xyz, _mm_loadu_ps(posed + i * 4), _mm_loadu_ps(out)));
        }
        return true;
    }

    std::vector<Matrix4D> bones(a->GetNumBones());
    for (unsigned i = 0; i < bones.size(); ++i) {
        const CALFAnimation::SBone& bone = a->GetBone(i);
        bones[i] = Transposed(bone.Frame(f));
        const auto extra = boneTransforms->find(bone.name);
        if (extra != boneTransforms->end()) bones[i] = extra->second * bones[i];
    }
    for (const auto& [child, parent] : m_hierarchy) {
        const int c = a->FindBone(child);
        const int p = a->FindBone(parent);
        if (c < 0 || p < 0) continue;
        bones[c] = bones[c] * Transposed(a->GetBone(p).Frame(f)).GetInverse() * bones[p];
    }
    for (unsigned i = 0; i < n; ++i) {
        const CALFAnimation::SVertex& v = source[i];
        const Vector3D p = Vector3D(v.x, v.y, v.z) * bones[v.bone];
        float* out = vertices + i * 4;
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    }
    return true;
}

bool CPMTemplate::UpdatePose(int animation, float frame, float* vertices, unsigned count,
                             const BoneTransforms* boneTransforms) const {
    if (m_animations.empty() || !GetALFAnimation(animation)) return false;
    // The integer part, toward zero; out-of-range frames fall back to 0 rather than overflow.
    const int whole = std::isfinite(frame) && std::fabs(frame) < 2.0e9f ? static_cast<int>(frame) : 0;
    return ComputePose(animation, whole, vertices, count, boneTransforms);
}

void CPMTemplate::AddRecalcHierarchy(const std::string& child, const std::string& parent) {
    m_hierarchy[child] = parent;
}

// ---------------------------------------------------------------------------------------------
// Deformers

void CPMTemplate::AddDeformer(CDeformer* deformer) {
    if (deformer) m_deformers.emplace_back(deformer);
}

CWAF* CPMTemplate::MakeWAF() {
    if (!m_waf) m_waf = std::make_unique<CWAF>();
    return m_waf.get();
}

bool CPMTemplate::Update(CEngine* engine) {
    if (m_waf) m_waf->Update(engine, this);
    return true;
}
