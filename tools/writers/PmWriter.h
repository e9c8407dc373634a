// Writes ".pm" model files: vertices, triangles with explicit or planar texture mapping, helpers,
// materials, and optional normals, light-map coordinates and triangle tags. Used by the tests
// (including damaged files, through the layout of what was written) and by pelagon-tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WriterUtil.h"

namespace vyxWriters {

class CPmWriter {
public:
    using Vec3 = std::array<float, 3>;

    // Where the sections of the last build begin, for tests that cut or damage a file.
    struct Layout {
        std::size_t positions = 0, vertexValues = 0, normals = 0, triangles = 0, lightmap = 0, helpers = 0,
                    materials = 0, tags = 0, end = 0;
    };

    int AddVertex(float x, float y, float z);
    // Any normal turns the normals section on; vertices without one get (0, 1, 0).
    void SetNormal(int vertex, float x, float y, float z);
    // Explicit coordinates (u, v) per corner.
    int AddTriangle(int a, int b, int c, int material, const std::array<float, 6>& uv);
    // Planar mapping: u = pu . (x, y, z, 1), v = pv . (x, y, z, 1). A file holds one kind: any
    // planar triangle makes the whole file planar (explicit triangles then store their (u, v) as
    // the first six plane values).
    int AddPlanarTriangle(int a, int b, int c, int material, const std::array<float, 4>& pu,
                          const std::array<float, 4>& pv);
    // Any light-map entry or tag turns its section on; the other triangles get zeros.
    void SetLightmapUV(int triangle, const std::array<float, 8>& uv);
    void SetTag(int triangle, std::uint8_t tag);
    int AddHelper(const std::string& name, float x, float y, float z);
    int AddMaterial(const std::string& texture, std::uint8_t flags = 0);
    // The header's box; by default the bounds of the vertices.
    void SetBox(const Vec3& min, const Vec3& max) { m_box = std::array<Vec3, 2>{min, max}; }
    // Raw header fields, for damaged files (counts that do not match the sections).
    void OverrideCounts(std::optional<int> vertices, std::optional<int> triangles, std::optional<int> materials,
                        std::optional<int> helpers);

    // Adds what a text description holds, one statement a line ('#' starts a comment line):
    //   vertex X Y Z [NX NY NZ]
    //   tri A B C MATERIAL U0 V0 U1 V1 U2 V2
    //   planar A B C MATERIAL A B C D E F G H       (u plane, then v plane)
    //   lightmap TRIANGLE V0 ... V7
    //   tag TRIANGLE VALUE
    //   helper NAME X Y Z
    //   material TEXTURE [FLAGS]                    (flags 8: transparent)
    // False with the line and the fault.
    bool AddDescription(const std::string& text, std::string& error);

    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const { return SaveBytes(path, Build()); }

private:
    struct Triangle {
        std::uint16_t v[3];
        std::array<float, 8> mapping{};
        std::uint8_t material;
    };
    struct Helper {
        std::string name;
        Vec3 position;
    };
    struct Material {
        std::string texture;
        std::uint8_t flags;
    };

    std::vector<Vec3> m_vertices;
    std::vector<Vec3> m_normals;
    bool m_hasNormals = false;
    std::vector<Triangle> m_triangles;
    bool m_planar = false;
    std::vector<std::array<float, 8>> m_lightmap;
    bool m_hasLightmap = false;
    std::vector<std::uint8_t> m_tags;
    bool m_hasTags = false;
    std::vector<Helper> m_helpers;
    std::vector<Material> m_materials;
    std::optional<std::array<Vec3, 2>> m_box;
    std::optional<int> m_countVertices, m_countTriangles, m_countMaterials, m_countHelpers;
};

}  // namespace vyxWriters
