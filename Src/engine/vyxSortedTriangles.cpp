/*
 * Queues transparent triangles during a frame and draws them farthest first. Callers either
 * prepare one triangle (by material or by texture), fill its three vertices and add it, or prepare
 * a run of n textured triangles, fill 3n vertices and add them with per-triangle factors. Each add
 * computes or takes a depth. At render time the records are ordered by depth and then by insertion
 * and merged into batches that share state; each batch is copied into a dynamic vertex buffer and
 * drawn with the blend and stage state of its kind. Clear empties the queue but keeps the storage;
 * Free releases it.
 */
#include "engine/vyxSortedTriangles.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxScene.h"
#include "math/vyxMathFunctions.h"

CSortedTriangles::CSortedTriangles(CEngine& engine) : m_engine(engine) {}

CSortedTriangles::~CSortedTriangles() = default;

// Both the stream stride and the 40-byte dynamic vertex buffer assume this size.
static_assert(sizeof(CSortedTriangles::SVertex) == 40);
// A run's records are written as a varying half (first vertex, depth, factor) and a shared one.
static_assert(sizeof(CSortedTriangles::STriangle) == 32 && offsetof(CSortedTriangles::STriangle, depth) == 4 &&
              offsetof(CSortedTriangles::STriangle, textureFactor) == 8 &&
              offsetof(CSortedTriangles::STriangle, texture) == 16);

namespace {

// Far beyond any frame's worth; keeps 3n and the rounded sizes inside an int.
constexpr int kMaxReserve = 1 << 24;

// Clears the low four bits. Callers add 16 first, so the result still covers the need: 30 vertices
// plus 12 plus 16 is 58, which rounds to 48, above 42.
int RoundDown16(long long n) { return static_cast<int>(n & ~15LL); }

// Depth descending, then the order added: one integer compare gives the draw order.
std::uint64_t DrawKey(float depth, int index) {
    // A NaN depth (a degenerate caller) sorts as nearest rather than breaking the order.
    if (std::isnan(depth)) depth = -INFINITY;
    depth += 0.0f;   // -0 and +0 are one depth
    std::uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    // Maps the float's bits to an unsigned value in the same order as the floats: negatives are
    // inverted and positives get the sign bit set. So 1.0 (0x3F800000) becomes 0xBF800000, and 2.0
    // becomes 0xC0000000.
    const std::uint32_t ascending = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    // Inverting makes larger depths into smaller keys, so an ascending sort puts 2.0 (0x3FFFFFFF)
    // before 1.0 (0x407FFFFF). The low word is the index; it breaks ties by insertion order and is
    // read back after sorting.
    return (static_cast<std::uint64_t>(~ascending) << 32) | static_cast<std::uint32_t>(index);
}

// Kinds 6 to 9, and 14 upward, blend additively.
bool IsAdditiveKind(int kind) { return (kind >= 6 && kind <= 9) || kind >= 14; }
// These kinds blend by source colour rather than by alpha.
bool IsColourKind(int kind) { return kind == 4 || kind == 5 || kind == 12 || kind == 13; }

// Sets the operation and both of its arguments. An ALPHAOP writes the alpha arguments; any other
// operation writes the colour arguments.
void SetStage(IDirect3DDevice8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE op, DWORD value, DWORD arg1,
              DWORD arg2) {
    const bool alpha = op == D3DTSS_ALPHAOP;
    device->SetTextureStageState(stage, op, value);
    device->SetTextureStageState(stage, alpha ? D3DTSS_ALPHAARG1 : D3DTSS_COLORARG1, arg1);
    device->SetTextureStageState(stage, alpha ? D3DTSS_ALPHAARG2 : D3DTSS_COLORARG2, arg2);
}

void SetAddressing(IDirect3DDevice8* device, DWORD stage, DWORD mode) {
    device->SetTextureStageState(stage, D3DTSS_ADDRESSU, mode);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSV, mode);
}

}  // namespace

// Grows the arrays so that at least 3n more vertices and n more records fit after those already
// queued. Contents and counts are kept, nothing ever shrinks, and n of 0 succeeds without change.
bool CSortedTriangles::ReserveSortedTriangles(int n) {
    // On failure it logs and leaves the arrays as they were.
    if (n < 0 || n > kMaxReserve) {
        vyxLib::LogPrint("Err: can't reserve %d sorted triangles", n);
        return false;
    }
    if (static_cast<long long>(m_vertices.size()) - m_vertexCount < 3LL * n)
        m_vertices.resize(RoundDown16(static_cast<long long>(m_vertexCount) + 3LL * n + 16));
    if (static_cast<long long>(m_triangles.size()) - m_triangleCount < n)
        m_triangles.resize(RoundDown16(static_cast<long long>(m_triangleCount) + n + 16));
    return true;
}

