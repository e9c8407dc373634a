/*
 * Group buckets grass item indices by a packed cell key in a std::map and bounds each cluster by
 * its items' positions and their assigned models' translated boxes. Build rolls each item's
 * presence once, then fills a system-memory D3DX mesh with every present item's model copy, lit
 * and colour-graded per vertex. It sorts the faces by attribute and keeps a write-only clone.
 * Before its per-copy draws it reseeds the random stream with the cluster's own seed, so a rebuild
 * after Release places the same copies the same way. Draw builds on demand and draws one subset
 * per material entry.
 */
#include "content/scenes/vyxSCNCluster.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>

#include "content/models/vyxPMTemplate.h"
#include "content/scenes/vyxSCNVertexVariants.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxLog.h"
#include "engine/vyxReleaseInterface.h"
#include "engine/vyxScene.h"
#include "math/vyxMathFunctions.h"
#include "platform/system/vyxRandom.h"

namespace {

using vyxPlatform::CRandom;

// A cell number: trunc(coordinate / 1000); a negative one n counts as 1024 - n.
std::uint32_t Cell(float coordinate) {
    // Worked example: 2500.7 gives trunc(2.5007) = 2, and -1500 gives -1.
    const float t = std::trunc(coordinate * 0.001f);
    // Far outside any scene (or NaN): the cell of the origin rather than an undefined conversion.
    const int n = std::isfinite(t) && std::fabs(t) < 1e9f ? static_cast<int>(t) : 0;
    // Negative cells are moved above 1024 so they stay apart from positive ones: -1 becomes 1025
    // and -2 becomes 1026.
    return static_cast<std::uint32_t>(n < 0 ? 1024 - n : n);
}

const CSCNCluster::SAssignment* FindAssignment(const CSCNCluster::Assignments& map, std::uint32_t colour) {
    const auto it = map.find(colour);
    // An entry without a model counts as unassigned, so its items add no model box and are never
    // present.
    return it != map.end() && it->second.model ? &it->second : nullptr;
}

// Yields multiples of 1/255 from 0 up to 254/255.
float RandomFraction() { return static_cast<float>(CRandom::Next() % 255) / 255.0f; }

}  // namespace

CSCNCluster::~CSCNCluster() { Release(); }

std::uint32_t CSCNCluster::CellKey(const float position[3]) {
    // x takes bits 0–10, z bits 11–21 and y bits 22 and up. Cells x = 1, z = 2, y = 0 give 1 | 2
    // << 11 = 4097.
    return Cell(position[0]) | Cell(position[2]) << 11 | Cell(position[1]) << 22;
}

std::vector<std::unique_ptr<CSCNCluster>> CSCNCluster::Group(const std::vector<vyxSCN::SGrass>& grass,
                                                             const Assignments& assignments) {
    std::map<std::uint32_t, std::vector<std::uint32_t>> cells;
    // The ordered map is what makes the clusters come out in ascending key order.
    for (std::uint32_t i = 0; i < grass.size(); ++i) cells[CellKey(grass[i].position)].push_back(i);
    std::vector<std::unique_ptr<CSCNCluster>> clusters;
    for (auto& [key, items] : cells) {
        auto cluster = std::make_unique<CSCNCluster>();
        // The box starts inverted so the first Extend sets both corners.
        cluster->m_boxMin = Vector3D(FLT_MAX, FLT_MAX, FLT_MAX);
        cluster->m_boxMax = Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        // Each cluster's seed is drawn once here, and Build reseeds the random stream from it.
        cluster->m_seed = CRandom::Next();
        cluster->m_items = std::move(items);
        for (std::uint32_t item : cluster->m_items) {
            const vyxSCN::SGrass& g = grass[item];
            const Vector3D p(g.position[0], g.position[1], g.position[2]);
            cluster->Extend(p);
            if (const SAssignment* a = FindAssignment(assignments, g.colour)) {
                BoundingBox box;
                // The model's box is only translated to the item, not turned or scaled as the
                // built copies are.
                box.SetTransformed(a->model->GetBoxMin(), a->model->GetBoxMax(), Matrix4D::Translation(p));
                cluster->Extend(box.min);
                cluster->Extend(box.max);
            }
        }
        cluster->m_centre = (cluster->m_boxMin + cluster->m_boxMax) * 0.5f;
        // The half diagonal reaches every box corner from the centre, so the sphere encloses the
        // box before the 300 margin is added.
        cluster->m_radius = (cluster->m_boxMax - cluster->m_boxMin).Length() * 0.5f + 300.0f;
        clusters.push_back(std::move(cluster));
    }
    vyxLib::LogPrint("%d clusters", static_cast<int>(clusters.size()));
    return clusters;
}

