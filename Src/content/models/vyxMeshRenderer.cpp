/*
 * Poses, uploads and draws one mesh object built from a template. RenderObject culls the object,
 * poses it through UpdateVertices (template pose, then the template's deformers under a deforming
 * mark), and either fills a per-object vertex buffer or writes the object's shape into the
 * template's shared static buffer with UploadVertices. It then draws each material batch, indexed
 * from the static buffers or streamed through the engine's 40-byte dynamic buffer, and sends the
 * merged batch and the decals to the engine's sorted triangles. An optional caustics pass with a
 * vertex shader and an additive environment-map pass through DrawMesh or DrawStatic follow. The
 * shared buffer holds one object's shape at a time, tracked by comparing the template's static
 * version with the object's vertex version.
 */
#include "content/models/vyxMeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/models/vyxDeformer.h"
#include "content/models/vyxPMObject.h"
#include "content/models/vyxPMTemplate.h"
#include "content/textures/vyxTexture.h"
#include "content/textures/vyxTextureStages.h"
#include "engine/vyxD3DMatrix.h"
#include "engine/vyxDynamicVBSet.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxShaderManager.h"
#include "engine/vyxSortedTriangles.h"
#include "engine/vyxViewCulling.h"
#include "environment/sky/vyxSkyDome.h"
#include "environment/water/vyxWater.h"
#include "math/vyxMathFunctions.h"
#include "math/vyxSimd.h"

using kivMath::TransformDirection;
using kivMath::Vector4D;

// Shared by every renderer; zero until CausticsShader finds or loads the shader, and zero again
// after a failed load.
DWORD CMeshRenderer::s_causticsShader = 0;

namespace {

// While the deformers run, and with them their script functions, the template's deformer list and
// the object's vertex arrays are in use.
class CDeformingMark {
public:
    // The destructor clears both marks however the scope is left, by a normal end or by an
    // exception out of a deformer.
    CDeformingMark(CPMTemplate& tmpl, CPMObject& object) : m_tmpl(tmpl), m_object(object) {
        m_tmpl.MarkDeforming(true);
        m_object.MarkDeforming(true);
    }
    ~CDeformingMark() {
        m_tmpl.MarkDeforming(false);
        m_object.MarkDeforming(false);
    }
    // Copying is deleted: a copy's destructor would clear the marks while the original's scope is
    // still running.
    CDeformingMark(const CDeformingMark&) = delete;
    CDeformingMark& operator=(const CDeformingMark&) = delete;

private:
    CPMTemplate& m_tmpl;
    CPMObject& m_object;
};

// The normal a static or streamed vertex carries: the template's while the object shows the
// template's own shape and the file has normals, else the object's recomputed unit normal.
Vector3D VertexNormal(const CPMTemplate& tmpl, const CPMObject& object, unsigned i) {
    const Vector3D* normals = tmpl.GetNormals();
    if (normals && object.GetVertexVersion() == 0 && !object.IsGenNormals()) return normals[i];
    const std::vector<Vector3D>& own = object.GetVertexNormals();
    // An object with fewer own normals than i gets straight up, (0,1,0).
    return i < own.size() ? own[i] : Vector3D(0.0f, 1.0f, 0.0f);
}

// The merged batch and the decals carry the object's normal only while it regenerates normals.
Vector3D SortedNormal(const CPMObject& object, unsigned i, const Matrix4D& draw) {
    // Sorted vertices sit in draw space, so the normal is turned by the same matrix as the
    // position; without generated normals every corner points up.
    if (!object.IsGenNormals() || i >= object.GetVertexNormals().size()) return Vector3D(0.0f, 1.0f, 0.0f);
    return TransformDirection(object.GetVertexNormals()[i], draw);
}

void SetSortedVertex(CSortedTriangles::SVertex& out, const Vector3D& p, const Vector3D& n, float u, float v) {
    // Ten floats, 40 bytes, the stride the dynamic buffer and the sorted list use; the last two
    // floats are left zero.
    out = CSortedTriangles::SVertex{p.x, p.y, p.z, n.x, n.y, n.z, u, v, 0.0f, 0.0f};
}

// The static record's vertices with the object's current positions and normals (in place when
// `out` is the record's own CPU copy).
void FillStaticVertices(const CPMTemplate& tmpl, const CPMObject& object, CPMTemplate::SStaticVertex* out) {
    using namespace vyxSimd;
    const CPMTemplate::SStaticRecord& record = tmpl.GetStaticRecord();
    const CPMTemplate::SStaticVertex* source = record.vertices.data();
    const std::size_t size = record.vertices.size();
    const float* vertices = object.GetVertices();
    // A null vertex array gives a count of 0, so every record vertex then keeps its stored copy.
    const unsigned count = vertices ? object.GetVertexCount() : 0;
    const bool inPlace = out == source;
    const Vector3D* templateNormals = tmpl.GetNormals();
    const bool useTemplateNormals = templateNormals && object.GetVertexVersion() == 0 && !object.IsGenNormals();
    const std::vector<Vector3D>& own = object.GetVertexNormals();
    // Template normals cover every template vertex, so every vertex below `count`.
    const Vector3D* normals = useTemplateNormals ? templateNormals : own.data();
    // With template normals the limit is the object's vertex count, not an array size; that holds
    // only because of the rule in the comment above.
    const std::size_t normalCount = useTemplateNormals ? count : own.size();
    const __m128 up = _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f);
    for (std::size_t k = 0; k < size; ++k) {
        // Maps record slot k to the object vertex i whose position and normal it shows.
        const unsigned i = record.variantVertex[k];
        if (i >= count) {
            // Out of range: copy the record's vertex unchanged, or, writing in place, leave it as
            // it is.
            if (!inPlace) out[k] = source[k];
            continue;
        }
        // (x, y, z, nx) and (ny, nz, u, v): the whole 32-byte vertex in two stores.
        const __m128 p = _mm_loadu_ps(vertices + i * 4);
        const __m128 n = i < normalCount ? Load3(&normals[i].x) : up;
        // u and v are loaded together as one 8-byte double, landing in the two low lanes.
        const __m128 uv = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&source[k].u)));
        const __m128 zn = _mm_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2));   // z, z, nx, nx
        float* v = out[k].position;
        // zn's lane 0 is z and lane 2 is nx, so the shuffle picks p[0], p[1], zn[0], zn[2].
        _mm_storeu_ps(v, _mm_shuffle_ps(p, zn, _MM_SHUFFLE(2, 0, 1, 0)));
        // Lanes n[1], n[2], uv[0], uv[1], which are ny, nz, u, v.
        _mm_storeu_ps(v + 4, _mm_shuffle_ps(n, uv, _MM_SHUFFLE(1, 0, 2, 1)));
    }
}

