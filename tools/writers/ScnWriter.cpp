/*
 * Gathers scene records in vectors, and Image copies them into a CSCNImage, filling in the
 * bounding boxes and the stored reference transforms. Build serializes that image and, when asked,
 * works out where each block starts. AddDescription parses a text description line by line into
 * the same Add and Set calls. Each Add method returns the new record's index within its list;
 * vertices and faces always go into the last sub-mesh, and one named "mesh" is made when there is
 * none.
 */
#include "ScnWriter.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "math/vyxMath.h"

namespace vyxWriters {

namespace {

// The text in a fixed field: cut to leave room for the terminator, the rest zero.
template <std::size_t N>
void PutName(char (&field)[N], const std::string& text) {
    // Zeroing first means a short name leaves the rest of the field zero, and the copy stops at N
    // - 1; for example, with N = 32 a 40-character name keeps 31 characters and a terminator.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

void Widen(std::array<CScnWriter::Vec3, 2>& box, const float* p) {
    for (int k = 0; k < 3; ++k) {
        box[0][k] = std::min(box[0][k], p[k]);
        box[1][k] = std::max(box[1][k], p[k]);
    }
}

// Min starts at FLT_MAX and max at -FLT_MAX, so the first point becomes both corners; a sub-mesh
// with no vertices keeps these inverted values in its header.
constexpr std::array<CScnWriter::Vec3, 2> kEmptyBox{CScnWriter::Vec3{FLT_MAX, FLT_MAX, FLT_MAX},
                                                    CScnWriter::Vec3{-FLT_MAX, -FLT_MAX, -FLT_MAX}};

// The stored transform of a placement. Version 1: the row-vector matrix itself. Version 2 and up:
// axes and translation in columns, in the frame whose (x, y, z) is the scene's (-x, z, -y), so that
// the reader's conversion gives the placement back.
std::array<float, 16> StoredTransform(int version, const CScnWriter::Vec3& position, float yaw) {
    Matrix4D m = Matrix4D::RotationY(yaw);
    m.SetPosition(Vector3D(position[0], position[1], position[2]));
    std::array<float, 16> out{};
    if (version < 2) {
        std::memcpy(out.data(), m.Data(), sizeof(float) * 16);
        return out;
    }
    // Moves a scene vector (x, y, z) to (-x, -z, y), undoing the frame change described above; for
    // example, (1, 2, 3) becomes (-1, -3, 2).
    const auto fromScene = [](const Vector3D& v) { return Vector3D(-v.x, -v.z, v.y); };
    const auto row = [&m](int r) { return Vector3D(m(r, 0), m(r, 1), m(r, 2)); };
    // Stored columns are -row 0, -row 2, row 1 and the translation row, each moved into the file
    // frame; with yaw 0 the axis columns come out as the identity, and position (1, 2, 3) gives
    // column 3 = (-1, -3, 2).
    const Vector3D columns[4] = {fromScene(-row(0)), fromScene(-row(2)), fromScene(row(1)), fromScene(row(3))};
    for (int c = 0; c < 4; ++c) {
        // Column c fills floats c, 4 + c and 8 + c; the bottom row stays zero except out[15].
        out[0 * 4 + c] = columns[c].x;
        out[1 * 4 + c] = columns[c].y;
        out[2 * 4 + c] = columns[c].z;
    }
    out[15] = 1.0f;
    return out;
}

}  // namespace

int CScnWriter::AddSubMesh(const std::string& name, bool blendBorders) {
    CSCNImage::SSubMesh& sub = m_subMeshes.emplace_back();
    PutName(sub.header.name, name);
    sub.header.flags = blendBorders ? vyxSCN::kSubMeshBlendBorders : 0;
    return static_cast<int>(m_subMeshes.size() - 1);
}

int CScnWriter::AddVertex(float x, float y, float z, std::uint32_t colour) {
    if (m_subMeshes.empty()) AddSubMesh("mesh");
    auto& vertices = m_subMeshes.back().vertices;
    vertices.push_back(vyxSCN::SVertex{{x, y, z}, colour});
    return static_cast<int>(vertices.size() - 1);
}

int CScnWriter::AddFace(int a, int b, int c, std::uint32_t material, const std::array<float, 6>& uv,
                        const std::array<float, 6>& lightmapUV) {
    if (m_subMeshes.empty()) AddSubMesh("mesh");
    vyxSCN::SFace face{};
    const int corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        // Indices are not checked here; only AddDescription checks them against the last
        // sub-mesh's vertex count.
        face.vertex[k] = static_cast<std::uint32_t>(corners[k]);
        face.u[k] = uv[k * 2];
        // For example, a drawn v of 0.25 is written as -0.25, and the light-map v is handled the
        // same way.
        face.v[k] = -uv[k * 2 + 1];
        face.lu[k] = lightmapUV[k * 2];
        face.lv[k] = -lightmapUV[k * 2 + 1];
    }
    face.material = material;
    auto& faces = m_subMeshes.back().faces;
    faces.push_back(face);
    return static_cast<int>(faces.size() - 1);
}

int CScnWriter::AddHelper(const std::string& name, float x, float y, float z) {
    vyxSCN::SHelper& h = m_helpers.emplace_back();
    PutName(h.name, name);
    h.position[0] = x;
    h.position[1] = y;
    h.position[2] = z;
    return static_cast<int>(m_helpers.size() - 1);
}

int CScnWriter::AddGrass(const Vec3& position, const Vec3& normal, int r, int g, int b) {
    vyxSCN::SGrass& item = m_grass.emplace_back();
    std::copy(position.begin(), position.end(), item.position);
    std::copy(normal.begin(), normal.end(), item.normal);
    item.colour = vyxSCN::ColourKey(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g),
                                    static_cast<std::uint32_t>(b));
    return static_cast<int>(m_grass.size() - 1);
}

