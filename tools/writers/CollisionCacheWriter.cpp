/*
 * Turns a list of triangular faces into collision cache bytes. Build writes the face count and ids
 * itself, then has the physics kit build a tree collision shape from the faces and appends the
 * kit's serialized stream through Append. The Layout offsets are derived from where that stream
 * starts.
 */
#include "CollisionCacheWriter.h"

#include <sstream>

#include "platform/physics/vyxPhysicsKit.h"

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
        // When nothing follows the nine numbers, the extraction below leaves id untouched, so it
        // defaults to the face's index.
        std::int32_t id = static_cast<std::int32_t>(m_faces.size());
        rest >> id;
        AddFace(c[0], c[1], c[2], id);
        return "";
    });
}

namespace {

void Append(void* handle, const void* data, std::size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(handle);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
}

}  // namespace

std::vector<std::uint8_t> CCollisionCacheWriter::Build(Layout* layout) const {
    CByteWriter out;
    out.PutI32(static_cast<std::int32_t>(m_faces.size()));
    const std::size_t ids = out.Size();
    for (const Face& f : m_faces) out.PutI32(f.id);
    std::vector<std::uint8_t> bytes = out.Bytes();
    const std::size_t stream = bytes.size();
    // The stream as the engine's kit writes it: the triangles with the tree built over them.
    namespace kit = vyxPlatform::physics;
    kit::CKitShape* shape = kit::CreateTreeCollision(nullptr);
    kit::TreeCollisionBeginBuild(shape);
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        float v[9];
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j) v[3 * k + j] = m_faces[i].corners[static_cast<std::size_t>(2 - k)][j] * 0.01f;
        kit::TreeCollisionAddFace(shape, 3, v, 12, static_cast<int>(i + 1));
    }
    kit::TreeCollisionEndBuild(shape, false);
    kit::TreeCollisionSerialize(shape, Append, &bytes);
    kit::ReleaseShape(nullptr, shape);
    // Each triangle record is 40 bytes (nine floats and an attribute), and the first starts 12
    // bytes into the stream. With two faces the stream starts at 12, the triangles at 24 and the
    // next part at 104. The checksum is taken as the last 8 bytes.
    const std::size_t triangles = stream + 12;
    const std::size_t tree = triangles + m_faces.size() * 40;
    if (layout) *layout = Layout{ids, stream, triangles, bytes.size() - 8, bytes.size(), tree};
    return bytes;
}

}  // namespace vyxWriters