// Streams triangles through the engine's 40-byte dynamic buffer, corners 2, 1, 0.
int StreamTriangles(const CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, const CPMObject& object,
                    const std::vector<std::uint32_t>& triangles, DWORD shader = 0) {
    CDynamicVB<40>* vb = engine->DynamicVBs().PositionNormalTex2();
    const float* vertices = object.GetVertices();
    // Triangles index the object's array by template vertex numbers, so an object whose vertex
    // count differs from the template's draws nothing and returns 0.
    if (!vb || !vertices || object.GetVertexCount() != tmpl.GetNumVertices()) return 0;
    // Each lock takes at most capacity / 3 triangles: a 300-vertex buffer takes 100 per chunk, and
    // a capacity under 3 still takes one.
    const std::uint32_t chunk = std::max<std::uint32_t>(1, vb->GetCapacity() / 3);
    const vyxPM::STriangle* records = tmpl.GetTriangles();
    int drawn = 0;
    for (std::size_t start = 0; start < triangles.size(); start += chunk) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(chunk, triangles.size() - start));
        std::uint32_t first = 0;
        // first receives the buffer vertex where the locked region starts, which DrawPrimitive
        // needs.
        auto* out = static_cast<CSortedTriangles::SVertex*>(vb->Lock(n * 3, &first));
        // A failed lock stops streaming; chunks already drawn still count.
        if (!out) break;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t t = triangles[start + k];
            // Corners are written 2, 1, 0, reversing the template's corner order.
            for (int c = 2, slot = 0; c >= 0; --c, ++slot) {
                const unsigned i = records[t].vertex[c];
                float u, v;
                tmpl.GetCornerUV(t, c, u, v);
                SetSortedVertex(out[k * 3 + slot], Vector3D(vertices[i * 4], vertices[i * 4 + 1], vertices[i * 4 + 2]),
                                VertexNormal(tmpl, object, i), u, v);
            }
        }
        vb->Unlock();
        device->SetStreamSource(0, vb->GetBuffer(), 40);
        device->SetVertexShader(shader ? shader : *vb->GetFVF());
        // Only chunks the device accepts add to the count.
        if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, first, n))) drawn += static_cast<int>(n);
    }
    return drawn;
}

// One batch: indexed from the static buffers when bound, else streamed.
int DrawBatch(const CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, const CPMObject& object,
              const CPMTemplate::SBatch& batch, bool useStatic) {
    if (batch.triangles.empty()) return 0;
    const UINT count = static_cast<UINT>(batch.triangles.size());
    if (useStatic) {
        // The index buffer holds the batch's indices from firstIndex, over vertices lowestVertex
        // to lowestVertex + vertexSpan, hence the +1 in the vertex count.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, batch.lowestVertex, batch.vertexSpan + 1, batch.firstIndex,
                                     count);
        // Counted as drawn whatever DrawIndexedPrimitive returns.
        return static_cast<int>(count);
    }
    return StreamTriangles(tmpl, device, engine, object, batch.triangles);
}

