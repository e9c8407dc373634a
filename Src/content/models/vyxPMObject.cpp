/*
 * Implements model objects that draw a CPMTemplate. Each object keeps its own copy of the
 * template's vertices (four floats each), unit vertex normals and face normals computed only when
 * asked for, stamped with a version from a counter shared by all objects. An object can follow a
 * bone of its parent model's animation, or ride a triangle of another model: it stores its
 * placement relative to that triangle's frame and applies it again before each draw, and the other
 * object lists its riders so destruction can clear their pointers. Picking, triangle enumeration
 * and decals all transform these per-object vertices by the object's matrix. Drawing either
 * happens at once or is queued in the owning level's deferred list; alpha fades by the frame time
 * before the template's RenderObject draws.
 */
#include "content/models/vyxPMObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "content/models/vyxMeshGeometry.h"
#include "content/models/vyxPMFormat.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxFrustum.h"
#include "engine/vyxIntersectInfo.h"
#include "engine/vyxLevel.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "engine/vyxStringUtil.h"
#include "engine/vyxViewCulling.h"
#include "math/vyxMathFunctions.h"

using kivMath::Cross;
using kivMath::Dot;
using kivMath::TransformDirection;
using kivMath::Vector4D;

namespace {

// Pre-incremented by MarkVerticesChanged, so versions run 1, 2, … across every object and 0 is
// left for the template's unposed shape.
std::uint64_t g_nextVertexVersion = 0;

// The three axes fill the first rows and the translation the fourth, matching the row-vector "p *
// m" used throughout this file.
Matrix4D FromRows(const Vector3D& x, const Vector3D& y, const Vector3D& z, const Vector3D& t) {
    return Matrix4D(Vector4D(x.x, x.y, x.z, 0.0f), Vector4D(y.x, y.y, y.z, 0.0f), Vector4D(z.x, z.y, z.z, 0.0f),
                    Vector4D(t.x, t.y, t.z, 1.0f));
}

}  // namespace

CPMObject::CPMObject() {
    if (CEngine* engine = vyxLib::GetEngine()) {
        const D3DVIEWPORT8& vp = engine->GetViewport();
        // Seeds the object's own viewport from the engine's; SetViewport replaces it only when
        // switching it on.
        m_viewport = SViewport{vp.X, vp.Y, vp.Width, vp.Height, vp.MinZ, vp.MaxZ};
    }
}

CPMObject::~CPMObject() {
    // Removes this object from the rider list of the object it rides, so that list never keeps a
    // deleted rider.
    Unlink();
    // Objects riding on our triangles must not keep a pointer to us.
    for (CPMObject* rider : m_linkedBy) {
        rider->m_linkObject = nullptr;
        rider->m_linkTriangle = -1;
    }
    m_linkedBy.clear();
    OnEvict();
}

void CPMObject::SetTemplate(CPMTemplate* tmpl) {
    m_template = tmpl;
    SetScriptPrefix(tmpl ? vyxLib::GetFileStem(tmpl->GetName()).c_str() : "");
    // Hidden materials, decals and a triangle link all hold the old template's material or
    // triangle indices, so they are dropped before the arrays are rebuilt from the new template.
    m_hiddenMaterials.clear();
    m_decals.clear();
    Unlink();
    FreeVertexArrays();
    BuildVertexArrays();
}

void CPMObject::SetFrame(float frame) {
    m_prevFrame = m_frame;
    m_frame = frame;
    // Bone-linked children read this frame in RecalcTransform, so they are marked dirty and
    // recomputed; with no children nothing else happens.
    if (!GetChildren().empty()) {
        SetDirty();
        PropagateTransform();
    }
}

// ---------------------------------------------------------------------------------------------
// Per-vertex arrays

void CPMObject::BuildVertexArrays() {
    if (!m_template) return;
    const unsigned count = m_template->GetNumVertices();
    m_vertices.assign(static_cast<std::size_t>(count) * 4, 0.0f);
    // CopyVertices may report fewer vertices than the template has; every reader compares
    // m_vertexCount with the template's count before touching the arrays.
    m_vertexCount = m_template->CopyVertices(m_vertices.data(), count);
    m_vertexNormals.assign(count, Vector3D());
    m_faceNormals.assign(m_template->GetNumTriangles(), Vector3D());
    // The arrays hold the template's own shape: version 0, posed again on the next draw.
    m_vertexVersion = 0;
    m_lastPoseTick = INT32_MIN;
    ComputeNormals();
}

