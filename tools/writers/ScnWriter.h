// Writes ".scn" scene files: sub-meshes of coloured vertices and textured faces, and the extras
// (helpers, grass items, references to script-made objects, cameras, materials), as version 1 or 2.
// Used by the tests (damaged files through the layout of what was written), the demo build and
// pelagon-tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WriterUtil.h"
#include "content/scenes/vyxSCNImage.h"

namespace vyxWriters {

class CScnWriter {
public:
    using Vec3 = std::array<float, 3>;

    // Where the blocks of the last build begin, for tests that cut or damage a file.
    struct Layout {
        std::vector<std::size_t> subMeshes, vertices, faces;
        std::size_t helpers = 0, grass = 0, references = 0, cameras = 0, materials = 0, end = 0;
    };

    // The version byte (signed); 1 by default. It decides how references are stored.
    void SetVersion(int version) { m_version = version; }
    void SetLightmapFolder(const std::string& folder) { m_lightmapFolder = folder; }
    int AddSubMesh(const std::string& name, bool blendBorders = false);
    // Into the last sub-mesh (one is made when there is none). Colour A8R8G8B8.
    int AddVertex(float x, float y, float z, std::uint32_t colour = 0xFFFFFFFF);
    // Texture coordinates (u0, v0, u1, v1, u2, v2) as the engine draws them: the file stores each v
    // negated. The light-map pairs likewise.
    int AddFace(int a, int b, int c, std::uint32_t material, const std::array<float, 6>& uv,
                const std::array<float, 6>& lightmapUV = {});
    int AddHelper(const std::string& name, float x, float y, float z);
    int AddGrass(const Vec3& position, const Vec3& normal, int r, int g, int b);
    // A reference at `position` turned by `yaw` radians about y (row-vector rotation), written in the
    // form of the file's version: the reader gives back this placement.
    int AddReference(const std::string& type, const std::string& argument, const Vec3& position, float yaw = 0.0f);
    // The 16 transform floats exactly as stored.
    int AddRawReference(const std::string& text, const std::array<float, 16>& transform);
    int AddCamera(const std::string& name, const Vec3& eye, const Vec3& target);
    int AddMaterial(const std::string& name, std::uint8_t flags = 0);
    // The header's scene box; by default the bounds of every vertex.
    void SetBox(const Vec3& min, const Vec3& max) { m_box = std::array<Vec3, 2>{min, max}; }

    // Adds what a text description holds, one statement a line ('#' starts a comment line):
    //   version N
    //   lightmaps FOLDER
    //   mesh NAME [blend]
    //   vertex X Y Z [R G B [A]]
    //   face A B C MATERIAL U0 V0 U1 V1 U2 V2 [LU0 LV0 LU1 LV1 LU2 LV2]
    //   helper NAME X Y Z
    //   grass X Y Z NX NY NZ R G B
    //   ref CLASS ARGUMENT X Y Z [YAW]
    //   camera NAME EX EY EZ TX TY TZ
    //   material NAME [FLAGS]                      (flags 8: alpha-tested)
    //   box X0 Y0 Z0 X1 Y1 Z1
    // False with the line and the fault.
    bool AddDescription(const std::string& text, std::string& error);

    // The records; sub-mesh boxes are the bounds of their vertices.
    CSCNImage Image() const;
    // Empty when a sub-mesh has more than 65535 vertices or faces (the file's counts are 16-bit).
    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const;

private:
    struct Reference {
        std::string text;
        std::array<float, 16> raw{};
        std::optional<std::pair<Vec3, float>> placement;   // position and yaw, stored by version
    };

    int m_version = 1;
    std::string m_lightmapFolder;
    std::vector<CSCNImage::SSubMesh> m_subMeshes;
    std::vector<vyxSCN::SHelper> m_helpers;
    std::vector<vyxSCN::SGrass> m_grass;
    std::vector<Reference> m_references;
    std::vector<vyxSCN::SCamera> m_cameras;
    std::vector<vyxSCN::SMaterial> m_materials;
    std::optional<std::array<Vec3, 2>> m_box;
};

}  // namespace vyxWriters