int CScnWriter::AddReference(const std::string& type, const std::string& argument, const Vec3& position, float yaw) {
    Reference& r = m_references.emplace_back();
    // An empty argument gives the type alone with no trailing space; for example, type "door" and
    // argument "3" give "door 3".
    r.text = argument.empty() ? type : type + " " + argument;
    // Keeping the position and yaw instead of a matrix lets Image choose the stored form from the
    // version at build time, even if SetVersion is called later.
    r.placement = std::make_pair(position, yaw);
    return static_cast<int>(m_references.size() - 1);
}

int CScnWriter::AddRawReference(const std::string& text, const std::array<float, 16>& transform) {
    // A raw reference has no placement, so Image writes its 16 floats unchanged whatever the
    // version.
    m_references.push_back(Reference{text, transform, std::nullopt});
    return static_cast<int>(m_references.size() - 1);
}

int CScnWriter::AddCamera(const std::string& name, const Vec3& eye, const Vec3& target) {
    vyxSCN::SCamera& camera = m_cameras.emplace_back();
    PutName(camera.name, name);
    std::copy(eye.begin(), eye.end(), camera.eye);
    std::copy(target.begin(), target.end(), camera.target);
    return static_cast<int>(m_cameras.size() - 1);
}

int CScnWriter::AddMaterial(const std::string& name, std::uint8_t flags) {
    vyxSCN::SMaterial& material = m_materials.emplace_back();
    PutName(material.name, name);
    material.flags = flags;
    return static_cast<int>(m_materials.size() - 1);
}

CSCNImage CScnWriter::Image() const {
    CSCNImage image;
    image.header = CSCNImage::MakeHeader(static_cast<std::int8_t>(m_version));
    PutName(image.header.lightmapFolder, m_lightmapFolder);
    std::array<Vec3, 2> sceneBox = kEmptyBox;
    // The sub-meshes are copied so that their header boxes can be filled without changing the
    // writer's own records.
    image.subMeshes = m_subMeshes;
    for (CSCNImage::SSubMesh& sub : image.subMeshes) {
        std::array<Vec3, 2> box = kEmptyBox;
        for (const vyxSCN::SVertex& v : sub.vertices) {
            Widen(box, v.position);
            Widen(sceneBox, v.position);
        }
        std::copy(box[0].begin(), box[0].end(), sub.header.boxMin);
        std::copy(box[1].begin(), box[1].end(), sub.header.boxMax);
    }
    // A box set by SetBox replaces the computed scene box entirely but leaves the sub-mesh boxes
    // as computed.
    if (m_box) sceneBox = *m_box;
    std::copy(sceneBox[0].begin(), sceneBox[0].end(), image.header.boxMin);
    std::copy(sceneBox[1].begin(), sceneBox[1].end(), image.header.boxMax);
    image.helpers = m_helpers;
    image.grass = m_grass;
    for (const Reference& r : m_references) {
        vyxSCN::SReference& record = image.references.emplace_back();
        PutName(record.text, r.text);
        const std::array<float, 16> transform =
            r.placement ? StoredTransform(m_version, r.placement->first, r.placement->second) : r.raw;
        std::copy(transform.begin(), transform.end(), record.transform);
    }
    image.cameras = m_cameras;
    image.materials = m_materials;
    return image;
}

