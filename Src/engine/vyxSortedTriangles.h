// The engine's transparent triangles of one frame: sources hand single triangles over during the
// update and render, and the end of the normal render pass draws them back to front, neighbours of
// equal state in one batch, through the engine's 40-byte dynamic vertex buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/vyxRefCounted.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"

class CEngine;
class CTexture;
class CTextureStages;
using CTextureRef = CRef<CTexture>;

class CSortedTriangles {
public:
    static constexpr DWORD kFVF = 0x212;   // XYZ, NORMAL, TEX2
    static constexpr int kBlendKinds = 18;
    static constexpr int kMaxBatch = 1024;

    struct SVertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
        float u2, v2;
    };

    struct STriangle {
        int firstVertex = 0;
        float depth = 0.0f;   // view-space z of the centroid
        D3DCOLOR textureFactor = 0;
        CTexture* texture = nullptr;   // held in m_held until Clear: a script may unuse it before the frame draws it
        int blendKind = 0;
        std::int16_t material = -1;   // level material index
        bool clamp = false;
    };

    // Out of line, where the held textures are complete.
    explicit CSortedTriangles(CEngine& engine);
    ~CSortedTriangles();
    CSortedTriangles(const CSortedTriangles&) = delete;
    CSortedTriangles& operator=(const CSortedTriangles&) = delete;

    // Room for n more triangles; false (logged) for a count that cannot be held.
    bool ReserveSortedTriangles(int n);
    // A level material's index or -1 (none): what a triangle's material can be.
    static bool IsMaterialIndex(int material) { return material >= -1 && material <= INT16_MAX; }
    // The next three vertices to write, or null (logged) for a blend kind outside 0 to 17 or a
    // material that is no material index.
    SVertex* PrepareSortedTriangle(int material, int blendKind, D3DCOLOR textureFactor);
    SVertex* PrepareSortedTexturedTriangle(CTexture* texture, int blendKind, D3DCOLOR textureFactor,
                                           bool clamp);
    // Takes the prepared triangle; returns the triangle count (unchanged when nothing was prepared).
    int AddSortedTriangle();
    // n triangles of one texture, kind and addressing at once (a particle source's sprites): the
    // next 3n vertices to write, or null (logged) for a bad kind or count. AddSortedTriangles then
    // takes them all, triangle i with factors[i], as n prepares and adds in turn would.
    // `depths`, when given, are the triangles' Depth as the caller worked them out while writing
    // them (the vertices still at hand).
    SVertex* PrepareSortedTexturedTriangles(int n, CTexture* texture, int blendKind, bool clamp);
    int AddSortedTriangles(const D3DCOLOR* factors, const float* depths = nullptr);
    // The engine's view matrix, looked up once.
    const Matrix4D& View();
    // View-space z of a triangle's centroid (divided by w for a view that has one): its sorting
    // depth. Only the z and w of the point transform: this runs for every transparent triangle.
    static float Depth(const Matrix4D& view, const SVertex* v) {
        const Vector3D centroid =
            Vector3D(v[0].x + v[1].x + v[2].x, v[0].y + v[1].y + v[2].y, v[0].z + v[1].z + v[2].z) * 0.33333334f;
        const kivMath::Vector4D* m = view.m;
        const float depth = centroid.x * m[0].z + centroid.y * m[1].z + centroid.z * m[2].z + m[3].z;
        const float w = centroid.x * m[0].w + centroid.y * m[1].w + centroid.z * m[2].w + m[3].w;
        return w != 1.0f ? depth * (1.0f / w) : depth;
    }
    // Draw order back to front (equal depths in the order added) and the batch sizes.
    void CollectSortedTriangles();
    // Triangles drawn, or -1 when the vertex format cannot be set.
    int RenderSortedTriangles(IDirect3DDevice8* device);

    // A vertical quad facing the camera (rain).
    void AddStreak(const Vector3D& position, float width, float length, CTexture* texture,
                   int blendKind, D3DCOLOR textureFactor);
    // A camera-facing square (flares, the sun halo).
    void AddSprite(const Vector3D& position, float size, CTexture* texture, int blendKind, float originU,
                   float originV, D3DCOLOR textureFactor);

    // The end of a frame: the arrays are kept for the next.
    void Clear();
    // Forgets the last draw order and batches; the triangles stay for this frame's pass.
    void ClearBatches() {
        m_drawOrder.clear();
        m_batchSizes.clear();
    }
    // At each eviction.
    void Free();

    int GetTriangleCount() const { return m_triangleCount; }
    int GetVertexCount() const { return m_vertexCount; }
    const std::vector<int>& GetDrawOrder() const { return m_drawOrder; }
    const std::vector<int>& GetBatchSizes() const { return m_batchSizes; }
    const STriangle& GetTriangle(int index) const { return m_triangles[index]; }
    const SVertex& GetVertex(int index) const { return m_vertices[index]; }

private:
    enum EGroup { GROUP_ALPHA, GROUP_ADDITIVE, GROUP_COLOUR };

    // The next record with its first vertex and kind set, or null (logged) for a bad kind.
    STriangle* Prepare(int blendKind);
    // Keeps a triangle's texture alive until Clear.
    void Hold(CTexture* texture);
    // The current level's material of that index, null when there is none.
    CTextureStages* LevelMaterial(int index) const;
    void SetBlend(IDirect3DDevice8* device, EGroup group, D3DBLEND source, D3DBLEND destination, int alphaTest);
    void SetupBlend(IDirect3DDevice8* device, const STriangle& first, bool kindChanged, bool materialChanged);
    void SetupStages(IDirect3DDevice8* device, int kind);
    void BindTexture(IDirect3DDevice8* device, const STriangle& first);
    // One quad as the triangles (a, b, c) and (c, b, d), texture covering it.
    void AddQuad(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& d,
                 CTexture* texture, int blendKind, D3DCOLOR textureFactor, const float* second);

    CEngine& m_engine;
    const Matrix4D* m_view = nullptr;   // the engine's view matrix, looked up at the first triangle
    std::vector<SVertex> m_vertices;   // sized to the capacity
    int m_vertexCount = 0;
    std::vector<STriangle> m_triangles;
    int m_triangleCount = 0;
    bool m_prepared = false;
    // Triangles prepared together, waiting for AddSortedTriangles.
    struct SRun {
        int count = 0;
        CTextureRef texture;
        int blendKind = 0;
        bool clamp = false;
    } m_run;
    // One reference per texture run of the frame's triangles, rather than one per triangle.
    std::vector<CTextureRef> m_held;
    std::vector<std::uint64_t> m_keys;
    std::vector<int> m_drawOrder;
    std::vector<int> m_batchSizes;
    EGroup m_group = GROUP_COLOUR;
    int m_cachedMaterial = -1;
    bool m_materialCached = false;
};
