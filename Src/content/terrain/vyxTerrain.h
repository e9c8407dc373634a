// A heightmap landscape: a 1024 x 1024 picture becomes a 1025 x 1025 height grid, drawn each frame
// as a right-triangle bintree per tile, split where a precomputed error grid says the detail shows
// at the camera's distance, textured by one picture or 4 x 4 tiles, optionally with a detail
// texture, lit by packed per-vertex normals. It answers line queries and finds paths on a
// half-resolution walkability grid.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/terrain/vyxByteGrid.h"
#include "content/terrain/vyxCellGrid.h"
#include "content/terrain/vyxTerrainRadiusTable.h"
#include "content/textures/vyxTexture.h"
#include "engine/vyxEngineObject.h"
#include "platform/gfx/vyxD3D8.h"

class CFrustum;

class CTerrain : public CEngineObject {
public:
    static constexpr int kPictureSide = 1024;
    static constexpr int kGridSide = kPictureSide + 1;
    static constexpr int kPathSide = kPictureSide / 2;
    static constexpr std::uint8_t kErrorUnknown = 254;
    static constexpr int kPathPool = 5000;
    // The pool grows in steps of kPathPool up to one node per path cell, plus the start, the goal
    // and a node's four successors: a long detour can then never run the search out of nodes.
    static constexpr int kPathPoolLimit = kPathSide * kPathSide + 8;
    // Samples a line query takes at most: two per cell it crosses leave ample room.
    static constexpr int kMaxRaySamples = 8 * kGridSide;

    // The streamed vertex: position, normal, one pair of texture coordinates.
    struct SVertex {
        float x, y, z;
        float nx, ny, nz;
        float u, v;
    };
    static_assert(sizeof(SVertex) == 32);

    CTerrain();
    ~CTerrain() override;

    // Loads the picture, builds the grids and finds the textures. False (logged) for a picture that
    // cannot be read, a size other than 1024 x 1024 or a missing tile texture.
    bool Init(CEngine* engine, const std::string& name, const std::string& heightmap);
    // A picture file read through the virtual files and decoded (BMP, TGA, PNG, JPG, DDS) into
    // width x height blue, green, red pixels, bottom row first.
    static bool LoadPicture(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& bgr);
    // The height and path grids from such pixels (only green is read), and empty error, radius
    // and normal grids. False (logged) unless the picture is 1024 x 1024.
    bool SetPicture(int width, int height, const std::uint8_t* bgr);
    // Errors and radii of every vertex for `tiles` (4 x 4 tiles, else one), and the normals.
    void BuildErrorGrid(bool tiles);
    // Sum of the edge normals around a vertex, x and z doubled, packed as three bytes.
    std::uint32_t ComputePackedNormal(int column, int row) const;
    static Vector3D UnpackNormal(std::uint32_t packed);

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine* engine) override;
    bool IntersectLine(CEngine* engine, CIntersectInfo& hit, const Vector3D& from, const Vector3D& to) override;
    int Command(CEngine* engine, int status, void* argument) override;

    // The bintree of every tile for a camera: triangles (three vertices each) into `out` when it is
    // given; returns their count. `frustum` null or root culling off: nothing is culled.
    int CollectTriangles(const Vector3D& camera, const CFrustum* frustum, float errorScale, std::vector<SVertex>* out);
    // Runs the path search from world (x0, z0) to (x1, z1); the nodes' world points from start to
    // goal, empty when no path is found.
    std::vector<std::pair<float, float>> FindPath(float x0, float z0, float x1, float z1);

    // Settings (InsertTerrain and the commands set them).
    float cellSize = 97.65625f;
    float xStretch = 1.0f;
    float heightScale = 100.0f;
    float heightOffset = 0.0f;
    int subdivisionDepth = 20;
    bool normalsOn = true;
    bool rootCulling = true;

    const CByteGrid* HeightGrid() const { return m_heights.get(); }
    const CByteGrid* PathGrid() const { return m_path.get(); }
    const CByteGrid* ErrorGrid() const { return m_errors.get(); }
    const CTerrainRadiusTable* RadiusTable() const { return m_radii.get(); }
    const CDwordGrid* NormalGrid() const { return m_normals.get(); }
    bool HasTiles() const { return m_tiles; }
    float GetUScale() const { return m_uScale; }
    float GetVScale() const { return m_vScale; }
    CTexture* GetTexture(int slot) const { return m_textures[slot]; }
    CTexture* GetDetailTexture() const { return m_detail; }
    int GetTrianglesDrawn() const { return m_trianglesDrawn; }
    // World position of grid vertex (column, row).
    Vector3D VertexPosition(int column, int row) const;

private:
    template <typename Sink>
    friend class CTerrainDescent;

    void FreeGrids();
    // The error and radius of a vertex reached by offset (b, d) with half-size e; -1, -1 outside.
    void ComputeError(int x, int z, int b, int d, int e, bool squarePhase, int& error, int& radius, CShortGrid& radii);
    bool IntersectCell(int column, int row, const Vector3D& origin, const Vector3D& direction, float maxT,
                       CIntersectInfo& hit);
    bool LoadTextures(CEngine* engine, const std::string& name);

    std::unique_ptr<CByteGrid> m_heights;
    std::unique_ptr<CByteGrid> m_path;
    std::array<CTexture*, 16> m_textures{};
    CTextureRef m_detail;   // counted: the script may unuse "detail" while the terrain lives
    D3DMATERIAL8 m_material{};
    std::unique_ptr<CByteGrid> m_errors;
    std::unique_ptr<CTerrainRadiusTable> m_radii;
    std::unique_ptr<CDwordGrid> m_normals;
    bool m_tiles = false;
    float m_uScale = 1.0f / kGridSide;
    float m_vScale = 1.0f / kGridSide;
    int m_trianglesDrawn = 0;
    float m_mipBias = 0.0f;
};
