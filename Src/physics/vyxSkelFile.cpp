/*
 * Parses a skeleton file from a byte buffer: a fixed-size header that begins with "SKEL", a signed
 * byte at offset 4 of at least 1 and a 16-bit little-endian bone count, followed by that many
 * fixed-size bone records. Each record holds a name and a parent name of kNameSize bytes each, a
 * bounding box at byte 132 and local and world matrices at 156 and 220, all as little-endian
 * floats. A bad header or a short file fails before any bone is read; names that fill their field
 * are kept, cut short, and reported in repairs.
 */
#include "physics/vyxSkelFile.h"

#include <cstring>

#include "files/vyxByteCursor.h"

namespace {
constexpr std::size_t kBoxAt = 132;
constexpr std::size_t kLocalAt = 156;
constexpr std::size_t kWorldAt = 220;

float FloatAt(const std::uint8_t* at) {
    // Built byte by byte so the value is little-endian on any host; memcpy then reads the bits as
    // a float.
    std::uint32_t bits = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

Vector3D VectorAt(const std::uint8_t* at) { return Vector3D(FloatAt(at), FloatAt(at + 4), FloatAt(at + 8)); }

Matrix4D MatrixAt(const std::uint8_t* at) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = FloatAt(at + i * 4);
    return Matrix4D(f);
}

// A name field; one that fills its field without a terminator is cut there and reported.
std::string NameAt(const std::uint8_t* at, int bone, const char* what, std::vector<std::string>& repairs) {
    const char* text = reinterpret_cast<const char*>(at);
    // strnlen never reads past the field, even without a terminator.
    const std::size_t length = strnlen(text, CSkelFile::kNameSize);
    if (length == CSkelFile::kNameSize)
        repairs.push_back("bone " + std::to_string(bone) + ": " + what + " has no terminator, cut at 64 bytes");
    return std::string(text, length);
}
}  // namespace

bool CSkelFile::Parse(const std::uint8_t* data, std::size_t size, std::string& error,
                      std::vector<std::string>& repairs) {
    m_bones.clear();
    error.clear();
    CByteCursor cursor(data, size);
    // Take gives null when fewer than kHeaderSize bytes remain.
    const std::uint8_t* header = cursor.Take(kHeaderSize);
    if (!header) {
        // Too short even for the magic: not a skeleton at all.
        if (size >= 4 && std::memcmp(data, "SKEL", 4) == 0) error = "shorter than its header";
        return false;
    }
    // A wrong magic or a value below 1 fails with error left empty.
    if (std::memcmp(header, "SKEL", 4) != 0 || static_cast<std::int8_t>(header[4]) < 1) return false;
    std::memcpy(m_header.data(), header, kHeaderSize);
    // Low byte first: bytes 0x05 then 0x01 give 261 bones.
    const std::size_t count = static_cast<std::size_t>(header[kCountAt]) | static_cast<std::size_t>(header[kCountAt + 1]) << 8;
    // Checked before resize, so a large count cannot allocate bones the file cannot fill.
    if (!cursor.Has(kBoneSize, count)) {
        error = "its " + std::to_string(count) + " bones need more bytes than the file has";
        return false;
    }
    m_bones.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* at = cursor.Take(kBoneSize);
        SBone& bone = m_bones[i];
        bone.name = NameAt(at, static_cast<int>(i), "name", repairs);
        bone.parentName = NameAt(at + kNameSize, static_cast<int>(i), "parent name", repairs);
        bone.boxMin = VectorAt(at + kBoxAt);
        bone.boxMax = VectorAt(at + kBoxAt + 12);
        bone.local = MatrixAt(at + kLocalAt);
        bone.world = MatrixAt(at + kWorldAt);
    }
    return true;
}
