/*
 * Builds and draws the tubes for ropes and segment chains. AddSegment turns two rings into thirty
 * vertices through RingVertex and appends them to one vertex list. Draw copies that list into the
 * engine's dynamic buffer batch by batch and issues triangle lists. ApplyStates sets the device
 * states the tubes share, and Bounds gives a sphere around a set of points. A caller clears the
 * mesh, adds its segments, applies the states and then draws.
 */
#include "physics/vyxTubeMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/textures/vyxMaterial.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxScene.h"
#include "engine/vyxStageStates.h"

namespace {
constexpr float kStep = 1.2566371f;   // a fifth of a turn

// The position is the centre plus the direction times the radius. The direction is a unit normal
// only when sinAxis and cosAxis are unit length and at right angles.
CTubeMesh::SVertex RingVertex(const CTubeMesh::SRing& ring, float angle, float radius, float u, float v) {
    // The direction from the centre to the ring point: unit length for unit, square axes.
    const Vector3D n = ring.sinAxis * std::sin(angle) + ring.cosAxis * std::cos(angle);
    const Vector3D p = ring.centre + n * radius;
    return {p.x, p.y, p.z, n.x, n.y, n.z, u, v};
}
}  // namespace

void CTubeMesh::AddSegment(const SRing& a, const SRing& b, float radius, float uStep, float vEnd) {
    float u = 0.0f;
    for (int side = 0; side < kSides; ++side) {
        // Side k spans angles k and k+1 fifths of a turn, so five sides close the ring. u runs
        // from 0 to 5 × uStep, so a uStep of 0.2 wraps the texture once around the tube.
        const float angle = static_cast<float>(side) * kStep, next = angle + kStep, u1 = u + uStep;
        const SVertex a0 = RingVertex(a, angle, radius, u, 0.0f), a1 = RingVertex(a, next, radius, u1, 0.0f);
        const SVertex b0 = RingVertex(b, angle, radius, u, vEnd), b1 = RingVertex(b, next, radius, u1, vEnd);
        // Each side is two triangles (a0, b1, a1 and a0, b0, b1), so six vertices per side give
        // thirty for the five sides.
        m_vertices.insert(m_vertices.end(), {a0, b1, a1, a0, b0, b1});
        u = u1;
    }
}

int CTubeMesh::Draw(IDirect3DDevice8* device, CEngine* engine) const {
    CDynamicVB<32>* buffer = engine && device ? engine->DynamicVBs().PositionNormalTex() : nullptr;
    if (!buffer) return 0;
    const std::uint32_t segments = SegmentCount();
    int drawn = 0;
    for (std::uint32_t done = 0; done < segments;) {
        // Example: 250 segments are drawn as batches of 102, 102 and 46, and each batch is at most
        // 3,060 vertices.
        const std::uint32_t batch = std::min(kSegmentsPerBatch, segments - done);
        const std::uint32_t count = batch * kVerticesPerSegment;
        std::uint32_t first = 0;
        void* out = buffer->Lock(count, &first);
        // A failed lock ends the draw; the segments not yet copied are neither drawn nor counted.
        if (!out) break;
        std::memcpy(out, &m_vertices[static_cast<size_t>(done) * kVerticesPerSegment], count * sizeof(SVertex));
        buffer->Unlock();
        device->SetVertexShader(*buffer->GetFVF());
        device->SetStreamSource(0, buffer->GetBuffer(), sizeof(SVertex));
        // The draw starts at the vertex index that Lock reported. Only draws that succeed add to
        // the triangle count.
        if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, first, batch * kTrianglesPerSegment)))
            drawn += static_cast<int>(batch * kTrianglesPerSegment);
        done += batch;
    }
    return drawn;
}

void CTubeMesh::ApplyStates(IDirect3DDevice8* device, CEngine* engine, CTexture* texture, const CMaterial* material) {
    // The vertices are built at their final positions, so the world matrix is identity.
    engine->SetMatrix(CEngine::MATRIX_WORLD, Matrix4D(1.0f));
    engine->ApplyTransforms(device);
    if (texture) {
        texture->Bind(device, 0);
    } else {
        device->SetTexture(0, nullptr);
    }
    device->SetTexture(1, nullptr);
    vyxLib::SetColourStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    vyxLib::SetAddressing(device, 0, D3DTADDRESS_WRAP);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    vyxLib::DisableStage(device, 1);
    vyxLib::DisableStage(device, 2);
    if (material) device->SetMaterial(&material->colours);
    // Lighting follows the engine's IsSkyEnabled, and light 0 is switched on only then.
    const bool lights = engine->IsSkyEnabled();
    device->SetRenderState(D3DRS_LIGHTING, lights ? TRUE : FALSE);
    if (lights) device->LightEnable(0, TRUE);
}

float CTubeMesh::Bounds(const std::vector<Vector3D>& points, Vector3D& centre) {
    centre = Vector3D();
    // With no points, the centre stays at the origin and the radius is 0.
    if (points.empty()) return 0.0f;
    for (const Vector3D& p : points) centre += p;
    centre /= static_cast<float>(points.size());
    float r = 0.0f;
    // Example: the points (0,0,0) and (2,0,0) give the centre (1,0,0) and a radius of 1.
    for (const Vector3D& p : points) r = std::max(r, (p - centre).Length());
    return r;
}
