// Writes ".alf" animation files: bones, each with one 4x4 matrix per frame (stored as rows that
// transform column vectors, translation in floats 3, 7 and 11), and the skinning vertices, each
// following one bone. Used by the tests and by pelagon-tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WriterUtil.h"

namespace vyxWriters {

class CAlfWriter {
public:
    using Frame = std::array<float, 16>;

    // Where the parts of the last build begin, for tests that cut or damage a file.
    struct Layout {
        std::vector<std::size_t> bones;   // each bone's record; its frames follow at once
        std::size_t vertices = 0;
        std::size_t end = 0;
    };

    // The name is cut to 63 characters: byte 63 holds the vertex layout.
    explicit CAlfWriter(const std::string& name = "") : m_name(name) {}
    void SetName(const std::string& name) { m_name = name; }
    // 28-byte vertex records in place of the 16-byte ones.
    void SetWideVertices(bool wide) { m_wide = wide; }

    int AddBone(const std::string& name);
    void AddFrame(int bone, const Frame& matrix);
    int AddVertex(float x, float y, float z, int bone);
    // A bone's stored frame count in place of the real one, for damaged files.
    void OverrideFrameCount(int bone, int count) { m_bones.at(bone).countOverride = count; }
    void OverrideVertexCount(int count) { m_vertexCountOverride = count; }

    static Frame Identity();
    static Frame Translation(float x, float y, float z);
    // A rotation about the X, Y or Z axis ('x', 'y', 'z') by degrees, then a translation.
    static Frame Rotation(char axis, float degrees, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f);

    // Adds what a text description holds, one statement a line ('#' starts a comment line):
    //   name NAME
    //   wide                             (28-byte vertex records)
    //   bone NAME                        (frames and vertices below refer to it by index 0, 1, ...)
    //   frame M0 ... M15                 (a frame of the last bone, as stored)
    //   move TX TY TZ                    (a frame: translation)
    //   turn AXIS DEGREES [TX TY TZ]     (a frame: rotation about x, y or z, then translation)
    //   vertex X Y Z BONE
    // False with the line and the fault.
    bool AddDescription(const std::string& text, std::string& error);

    std::vector<std::uint8_t> Build(Layout* layout = nullptr) const;
    bool Save(const std::string& path) const { return SaveBytes(path, Build()); }

private:
    struct Bone {
        std::string name;
        std::vector<Frame> frames;
        std::optional<int> countOverride;
    };
    struct Vertex {
        float x, y, z;
        std::uint8_t bone;
    };

    std::string m_name;
    bool m_wide = false;
    std::vector<Bone> m_bones;
    std::vector<Vertex> m_vertices;
    std::optional<int> m_vertexCountOverride;
};

}  // namespace vyxWriters
