// The five-sided tube that ropes and segment chains are drawn as: each segment joins two rings
// (a centre and two axes across the tube) with ten triangles, thirty vertices of position, normal
// and one texture coordinate pair. The vertices are built on the CPU each frame and drawn from the
// engine's dynamic vertex buffer in batches that fit it.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vyxVector3D.h"

class CEngine;
class CMaterial;
class CTexture;
struct IDirect3DDevice8;

class CTubeMesh {
public:
    static constexpr int kSides = 5;
    static constexpr int kVerticesPerSegment = 30;
    static constexpr int kTrianglesPerSegment = 10;
    // 102 segments (3,060 vertices) fill the engine's 3,072-vertex buffer as far as whole segments go.
    static constexpr std::uint32_t kSegmentsPerBatch = 102;

    struct SVertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static_assert(sizeof(SVertex) == 32);

    // A ring: its centre and the two axes the sides are laid out with (sin along `sinAxis`, cos
    // along `cosAxis`).
    struct SRing {
        Vector3D centre;
        Vector3D sinAxis;
        Vector3D cosAxis;
    };

    void Clear() { m_vertices.clear(); }
    // Appends one segment from ring a to ring b: u grows by uStep per side, v runs from 0 at a to
    // vEnd at b. Normals run from each ring's centre toward its ring point (unit for unit axes).
    void AddSegment(const SRing& a, const SRing& b, float radius, float uStep, float vEnd);
    const std::vector<SVertex>& Vertices() const { return m_vertices; }
    std::uint32_t SegmentCount() const { return static_cast<std::uint32_t>(m_vertices.size() / kVerticesPerSegment); }

    // The states every tube draws with: world identity, the texture (or none) modulated by the
    // incoming colour in stage 0, wrapped, stages 1 and 2 off, the material, lighting with light 0
    // when the engine's lights are on. The caller adds its alpha and fog states.
    static void ApplyStates(IDirect3DDevice8* device, CEngine* engine, CTexture* texture, const CMaterial* material);
    // The centre of the points and the largest distance of one from it.
    static float Bounds(const std::vector<Vector3D>& points, Vector3D& centre);

    // Draws the segments as triangle lists from the engine's 32-byte dynamic buffer, at most
    // kSegmentsPerBatch a draw; the device states are the caller's. Stops at a lock that fails.
    // The triangles drawn.
    int Draw(IDirect3DDevice8* device, CEngine* engine) const;

private:
    std::vector<SVertex> m_vertices;
};
