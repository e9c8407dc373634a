#include "CollisionCacheWriter.h"

#include <sstream>

namespace vyxWriters {

void CCollisionCacheWriter::AddFace(const Vec3& a, const Vec3& b, const Vec3& c, std::int32_t id) {
    m_faces.push_back({{a, b, c}, id});
}

bool CCollisionCacheWriter::AddDescription(const std::string& text, std::string& error) {
    return ReadDescription(text, error, [this](const std::string& word, std::istringstream& rest) -> std::string {
        if (word != "face") return "unknown statement '" + word + "'";
        std::array<Vec3, 3> c;
        for (Vec3& v : c)
            if (!(rest >> v[0] >> v[1] >> v[2])) return "a face needs nine numbers";
        std::int32_t id = static_cast<std::int32_t>(m_faces.size());
        rest >> id;
        AddFace(c[0], c[1], c[2], id);
        return "";
    });
}

std::vector<std::uint8_t> CCollisionCacheWriter::Build(Layout* layout) const {
    CByteWriter out;
    out.PutI32(static_cast<std::int32_t>(m_faces.size()));
    const std::size_t ids = out.Size();
    for (const Face& f : m_faces) out.PutI32(f.id);
    const std::size_t stream = out.Size();
    out.PutString("PKTC");
    out.PutU32(1);
    out.PutU32(static_cast<std::uint32_t>(m_faces.size()));
    const std::size_t triangles = out.Size();
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        for (int k = 2; k >= 0; --k)
            for (float v : m_faces[i].corners[static_cast<std::size_t>(k)]) out.PutF32(v * 0.01f);
        out.PutI32(static_cast<std::int32_t>(i + 1));
    }
    // FNV-1a over the triangle count and the triangles.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = triangles - 4; i < out.Size(); ++i) hash = (hash ^ out.Bytes()[i]) * 16777619u;
    const std::size_t checksum = out.Size();
    out.PutU32(hash);
    if (layout) *layout = Layout{ids, stream, triangles, checksum, out.Size()};
    return out.Bytes();
}

}  // namespace vyxWriters
