/*
 * Builds .alf animation bytes from bones, their per-frame matrices and skinned vertices, gathered
 * through the Add methods or a text description. Build writes the header, then each bone's record
 * followed at once by its frames of 16 floats, then the vertex records. Overrides replace only the
 * stored counts, while every frame and vertex is still written, and Layout reports where each part
 * begins. In a description each frame goes to the most recent bone, so a bone line must come
 * before its frames.
 */
#include "AlfWriter.h"

#include <cmath>
#include <numbers>
#include <sstream>

namespace vyxWriters {

int CAlfWriter::AddBone(const std::string& name) {
    m_bones.push_back({name, {}, {}});
    return static_cast<int>(m_bones.size() - 1);
}

void CAlfWriter::AddFrame(int bone, const Frame& matrix) { m_bones.at(bone).frames.push_back(matrix); }

int CAlfWriter::AddVertex(float x, float y, float z, int bone) {
    m_vertices.push_back({x, y, z, static_cast<std::uint8_t>(bone)});
    return static_cast<int>(m_vertices.size() - 1);
}

CAlfWriter::Frame CAlfWriter::Identity() { return Translation(0.0f, 0.0f, 0.0f); }

CAlfWriter::Frame CAlfWriter::Translation(float x, float y, float z) {
    return Frame{1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

CAlfWriter::Frame CAlfWriter::Rotation(char axis, float degrees, float tx, float ty, float tz) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    Frame m = Translation(tx, ty, tz);
    // Rows act on column vectors: x' = m0 x + m1 y + m2 z + m3.
    const int i = axis == 'x' ? 1 : axis == 'y' ? 2 : 0;   // the plane (i, j) that turns
    const int j = axis == 'x' ? 2 : axis == 'y' ? 0 : 1;
    // The rotation fills the 2x2 block at rows and columns i and j of a translation matrix, so
    // floats 3, 7 and 11 keep the translation. For 'z', i = 0 and j = 1: m[0] = c, m[1] = -s, m[4]
    // = s, m[5] = c, and at 90 degrees (1, 0, 0) goes to (0, 1, 0). Any axis other than 'x' or 'y'
    // is treated as 'z'.
    m[i * 4 + i] = c;
    m[i * 4 + j] = -s;
    m[j * 4 + i] = s;
    m[j * 4 + j] = c;
    return m;
}

std::vector<std::uint8_t> CAlfWriter::Build(Layout* layout) const {
    Layout where;
    CByteWriter out;
    // 63 name bytes: the layout byte that follows ends a full-length name.
    const std::size_t n = m_name.size() < 63 ? m_name.size() : 63;
    out.PutBytes(m_name.data(), n);
    out.PutZeros(63 - n);
    // The layout byte is 0 for wide vertex records and 1 for narrow ones, matching the branch in
    // the vertex loop below.
    out.PutU8(m_wide ? 0 : 1);
    out.PutU16(static_cast<std::uint16_t>(m_vertexCountOverride.value_or(static_cast<int>(m_vertices.size()))));
    out.PutU8(static_cast<std::uint8_t>(m_bones.size()));
    out.PutU8(0);
    for (const Bone& bone : m_bones) {
        where.bones.push_back(out.Size());
        out.PutFixedString(bone.name, 64);
        out.PutU16(static_cast<std::uint16_t>(bone.countOverride.value_or(static_cast<int>(bone.frames.size()))));
        out.PutZeros(6);
        for (const Frame& frame : bone.frames)
            for (float f : frame) out.PutF32(f);
    }
    where.vertices = out.Size();
    for (const Vertex& v : m_vertices) {
        out.PutF32(v.x);
        out.PutF32(v.y);
        out.PutF32(v.z);
        if (m_wide) {
            out.PutZeros(12);
            out.PutU8(v.bone);
            out.PutZeros(3);
        } else {
            out.PutU8(v.bone);
            out.PutZeros(3);
        }
    }
    where.end = out.Size();
    if (layout) *layout = where;
    return out.Bytes();
}

bool CAlfWriter::AddDescription(const std::string& text, std::string& error) {
    return ReadDescription(text, error, [&](const std::string& word, std::istringstream& in) -> std::string {
        if (word == "name") {
            if (!(in >> m_name)) return "name NAME";
        } else if (word == "wide") {
            m_wide = true;
        } else if (word == "bone") {
            std::string name;
            if (!(in >> name)) return "bone NAME";
            AddBone(name);
        } else if (word == "frame" || word == "move" || word == "turn") {
            // Every frame statement appends to the last bone declared so far, so a frame line
            // before the first bone line is rejected.
            if (m_bones.empty()) return "a frame before any bone";
            Frame m = Identity();
            if (word == "frame") {
                for (float& f : m)
                    if (!(in >> f)) return "frame and 16 values";
            } else if (word == "move") {
                float x, y, z;
                if (!(in >> x >> y >> z)) return "move TX TY TZ";
                m = Translation(x, y, z);
            } else {
                std::string axis;
                float degrees, x = 0, y = 0, z = 0;
                if (!(in >> axis >> degrees) || (axis != "x" && axis != "y" && axis != "z"))
                    return "turn x|y|z DEGREES [TX TY TZ]";
                in >> x >> y >> z;
                m = Rotation(axis[0], degrees, x, y, z);
            }
            AddFrame(static_cast<int>(m_bones.size() - 1), m);
        } else if (word == "vertex") {
            float x, y, z;
            int bone;
            if (!(in >> x >> y >> z >> bone)) return "vertex X Y Z BONE";
            // The index is checked against the bones declared so far, so a vertex line may only
            // name a bone whose line appears above it.
            if (bone < 0 || bone >= static_cast<int>(m_bones.size())) return "no such bone";
            AddVertex(x, y, z, bone);
        } else {
            return "unknown statement '" + word + "'";
        }
        return {};
    });
}

}  // namespace vyxWriters