void CPMObject::FreeVertexArrays() {
    m_vertices.clear();
    m_vertices.shrink_to_fit();
    m_vertexCount = 0;
    m_vertexNormals.clear();
    m_faceNormals.clear();
}

void CPMObject::ComputeNormals() {
    // A short copy or a missing template leaves the normals as they were.
    if (!m_template || m_vertexCount != m_template->GetNumVertices()) return;
    // The renderer and the sorted triangles want unit normals.
    m_template->GenUnitNormals(m_vertices.data(), m_vertexCount, nullptr, m_vertexNormals.data());
    // Face normals are only flagged here; GetFaceNormals recomputes them when next read.
    m_faceNormalsStale = true;
}

const std::vector<Vector3D>& CPMObject::GetFaceNormals() const {
    // A const method that still rewrites m_faceNormals and the flag. Stride 4 matches four floats
    // per vertex; when the sizes disagree the flag is cleared anyway, so the old normals stay
    // until the next ComputeNormals.
    if (m_faceNormalsStale && m_template && m_faceNormals.size() == m_template->GetNumTriangles() &&
        m_vertexCount == m_template->GetNumVertices())
        m_template->FaceNormals(m_vertices.data(), 4, m_faceNormals.data());
    m_faceNormalsStale = false;
    return m_faceNormals;
}

void CPMObject::MarkVerticesChanged() { m_vertexVersion = ++g_nextVertexVersion; }

void CPMObject::GenNormals(bool on) {
    m_genNormals = on;
    // Switching off keeps the last computed normals.
    if (on) ComputeNormals();
}

void CPMObject::SetMatInvis(unsigned material, std::uint8_t hidden) {
    // Out-of-range material indices are ignored.
    if (!m_template || material >= m_template->GetNumMaterials()) return;
    // Made on the first call, with one byte per template material, all starting at 0.
    if (m_hiddenMaterials.empty()) m_hiddenMaterials.assign(m_template->GetNumMaterials(), 0);
    m_hiddenMaterials[material] = hidden;
}

void CPMObject::ReleaseOwnVB() { vyxLib::ReleaseInterface(m_ownVB); }

void CPMObject::SetViewport(bool on, const SViewport& viewport) {
    m_ownViewportOn = on;
    if (on) m_viewport = viewport;
}

// ---------------------------------------------------------------------------------------------
// Engine object

bool CPMObject::OnEvict() {
    ReleaseOwnVB();
    // The separate-buffer flag is cleared together with the release of the own buffer.
    m_separateVB = false;
    FreeVertexArrays();
    return true;
}

bool CPMObject::OnReset(IDirect3DDevice8*, CEngine*) {
    // After a device reset the arrays are rebuilt from the template; the own vertex buffer is not
    // made again here.
    if (!OnEvict()) return false;
    BuildVertexArrays();
    return true;
}

bool CPMObject::InitialUpdate(CEngine* engine, CLevel*) {
    CallScriptEvent(engine, "InitialUpdate", 0);
    return true;
}

bool CPMObject::Update(CEngine* engine) {
    // While the parent is not renderable the Update script event is not raised and false is
    // returned.
    if (GetParent() && !GetParent()->IsRenderable()) return false;
    CallScriptEvent(engine, "Update", 0);
    return true;
}

void CPMObject::SwitchLevel(CEngine* engine, bool entering) {
    CallScriptEvent(engine, "SwitchLevel", entering ? 1 : 0);
}

float CPMObject::GetRadius() const { return m_template ? m_template->GetRadius() : 0.0f; }

