// A skeletal animation of a model template, loaded from an ".alf" file: bones with one matrix per
// frame, and the vertices of the template each following one bone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CALFAnimation {
public:
    static constexpr std::size_t kHeaderSize = 68;
    static constexpr std::size_t kBoneRecordSize = 72;
    static constexpr std::size_t kFrameSize = 64;             // 16 floats
    static constexpr std::size_t kCompactVertexSize = 16;     // x, y, z, bone
    static constexpr std::size_t kWideVertexSize = 28;        // x, y, z, ..., bone at 24
    static constexpr std::size_t kWideBoneAt = 24;

    struct SBone {
        std::string name;
        std::int16_t frameCount = 0;
        // 16 floats a frame, as stored: rows of a matrix that transforms column vectors, the
        // translation in floats 3, 7 and 11.
        std::vector<float> frames;
        const float* Frame(int index) const { return frames.data() + static_cast<std::size_t>(index) * 16; }
    };
    struct SVertex {
        float x, y, z;
        std::uint8_t bone;
        std::uint8_t unused[3];
    };
    static_assert(sizeof(SVertex) == kCompactVertexSize);

    const std::string& GetName() const { return m_name; }
    unsigned GetNumVertices() const { return static_cast<unsigned>(m_vertices.size()); }
    unsigned GetNumBones() const { return static_cast<unsigned>(m_bones.size()); }
    const SBone& GetBone(unsigned index) const { return m_bones[index]; }
    const std::vector<SBone>& Bones() const { return m_bones; }
    const std::vector<SVertex>& Vertices() const { return m_vertices; }
    // The first bone's frame count: the one every frame index is taken modulo.
    int GetNumFrames() const { return m_bones.empty() ? 0 : m_bones[0].frameCount; }
    // First bone of that name, ignoring case; -1 when none.
    int FindBone(const std::string& name) const;

    // See vyxLib::ParseALF.
    static CALFAnimation* Parse(const void* buffer, std::size_t length, std::string* error);

private:
    std::string m_name;
    std::vector<SBone> m_bones;
    std::vector<SVertex> m_vertices;
};

namespace vyxLib {
// Parses an ".alf" file image. Null for a damaged image, with the fault in `error`: shorter than
// its header or than a section its counts declare, no bones, a bone without frames or with fewer
// frames than the first bone, a vertex naming a bone the file does not have.
CALFAnimation* ParseALF(const void* buffer, std::size_t length, std::string* error = nullptr);
}  // namespace vyxLib
