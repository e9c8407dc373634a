/*
 * Collects bones, from calls or from a text description, and writes them as a fixed-size file: a
 * header with the magic, version and bone count, then one record per bone in the order added.
 */
#include "SkelWriter.h"

namespace vyxWriters {

void CSkelWriter::AddBone(const std::string& name, const std::string& parent, const Vec3& boxMin,
                          const Vec3& boxMax, const Vec3& at) {
    Bone bone;
    bone.name = name;
    bone.parent = parent;
    bone.boxMin = boxMin;
    bone.boxMax = boxMax;
    // Indices 12 to 14 are the translation row of the row-layout world matrix.
    bone.world[12] = at[0];
    bone.world[13] = at[1];
    bone.world[14] = at[2];
    m_bones.push_back(bone);
}

bool CSkelWriter::AddDescription(const std::string& text, std::string& error) {
    return ReadDescription(text, error, [this](const std::string& word, std::istringstream& rest) -> std::string {
        if (word == "version") {
            int version = 0;
            if (!(rest >> version)) return "version needs a number";
            m_version = static_cast<std::int8_t>(version);
            return "";
        }
        if (word != "bone") return "unknown statement '" + word + "'";
        std::string name, parent;
        Vec3 lo, hi, at;
        if (!(rest >> name >> parent) || !ReadFloats(rest, lo) || !ReadFloats(rest, hi) || !ReadFloats(rest, at))
            return "a bone needs a name, a parent and nine numbers";
        AddBone(name, parent == "-" ? "" : parent, lo, hi, at);
        return "";
    });
}

std::vector<std::uint8_t> CSkelWriter::Build() const {
    CByteWriter out;
    out.PutString("SKEL");
    out.PutU8(static_cast<std::uint8_t>(m_version));
    // Zeros run from offset 5, after the version byte, up to kCountAt (264).
    out.PutZeros(kCountAt - out.Size());
    out.PutU16(static_cast<std::uint16_t>(m_bones.size()));
    // Two zero bytes after the 16-bit count bring the header to kHeaderSize: 264 + 2 + 2 = 268.
    out.PutZeros(2);
    for (const Bone& bone : m_bones) {
        out.PutFixedString(bone.name, 64);
        out.PutFixedString(bone.parent, 64);
        // The record bytes add up to kBoneSize: 64 + 64 + 4 + 12 + 12 + 64 + 64 = 284.
        out.PutZeros(4);
        for (float v : bone.boxMin) out.PutF32(v);
        for (float v : bone.boxMax) out.PutF32(v);
        out.PutZeros(64);   // the local matrix: the loader makes its own
        // With columns in the outer loop the matrix is stored transposed, so world[12], [13] and
        // [14] land at stored floats 3, 7 and 11.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) out.PutF32(bone.world[static_cast<std::size_t>(r * 4 + c)]);
    }
    return out.Bytes();
}

}  // namespace vyxWriters
