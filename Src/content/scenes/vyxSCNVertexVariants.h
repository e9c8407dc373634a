// The vertex buffer contents of an SCN scene: each vertex becomes one buffer vertex per distinct
// set of texture coordinates its face corners give it, with its colour baked through the scene's
// colour and light factors; the faces learn the buffer numbers of their corners.
#pragma once

#include <cstdint>
#include <vector>

#include "content/scenes/vyxSCNSubMesh.h"
#include "platform/gfx/vyxD3D8Types.h"

class CSCNVertexVariants {
public:
    // Position, diffuse colour, base and second texture coordinates.
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    static constexpr UINT kStride = 32;
    // Position, normal, base coordinates, tangent, binormal, colour: the tangent-space shader's input.
    static constexpr UINT kTangentStride = 60;
    // Corners whose four coordinates all differ by less than this share a buffer vertex.
    static constexpr float kShareTolerance = 0.001f;

    struct SVertex {
        float position[3];
        D3DCOLOR colour;
        float u, v, u2, v2;
    };
    static_assert(sizeof(SVertex) == kStride);
    struct STangentVertex {
        float position[3];
        float normal[3];
        float u, v;
        float tangent[3];
        float binormal[3];
        D3DCOLOR colour;
    };
    static_assert(sizeof(STangentVertex) == kTangentStride);

    struct SOptions {
        bool lightmaps = false;      // second coordinates from the light map, else the caustic projection
        bool tangents = false;       // 60-byte vertices with the sub-meshes' tangent frames
        float causticScale = 512.0f; // the projection's world size of one texture repeat
        float multiply[3] = {1.0f, 1.0f, 1.0f};   // ClrFactor
        float add[3] = {0.0f, 0.0f, 0.0f};
        float light[3] = {1.0f, 1.0f, 1.0f};      // LightFactor
    };

    // The face corner that made a buffer vertex.
    struct SSource {
        std::uint32_t subMesh;
        std::uint32_t corner;   // face x 3 + corner
    };

    // Numbers the buffer vertices, vertex after vertex, sub-mesh after sub-mesh: every face index
    // entry gets its corners' numbers, and `sources` the corner that made each. Returns the count.
    static std::uint32_t Number(std::vector<CSCNSubMesh>& subMeshes, const SOptions& options,
                                std::vector<SSource>& sources);
    // Writes the numbered vertices (Stride bytes each) to `out`.
    static void Fill(const std::vector<CSCNSubMesh>& subMeshes, const SOptions& options,
                     const std::vector<SSource>& sources, void* out);
    // Both into a byte array; returns the vertex count.
    static std::uint32_t Build(std::vector<CSCNSubMesh>& subMeshes, const SOptions& options,
                               std::vector<std::uint8_t>& bytes);
    static UINT Stride(const SOptions& options) { return options.tangents ? kTangentStride : kStride; }
    // A colour channel truncated toward zero and held to 0..255 (NaN gives 0).
    static int ByteOf(float value) {
        if (!(value > 0.0f)) return 0;
        return value >= 255.0f ? 255 : static_cast<int>(value);
    }
    // A vertex colour through the colour factors then the light factors; alpha kept.
    static D3DCOLOR BakeColour(std::uint32_t colour, const SOptions& options);
};