bool CPMObject::GetHelper(const char* name, Vector3D& position, bool local) {
    const vyxPM::SHelper* helper = m_template && name ? m_template->FindHelper(name) : nullptr;
    if (!helper) return false;
    position = Vector3D(helper->position[0], helper->position[1], helper->position[2]);
    // Helper positions are in template space; they are moved by the object's matrix unless local
    // is asked for.
    if (!local) position = position * *GetMatrix();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Links

void CPMObject::LinkWithBone(const std::string& name) {
    m_linkedBone = name;
    // Only the name is kept here; RecalcTransform resolves the index later from the parent's
    // template and animation.
    m_boneIndex = -1;
    m_boneLinked = false;
}

const Matrix4D* CPMObject::GetWorldMatrix() const {
    // While bone-linked, the world matrix is the one RecalcTransform built from the bone, not the
    // transformable's own.
    return m_boneLinked ? &m_boneWorld : CTransformable::GetWorldMatrix();
}

void CPMObject::RecalcTransform() {
    m_boneLinked = false;
    CPMObject* parent = GetParent() ? GetParent()->AsPMObject() : nullptr;
    if (!m_linkedBone.empty() && parent) {
        const CPMTemplate* tmpl = parent->GetTemplate();
        const int animation = parent->GetAnimationID();
        // Bone indices belong to an animation, so the lookup runs again whenever the parent's
        // animation changes.
        if (m_boneIndex == -1 || m_boneAnimation != animation) {
            m_boneIndex = tmpl ? tmpl->FindBone(animation, m_linkedBone) : -1;
            m_boneAnimation = animation;
            // An unknown bone clears the name, so later calls fall through to the plain transform.
            if (m_boneIndex == -1) m_linkedBone.clear();
        }
        Matrix4D bone;
        const float frame = parent->GetFrame();
        // The bone matrix is taken at the whole frame; a non-finite frame, or one beyond ±2e9,
        // uses frame 0 so the int cast stays in range.
        const int whole = std::isfinite(frame) && std::fabs(frame) < 2.0e9f ? static_cast<int>(frame) : 0;
        if (m_boneIndex >= 0 && tmpl && tmpl->GetBoneMatrix(animation, m_boneIndex, whole, bone)) {
            // Row-vector chain: own local matrix, then the bone within the parent's model, then
            // the parent's matrix.
            m_boneWorld = GetLocalMatrix() * bone * *parent->GetMatrix();
            m_boneLinked = true;
            return;
        }
    }
    CTransformable::RecalcTransform();
}

bool CPMObject::TriangleFrame(Matrix4D& frame) const {
    const CPMObject* other = m_linkObject;
    // Fails without a linked object, with a triangle index out of range, or when that object's
    // vertex copy is incomplete.
    if (!other || !other->m_template || m_linkTriangle < 0 ||
        static_cast<unsigned>(m_linkTriangle) >= other->m_template->GetNumTriangles() ||
        other->m_vertexCount != other->m_template->GetNumVertices())
        return false;
    const vyxPM::STriangle& t = other->m_template->GetTriangles()[m_linkTriangle];
    const Matrix4D& m = *other->GetMatrix();
    const Vector3D p0 = other->GetVertex(t.vertex[0]) * m;
    const Vector3D p1 = other->GetVertex(t.vertex[1]) * m;
    const Vector3D p2 = other->GetVertex(t.vertex[2]) * m;
    // Orthonormal frame with its origin at corner 0. Example: corners (0,0,0), (2,0,0), (0,0,3)
    // give u (1,0,0), n (0,-1,0) and w (0,0,1).
    const Vector3D u = (p1 - p0).GetNormalized();
    const Vector3D n = Cross(u, (p2 - p0).GetNormalized()).GetNormalized();
    const Vector3D w = Cross(n, u).GetNormalized();
    frame = FromRows(u, n, w, p0);
    return true;
}

void CPMObject::Unlink() {
    // std::erase removes every occurrence of this object from the other's rider list.
    if (m_linkObject) std::erase(m_linkObject->m_linkedBy, this);
    m_linkObject = nullptr;
    m_linkTriangle = -1;
}

bool CPMObject::LinkWithTri(CPMObject* other, int triangle) {
    Unlink();
    // A null object or triangle -1 only unlinks and counts as success.
    if (!other || triangle == -1) return true;
    if (other == this || !other->m_template || triangle < 0 ||
        static_cast<unsigned>(triangle) >= other->m_template->GetNumTriangles()) {
        vyxLib::LogPrint("Err: LinkWithTri: triangle %d is not a triangle of the other object", triangle);
        return false;
    }
    m_linkObject = other;
    m_linkTriangle = triangle;
    Matrix4D frame;
    if (!TriangleFrame(frame)) {
        Unlink();
        return false;
    }
    // The object is registered as a rider only once the frame could be built.
    other->m_linkedBy.push_back(this);
    Matrix4D rotation = frame;
    rotation.SetPosition(Vector3D());
    const Matrix4D inverseRotation = rotation.GetInverse();
    const Matrix4D& placement = *GetMatrix();
    // The axes are stored in the triangle's rotation space, with translation stripped, and the
    // position in the full frame; ApplyTriangleLink multiplies both by the current frame, so the
    // pose relative to the triangle holds while the other mesh moves or deforms.
    for (int r = 0; r < 3; ++r) m_linkAxes[r] = TransformDirection(placement.GetRow(r), inverseRotation);
    m_linkPosition = placement.GetPosition() * frame.GetInverse();
    return true;
}

void CPMObject::ApplyTriangleLink() {
    Matrix4D frame;
    // When the frame cannot be built, the local matrix is left unchanged.
    if (!m_linkObject || !TriangleFrame(frame)) return;
    Matrix4D rotation = frame;
    rotation.SetPosition(Vector3D());
    SetLocalMatrix(FromRows(TransformDirection(m_linkAxes[0], rotation), TransformDirection(m_linkAxes[1], rotation),
                            TransformDirection(m_linkAxes[2], rotation), m_linkPosition * frame));
}

// ---------------------------------------------------------------------------------------------
// Queries

Matrix4D CPMObject::PickMatrix(CEngine* engine) const {
    Matrix4D m = *GetMatrix();
    // For on-screen objects the matrix is followed by the inverse view, so their vertices are
    // tested in the same space as the ray.
    if (m_onScreen && engine) m = m * *engine->GetMatrix(CEngine::MATRIX_INVERSE_VIEW);
    return m;
}

bool CPMObject::IntersectLine(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) {
    if (!IsRenderable() || !m_template || m_vertexCount != m_template->GetNumVertices()) return false;
    Vector3D d = to - from;
    // Squared segment length is the starting limit, so hits beyond the end point are rejected.
    float best = Dot(d, d);
    // A zero-length segment falls back to an upward direction; its limit is 0, so only a hit
    // exactly at the start counts.
    d = d.Length() < 1e-10f ? Vector3D(0.0f, 1.0f, 0.0f) : d.GetNormalized();
    const Matrix4D m = PickMatrix(engine);
    // The eight corners of the template box are transformed and their axis-aligned bounds taken,
    // so a ray missing that box skips every triangle.
    if (m_boxTest) {
        const Vector3D& lo = m_template->GetBoxMin();
        const Vector3D& hi = m_template->GetBoxMax();
        Vector3D boxMin(FLT_MAX, FLT_MAX, FLT_MAX), boxMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3D p =
                Vector3D(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z) * m;
            boxMin = Vector3D(std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z));
            boxMax = Vector3D(std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z));
        }
        if (!vyxLib::RayHitsBox(from, d, boxMin, boxMax)) return false;
    }
    const vyxPM::STriangle* triangles = m_template->GetTriangles();
    bool found = false;
    for (unsigned i = 0; i < m_template->GetNumTriangles(); ++i) {
        const vyxPM::STriangle& tri = triangles[i];
        if (IsMaterialHidden(tri.material)) continue;
        const Vector3D c0 = GetVertex(tri.vertex[0]) * m;
        const Vector3D c1 = GetVertex(tri.vertex[1]) * m;
        const Vector3D c2 = GetVertex(tri.vertex[2]) * m;
        float t, bu, bv;
        // Corners go in as 2, 1, 0, so bu weighs corner 1 and bv corner 0; hits behind the start
        // point are skipped.
        if (!kivMath::IntersectRayTriangle(from, d, c2, c1, c0, t, bu, bv) || t < 0.0f) continue;
        const Vector3D point = from + d * t;
        const Vector3D offset = point - from;
        const float distance = Dot(offset, offset);
        // An equal distance replaces the earlier hit, so ties go to the later triangle.
        if (distance > best) continue;
        best = distance;
        found = true;
        hit.point = point;
        // The side the triangle is drawn from (corners 2, 1, 0), as the lighting normals face.
        hit.normal = Cross(c2 - c0, c1 - c0).GetNormalized();
        hit.triangle = static_cast<int>(i);
        hit.materialIndex = static_cast<std::int16_t>(tri.material);
        hit.object = this;
        if (m_template->GetFlags() & vyxPM::kExplicitUV) {
            // Explicit corners: the coordinates interpolated at the hit (u weighs corner 1, v corner 0).
            float u[3], v[3];
            for (int c = 0; c < 3; ++c) m_template->GetCornerUV(i, c, u[c], v[c]);
            const float w2 = 1.0f - bu - bv;
            // Example: bu 0.2 and bv 0.3 give w2 0.5, so u = 0.5·u2 + 0.2·u1 + 0.3·u0.
            hit.u = w2 * u[2] + bu * u[1] + bv * u[0];
            hit.v = w2 * v[2] + bu * v[1] + bv * v[0];
        } else {
            // Planar mapping is evaluated in template space: the hit is taken back through the
            // inverse pick matrix, one plane gives u and the negated other gives v.
            const Vector3D p = point * m.GetInverse();
            const float* k = tri.mapping;
            hit.u = k[0] * p.x + k[1] * p.y + k[2] * p.z + k[3];
            hit.v = -(k[4] * p.x + k[5] * p.y + k[6] * p.z + k[7]);
        }
    }
    return found;
}