// The shared start of both single-triangle prepares. It checks the kind, makes room for one more
// triangle and points the next record at the next three vertices. Setting the pending flag and
// dropping any prepared run means only the latest prepare counts.
CSortedTriangles::STriangle* CSortedTriangles::Prepare(int blendKind) {
    if (blendKind < 0 || blendKind >= kBlendKinds) {
        vyxLib::LogPrint("Err: bad sorted triangle blend kind %d", blendKind);
        return nullptr;
    }
    // A caller that reserved too little still gets room instead of writing past the arrays.
    const bool room = m_vertexCount + 3 <= static_cast<int>(m_vertices.size()) &&
                      m_triangleCount < static_cast<int>(m_triangles.size());
    if (!room && !ReserveSortedTriangles(1)) return nullptr;
    // Filled field by field in place: a record built elsewhere and copied over costs a stall per
    // triangle, and this runs for every transparent triangle of the frame.
    STriangle& triangle = m_triangles[m_triangleCount];
    triangle.firstVertex = m_vertexCount;
    triangle.blendKind = blendKind;
    m_prepared = true;
    m_run = SRun{};
    return &triangle;
}

// The material index is checked before anything else is touched, so a bad index leaves an earlier
// pending prepare in place. Returns the three vertices for the caller to fill.
CSortedTriangles::SVertex* CSortedTriangles::PrepareSortedTriangle(int material, int blendKind,
                                                                   D3DCOLOR textureFactor) {
    if (!IsMaterialIndex(material)) {
        vyxLib::LogPrint("Err: bad sorted triangle material %d", material);
        return nullptr;
    }
    STriangle* triangle = Prepare(blendKind);
    if (!triangle) return nullptr;
    triangle->textureFactor = textureFactor;
    triangle->texture = nullptr;
    triangle->material = static_cast<std::int16_t>(material);
    triangle->clamp = false;
    return &m_vertices[m_vertexCount];
}

// No material is checked; the record stores -1 as its material and draws with the given texture.
// The texture is held from this point until Clear, even if the triangle is never added.
CSortedTriangles::SVertex* CSortedTriangles::PrepareSortedTexturedTriangle(CTexture* texture,
                                                                           int blendKind, D3DCOLOR textureFactor,
                                                                           bool clamp) {
    STriangle* triangle = Prepare(blendKind);
    if (!triangle) return nullptr;
    triangle->textureFactor = textureFactor;
    triangle->texture = texture;
    Hold(texture);
    triangle->material = -1;
    triangle->clamp = clamp;
    return &m_vertices[m_vertexCount];
}

// The first call fetches the matrix from the engine; later calls reuse that pointer.
const Matrix4D& CSortedTriangles::View() {
    if (!m_view) m_view = m_engine.GetMatrix(CEngine::MATRIX_VIEW);
    return *m_view;
}

// Skips a texture only when it repeats the last one held, so a run of one texture adds a single
// entry. Null is ignored.
void CSortedTriangles::Hold(CTexture* texture) {
    if (texture && (m_held.empty() || m_held.back().Get() != texture)) m_held.emplace_back(texture);
}

// Completes the prepared triangle: its depth comes from the three vertices the caller wrote, and
// both counts advance. Returns the new triangle count. Without a pending prepare it logs and
// returns the count unchanged.
int CSortedTriangles::AddSortedTriangle() {
    if (!m_prepared) {
        vyxLib::LogPrint("Err: sorted triangle added without a prepare");
        return m_triangleCount;
    }
    m_prepared = false;
    m_triangles[m_triangleCount].depth = Depth(View(), &m_vertices[m_vertexCount]);
    m_vertexCount += 3;
    return ++m_triangleCount;
}

// Starts a run of n triangles that share texture, kind and clamp, and returns space for 3n
// vertices. Both pending states are dropped first, so a failure leaves nothing to add, and a
// second call replaces the first run.
CSortedTriangles::SVertex* CSortedTriangles::PrepareSortedTexturedTriangles(int n, CTexture* texture, int blendKind,
                                                                            bool clamp) {
    m_prepared = false;
    m_run = SRun{};
    if (blendKind < 0 || blendKind >= kBlendKinds) {
        vyxLib::LogPrint("Err: bad sorted triangle blend kind %d", blendKind);
        return nullptr;
    }
    // An n of 0 or less fails without logging.
    if (n <= 0 || !ReserveSortedTriangles(n)) return nullptr;
    m_run = SRun{n, texture, blendKind, clamp};
    return &m_vertices[m_vertexCount];
}