std::vector<std::uint8_t> CScnWriter::Build(Layout* layout) const {
    const CSCNImage image = Image();
    std::vector<std::uint8_t> bytes;
    if (!image.Write(bytes)) return {};
    if (layout) {
        Layout where;
        // Offsets are summed in written order: the header, then per sub-mesh its header, vertices
        // and faces, then the helper, grass, reference, camera and material blocks, each one count
        // times record size.
        std::size_t at = sizeof(vyxSCN::SHeader);
        for (const CSCNImage::SSubMesh& sub : image.subMeshes) {
            where.subMeshes.push_back(at);
            at += sizeof(vyxSCN::SSubMeshHeader);
            where.vertices.push_back(at);
            at += sub.vertices.size() * sizeof(vyxSCN::SVertex);
            where.faces.push_back(at);
            at += sub.faces.size() * sizeof(vyxSCN::SFace);
        }
        where.helpers = at;
        where.grass = where.helpers + image.helpers.size() * sizeof(vyxSCN::SHelper);
        where.references = where.grass + image.grass.size() * sizeof(vyxSCN::SGrass);
        where.cameras = where.references + image.references.size() * sizeof(vyxSCN::SReference);
        where.materials = where.cameras + image.cameras.size() * sizeof(vyxSCN::SCamera);
        where.end = bytes.size();
        *layout = where;
    }
    return bytes;
}

bool CScnWriter::Save(const std::string& path) const {
    const std::vector<std::uint8_t> bytes = Build();
    // When Build fails, SaveBytes is not called at all.
    return !bytes.empty() && SaveBytes(path, bytes);
}

bool CScnWriter::AddDescription(const std::string& text, std::string& error) {
    // Each handler returns an empty string on success, or the message that becomes the fault.
    return ReadDescription(text, error, [&](const std::string& word, std::istringstream& in) -> std::string {
        if (word == "version") {
            int version;
            if (!(in >> version)) return "version N";
            SetVersion(version);
        } else if (word == "lightmaps") {
            std::string folder;
            if (!(in >> folder)) return "lightmaps FOLDER";
            SetLightmapFolder(folder);
        } else if (word == "mesh") {
            std::string name, blend;
            if (!(in >> name)) return "mesh NAME [blend]";
            in >> blend;
            AddSubMesh(name, blend == "blend");
        } else if (word == "vertex") {
            Vec3 p;
            if (!ReadFloats(in, p)) return "vertex X Y Z [R G B [A]]";
            std::uint32_t colour = 0xFFFFFFFF;
            int r, g, b, a = 255;
            if (in >> r >> g >> b) {
                in >> a;
                // Alpha goes in the top byte above the colour key; for example, A = 128 sets the
                // top byte to 0x80.
                colour = static_cast<std::uint32_t>(a & 0xFF) << 24 | vyxSCN::ColourKey(r, g, b);
            }
            AddVertex(p[0], p[1], p[2], colour);
        } else if (word == "face") {
            int a, b, c;
            std::uint32_t material;
            std::array<float, 6> uv, lightmap{};
            if (!(in >> a >> b >> c >> material) || !ReadFloats(in, uv)) return "face A B C MATERIAL and 6 values";
            // Indices are checked against the last sub-mesh, which AddFace will use; with no
            // sub-mesh yet the count is 0, so every face is rejected.
            const int vertices = m_subMeshes.empty() ? 0 : static_cast<int>(m_subMeshes.back().vertices.size());
            if (std::min({a, b, c}) < 0 || std::max({a, b, c}) >= vertices) return "no such vertex";
            // The result is ignored, so a face without light-map values is still added, and the
            // array starts zeroed.
            ReadFloats(in, lightmap);
            AddFace(a, b, c, material, uv, lightmap);
        } else if (word == "helper") {
            std::string name;
            Vec3 p;
            if (!(in >> name) || !ReadFloats(in, p)) return "helper NAME X Y Z";
            AddHelper(name, p[0], p[1], p[2]);
        } else if (word == "grass") {
            Vec3 p, n;
            int r, g, b;
            if (!ReadFloats(in, p) || !ReadFloats(in, n) || !(in >> r >> g >> b)) return "grass X Y Z NX NY NZ R G B";
            AddGrass(p, n, r, g, b);
        } else if (word == "ref") {
            std::string type, argument;
            Vec3 p;
            float yaw = 0.0f;
            // The argument word is required here, even though AddReference accepts an empty one.
            if (!(in >> type >> argument) || !ReadFloats(in, p)) return "ref CLASS ARGUMENT X Y Z [YAW]";
            in >> yaw;
            AddReference(type, argument, p, yaw);
        } else if (word == "camera") {
            std::string name;
            Vec3 eye, target;
            if (!(in >> name) || !ReadFloats(in, eye) || !ReadFloats(in, target))
                return "camera NAME EX EY EZ TX TY TZ";
            AddCamera(name, eye, target);
        } else if (word == "material") {
            std::string name;
            int flags = 0;
            if (!(in >> name)) return "material NAME [FLAGS]";
            in >> flags;
            // The flags are cut to a byte; for example, 264 becomes 8.
            AddMaterial(name, static_cast<std::uint8_t>(flags));
        } else if (word == "box") {
            Vec3 lo, hi;
            if (!ReadFloats(in, lo) || !ReadFloats(in, hi)) return "box X0 Y0 Z0 X1 Y1 Z1";
            SetBox(lo, hi);
        } else {
            return "unknown statement '" + word + "'";
        }
        return {};
    });
}

}  // namespace vyxWriters
