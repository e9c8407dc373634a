// The level's water surface: a choppy spectral ocean sampled into a mesh that follows the camera,
// the caches through which physics and scripts ask for the surface height, and the device objects
// of its drawing (bump frames, render targets, buffers). Every level owns one; the engine updates
// and draws it outside the level's object list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "content/textures/vyxMaterial.h"
#include "engine/vyxConsoleCommand.h"
#include "engine/vyxEngineObject.h"
#include "environment/water/vyxWaterPasses.h"
#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3D8.h"

class COceanChoppy;
class CRippleGrid;

// The arguments of one indexed triangle-strip draw.
struct CWaterStrip {
    std::uint32_t minIndex;
    std::uint32_t vertexCount;
    std::uint32_t firstIndex;
    std::uint32_t triangleCount;
};

struct CWaterInitParams {
    float choppiness = -40.0f;
    std::int32_t log2Columns = 5;
    std::int32_t log2Rows = 5;
    float amplitude = 0.0008f;
    float wind[2] = {30.0f, 10.0f};   // x, z
    float patchWidth = 100.0f;
    float patchDepth = 100.0f;
    float waveHeightRange = 300.0f;
    float gridExtent = 300.0f;
    std::uint8_t displacementCache = 0;
    std::uint8_t ripples = 0;
};

class CWater : public CEngineObject {
public:
    static constexpr int kBumpFrames = 26;
    static constexpr int kMaxLog2Size = 8;   // 256 x 256 vertices: the last one 16-bit index still reaches
    // Waves no larger than this stay far inside float's range through every frame's arithmetic.
    static constexpr double kLargestWave = 1e30;

    // What the mesh builder takes from the frame: the camera, the frame time and the foam globals.
    struct SSurfaceInputs {
        float cameraX = 0.0f, cameraZ = 0.0f;
        float dt = 0.0f;
        float foamNormalY = 0.0f;   // FOAM_NORMALY: foam grows where the normal's y is below it
        float foamWhip = 0.0f;      // FOAM_WHIP: growth factor
        float foamFadeout = 0.0f;   // FOAM_FADEOUT: decay per second
    };

    CWater();
    ~CWater() override;

    // Rebuilds the ocean, caches and mesh (not the device objects). Log2 sizes are held to
    // 1..kMaxLog2Size (2.. with ripples) with a log line; a number that would turn the sea to NaN (not
    // finite, a negative amplitude, a size or range of 0 or less) is refused with a log line naming it
    // and the last init's value (the default before the first) is kept. False, with a log line and
    // the ocean as it was, when the waves would be too large to compute.
    bool InitOcean(const CWaterInitParams& params);
    // The mesh around the camera from the ocean's current fields, with the caches and foam.
    void BuildSurface(bool allocate, float heightScale, float gridExtent, bool useDisplacementCache,
                      bool useRipples, const SSurfaceInputs& inputs);
    // The strip index list of the grid and one strip record per strip.
    void BuildIndices(bool allocate);
    // The mesh as the vertex buffer takes it (Vertices().size() vertices), seen from `eye` (the
    // camera in the mesh's own place, before a tile's offset); the lowest vertex y. The colour
    // carries the foam in red, green and blue and, above water, the share of the mirrored pictures
    // in alpha: what the surface reflects at its angle to the eye.
    float WriteVertices(CWaterPasses::SVertex* out, bool below, const Vector3D& eye) const;
    // The surface's reflectance at an angle whose cosine (between the normal and the direction to
    // the eye) is `cosine`: 0.02 facing the eye, 1 at grazing.
    static float Reflectance(float cosine);

    // The surface height at (x, z): the running average of the vertex heights of its world cell,
    // the flat level before the first InitOcean.
    float GetHeight(const Vector3D& position) const;
    // The grid column and row of the vertex that last fell into the world cell of (x, z), or a
    // fixed pair from the position without the displacement cache.
    std::pair<std::int32_t, std::int32_t> GetDisplacement(float x, float z) const;
    void SetLevel(float y) { m_level = y; }
    float GetLevel() const { return m_level; }