bool BindStatic(const CPMTemplate& tmpl, IDirect3DDevice8* device, const CPMObject& object) {
    // An object's own buffer, when it has one, takes the shared buffer's place; both use the
    // static stride and FVF and share the template's index buffer.
    IDirect3DVertexBuffer8* vb = object.GetOwnVB() ? object.GetOwnVB() : tmpl.GetStaticVB();
    if (!vb || !tmpl.GetStaticIB()) return false;
    device->SetStreamSource(0, vb, CPMTemplate::kStaticStride);
    device->SetIndices(tmpl.GetStaticIB(), 0);
    device->SetVertexShader(CPMTemplate::kStaticFVF);
    return true;
}

bool UsesStatic(const CPMTemplate& tmpl) {
    return tmpl.IsUsingStaticBuffers() && tmpl.GetStaticVB() && tmpl.GetStaticIB();
}

std::uint8_t MaterialFlags(const CPMTemplate& tmpl, unsigned material) {
    // A material index past the table has no flags, so its batch is never treated as transparent.
    return material < tmpl.GetNumMaterials() ? tmpl.GetMaterials()[material].flags : 0;
}

std::int16_t LevelMaterialId(const CPMTemplate& tmpl, unsigned material) {
    const auto& ids = tmpl.GetMaterialIds();
    // -1 means no level material, and LevelStages then returns null.
    return material < ids.size() ? static_cast<std::int16_t>(ids[material]) : static_cast<std::int16_t>(-1);
}

// The environment and reflection maps of a batch's level material on stages 0 and 1.
// Stage 0 multiplies what the vertices give by the texture, colour and alpha alike.
void ModulateStage0ByTexture(IDirect3DDevice8* device) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

// A level material, looked up at each draw: a script may have removed it from the level since the
// last reset. Null when there is none.
CTextureStages* LevelStages(CEngine* engine, int index) {
    const CLevel* level = engine && index >= 0 ? engine->GetLevel() : nullptr;
    return level ? level->GetMaterialAt(index) : nullptr;
}

// The batch's level material of the environment pass.
const CTextureStages* EnvironmentMaterial(CEngine* engine, const CPMTemplate::SBatch& batch) {
    return LevelStages(engine, batch.envMaterial);
}

// The batch's level material when applying it sets up the texture stages, else null.
CTextureStages* StagesSettingMaterial(CEngine* engine, const CPMTemplate& tmpl, const CPMTemplate::SBatch& batch) {
    CTextureStages* stages = LevelStages(engine, LevelMaterialId(tmpl, batch.material));
    return stages && stages->GetMaterial() ? stages : nullptr;
}

