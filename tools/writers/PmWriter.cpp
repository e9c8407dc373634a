/*
 * Collects a pm model in memory and serializes it. The Add calls append vertices, triangles,
 * helpers and materials and return their indices; the Set calls change an entry by index and
 * switch its optional section on. Each triangle gets matching light-map and tag entries, so those
 * vectors always have one entry per triangle. Build writes the header with flags, counts and
 * bounding box, then each section in a fixed order, noting where each begins in a Layout;
 * AddDescription turns a text form into the same calls.
 */
#include "PmWriter.h"

#include <algorithm>
#include <cfloat>
#include <sstream>

#include "content/models/vyxPMFormat.h"

namespace vyxWriters {

int CPmWriter::AddVertex(float x, float y, float z) {
    m_vertices.push_back({x, y, z});
    // Every vertex gets a default normal, keeping m_normals parallel to m_vertices, so a single
    // SetNormal later still yields a complete section.
    m_normals.push_back({0.0f, 1.0f, 0.0f});
    return static_cast<int>(m_vertices.size() - 1);
}

void CPmWriter::SetNormal(int vertex, float x, float y, float z) {
    // at() throws std::out_of_range for an index with no vertex.
    m_normals.at(vertex) = {x, y, z};
    m_hasNormals = true;
}

int CPmWriter::AddTriangle(int a, int b, int c, int material, const std::array<float, 6>& uv) {
    // Indices are narrowed to 16 bits and the material to 8 bits unchecked here: vertex 70000
    // would be stored as 4464.
    Triangle t{{static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)},
               {},
               static_cast<std::uint8_t>(material)};
    // The six values fill mapping[0..5]; mapping[6..7] stay zero from the member's initializer.
    std::copy(uv.begin(), uv.end(), t.mapping.begin());
    m_triangles.push_back(t);
    // A zero light-map entry and tag are added with each triangle so SetLightmapUV and SetTag can
    // address any triangle.
    m_lightmap.emplace_back();
    m_tags.push_back(0);
    return static_cast<int>(m_triangles.size() - 1);
}

int CPmWriter::AddPlanarTriangle(int a, int b, int c, int material, const std::array<float, 4>& pu,
                                 const std::array<float, 4>& pv) {
    // The triangle is added with zero coordinates, then pu fills mapping[0..3] and pv
    // mapping[4..7].
    const int index = AddTriangle(a, b, c, material, {});
    std::copy(pu.begin(), pu.end(), m_triangles[index].mapping.begin());
    std::copy(pv.begin(), pv.end(), m_triangles[index].mapping.begin() + 4);
    // The planar mode is file-wide and is never switched back off.
    m_planar = true;
    return index;
}

void CPmWriter::SetLightmapUV(int triangle, const std::array<float, 8>& uv) {
    m_lightmap.at(triangle) = uv;
    m_hasLightmap = true;
}

void CPmWriter::SetTag(int triangle, std::uint8_t tag) {
    m_tags.at(triangle) = tag;
    m_hasTags = true;
}

int CPmWriter::AddHelper(const std::string& name, float x, float y, float z) {
    m_helpers.push_back({name, {x, y, z}});
    return static_cast<int>(m_helpers.size() - 1);
}

int CPmWriter::AddMaterial(const std::string& texture, std::uint8_t flags) {
    m_materials.push_back({texture, flags});
    return static_cast<int>(m_materials.size() - 1);
}

void CPmWriter::OverrideCounts(std::optional<int> vertices, std::optional<int> triangles,
                               std::optional<int> materials, std::optional<int> helpers) {
    // An empty optional leaves the real size in the header; a given one is written as is.
    m_countVertices = vertices;
    m_countTriangles = triangles;
    m_countMaterials = materials;
    m_countHelpers = helpers;
}