    // The camera is under the surface (set by Render).
    bool IsBelow() const { return m_below; }
    void SetBelow(bool below) { m_below = below; }
    bool IsInfinite() const { return m_infinite; }
    void SetInfinite(bool on) { m_infinite = on; }
    bool IsFoam() const { return m_foam; }
    void SetFoam(bool on) { m_foam = on; }
    bool IsGodRays() const { return m_godRays; }
    float GetGodRaySize() const { return m_godRaySize; }
    void SetGodRays(bool on, float size) {
        m_godRays = on;
        m_godRaySize = size;
    }
    CRippleGrid* GetRippleGrid() const { return m_ripples.get(); }

    // The off-screen passes of the scene into the render targets, before the frame's scene.
    int RenderReflection(IDirect3DDevice8* device, CEngine* engine);
    // Light shafts under water, after the sorted transparent triangles; always 0.
    virtual int RenderCaustics(IDirect3DDevice8* device, CEngine* engine);

    // Level 0 of an A8R8G8B8 height picture as a V8U8 slope texture with a full mip chain; null on
    // any failure.
    static IDirect3DTexture8* MakeBumpFromHeight(IDirect3DDevice8* device, IDirect3DTexture8* heights);
    // The slopes of a height picture (first byte of each 4-byte pixel, edges wrapping): U from the
    // left minus the right neighbour, V from the one above minus the one below, held to -128..127.
    static std::vector<std::int8_t> BumpSlopes(const std::uint8_t* pixels, int pitch, int width, int height);
    // The savebump sequence: 31 grey 128 x 128 frames of a private ocean under `folder`.
    static int SaveBumpSequence(const char* folder, float wind, float scale, float minimum, float timestep);

    bool OnEvict() override;
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine* engine) override;
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    // "savebump" and "help" (which logs the savebump line) from the console.
    int Command(CEngine* engine, int status, void* argument) override;
    // The water's own console commands, beside the console's.
    static const std::vector<SConsoleCommand>& ConsoleCommands();

    // The current mesh and caches, for the passes and for tests.
    const COceanChoppy* GetOcean() const { return m_ocean.get(); }
    const std::vector<Vector3D>& Vertices() const { return m_vertices; }
    const std::vector<Vector3D>& Normals() const { return m_normals; }
    const std::vector<float>& VertexFoam() const { return m_vertexFoam; }
    const std::vector<float>& FoamCells() const { return m_foamCells; }
    std::vector<float>& FoamCells() { return m_foamCells; }
    const std::vector<float>& HeightCache() const { return m_heightCache; }
    const std::vector<std::uint16_t>& Indices() const { return m_indices; }
    const std::vector<CWaterStrip>& Strips() const { return m_strips; }
    std::int32_t GetIndexCount() const { return m_indexCount; }
    float GetCellSize() const;
    float GetWaveHeightRange() const { return m_waveHeightRange; }
    float GetGridExtent() const { return m_gridExtent; }
    int GetReflectionCounter() const { return m_reflectionCounter; }
    IDirect3DTexture8* GetBumpFrame(int i) const { return m_bumpFrames[i]; }
    IDirect3DTexture8* GetMirrorTarget() const { return m_mirrorTarget; }
    IDirect3DTexture8* GetRefractionTarget() const { return m_refractionTarget; }
    IDirect3DTexture8* GetReflectionTarget() const { return m_reflectionTarget; }
    // The targets as the passes take them: null while a target holds no picture of the scene.
    IDirect3DTexture8* DrawnMirror() const { return m_mirrorDrawn ? m_mirrorTarget : nullptr; }
    IDirect3DTexture8* DrawnRefraction() const { return m_refractionDrawn ? m_refractionTarget : nullptr; }
    IDirect3DTexture8* DrawnReflection() const { return m_reflectionDrawn ? m_reflectionTarget : nullptr; }