void BindEnvironmentMaps(IDirect3DDevice8* device, const CTextureStages& stages, const CPMTemplate::SBatch& batch) {
    CTexture* reflection = stages.GetTexture(CTextureStages::kReflectMapStage);
    CTexture* environment = stages.GetTexture(CTextureStages::kEnvMapStage);
    if (reflection) reflection->Bind(device, 1);
    else device->SetTexture(1, nullptr);
    if (environment) environment->Bind(device, 0);
    else device->SetTexture(0, nullptr);
    // The merged batch keeps only the environment map on stage 0.
    if (batch.material == CPMTemplate::kMergedBatch) device->SetTexture(1, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Vertices

bool CMeshRenderer::UpdateVertices(CPMTemplate& tmpl, CEngine* engine, CPMObject* object) {
    if (!object) return false;
    // Vertices written from outside are not posed or deformed: only their normals are rebuilt and
    // the change marked. Returning true lets RenderObject clear the flag, so this happens once.
    if (object->AreVerticesSetExternally()) {
        object->ComputeNormals();
        object->MarkVerticesChanged();
        return true;
    }
    // An object drawn from its own buffer is not posed here and reports no change.
    if (object->IsSeparateVB() && object->GetOwnVB()) return false;
    float* vertices = object->GetVertices();
    const unsigned count = object->GetVertexCount();
    if (!vertices || count == 0) return false;
    // Each object is posed at most once per TimeOut ticks of 1/60 s.
    const float time = engine ? engine->GetTime() : 0.0f;
    // Time 2.5 s gives tick 150; with a TimeOut of 2 the object poses again at tick 152. A
    // non-finite time counts as tick 0.
    const long long tick = std::isfinite(time) ? static_cast<long long>(time * 60.0f) : 0;
    if (tick - object->GetLastPoseTick() < tmpl.GetTimeOut()) return false;
    object->SetLastPoseTick(static_cast<int>(tick));
    tmpl.SetLastVertexUpdate(static_cast<int>(tick));

    const bool hasDeformers = !tmpl.Deformers().empty();
    bool posed = tmpl.UpdatePose(object->GetAnimationID(), object->GetFrame(), vertices, count,
                                 &object->GetBoneTransforms());
    // When no pose was written but deformers will run, the template copies its vertices into the
    // array first, so the deformers have fresh input and do not work on last tick's output.
    if (!posed && hasDeformers) tmpl.CopyVertices(vertices, count);
    {
        // Scoped to the deformer loop alone, so both marks are clear again before normals are
        // computed.
        const CDeformingMark deforming(tmpl, *object);
        for (const auto& deformer : tmpl.Deformers())
            deformer->Apply(engine, &tmpl, object, vertices, static_cast<int>(count));
    }
    // No pose and no deformers leave the vertices as they were, so the normals and the vertex
    // version are not touched.
    if (!posed && !hasDeformers) return false;
    object->ComputeNormals();
    object->MarkVerticesChanged();
    return true;
}

bool CMeshRenderer::UploadVertices(CPMTemplate& tmpl, CPMObject* object) {
    IDirect3DVertexBuffer8* vb = tmpl.GetStaticVB();
    CPMTemplate::SStaticRecord& record = tmpl.StaticRecord();
    if (!vb || !object || record.vertices.empty()) return false;
    // Equal versions mean the buffer already holds this object's shape, and nothing is written.
    if (tmpl.GetStaticVersion() == object->GetVertexVersion()) return true;
    // The record's CPU copy is refilled in place, then copied whole into the buffer.
    FillStaticVertices(tmpl, *object, record.vertices.data());
    D3DVERTEXBUFFER_DESC desc{};
    vb->GetDesc(&desc);
    const UINT size = record.SizeInBytes();
    BYTE* data = nullptr;
    // A dynamic buffer is locked with discard, so the driver can hand out fresh memory instead of
    // waiting on draws that still read the old contents.
    if (FAILED(vb->Lock(0, size, &data, (desc.Usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0)) || !data) {
        // The CPU copy holds the object now; the buffer does not: make sure the next draw tries again.
        tmpl.SetStaticVersion(UINT64_MAX);
        return false;
    }
    std::memcpy(data, record.vertices.data(), size);
    vb->Unlock();
    // Storing the object's version lets the next draw of the same shape skip the upload.
    tmpl.SetStaticVersion(object->GetVertexVersion());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

int CMeshRenderer::RenderObject(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object) {
    if (!device || !engine || !object) return 0;
    tmpl.SetDispBump(false);
    const Matrix4D world = *object->GetWorldMatrix();
    const bool reflection = engine->IsReflectionPass();
    const bool below = vyxLib::IsBelowWater(engine);
    const Vector3D centre = tmpl.GetCenter() * world;
    // The radius grows by the largest axis scale, so the sphere still covers a model scaled
    // unevenly.
    const float radius = world.GetScale().GetMaxComponent() * tmpl.GetRadius();

    // Objects with a parent, on-screen objects and objects without the box test skip culling
    // entirely.
    if (!object->GetParent() && !object->IsOnScreen() && object->IsBoxTest()) {
        object->SetSphere(centre, radius);
        bool culled = vyxLib::IsCulledUnderWater(engine, centre, radius);
        // Beyond the clip factor times the radius from the camera the object is culled and marked
        // clipped. The test uses squares: a factor of 4 with a radius of 10 culls past 40 units.
        // On coming back in range the object's alpha is set to 0.
        if (!culled && object->IsClipDistance()) {
            const Vector3D offset = *engine->GetCameraPos() - centre;
            const float reach = object->GetClipDistanceFactor() * radius;
            if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z > reach * reach) {
                culled = true;
                object->SetWasClipped(true);
            } else if (object->WasClipped()) {
                object->SetAlpha(0.0f);
                object->SetWasClipped(false);
            }
        }
        // Only spheres wholly outside the frustum are culled; ones that cross its planes are
        // drawn.
        if (!culled && engine->GetFrustum()->SphereInFrustum(centre, radius) == CFrustum::Outside) culled = true;
        if (culled) {
            // A culled object returns before posing, so it is neither posed nor uploaded this
            // frame.
            object->SetVisible(false);
            return 0;
        }
    }

    // A no-cull object draws both faces; otherwise reflection passes cull clockwise faces and
    // other passes counter-clockwise ones.
    const DWORD cullMode = object->IsNoCull() ? D3DCULL_NONE : reflection ? D3DCULL_CW : D3DCULL_CCW;
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, cullMode);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);

    // Static buffers are created on the first draw that needs them; if creation fails the object
    // is skipped.
    if (tmpl.IsUsingStaticBuffers() && (!tmpl.GetStaticVB() || !tmpl.GetStaticIB()) &&
        !tmpl.CreateStaticBuffers(device, engine))
        return 0;
    const bool useStatic = UsesStatic(tmpl);

    // A separate-VB object gets its own buffer, filled once when created. A failed create or lock
    // switches the option off for the object and skips this draw.
    if (object->IsSeparateVB() && useStatic) {
        if (!object->GetOwnVB()) {
            const CPMTemplate::SStaticRecord& record = tmpl.GetStaticRecord();
            const D3DPOOL pool = engine->IsCompatibilityMode() ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
            IDirect3DVertexBuffer8* own = nullptr;
            if (FAILED(device->CreateVertexBuffer(record.SizeInBytes(), D3DUSAGE_WRITEONLY, record.fvf, pool, &own)) ||
                !own) {
                object->SetSeparateVB(false);
                return 0;
            }
            BYTE* data = nullptr;
            if (FAILED(own->Lock(0, record.SizeInBytes(), &data, 0)) || !data) {
                vyxLib::LogPrint("Failed to lock VB %s", tmpl.GetPath().c_str());
                own->Release();
                object->SetSeparateVB(false);
                return 0;
            }
            // The object's own shape, not whichever object the shared buffer last held.
            std::vector<CPMTemplate::SStaticVertex> vertices(record.vertices.size());
            FillStaticVertices(tmpl, *object, vertices.data());
            std::memcpy(data, vertices.data(), record.SizeInBytes());
            own->Unlock();
            object->SetOwnVB(own);
        }
    } else if (object->GetOwnVB()) {
        // An object that no longer qualifies releases its own buffer and draws from the shared
        // one.
        object->ReleaseOwnVB();
    }

    // Reflection passes reuse the pose from the main pass. A successful update clears the
    // externally-set flag, so outside vertices are handled only once.
    if (!reflection && UpdateVertices(tmpl, engine, object)) object->SetVerticesSetExternally(false);
    // The shared buffer holds one object's shape at a time: an object whose vertices differ from
    // it (another pose of the same tick, or the template's own shape) is written in before drawing.
    if (useStatic && !object->GetOwnVB()) UploadVertices(tmpl, object);

    object->SetVisible(true);
    Matrix4D draw = world;
    // On-screen objects get the inverse view after their world matrix, so the view transform
    // cancels it and the object is placed relative to the camera.
    if (object->IsOnScreen()) draw = draw * *engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW);
    engine->SetMatrix(CEngine::MATRIX_WORLD, draw);
    engine->ApplyTransforms(device);

    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    const bool sky = engine->IsSkyEnabled();
    D3DLIGHT8 sun;
    if (sky) {
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->LightEnable(0, TRUE);
        sun = {};
        // The untinted light is kept in sun and restored after drawing.
        device->GetLight(0, &sun);
        D3DLIGHT8 tinted = sun;
        const std::uint32_t colour = object->GetColor();
        // Light dims below y = 0: at y = -2000 the clamp gives 0.4 and depth 0.6, and from y =
        // -4500 down it stays at 0.1. At or above 0 the light is full.
        const float depth = 1.0f - std::clamp(-0.0002f * centre.y, 0.0f, 0.9f);
        // The colour is read as 0xRRGGBB; each channel scales the sun's diffuse, specular and
        // ambient.
        const float r = static_cast<float>((colour >> 16) & 0xFF) / 255.0f * depth;
        const float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f * depth;
        const float b = static_cast<float>(colour & 0xFF) / 255.0f * depth;
        for (D3DCOLORVALUE* c : {&tinted.Diffuse, &tinted.Specular, &tinted.Ambient}) {
            c->r *= r;
            c->g *= g;
            c->b *= b;
        }
        device->SetLight(0, &tinted);
    }

    if (useStatic) BindStatic(tmpl, device, *object);

    // Alpha 0.5 gives 127, copied into all four bytes of the texture factor, 0x7F7F7F7F, which
    // stage 0 multiplies into the texture's alpha.
    const int alpha = static_cast<int>(std::clamp(object->GetAlpha(), 0.0f, 1.0f) * 255.0f);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Alpha test, once a transparent batch turns it on, drops pixels with alpha below 31.
    device->SetRenderState(D3DRS_ALPHAREF, 31);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(alpha) * 0x01010101u);
    // Blending is on only while the object is partly faded.
    if (alpha < 255) device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The object's U and V offsets go in the third row, offsetting texture coordinates on stage 0.
    const Matrix4D uvOffset(Vector4D(1, 0, 0, 1), Vector4D(0, 1, 0, 1),
                            Vector4D(object->GetUOffset(), object->GetVOffset(), 1, 1), Vector4D(0, 0, 0, 1));
    const D3DXMATRIX textureMatrix = vyxLib::ToD3D(uvOffset);
    device->SetTransform(D3DTS_TEXTURE0, &textureMatrix);

    // The object's own stages, for batches no level material sets up. A material sets all of
    // them, so they go to the device only before the first batch drawn without one, or after the
    // batches when no material set them, for the draws that follow.
    bool stagesSet = false;
    // Stage 0 takes the texture's colour as it is and multiplies the texture's alpha by the
    // factor; stage 1 is off.
    const auto objectStages = [&] {
        if (stagesSet) return;
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        stagesSet = true;
    };

    int result = 0;
    bool transparent = false;
    // Puts back depth, culling and alpha-test state after transparent batches; blending stays on
    // while the object is faded.
    const auto transparentOff = [&] {
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_CULLMODE, cullMode);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        if (alpha == 255) device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        transparent = false;
    };
    const vyxPM::STriangle* triangles = tmpl.GetTriangles();
    const float* vertices = object->GetVertices();
    // The merged batch and the decals read object vertices directly, so they need the full array.
    const bool haveVertices = vertices && object->GetVertexCount() == tmpl.GetNumVertices();
    for (const CPMTemplate::SBatch& batch : tmpl.Batches()) {
        if (batch.triangles.empty()) continue;
        if (batch.material != CPMTemplate::kMergedBatch) {
            // The batch's material for the hidden-material check comes from its first triangle.
            const unsigned material = triangles[batch.triangles.front()].material;
            if (object->IsMaterialDrawHidden(material)) continue;
            // A level material sets up the stages itself; otherwise the object's stages go to the
            // device, at most once per draw.
            if (CTextureStages* stages = StagesSettingMaterial(engine, tmpl, batch)) {
                stages->Apply(device, 1, 0, 0);
                stagesSet = true;
            } else {
                objectStages();
            }
            const bool flagged = (MaterialFlags(tmpl, batch.material) & vyxPM::kMaterialTransparent) != 0;
            // Transparent state changes only where consecutive batches differ, so a run of like
            // batches sets it once.
            if (flagged && !transparent) {
                device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
                // Transparent batches draw both faces and blend, with depth writes kept on.
                device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                if (object->IsAlphaTest()) device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
                device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
                transparent = true;
            } else if (!flagged && transparent) {
                transparentOff();
            }
            result += DrawBatch(tmpl, device, engine, *object, batch, useStatic);
            continue;
        }
        // Merged triangles go to the engine's sorted list in draw space, each with its own level
        // material. If the reservation fails the whole batch is skipped, and a null slot below
        // ends it early.
        if (!haveVertices || !engine->ReserveSortedTriangles(static_cast<int>(batch.triangles.size()))) continue;
        for (std::uint32_t t : batch.triangles) {
            CSortedTriangles::SVertex* out =
                engine->PrepareSortedTriangle(LevelMaterialId(tmpl, triangles[t].material), 0, 0xFFFFFFFF);
            if (!out) break;
            for (int c = 2, slot = 0; c >= 0; --c, ++slot) {
                const unsigned i = triangles[t].vertex[c];
                float u, v;
                tmpl.GetCornerUV(t, c, u, v);
                SetSortedVertex(out[slot], object->GetVertex(i) * draw, SortedNormal(*object, i, draw), u, v);
            }
            engine->AddSortedTriangle();
        }
    }

    // Decals, left out of reflection passes, go to the sorted list with their own texture, factor
    // and per-corner UVs; entries naming a triangle past the template's count are dropped.
    if (!reflection && haveVertices) {
        for (const CPMObject::SDecal& decal : object->GetDecals()) {
            if (decal.entries.empty() || !engine->ReserveSortedTriangles(static_cast<int>(decal.entries.size())))
                continue;
            for (const CPMObject::SDecalEntry& entry : decal.entries) {
                if (entry.triangle >= tmpl.GetNumTriangles()) continue;
                CSortedTriangles::SVertex* out =
                    engine->PrepareSortedTexturedTriangle(decal.texture, 2, decal.textureFactor, true);
                if (!out) break;
                for (int c = 2, slot = 0; c >= 0; --c, ++slot) {
                    const unsigned i = triangles[entry.triangle].vertex[c];
                    SetSortedVertex(out[slot], object->GetVertex(i) * draw, SortedNormal(*object, i, draw), entry.u[c],
                                    entry.v[c]);
                }
                engine->AddSortedTriangle();
            }
        }
    }

    objectStages();
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    if (alpha < 255) device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Turns off the UV offset transform set before the batches.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    if (transparent) transparentOff();

    // A caustics pass that cannot be drawn leaves the rest of the draw as it was.
    if (engine->IsCaustics() && object->IsCaustics() && !reflection && below)
        CausticsPass(tmpl, device, engine, object);

    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);

    // The environment pass adds reflection maps over the lit model. Coordinates come from the
    // camera-space reflection vector, turned by the inverse view and 4.712389 radians (270
    // degrees) about Y.
    if (tmpl.HasEnvMappedBatches() && !reflection) {
        Matrix4D env = *engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW) * Matrix4D::RotationY(4.712389f);
        // Position cleared, so only rotation reaches the reflection vector.
        env.SetPosition(Vector3D());
        const D3DXMATRIX envMatrix = vyxLib::ToD3D(env);
        device->SetTransform(D3DTS_TEXTURE0, &envMatrix);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // ONE/ONE blending with depth writes off: the pass only brightens what is already drawn.
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device->SetTextureStageState(0, D3DTSS_MIPMAPLODBIAS, 0);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        ModulateStage0ByTexture(device);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        // Both stages start empty; DrawMesh or DrawStatic binds each batch's maps and skips
        // batches with no environment material.
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        // The world matrix goes back to the plain world, without the on-screen inverse view.
        engine->SetMatrix(CEngine::MATRIX_WORLD, world);
        engine->ApplyTransforms(device);
        result += DrawMesh(tmpl, device, engine, object, 1);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }

    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    if (sky) {
        device->LightEnable(0, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The untinted sun saved earlier goes back to light 0.
        device->SetLight(0, &sun);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    return result;
}

DWORD CMeshRenderer::CausticsShader(CEngine* engine, IDirect3DDevice8* device) {
    CShaderManager* shaders = engine ? engine->GetShaderManager() : nullptr;
    if (!s_causticsShader && shaders) {
        // Looked up by name first, then loaded from file with position, normal and UV inputs; a
        // failed load leaves zero, so the next call tries again.
        s_causticsShader = shaders->GetVertexShader(kCausticsShaderName);
        if (!s_causticsShader) {
            static const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                                D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2),
                                                D3DVSD_END()};
            s_causticsShader =
                shaders->LoadVertexShader(kCausticsShaderName, device, declaration, kCausticsShaderFile, nullptr);
        }
    }
    return s_causticsShader;
}