int CPMObject::EnumTriangles(const TriangleCollector& collector, const CFrustum* frustum) {
    if (!m_template) return 0;
    const Matrix4D& world = *GetWorldMatrix();
    // The bounding sphere is cached in members from the world matrix, with the radius scaled by
    // the largest axis scale.
    m_sphereCentre = m_template->GetCenter() * world;
    m_sphereRadius = world.GetScale().GetMaxComponent() * m_template->GetRadius();
    // Returns 2 when the sphere lies wholly outside, 0 without a template or a complete vertex
    // copy, else the triangle count.
    if (frustum && frustum->SphereInFrustum(m_sphereCentre, m_sphereRadius) == CFrustum::Outside) return 2;
    if (m_vertexCount != m_template->GetNumVertices()) return 0;
    const Matrix4D& m = *GetMatrix();
    const vyxPM::STriangle* triangles = m_template->GetTriangles();
    // Three corners as x, y, z, passed with the triangle index; without a collector the triangles
    // are only counted.
    float corners[9];
    for (unsigned i = 0; i < m_template->GetNumTriangles(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const Vector3D p = GetVertex(triangles[i].vertex[c]) * m;
            corners[c * 3] = p.x;
            corners[c * 3 + 1] = p.y;
            corners[c * 3 + 2] = p.z;
        }
        if (collector) collector(corners, i);
    }
    return static_cast<int>(m_template->GetNumTriangles());
}

