// A cell of 1000 units of an SCN scene's grass: the copies of the models assigned to its items'
// colours, turned, scaled and lit once and baked into one mesh, built when first drawn and
// released when the camera moves away. Items are indices into the scene's grass array, which may
// grow meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "content/scenes/vyxSCNFormat.h"
#include "content/textures/vyxTexture.h"
#include "math/vyxMath.h"
#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxD3DX8.h"

class CEngine;
class CPMTemplate;

class CSCNCluster {
public:
    // Position with one blend weight, diffuse colour, base and second texture coordinates.
    static constexpr DWORD kFVF = D3DFVF_XYZB1 | D3DFVF_DIFFUSE | D3DFVF_TEX2;
    struct SVertex {
        float position[3];
        float weight;
        D3DCOLOR colour;
        float u, v, u2, v2;
    };
    static_assert(sizeof(SVertex) == 36);

    // What `Clr` assigns to a colour key.
    struct SAssignment {
        CPMTemplate* model = nullptr;
        float minScale = 1.0f, maxScale = 1.0f;
        float ambient = 0.5f, diffuse = 0.8f;
        int percent = 50;
        bool sway = false;
    };
    using Assignments = std::unordered_map<std::uint32_t, SAssignment>;

    // What a build takes from the scene and the frame.
    struct SBuildContext {
        const std::vector<vyxSCN::SGrass>* grass = nullptr;
        const Assignments* assignments = nullptr;
        float causticScale = 256.0f;   // S: the second coordinates are (x / S, z / S)
        float light[3] = {1.0f, 1.0f, 1.0f};
        float multiply[3] = {1.0f, 1.0f, 1.0f};
        float add[3] = {0.0f, 0.0f, 0.0f};
        Vector3D sunDirection{0.0f, 1.0f, 0.0f};
        float sun[3] = {1.0f, 1.0f, 1.0f};   // the sun's diffuse colour, 0..1
    };

    struct SSubset {
        CTextureRef texture;
        bool alphaTested = false;
    };

    CSCNCluster() = default;
    ~CSCNCluster();
    CSCNCluster(const CSCNCluster&) = delete;
    CSCNCluster& operator=(const CSCNCluster&) = delete;

    // The clusters of the grass items by cell (x, y and z cells of 1000 units), in ascending key
    // order; logs "%d clusters".
    static std::vector<std::unique_ptr<CSCNCluster>> Group(const std::vector<vyxSCN::SGrass>& grass,
                                                           const Assignments& assignments);
    // The cell key of a position: cell numbers trunc(coordinate / 1000), a negative number n
    // counted as 1024 - n; x | z << 11 | y << 22.
    static std::uint32_t CellKey(const float position[3]);

    // Builds the mesh (the presence of each item is rolled at the first build). False when there is
    // nothing to draw or the mesh cannot be made; a failure is logged once and remembered until
    // ClearFailure.
    bool Build(CEngine* engine, IDirect3DDevice8* device, const SBuildContext& context);
    // Builds when there is no mesh, then draws each subset with its texture and alpha test.
    void Draw(CEngine* engine, IDirect3DDevice8* device, const SBuildContext& context);
    // Releases the mesh and its subsets; the presence flags stay, so a rebuild looks the same.
    void Release();
    void ClearFailure() { m_failed = false; }
    // Clears a present item's flag and releases the mesh; false (nothing changed) otherwise.
    bool Kill(int item);

    const Vector3D& GetBoxMin() const { return m_boxMin; }
    const Vector3D& GetBoxMax() const { return m_boxMax; }
    const Vector3D& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }
    int GetSeed() const { return m_seed; }
    const std::vector<std::uint32_t>& Items() const { return m_items; }
    bool HasPresence() const { return !m_presence.empty(); }
    bool IsPresent(int item) const {
        return item >= 0 && static_cast<std::size_t>(item) < m_presence.size() && m_presence[item];
    }
    ID3DXMesh* GetMesh() const { return m_mesh; }
    const std::vector<SSubset>& Subsets() const { return m_subsets; }
    bool IsCameraInside() const { return m_cameraInside; }
    void SetCameraInside(bool inside) { m_cameraInside = inside; }
    bool HasFailed() const { return m_failed; }

private:
    void Extend(const Vector3D& p);
    void RollPresence(const SBuildContext& context);
    bool Fail();

    Vector3D m_boxMin, m_boxMax, m_centre;
    float m_radius = 0.0f;
    int m_seed = 0;
    std::vector<std::uint32_t> m_items;   // indices into the scene's grass array
    std::vector<SSubset> m_subsets;
    ID3DXMesh* m_mesh = nullptr;
    bool m_cameraInside = false;
    std::vector<std::uint8_t> m_presence;   // empty until the first build
    bool m_failed = false;
};