void CMeshRenderer::SetCausticsConstants(IDirect3DDevice8* device, CEngine* engine, Vector3D sunDirection,
                                         float depthFactor, float fogEnd, float scale) {
    const Matrix4D world = *engine->GetMatrix(CEngine::MATRIX_WORLD);
    const Matrix4D view = *engine->GetMatrix(CEngine::MATRIX_VIEW);
    const Matrix4D projection = *engine->GetMatrix(CEngine::MATRIX_PROJECTION);
    sunDirection.Normalize();
    // The sun in object space, through the inverse world matrix.
    const Vector3D objectSun = TransformDirection(sunDirection, world.GetInverse()).GetNormalized();
    const float time = engine->GetTime();
    const auto setMatrix = [&](DWORD reg, const Matrix4D& m) {
        device->SetVertexShaderConstant(reg, m.GetTransposed().Data(), 4);
    };
    const auto setVector = [&](DWORD reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        device->SetVertexShaderConstant(reg, v, 1);
    };
    setVector(0, 0, 0, 0, 0);
    setVector(1, 1.0f, 0.5f, 0.2f, 0.05f);
    // Matrices are transposed and take four registers each: world-view-projection at 4, world-view
    // at 8, world at 12, projection at 28.
    setMatrix(4, world * view * projection);
    setMatrix(8, world * view);
    setMatrix(12, world);
    setVector(19, objectSun.x, objectSun.y, objectSun.z, 0.0f);
    setVector(20, sunDirection.x, sunDirection.y, sunDirection.z, 0.0f);
    setVector(21, depthFactor, depthFactor, depthFactor, depthFactor);
    setVector(22, 0, 0, 0, 0);
    // The third term is 1 / (fogEnd - 1), or 0 when fogEnd lies within 1e-6 of 1: fogEnd 101 gives
    // 0.01.
    setVector(23, 0.5f, fogEnd, std::fabs(fogEnd - 1.0f) > 1e-6f ? 1.0f / (fogEnd - 1.0f) : 0.0f, scale);
    // Sine and cosine of engine time make these terms vary over time.
    setVector(24, 0.0007f, 0.0007f, 0.125f * std::sin(time), 0.1f * std::cos(time));
    setMatrix(28, projection);
}