void CSCNCluster::Extend(const Vector3D& p) {
    m_boxMin = Vector3D(std::min(m_boxMin.x, p.x), std::min(m_boxMin.y, p.y), std::min(m_boxMin.z, p.z));
    m_boxMax = Vector3D(std::max(m_boxMax.x, p.x), std::max(m_boxMax.y, p.y), std::max(m_boxMax.z, p.z));
}

void CSCNCluster::Release() {
    vyxLib::ReleaseInterface(m_mesh);
    // Clearing the subsets keeps Draw's loop from outliving the mesh.
    m_subsets.clear();
}

bool CSCNCluster::Kill(int item) {
    if (!IsPresent(item)) return false;
    m_presence[item] = 0;
    Release();
    // Clearing the failure lets the next Draw retry the build without the killed item.
    m_failed = false;
    return true;
}

void CSCNCluster::RollPresence(const SBuildContext& context) {
    // Items past the end of the grass array, and colours with no assignment, stay absent.
    m_presence.assign(m_items.size(), 0);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] >= context.grass->size()) continue;
        if (const SAssignment* a = FindAssignment(*context.assignments, (*context.grass)[m_items[i]].colour))
            m_presence[i] = CRandom::Next() % 100 < a->percent ? 1 : 0;
    }
}

bool CSCNCluster::Fail() {
    Release();
    // Remembered: the same build would fail again every frame.
    m_failed = true;
    return false;
}

