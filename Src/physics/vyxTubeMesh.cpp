#include "physics/vyxTubeMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/vyxScene.h"

namespace {
constexpr float kStep = 1.2566371f;   // a fifth of a turn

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
        const float angle = static_cast<float>(side) * kStep, next = angle + kStep, u1 = u + uStep;
        const SVertex a0 = RingVertex(a, angle, radius, u, 0.0f), a1 = RingVertex(a, next, radius, u1, 0.0f);
        const SVertex b0 = RingVertex(b, angle, radius, u, vEnd), b1 = RingVertex(b, next, radius, u1, vEnd);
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
        const std::uint32_t batch = std::min(kSegmentsPerBatch, segments - done);
        const std::uint32_t count = batch * kVerticesPerSegment;
        std::uint32_t first = 0;
        void* out = buffer->Lock(count, &first);
        if (!out) break;
        std::memcpy(out, &m_vertices[static_cast<size_t>(done) * kVerticesPerSegment], count * sizeof(SVertex));
        buffer->Unlock();
        device->SetVertexShader(*buffer->GetFVF());
        device->SetStreamSource(0, buffer->GetBuffer(), sizeof(SVertex));
        if (SUCCEEDED(device->DrawPrimitive(D3DPT_TRIANGLELIST, first, batch * kTrianglesPerSegment)))
            drawn += static_cast<int>(batch * kTrianglesPerSegment);
        done += batch;
    }
    return drawn;
}