int CMeshRenderer::CausticsPass(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object) {
    if (!device || !engine || !object) return 0;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const float time = engine->GetTime();
    // The frame cycles through 0 to 30 at 32 per second: time 2.0 s gives 64 % 31 = 2, so caust02.
    // A negative time leaves a negative remainder, made positive in the name.
    const long frame = std::isfinite(time) ? static_cast<long>(static_cast<long long>(time * 32.0f) % 31) : 0;
    char name[32];
    std::snprintf(name, sizeof name, "caust%02ld", frame < 0 ? -frame : frame);
    // The frame's texture is loaded on each call and then looked up; if it is missing, stage 0 is
    // left unbound.
    engine->LoadTexture(".\\textures\\caust\\", name, 0, D3DFMT_UNKNOWN);
    if (CTexture* texture = engine->FindEngineTexture(".\\textures\\caust\\", name)) texture->Bind(device, 0);
    else device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);

    DWORD fogColour = 0, fog = FALSE;
    // Fog colour and enable are saved for the restore, then fog is off for the pass.
    device->GetRenderState(D3DRS_FOGCOLOR, &fogColour);
    device->GetRenderState(D3DRS_FOGENABLE, &fog);
    device->SetRenderState(D3DRS_FOGCOLOR, 0);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    ModulateStage0ByTexture(device);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const float zero[4] = {0, 0, 0, 0};
    device->SetVertexShaderConstant(22, zero, 1);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);

    // Runs on both exits, putting back depth writes, bias, fog and the stage 0 coordinate state.
    const auto restore = [&] {
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZBIAS, 0);
        device->SetRenderState(D3DRS_FOGCOLOR, fogColour);
        device->SetRenderState(D3DRS_FOGENABLE, fog);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    };

    if (!CausticsShader(engine, device)) {
        restore();
        // -1 marks a missing shader; RenderObject does not use the result.
        return -1;
    }

    const Matrix4D world = *engine->GetMatrix(CEngine::MATRIX_WORLD);
    // Toward the sun, from the sky.
    Vector3D sunDirection;
    engine->GetSkyDome()->GetSunDirection(sunDirection);
    const Vector3D centre = tmpl.GetCenter() * world;
    // Weaker when deeper: a centre at y = -1500 gives (1 - 0.5) * 0.35 = 0.175, from y = -2700
    // down it stays at 0.035, and at or above 0 it is 0.35.
    const float s = (1.0f - std::clamp(-centre.y / 3000.0f, 0.0f, 0.9f)) * 0.35f;
    SetCausticsConstants(device, engine, sunDirection, s, vyxLib::ViewDistance(engine), 1.0f / 128.0f);

    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // The shader's transform rounds apart from the lit pass's: without a bias the two fight for depth.
    device->SetRenderState(D3DRS_ZBIAS, 2);
    int drawn = 0;
    const bool useStatic = UsesStatic(tmpl);
    if (useStatic) {
        BindStatic(tmpl, device, *object);
        device->SetVertexShader(s_causticsShader);
    }
    for (const CPMTemplate::SBatch& batch : tmpl.Batches()) {
        // Merged and transparent batches get no caustics.
        if (batch.material == CPMTemplate::kMergedBatch ||
            (MaterialFlags(tmpl, batch.material) & vyxPM::kMaterialTransparent))
            continue;
        // Without static buffers the batch is streamed as the model's own draw was.
        drawn += useStatic ? DrawBatch(tmpl, device, engine, *object, batch, true)
                           : StreamTriangles(tmpl, device, engine, *object, batch.triangles, s_causticsShader);
    }
    device->SetVertexShader(CPMTemplate::kStaticFVF);
    restore();
    return drawn;
}