void CPMObject::EnumTriangles(void* collector, void* context) {
    if (!collector) return;
    // collector must point to a TriangleCollector, and context to a CFrustum or be null.
    EnumTriangles(*static_cast<TriangleCollector*>(collector), static_cast<const CFrustum*>(context));
}

bool CPMObject::AddDecal(CEngine* engine, const char* textureName, const Vector3D& position, const Vector3D& normal,
                         float size, float, float rotation) {
    if (!engine || !textureName || !m_template || m_vertexCount != m_template->GetNumVertices()) return false;
    engine->LoadTexture(".\\Textures\\", textureName, 1, D3DFMT_UNKNOWN);
    SDecal decal;
    decal.texture = engine->FindTexture(textureName);

    const Vector3D axes[3] = {Vector3D(1, 0, 0), Vector3D(0, 1, 0), Vector3D(0, 0, 1)};
    Vector3D side = axes[2];
    // The first axis not within about 8° of the normal (|dot| < 0.99) seeds the cross products, so
    // they do not degenerate.
    for (const Vector3D& axis : axes)
        if (std::fabs(Dot(axis, normal)) < 0.99f) {
            side = axis;
            break;
        }
    const Vector3D y = normal;
    Vector3D z = Cross(normal, side).GetNormalized();
    const Vector3D x = Cross(z, normal).GetNormalized();
    z = Cross(x, normal).GetNormalized();
    // Rows x, normal, z scaled by size with the origin at the position; the inverse maps world
    // points into decal space, and turn spins that space about the normal.
    const Matrix4D frame = FromRows(x * size, y * size, z * size, position);
    Matrix4D turn(1.0f);
    turn.RotateY(rotation);
    const Matrix4D projection = turn * frame.GetInverse();

    // Only triangles overlapping a box reaching 2·size from the position are examined.
    const Vector3D half(2.0f * size, 2.0f * size, 2.0f * size);
    const Matrix4D& m = *GetMatrix();
    const vyxPM::STriangle* triangles = m_template->GetTriangles();
    for (unsigned i = 0; i < m_template->GetNumTriangles(); ++i) {
        if (IsMaterialHidden(triangles[i].material)) continue;
        Vector3D c[3];
        for (int k = 0; k < 3; ++k) c[k] = GetVertex(triangles[i].vertex[k]) * m;
        if (!vyxLib::TriangleOverlapsBox(position, half, c[0], c[1], c[2])) continue;
        SDecalEntry entry;
        entry.triangle = i;
        for (int k = 0; k < 3; ++k) {
            const Vector3D q = c[k] * projection;
            // Offsets of 0.5 centre the decal on the position. Example: size 2, unturned, a point
            // 1 unit along x gives q.x 0.5 and u 1.0.
            entry.u[k] = q.x + 0.5f;
            entry.v[k] = q.z + 0.5f;
        }
        const auto allBelow = [](const float* f) { return f[0] < 0.0f && f[1] < 0.0f && f[2] < 0.0f; };
        const auto allAbove = [](const float* f) { return f[0] > 1.0f && f[1] > 1.0f && f[2] > 1.0f; };
        // Triangles wholly off one side of the 0..1 square are dropped; ones partly inside are
        // kept.
        if (allBelow(entry.u) || allAbove(entry.u) || allBelow(entry.v) || allAbove(entry.v)) continue;
        decal.entries.push_back(entry);
    }
    // The decal is kept even when no triangle matched.
    m_decals.push_back(std::move(decal));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing

int CPMObject::Render(IDirect3DDevice8* device, CEngine* engine) {
    if (!m_deferredDraw) return RenderNow(device, engine);
    CLevel* level = engine ? engine->GetLevel() : nullptr;
    // Only into its own level's list, which forgets it when it is deleted (a preview may draw an
    // object of another level).
    if (level && level != GetOwner()) return RenderNow(device, engine);
    // Queued only into its own level and only when shown in the current pass; queuing or skipping
    // returns 0, and the draw is counted later by RenderDeferred.
    if (level && !(engine->IsReflectionPass() && !m_reflectionDisplay)) level->QueueDeferred(this);
    return 0;
}

int CPMObject::RenderDeferred(IDirect3DDevice8* device, CEngine* engine) {
    // Deferred objects draw fully here; others get only the template's pass 0 with CCW culling and
    // blending off, without fade, links or script events.
    if (m_deferredDraw) return RenderNow(device, engine);
    if (!device || !engine || !m_template) return 0;
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    engine->SetMatrix(CEngine::MATRIX_WORLD, *GetWorldMatrix());
    engine->ApplyTransforms(device);
    return m_template->DrawMesh(device, engine, this, 0);
}

int CPMObject::RenderNow(IDirect3DDevice8* device, CEngine* engine) {
    if (!device || !engine) return 0;
    CTransformable* parent = GetParent();
    if (parent && !parent->IsRenderable()) return 0;
    const float dt = engine->GetFrameTime();
    // Alpha moves by frame time × fade direction, clamped to 0..1; direction 2 with dt 0.1 takes
    // 0.5 to 0.7.
    if (m_fadeDirection > 0) {
        m_alpha = std::min(1.0f, m_alpha + dt * static_cast<float>(m_fadeDirection));
    } else if (m_fadeDirection < 0) {
        m_alpha = std::max(0.0f, m_alpha + dt * static_cast<float>(m_fadeDirection));
    }
    if (parent) {
        // A parent model's alpha replaces the object's own fade.
        if (CPMObject* model = parent->AsPMObject()) m_alpha = model->GetAlpha();
    }
    if (m_alpha <= 0.0f) return 0;
    // Reflection passes skip objects not shown in reflections, and skip every object while
    // IsBelowWater holds.
    if (engine->IsReflectionPass() && (!m_reflectionDisplay || vyxLib::IsBelowWater(engine))) return 0;
    // The triangle link sets the local matrix before RecalcTransform builds the world matrix from
    // it.
    if (m_linkObject) ApplyTriangleLink();
    RecalcTransform();
    // A failed Render script call switches that event off for good.
    if (m_raiseRender && !CallScriptEvent(engine, "Render", 0)) m_raiseRender = false;

    D3DVIEWPORT8 own{m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height, m_viewport.minZ,
                     m_viewport.maxZ};
    // The own viewport holds only for this draw; afterwards the engine's viewport is set back.
    if (m_ownViewportOn) device->SetViewport(&own);
    const int drawn = m_template ? m_template->RenderObject(device, engine, this) : 0;
    // Only objects that drew at least one triangle are registered as drawn.
    if (drawn > 0) engine->AddDrawnObject(this, *GetWorldMatrix());
    if (m_ownViewportOn) {
        D3DVIEWPORT8 previous = engine->GetViewport();
        device->SetViewport(&previous);
    }
    if (m_raisePostRender && !CallScriptEvent(engine, "PostRender", 0)) m_raisePostRender = false;
    return drawn;
}