// Finishes the prepared run. factors must hold one colour per triangle. depths must hold one depth
// per triangle, or be null to have each depth computed from its vertices. Returns the new triangle
// count.
int CSortedTriangles::AddSortedTriangles(const D3DCOLOR* factors, const float* depths) {
    if (m_run.count == 0 || !factors) {
        vyxLib::LogPrint("Err: sorted triangles added without a prepare");
        return m_triangleCount;
    }
    const Matrix4D& view = View();
    CTexture* texture = m_run.texture;
    Hold(texture);
    // Two 16-byte stores a record: what the run's triangles share is one constant half.
    STriangle shared;
    std::memset(static_cast<void*>(&shared), 0, sizeof shared);   // its padding too: it is copied whole
    shared.texture = texture;
    shared.blendKind = m_run.blendKind;
    shared.material = -1;
    shared.clamp = m_run.clamp;
    // The second 16 bytes of the zeroed template hold texture, kind, material and clamp, which are
    // the same for every record in the run.
    const __m128i sharedHalf = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&shared) + 1);
    // The run's prepare reserved room for these records and vertices, counted from the current
    // counts.
    auto* record = reinterpret_cast<__m128i*>(&m_triangles[m_triangleCount]);
    for (int i = 0; i < m_run.count; ++i, record += 2) {
        const int first = m_vertexCount + 3 * i;
        const float depth = depths ? depths[i] : Depth(view, &m_vertices[first]);
        int depthBits;
        std::memcpy(&depthBits, &depth, sizeof depthBits);
        // The first half holds the first vertex index, the depth bits, the factor and zero.
        // Triangle i of a run starting at vertex 30 gets first vertex 30 + 3i.
        _mm_storeu_si128(record, _mm_setr_epi32(first, depthBits, static_cast<int>(factors[i]), 0));
        _mm_storeu_si128(record + 1, sharedHalf);
    }
    m_vertexCount += 3 * m_run.count;
    m_triangleCount += m_run.count;
    m_run = SRun{};
    return m_triangleCount;
}

// Builds m_drawOrder, the record indices farthest first, and m_batchSizes, the lengths of
// consecutive stretches of that order that can share one draw. Only the indices are sorted; the
// records stay where they are.
void CSortedTriangles::CollectSortedTriangles() {
    m_keys.resize(m_triangleCount);
    for (int i = 0; i < m_triangleCount; ++i) m_keys[i] = DrawKey(m_triangles[i].depth, i);
    std::sort(m_keys.begin(), m_keys.end());
    m_drawOrder.clear();
    m_batchSizes.clear();
    const STriangle* previous = nullptr;
    for (std::uint64_t key : m_keys) {
        const int index = static_cast<int>(key & 0xFFFFFFFFu);
        const STriangle& t = m_triangles[index];
        m_drawOrder.push_back(index);
        // A record joins the current batch when factor, texture, kind and material all match and
        // the batch is still below kMaxBatch. For example, three matching records followed by a
        // different texture give sizes 3 and 1.
        if (previous && previous->textureFactor == t.textureFactor && previous->texture == t.texture &&
            previous->blendKind == t.blendKind && previous->material == t.material && m_batchSizes.back() < kMaxBatch) {
            ++m_batchSizes.back();
        } else {
            m_batchSizes.push_back(1);
        }
        previous = &t;
    }
}

// Null when no level is loaded; otherwise whatever the level returns for the index.
CTextureStages* CSortedTriangles::LevelMaterial(int index) const {
    const CLevel* level = m_engine.GetLevel();
    return level ? level->GetMaterialAt(index) : nullptr;
}

// A negative alphaTest leaves the alpha test unchanged. m_group records which blend is now set, so
// later batches can skip setting it again.
void CSortedTriangles::SetBlend(IDirect3DDevice8* device, EGroup group, D3DBLEND source, D3DBLEND destination,
                                int alphaTest) {
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, destination);
    if (alphaTest >= 0) device->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? TRUE : FALSE);
    m_group = group;
}