int CMeshRenderer::DrawMesh(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object,
                            int pass) {
    if (!device || !engine || !object) return 0;
    // With static buffers bound, DrawStatic does the work.
    if (UsesStatic(tmpl)) return DrawStatic(tmpl, device, engine, object, pass);
    DWORD fog = FALSE;
    // The environment pass draws without fog and puts back the saved setting afterwards.
    if (pass == 1) {
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }
    int drawn = 0;
    for (const CPMTemplate::SBatch& batch : tmpl.Batches()) {
        if (batch.triangles.empty()) continue;
        if (pass == 1) {
            const CTextureStages* stages = EnvironmentMaterial(engine, batch);
            if (!stages) continue;
            BindEnvironmentMaps(device, *stages, batch);
        }
        const bool flagged = batch.material != CPMTemplate::kMergedBatch &&
                             (MaterialFlags(tmpl, batch.material) & vyxPM::kMaterialTransparent);
        // Transparent batches draw both faces in this pass; culling then goes to
        // counter-clockwise, not to the object's own mode.
        if (pass == 1 && flagged) device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        drawn += StreamTriangles(tmpl, device, engine, *object, batch.triangles);
        if (pass == 1 && flagged) device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    }
    if (pass == 1) device->SetRenderState(D3DRS_FOGENABLE, fog);
    return drawn;
}

int CMeshRenderer::DrawStatic(CPMTemplate& tmpl, IDirect3DDevice8* device, CEngine* engine, CPMObject* object,
                              int pass) {
    // Nothing draws while the template is flagged for displacement bump or the static buffers
    // cannot be bound.
    if (!device || !object || tmpl.IsDispBump() || !BindStatic(tmpl, device, *object)) return 0;
    // A bare draw (deferred objects, shadows) shows this object's shape, not the last one written.
    if (!object->GetOwnVB()) UploadVertices(tmpl, object);
    int drawn = 0;
    for (const CPMTemplate::SBatch& batch : tmpl.Batches()) {
        if (batch.triangles.empty()) continue;
        if (pass == 1) {
            const CTextureStages* stages = EnvironmentMaterial(engine, batch);
            if (!stages) continue;
            BindEnvironmentMaps(device, *stages, batch);
        }
        drawn += DrawBatch(tmpl, device, engine, *object, batch, true);
    }
    return drawn;
}