private:
    void FreeOcean();
    // The arguments of an init with every unusable number replaced by the last init's.
    CWaterInitParams Checked(const CWaterInitParams& asked) const;
    // The waves of `ocean` set up with `p` stay finite at every time.
    static bool Computable(const COceanChoppy& ocean, const CWaterInitParams& p);
    // The world cell of (x, z) in the height and displacement caches.
    std::uint32_t WorldCell(float x, float z, float cellSize) const;
    SSurfaceInputs ReadSurfaceInputs(CEngine* engine) const;
    bool CreateTargets(IDirect3DDevice8* device, CEngine* engine);
    void LoadBumpFrames(IDirect3DDevice8* device, CEngine* engine);
    // Warns of the engine textures the sea is drawn without: its texture, its foam (while shown)
    // and, while EMBM is on, the bump frames.
    void WarnMissingTextures(CEngine* engine, bool embm);
    bool CreateBuffers(IDirect3DDevice8* device, CEngine* engine);
    // The vertex buffer from the mesh, one copy per tile seen from the camera at its offset; the
    // lowest vertex y.
    float FillVertexBuffer(bool below, const Vector3D& camera, const std::vector<Vector3D>& tiles);
    // One mirrored scene into `target`: the plane through the level with the normal's y. `drawn`
    // says whether the target now holds it.
    int RenderMirrored(IDirect3DDevice8* device, CEngine* engine, IDirect3DTexture8* target, bool& drawn,
                       D3DCOLOR clear, float normalY, bool returnsZero);
    // The scene seen through the surface into the refraction target.
    int RenderRefraction(IDirect3DDevice8* device, CEngine* engine);
    const CMaterial& DrawMaterial(CEngine* engine);

    std::unique_ptr<CRippleGrid> m_ripples;
    int m_reflectionCounter = 0;
    // The textures were loaded at a reset and the first drawing since has not looked at them yet.
    bool m_texturesToCheck = false;
    float m_godRaySize = 1024.0f;
    bool m_godRays = true;
    bool m_infinite = true;
    bool m_foam = true;
    bool m_below = false;
    IDirect3DTexture8* m_mirrorTarget = nullptr;
    IDirect3DTexture8* m_refractionTarget = nullptr;
    IDirect3DTexture8* m_reflectionTarget = nullptr;
    // Each target holds a picture of the scene: drawn since the reset and kept up by the current
    // settings. A target without one is missing to the passes, which would show it black.
    bool m_mirrorDrawn = false;
    bool m_refractionDrawn = false;
    bool m_reflectionDrawn = false;
    float m_level = 0.0f;
    CMaterialRef m_material;
    // Drawn with when "water1" is missing: the default material without a mip-map bias.
    CMaterial m_fallbackMaterial;
    bool m_materialMissingLogged = false;
    float m_waveHeightRange = 300.0f;
    float m_gridExtent = 300.0f;
    std::unique_ptr<COceanChoppy> m_ocean;
    // The last init's arguments as used, or the defaults before the first init.
    CWaterInitParams m_params;
    std::vector<Vector3D> m_vertices;
    std::int32_t m_vertexCount = 0;
    std::int32_t m_indexCount = 0;
    std::vector<Vector3D> m_normals;
    std::vector<float> m_vertexFoam;
    std::vector<std::uint16_t> m_indices;
    std::vector<float> m_heightCache;
    std::vector<float> m_foamCells;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_displacementCache;
    // The camera's cell offsets of the last BuildSurface, for the texture coordinates.
    std::int32_t m_cellOffsetX = 0, m_cellOffsetZ = 0;
    std::array<IDirect3DTexture8*, kBumpFrames> m_bumpFrames{};
    IDirect3DVertexBuffer8* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* m_indexBuffer = nullptr;
    std::vector<CWaterStrip> m_strips;
};
