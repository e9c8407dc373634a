// Writes collision cache files: an int32 face count N, the N face ids, then the kit's triangle
// stream as the engine writes it ("PKTC", version 2, the triangle count, per triangle nine floats
// and its face attribute, the triangles' tree, a 64-bit checksum of all from the count on). Faces are given as a level object hands them
// over (scene units, its corner order) and stored as the engine builds them: corners reversed, in
// metres, face i with attribute i + 1. Used by the tests (damaged files through the layout), the
// demo's data and pelagon-tool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "WriterUtil.h"

namespace vyxWriters {

class CCollisionCacheWriter {
public:
    using Vec3 = std::array<float, 3>;

    struct Layout {
        std::size_t ids = 0, stream = 0, triangles = 0, checksum = 0, end = 0;
        std::size_t tree = 0;   // the tree's node count
    };

    void AddFace(const Vec3& a, const Vec3& b, const Vec3& c, std::int32_t id);
    // One statement a line ('#' starts a comment line):
    //   face X0 Y0 Z0 X1 Y1 Z1 X2 Y2 Z2 [ID]       (the id defaults to the face's index)
    bool AddDescription(const std::string& text, std::string& error);
    std::size_t FaceCount() const { return m_faces.size(); }

    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const { return SaveBytes(path, Build()); }

private:
    struct Face {
        std::array<Vec3, 3> corners;
        std::int32_t id;
    };
    std::vector<Face> m_faces;
};

}  // namespace vyxWriters