bool CSCNCluster::Build(CEngine* engine, IDirect3DDevice8* device, const SBuildContext& context) {
    Release();
    // A remembered failure stops every build until ClearFailure or Kill resets it.
    if (m_failed || !device || !context.grass || !context.assignments || m_items.empty()) return false;
    // Presence is rolled only once and before the reseed below, so a rebuild keeps the same items.
    if (m_presence.empty()) RollPresence(context);

    // The present items with their assignment, in order.
    std::vector<std::pair<const vyxSCN::SGrass*, const SAssignment*>> present;
    DWORD vertices = 0, triangles = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!m_presence[i] || m_items[i] >= context.grass->size()) continue;
        const vyxSCN::SGrass& g = (*context.grass)[m_items[i]];
        const SAssignment* a = FindAssignment(*context.assignments, g.colour);
        if (!a) continue;
        present.emplace_back(&g, a);
        vertices += a->model->GetNumVertices();
        triangles += a->model->GetNumTriangles();
    }
    if (vertices == 0 || triangles == 0) {
        // Nothing of this cell is ever drawn.
        m_presence.clear();
        // With no items left, later builds return at the empty check above without touching the
        // device.
        m_items.clear();
        return false;
    }

    // Releases a half-made mesh, logs the totals and marks the cluster failed.
    const auto cannotCreate = [&](ID3DXMesh* made) {
        if (made) made->Release();
        vyxLib::LogPrint("CSCNCluster: failed to create mesh (%d vtx,%d tri)", static_cast<int>(vertices),
                         static_cast<int>(triangles));
        return Fail();
    };
    ID3DXMesh* mesh = nullptr;
    if (FAILED(D3DXCreateMeshFVF(triangles, vertices, D3DXMESH_SYSTEMMEM, kFVF, device, &mesh)) || !mesh)
        return cannotCreate(nullptr);
    BYTE* vertexBytes = nullptr;
    BYTE* indexBytes = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, &vertexBytes)) || FAILED(mesh->LockIndexBuffer(0, &indexBytes)) ||
        FAILED(mesh->LockAttributeBuffer(0, &attributes)) || !vertexBytes || !indexBytes || !attributes)
        return cannotCreate(mesh);
    auto* out = reinterpret_cast<SVertex*>(vertexBytes);
    auto* indices = reinterpret_cast<std::uint16_t*>(indexBytes);
    // The box is rebuilt from the baked vertices, replacing the one Group made.
    m_boxMin = Vector3D(FLT_MAX, FLT_MAX, FLT_MAX);
    m_boxMax = Vector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    const Vector3D& sun = context.sunDirection;
    // A zero scale gives second coordinates of zero instead of a division by zero.
    const float inverseS = context.causticScale != 0.0f ? 1.0f / context.causticScale : 0.0f;

    // Reseeding repeats the rotation, scale and jitter draws on every rebuild.
    CRandom::Seed(static_cast<std::uint32_t>(m_seed));
    std::map<const CPMTemplate*, DWORD> firstSubsets;
    DWORD base = 0, face = 0;
    for (const auto& [g, a] : present) {
        const CPMTemplate& model = *a->model;
        // A model's materials are appended once, on its first copy, and later copies reuse that
        // range. Model A with 2 materials then B with 3 gives A subsets 0–1 and B 2–4.
        auto [slot, added] = firstSubsets.try_emplace(&model, static_cast<DWORD>(m_subsets.size()));
        if (added) {
            for (unsigned m = 0; m < model.GetNumMaterials(); ++m) {
                const std::string& name = model.GetTextureName(m);
                if (engine) engine->LoadTexture(".\\textures\\", name, 0, D3DFMT_UNKNOWN);
                // Without an engine, subsets have no texture and Draw skips the bind.
                m_subsets.push_back({engine ? engine->FindTexture(name) : nullptr,
                                     (model.GetMaterials()[m].flags & vyxSCN::kMaterialAlphaTested) != 0});
            }
        }
        const DWORD firstSubset = slot->second;
        const Vector3D item(g->position[0], g->position[1], g->position[2]);
        Vector3D n(g->normal[0], g->normal[1], g->normal[2]);
        const float h = model.GetBoxMax().y - model.GetBoxMin().y;
        bool sway = a->sway;
        // Models taller than 1000 stand upright and always sway, whatever the assignment says.
        if (std::fabs(h) > 1000.0f) {
            n = Vector3D(0.0f, 1.0f, 0.0f);
            sway = true;
        }
        // Copies facing away from the sun still get half brightness.
        const float brightness = std::max(kivMath::Dot(sun, n), 0.5f);
        float diffuseTerm[3], ambientTerm[3];
        for (int c = 0; c < 3; ++c) {
            diffuseTerm[c] = context.sun[c] * a->diffuse * brightness * 255.0f;
            ambientTerm[c] = context.sun[c] * 255.0f * a->ambient * 0.8f;
        }
        Matrix4D m(1.0f);
        m.RotateY(RandomFraction() * 2.0f * std::numbers::pi_v<float>);
        // The Y turn is applied before the inverse ground orientation, and scale and position are
        // set on the result afterwards.
        m = m * vyxLib::SurfaceOrientation(n).GetInverse();
        const float scale = a->minScale + RandomFraction() * (a->maxScale - a->minScale);
        m.SetScale(Vector3D(scale, scale, scale));
        m.SetPosition(item);
        const float height = h * scale;
        // The jitter lies in 0.9 up to 1.1 and stretches the model's height before the transform.
        const float jitter = RandomFraction() * 0.2f + 0.9f;

        const Vector3D* positions = model.GetVertices();
        const Vector3D* normals = model.GetNormals();
        for (unsigned v = 0; v < model.GetNumVertices(); ++v) {
            const Vector3D p = Vector3D(positions[v].x, positions[v].y * jitter, positions[v].z) * m;
            SVertex& vertex = out[base + v];
            vertex.position[0] = p.x;
            vertex.position[1] = p.y;
            vertex.position[2] = p.z;
            vertex.u2 = p.x * inverseS;
            vertex.v2 = p.z * inverseS;
            vertex.u = vertex.v = 0.0f;
            vertex.weight = 1.0f;
            // Only vertices above the item's base bend. Half-way up, with a trigonometric sum of 1
            // and a zero sine factor, bend = 1 × 0.6 × 0.5 = 0.3, giving weight 0.7.
            if (sway && p.y > item.y && height > 0.0f) {
                const float bend = std::fabs(std::cos(0.002f * p.z) + std::sin(0.002f * p.x)) *
                                   (std::fabs(std::sin(0.01f * p.y)) * 0.4f + 0.6f) * (p.y - item.y) / height;
                vertex.weight = std::clamp(1.0f - bend, 0.0f, 1.0f);
            }
            const Vector3D normal = normals ? kivMath::TransformDirection(normals[v], m) : Vector3D(0.0f, 1.0f, 0.0f);
            float w = std::max(kivMath::Dot(sun, normal), 0.0f);
            // Light fades with depth below zero: the factor is 0.65 at -3500 and 0.3 at -7000, and
            // the result never drops below zero.
            if (p.y < 0.0f) w = std::max(w * ((1.0f - (-p.y / 7000.0f)) * 0.7f + 0.3f), 0.0f);
            D3DCOLOR colour = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                int value = CSCNVertexVariants::ByteOf(diffuseTerm[c] * w + ambientTerm[c]);
                value = CSCNVertexVariants::ByteOf((static_cast<float>(value) + context.add[c]) * context.multiply[c]);
                value = CSCNVertexVariants::ByteOf(static_cast<float>(value) * context.light[c]);
                // Each channel passes three clamped stages and lands red in bits 16–23, green in
                // 8–15 and blue in 0–7, over an opaque alpha.
                colour |= static_cast<D3DCOLOR>(value) << (16 - 8 * c);
            }
            vertex.colour = colour;
            Extend(p);
        }
        const vyxPM::STriangle* tris = model.GetTriangles();
        for (unsigned t = 0; t < model.GetNumTriangles(); ++t, ++face) {
            for (int c = 0; c < 3; ++c) {
                // `base` offsets the model's own vertex numbers into the combined buffer.
                const DWORD index = base + tris[t].vertex[c];
                indices[face * 3 + c] = static_cast<std::uint16_t>(index);
                model.GetCornerUV(t, c, out[index].u, out[index].v);
            }
            // This attribute is the subset index Draw passes to DrawSubset.
            attributes[face] = firstSubset + tris[t].material;
        }
        base += model.GetNumVertices();
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    // The buffers must be unlocked before adjacency and optimisation read the mesh.
    mesh->UnlockVertexBuffer();

    std::vector<DWORD> adjacency(static_cast<std::size_t>(triangles) * 3);
    mesh->GenerateAdjacency(0.0f, adjacency.data());
    // Sorting by attribute groups each subset's faces, so each DrawSubset call covers one
    // material.
    mesh->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr);
    ID3DXMesh* clone = nullptr;
    const HRESULT cloned = mesh->CloneMeshFVF(D3DXMESH_WRITEONLY, kFVF, device, &clone);
    // The system-memory mesh is released whether or not the clone was made.
    mesh->Release();
    if (FAILED(cloned) || !clone) {
        vyxLib::LogPrint("CSCNCluster: failed to clone mesh");
        return Fail();
    }
    m_mesh = clone;
    return true;
}

void CSCNCluster::Draw(CEngine* engine, IDirect3DDevice8* device, const SBuildContext& context) {
    // A failed build returns at its failure check each frame instead of rebuilding.
    if (!m_mesh && !Build(engine, device, context)) return;
    for (DWORD i = 0; i < m_subsets.size(); ++i) {
        // The alpha test is set per subset, because a subset's materials may differ in that flag.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, m_subsets[i].alphaTested ? TRUE : FALSE);
        if (m_subsets[i].texture) m_subsets[i].texture->Bind(device, 0);
        m_mesh->DrawSubset(i);
    }
}