std::vector<std::uint8_t> CPmWriter::Build(Layout* layout) const {
    Layout where;
    CByteWriter out;
    out.PutZeros(vyxPM::kFlagsAt);
    std::uint8_t flags = 0;
    // The explicit-UV flag is set only while no planar triangle has been added.
    if (!m_planar) flags |= vyxPM::kExplicitUV;
    if (m_hasNormals) flags |= vyxPM::kHasNormals;
    if (m_hasLightmap) flags |= vyxPM::kHasLightmapUV;
    if (m_hasTags) flags |= vyxPM::kHasTags;
    out.PutU8(flags);
    out.PutU8(0);
    // Counts are narrowed to the header's widths: 16 bits for vertices and triangles, one byte for
    // materials and helpers, so 300 materials would read as 44.
    out.PutU16(static_cast<std::uint16_t>(m_countVertices.value_or(static_cast<int>(m_vertices.size()))));
    out.PutU16(static_cast<std::uint16_t>(m_countTriangles.value_or(static_cast<int>(m_triangles.size()))));
    out.PutU8(static_cast<std::uint8_t>(m_countMaterials.value_or(static_cast<int>(m_materials.size()))));
    out.PutZeros(3);
    out.PutU8(static_cast<std::uint8_t>(m_countHelpers.value_or(static_cast<int>(m_helpers.size()))));
    out.PutU8(0);
    // With neither SetBox nor any vertex the box stays all zeros.
    std::array<Vec3, 2> box{};
    if (m_box) {
        box = *m_box;
    } else if (!m_vertices.empty()) {
        // Starting from FLT_MAX and -FLT_MAX lets the first vertex set both corners: vertices
        // (1,2,3) and (-1,0,5) give min (-1,0,3) and max (1,2,5).
        box = {Vec3{FLT_MAX, FLT_MAX, FLT_MAX}, Vec3{-FLT_MAX, -FLT_MAX, -FLT_MAX}};
        for (const Vec3& v : m_vertices)
            for (int k = 0; k < 3; ++k) {
                box[0][k] = std::min(box[0][k], v[k]);
                box[1][k] = std::max(box[1][k], v[k]);
            }
    }
    for (const Vec3& corner : box)
        for (float f : corner) out.PutF32(f);

    where.positions = out.Size();
    for (const Vec3& v : m_vertices)
        for (float f : v) out.PutF32(f);
    where.vertexValues = out.Size();
    // Planar files get two zero bytes per vertex here; explicit files get none, so vertexValues
    // and normals coincide.
    if (m_planar) out.PutZeros(m_vertices.size() * 2);
    where.normals = out.Size();
    if (m_hasNormals)
        for (const Vec3& n : m_normals)
            for (float f : n) out.PutF32(f);
    where.triangles = out.Size();
    // Each triangle takes 44 bytes: three 16-bit indices, a zero 16-bit word, eight floats, the
    // material byte and three zero bytes.
    for (const Triangle& t : m_triangles) {
        for (std::uint16_t v : t.v) out.PutU16(v);
        out.PutU16(0);
        for (float f : t.mapping) out.PutF32(f);
        out.PutU8(t.material);
        out.PutZeros(3);
    }
    where.lightmap = out.Size();
    if (m_hasLightmap)
        for (const auto& uv : m_lightmap)
            for (float f : uv) out.PutF32(f);
    where.helpers = out.Size();
    // Each helper takes 76 bytes: a 64-byte name and three floats.
    for (const Helper& h : m_helpers) {
        out.PutFixedString(h.name, 64);
        for (float f : h.position) out.PutF32(f);
    }
    where.materials = out.Size();
    // Each material takes 80 bytes: a 68-byte texture name, the flags byte and eleven zeros.
    for (const Material& m : m_materials) {
        out.PutFixedString(m.texture, 68);
        out.PutU8(m.flags);
        out.PutZeros(11);
    }
    where.tags = out.Size();
    // One tag byte per triangle, written only when some tag was set.
    if (m_hasTags) out.PutBytes(m_tags.data(), m_tags.size());
    where.end = out.Size();
    // A null layout only skips the report; the bytes are the same.
    if (layout) *layout = where;
    return out.Bytes();
}

bool CPmWriter::AddDescription(const std::string& text, std::string& error) {
    // The handler returns an empty string when a statement is taken, otherwise the form the
    // statement should have as the error text.
    return ReadDescription(text, error, [&](const std::string& word, std::istringstream& in) -> std::string {
        if (word == "vertex") {
            std::array<float, 3> p;
            if (!ReadFloats(in, p)) return "vertex X Y Z [NX NY NZ]";
            const int v = AddVertex(p[0], p[1], p[2]);
            std::array<float, 3> n;
            // When three normal values do not follow, the vertex keeps the default normal and no
            // section is switched on by it.
            if (ReadFloats(in, n)) SetNormal(v, n[0], n[1], n[2]);
        } else if (word == "tri" || word == "planar") {
            int a, b, c, material;
            if (!(in >> a >> b >> c >> material)) return word + " A B C MATERIAL ...";
            // Vertex indices are checked against the vertices defined so far, so a vertex must
            // appear before any triangle using it; the material index is not checked.
            if (std::max({a, b, c}) >= static_cast<int>(m_vertices.size()) || std::min({a, b, c}) < 0)
                return "no such vertex";
            if (word == "tri") {
                std::array<float, 6> uv;
                if (!ReadFloats(in, uv)) return "tri A B C MATERIAL U0 V0 U1 V1 U2 V2";
                AddTriangle(a, b, c, material, uv);
            } else {
                std::array<float, 4> pu, pv;
                if (!ReadFloats(in, pu) || !ReadFloats(in, pv)) return "planar A B C MATERIAL and 8 plane values";
                AddPlanarTriangle(a, b, c, material, pu, pv);
            }
        } else if (word == "lightmap") {
            int t;
            std::array<float, 8> uv;
            if (!(in >> t) || !ReadFloats(in, uv)) return "lightmap TRIANGLE and 8 values";
            // The triangle must come from an earlier tri or planar line.
            if (t < 0 || t >= static_cast<int>(m_triangles.size())) return "no such triangle";
            SetLightmapUV(t, uv);
        } else if (word == "tag") {
            int t, value;
            if (!(in >> t >> value)) return "tag TRIANGLE VALUE";
            if (t < 0 || t >= static_cast<int>(m_triangles.size())) return "no such triangle";
            // The tag is narrowed to a byte: 300 is stored as 44.
            SetTag(t, static_cast<std::uint8_t>(value));
        } else if (word == "helper") {
            std::string name;
            std::array<float, 3> p;
            if (!(in >> name) || !ReadFloats(in, p)) return "helper NAME X Y Z";
            AddHelper(name, p[0], p[1], p[2]);
        } else if (word == "material") {
            std::string texture;
            int flags = 0;
            if (!(in >> texture)) return "material TEXTURE [FLAGS]";
            in >> flags;
            AddMaterial(texture, static_cast<std::uint8_t>(flags));
        } else {
            // Any other first word on a line is refused.
            return "unknown statement '" + word + "'";
        }
        return {};
    });
}

}  // namespace vyxWriters
