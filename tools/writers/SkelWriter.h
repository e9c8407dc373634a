// Writes skeleton files: a 268-byte header ("SKEL", the version byte at 4, the bone count at 264)
// and a 284-byte record a bone (name, parent name, box minimum and maximum in the bone's frame, a
// local matrix the loader replaces, the world matrix). Matrices are given in the engine's row layout
// and stored transposed, as the files keep them; positions are the file's Z-up units. Used by the
// tests (damaged files through the byte offsets), the demo's data and pelagon-tool.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "WriterUtil.h"

namespace vyxWriters {

class CSkelWriter {
public:
    using Vec3 = std::array<float, 3>;
    static constexpr std::size_t kHeaderSize = 268;
    static constexpr std::size_t kBoneSize = 284;
    static constexpr std::size_t kCountAt = 264;
    static constexpr std::size_t kParentAt = 64;   // within a bone record

    struct Bone {
        std::string name;
        std::string parent;   // empty: a root
        Vec3 boxMin{0, 0, 0};
        Vec3 boxMax{0, 0, 0};
        std::array<float, 16> world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    };

    void SetVersion(std::int8_t version) { m_version = version; }
    // A bone placed at `at` with the identity rotation.
    void AddBone(const std::string& name, const std::string& parent, const Vec3& boxMin, const Vec3& boxMax,
                 const Vec3& at);
    void AddBone(const Bone& bone) { m_bones.push_back(bone); }
    // One statement a line ('#' starts a comment line):
    //   version N
    //   bone NAME PARENT MINX MINY MINZ MAXX MAXY MAXZ X Y Z   (PARENT "-" for a root)
    bool AddDescription(const std::string& text, std::string& error);
    std::size_t BoneCount() const { return m_bones.size(); }
    static std::size_t BoneAt(std::size_t index) { return kHeaderSize + index * kBoneSize; }

    std::vector<std::uint8_t> Build() const;
    bool Save(const std::string& path) const { return SaveBytes(path, Build()); }

private:
    std::int8_t m_version = 1;
    std::vector<Bone> m_bones;
};

}  // namespace vyxWriters