// Kinds 0 and 1 take their blend from the material and redo it only when the material changed.
// Higher kinds use a fixed blend per group and redo it only when the kind changed.
void CSortedTriangles::SetupBlend(IDirect3DDevice8* device, const STriangle& first, bool kindChanged,
                                  bool materialChanged) {
    const int kind = first.blendKind;
    if (kind <= 1) {
        if (!materialChanged) return;
        m_cachedMaterial = first.material;
        m_materialCached = true;
        if (first.material < 0) {
            SetBlend(device, GROUP_ALPHA, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1);
        } else {
            CTextureStages* stages = LevelMaterial(first.material);
            const CMaterial* material = stages ? stages->GetMaterial() : nullptr;
            // A material that mixes with MIX_ADD draws additively; any other material, or none
            // found, uses alpha blending.
            const bool additive = material && material->mixMode == CMaterial::MIX_ADD;
            const EGroup group = additive ? GROUP_ADDITIVE : GROUP_ALPHA;
            if (group != m_group) {
                SetBlend(device, group, additive ? D3DBLEND_ONE : D3DBLEND_SRCALPHA,
                         additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA, 1);
            }
            if (stages) stages->Apply(device, 1, 0, 0);
        }
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        return;
    }
    // Leaving the material path forgets the cached material, so a later kind 0 or 1 batch applies
    // its material again.
    m_materialCached = false;
    if (!kindChanged) return;
    // Colour kinds set their blend on every kind change, with the alpha test off.
    if (IsColourKind(kind)) {
        SetBlend(device, GROUP_COLOUR, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR, 0);
        return;
    }
    const EGroup group = IsAdditiveKind(kind) ? GROUP_ADDITIVE : GROUP_ALPHA;
    // A different kind in the same group sets nothing, so the blend and alpha test already set
    // stay in effect.
    if (group == m_group) return;
    switch (kind) {
        case 2: case 3: SetBlend(device, group, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, -1); break;
        case 10: case 11: SetBlend(device, group, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1); break;
        case 14: case 15: case 16: case 17: SetBlend(device, group, D3DBLEND_ONE, D3DBLEND_ONE, 0); break;
        default: SetBlend(device, group, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1); break;   // 6 to 9
    }
}

