// The image of a skeleton file: a 268-byte header ("SKEL", a positive version byte, the bone count
// at 264) and one 284-byte record a bone (name, parent name, box in the bone's frame, local and
// world matrices stored transposed from the engine's layout). Reading checks the image against its
// size; names without a terminator are cut at their field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "math/vyxMatrix4D.h"

class CSkelFile {
public:
    static constexpr std::size_t kHeaderSize = 268;
    static constexpr std::size_t kBoneSize = 284;
    static constexpr std::size_t kNameSize = 64;
    static constexpr std::size_t kCountAt = 264;

    struct SBone {
        std::string name;
        std::string parentName;
        Vector3D boxMin;
        Vector3D boxMax;
        Matrix4D local;   // as stored: the transpose of the engine's layout
        Matrix4D world;   // as stored, in the file's Z-up units
    };

    // False for an image that is not a skeleton (wrong magic, a version byte below 1): `error`
    // stays empty, as a file of another kind is no fault. False with `error` for a damaged one
    // (shorter than its header or its bones). Repairs (a name cut at its field) go to `repairs`.
    bool Parse(const std::uint8_t* data, std::size_t size, std::string& error, std::vector<std::string>& repairs);

    const std::array<std::uint8_t, kHeaderSize>& Header() const { return m_header; }
    std::vector<SBone>& Bones() { return m_bones; }
    const std::vector<SBone>& Bones() const { return m_bones; }

private:
    std::array<std::uint8_t, kHeaderSize> m_header{};
    std::vector<SBone> m_bones;
};