// Runs only when the kind changes. Kinds 8 to 13, and 16 upward, use two texture stages; the rest
// use one.
void CSortedTriangles::SetupStages(IDirect3DDevice8* device, int kind) {
    const bool twoStages = (kind >= 8 && kind <= 13) || kind >= 16;
    for (DWORD stage = 0; stage < (twoStages ? 2u : 1u); ++stage) {
        device->SetTextureStageState(stage, D3DTSS_MIPMAPLODBIAS, 0);
        device->SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    // From kind 14 up, the texture times the factor is scaled four times over.
    const DWORD stage0 = (kind >= 14) ? D3DTOP_MODULATE4X : D3DTOP_MODULATE;
    // For kinds 10 to 13, stage 0 passes the texture through and stage 1 multiplies by the texture
    // factor four times over.
    if (kind == 10 || kind == 11 || kind == 12 || kind == 13) {
        SetStage(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        SetStage(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        SetStage(device, 1, D3DTSS_COLOROP, D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_TFACTOR);
        SetStage(device, 1, D3DTSS_ALPHAOP, D3DTOP_MODULATE4X, D3DTA_CURRENT, D3DTA_TFACTOR);
        return;
    }
    SetStage(device, 0, D3DTSS_COLOROP, stage0, D3DTA_TEXTURE, D3DTA_TFACTOR);
    SetStage(device, 0, D3DTSS_ALPHAOP, stage0, D3DTA_TEXTURE, D3DTA_TFACTOR);
    if (twoStages) {   // 8, 9, 16, 17: the sprites
        SetStage(device, 1, D3DTSS_COLOROP, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE);
        SetStage(device, 1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_TEXTURE);
        SetAddressing(device, 1, D3DTADDRESS_CLAMP);
        // The second post-effect target no one creates would go here for 16, 17.
        device->SetTexture(1, nullptr);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    } else {
        // A stage 1 left from a two-stage kind would otherwise scale this kind's colour.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// Binds the record's own texture if it has one. Otherwise, with no material, it sets the engine's
// "default" material colours and no texture; with a material, it binds the level material's first
// texture or none. It then sets the texture factor and stage 0 addressing from the record.
void CSortedTriangles::BindTexture(IDirect3DDevice8* device, const STriangle& first) {
    if (first.texture) {
        first.texture->Bind(device, 0);
    } else if (first.material < 0) {
        if (const CMaterial* material = m_engine.FindMaterial("default")) device->SetMaterial(&material->colours);
        device->SetTexture(0, nullptr);
    } else {
        const CTextureStages* stages = LevelMaterial(first.material);
        CTexture* texture = stages ? stages->GetTexture(0) : nullptr;
        if (texture)
            texture->Bind(device, 0);
        else
            device->SetTexture(0, nullptr);
    }
    device->SetRenderState(D3DRS_TEXTUREFACTOR, first.textureFactor);
    SetAddressing(device, 0, first.clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
}

// Draws every queued triangle, farthest first, and returns the number of triangles drawn. It
// returns 0 when nothing is queued or there is no device or buffer, and -1 when the vertex format
// cannot be set. The queue is not cleared here.
int CSortedTriangles::RenderSortedTriangles(IDirect3DDevice8* device) {
    if (m_triangleCount == 0) return 0;
    CDynamicVB<40>* vb = m_engine.DynamicVBs().PositionNormalTex2();
    if (!device || !vb) return 0;
    CollectSortedTriangles();

    // The vertices are already in world space, so the world matrix is the identity.
    m_engine.SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    m_engine.ApplyTransforms(device);
    if (FAILED(device->SetVertexShader(kFVF))) return -1;
    device->SetStreamSource(0, vb->GetBuffer(), sizeof(SVertex));

    // Transparent triangles test depth but do not write it, and both faces are drawn.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 1);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    // The caller's fog setting is put back at the end, and also when leaving kinds 8 and 9.
    DWORD savedFog = FALSE;
    device->GetRenderState(D3DRS_FOGENABLE, &savedFog);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Stages 1 and 2 start disabled; SetupStages enables stage 1 for the kinds that use it.
    for (DWORD stage = 1; stage <= 2; ++stage) {
        device->SetTexture(stage, nullptr);
        device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    device->LightEnable(0, TRUE);
    // Starting from the colour group forces the first alpha or additive batch to set its blend;
    // colour kinds set theirs in any case.
    m_group = GROUP_COLOUR;
    m_materialCached = false;

    int drawn = 0;
    int previousKind = -1;
    std::size_t position = 0;
    for (int size : m_batchSizes) {
        const STriangle& first = m_triangles[m_drawOrder[position]];
        const int kind = first.blendKind;
        const bool kindChanged = kind != previousKind;
        if ((previousKind == 8 || previousKind == 9) && kindChanged) device->SetRenderState(D3DRS_FOGENABLE, savedFog);
        // The material counts as changed on any kind change, or while no material is cached.
        SetupBlend(device, first, kindChanged, kindChanged || !m_materialCached || m_cachedMaterial != first.material);
        // Kinds 0 and 1 leave texture stages and texture binding to SetupBlend.
        if (kind >= 2) {
            if (kindChanged) SetupStages(device, kind);
            BindTexture(device, first);
        }
        // Odd kinds draw without a depth test: kind 9 ignores depth, while kind 8 is hidden behind
        // nearer geometry.
        device->SetRenderState(D3DRS_ZENABLE, (kind & 1) ? FALSE : TRUE);
        previousKind = kind;

        std::uint32_t start = 0;
        // Locks three vertices per triangle; start receives the vertex index where the locked
        // range begins.
        auto* out = static_cast<SVertex*>(vb->Lock(3 * size, &start));
        // A failed lock skips the batch but still advances position, so later batches stay aligned
        // with m_drawOrder.
        if (!out) {
            vyxLib::LogPrint("Err: can't lock the sorted triangles' vertex buffer");
            position += size;
            continue;
        }
        // Vertices are gathered in draw order, three per record, starting at that record's first
        // vertex.
        for (int i = 0; i < size; ++i, out += 3)
            std::memcpy(out, &m_vertices[m_triangles[m_drawOrder[position + i]].firstVertex], 3 * sizeof(SVertex));
        vb->Unlock();
        position += size;

        // Additive batches draw without fog or lighting and the others with both, whatever the
        // kind set earlier.
        const bool additive = m_group == GROUP_ADDITIVE;
        device->SetRenderState(D3DRS_FOGENABLE, additive ? FALSE : TRUE);
        device->SetRenderState(D3DRS_LIGHTING, additive ? FALSE : TRUE);
        if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, start, size))) drawn += size;
    }

    // Puts back the caller's fog and sets every other state changed above to a fixed value.
    device->SetRenderState(D3DRS_FOGENABLE, savedFog);
    SetAddressing(device, 1, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    return drawn;
}

// Queues a quad as two triangles, a b c and c b d, with UVs a (0,0), b (0,1), c (1,0), d (1,1).
// When second is given, it holds four u2 v2 pairs in corner order a, b, c, d; otherwise they stay
// zero. Room for both triangles is reserved first, and if a prepare still fails, a triangle
// already added stays.
void CSortedTriangles::AddQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d,
                               CTexture* texture, int blendKind, D3DCOLOR textureFactor,
                               const float* second) {
    struct SCorner {
        const Vector3D* p;
        float u, v;
        int secondIndex;
    };
    const SCorner triangles[2][3] = {{{&a, 0, 0, 0}, {&b, 0, 1, 1}, {&c, 1, 0, 2}},
                                     {{&c, 1, 0, 2}, {&b, 0, 1, 1}, {&d, 1, 1, 3}}};
    if (!ReserveSortedTriangles(2)) return;
    for (int t = 0; t < 2; ++t) {
        SVertex* out = PrepareSortedTexturedTriangle(texture, blendKind, textureFactor, false);
        if (!out) return;
        for (int i = 0; i < 3; ++i) {
            const SCorner& corner = triangles[t][i];
            const bool last = t == 1 && i == 2;
            out[i] = {corner.p->x, corner.p->y, corner.p->z, 0.0f, last ? 0.0f : 1.0f, 0.0f, corner.u, corner.v,
                      0.0f, 0.0f};
            if (second) {
                out[i].u2 = second[2 * corner.secondIndex];
                out[i].v2 = second[2 * corner.secondIndex + 1];
            }
        }
        AddSortedTriangle();
    }
}

// An upright quad at position: its length runs along world y, and its width runs horizontally at
// right angles to the view matrix's third column taken on x and z. The corners go in as a = p4, b
// = p1, c = p3, d = p2, so v runs along the length and u across the width.
void CSortedTriangles::AddStreak(const Vector3D& position, float width, float length, CTexture* texture,
                                 int blendKind, D3DCOLOR textureFactor) {
    const Vector3D d = m_engine.GetMatrix(CEngine::MATRIX_VIEW)->GetColumn(2).GetNormalized();
    const Vector3D side = Vector3D(-d.z, 0.0f, d.x) * (width * 0.5f);
    const Vector3D up(0.0f, length * 0.5f, 0.0f);
    const Vector3D p1 = position + side + up, p2 = position - side + up, p3 = position - side - up,
                   p4 = position + side - up;
    AddQuad(p4, p1, p3, p2, texture, blendKind, textureFactor, nullptr);
}

// A square of side size, centred on position, with edges along a and b; both are perpendicular to
// the direction from the camera to position.
void CSortedTriangles::AddSprite(const Vector3D& position, float size, CTexture* texture,
                                 int blendKind, float originU, float originV, D3DCOLOR textureFactor) {
    const Vector3D f = (position - *m_engine.GetCameraPos()).GetNormalized();
    Vector3D a = Cross(f, Vector3D(0.0f, 1.0f, 0.0f));
    // When looking straight up or down, f is parallel to y and the cross product vanishes, so the
    // x axis is used instead.
    if (a.Length() < 1e-6f) a = Cross(f, Vector3D(1.0f, 0.0f, 0.0f));
    a.Normalize();
    const Vector3D b = Cross(a, f);
    const float h = size * 0.5f;
    const Vector3D sum = (a + b) * h, difference = (a - b) * h;
    // The second pair's half extent: no stage of the sprite kinds reads it.
    const float e = 0.5f;
    // The second UVs span originU and originV plus or minus 0.5, so an origin of (0.5, 0.5) gives
    // 0 to 1.
    const float second[8] = {originU - e, originV - e, originU - e, originV + e,
                             originU + e, originV - e, originU + e, originV + e};
    AddQuad(position - sum, position - difference, position + difference, position + sum, texture, blendKind,
            textureFactor, second);
}

void CSortedTriangles::Clear() {
    // The records stay for the next frame, their textures do not (a prepared one included).
    m_held.clear();
    m_run = SRun{};
    m_vertexCount = 0;
    m_triangleCount = 0;
    m_prepared = false;
}

// Clears the queue, then releases all storage by assigning empty containers; the next reserve or
// prepare grows it again.
void CSortedTriangles::Free() {
    Clear();
    m_vertices = {};
    m_triangles = {};
    m_held = {};
    m_keys = {};
    m_drawOrder = {};
    m_batchSizes = {};
}
