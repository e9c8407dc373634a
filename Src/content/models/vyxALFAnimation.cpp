/*
 * Reads an ".alf" image through a byte cursor whose Take answers null once the image runs out.
 * Parse takes the 68-byte header, then for each bone a 72-byte record followed by that bone's
 * frames, then every vertex record, checking each count against the bytes left. A refusal returns
 * null with its reason and frees the partly built animation through the unique_ptr.
 */
#include "content/models/vyxALFAnimation.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/vyxStringUtil.h"
#include "files/vyxByteCursor.h"

namespace {

// The name needs no terminator: at most `capacity` bytes are read, stopping at the first zero.
std::string BoundedName(const std::uint8_t* bytes, std::size_t capacity) {
    const char* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, capacity));
}

CALFAnimation* Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return nullptr;
}

}  // namespace

int CALFAnimation::FindBone(const std::string& name) const {
    // Both sides are lowercased, so "Hip" finds a bone stored as "HIP". The scan is linear and
    // returns the first match.
    const std::string wanted = vyxLib::ToLower(name);
    for (std::size_t i = 0; i < m_bones.size(); ++i)
        if (vyxLib::ToLower(m_bones[i].name) == wanted) return static_cast<int>(i);
    return -1;
}

CALFAnimation* CALFAnimation::Parse(const void* buffer, std::size_t length, std::string* error) {
    CByteCursor in(buffer, length);
    const std::uint8_t* header = in.Take(kHeaderSize);
    if (!header) return Refuse(error, "shorter than its header");
    std::uint16_t vertexCount;
    std::memcpy(&vertexCount, header + 64, 2);
    // The bone count is one byte, so a file has at most 255 bones.
    const unsigned boneCount = header[66];
    // Byte 63 ends the name and tells the vertex layout at once, so the name has 63 characters at most.
    const bool compact = header[63] != 0;
    if (boneCount == 0) return Refuse(error, "no bones");

    std::unique_ptr<CALFAnimation> animation(new (std::nothrow) CALFAnimation);
    if (!animation) return Refuse(error, "out of memory");
    animation->m_name = BoundedName(header, 63);
    animation->m_bones.resize(boneCount);
    for (SBone& bone : animation->m_bones) {
        const std::uint8_t* record = in.Take(kBoneRecordSize);
        if (!record) return Refuse(error, "bone records cut short");
        bone.name = BoundedName(record, 64);
        std::memcpy(&bone.frameCount, record + 64, 2);
        if (bone.frameCount <= 0) return Refuse(error, "a bone without frames");
        // Every frame index comes from the first bone's count and is used for all bones.
        if (bone.frameCount < animation->m_bones[0].frameCount) return Refuse(error, "a bone with too few frames");
        // A bone of 10 frames takes 160 floats, or 640 bytes, read straight after its record.
        const std::size_t floats = static_cast<std::size_t>(bone.frameCount) * 16;
        bone.frames.resize(floats);
        if (!in.Copy(bone.frames.data(), floats * sizeof(float))) return Refuse(error, "frames cut short");
    }

    const std::size_t recordSize = compact ? kCompactVertexSize : kWideVertexSize;
    // All vertex records are checked before the loop, so Take inside it cannot run out.
    if (!in.Has(recordSize, vertexCount)) return Refuse(error, "vertices cut short");
    animation->m_vertices.resize(vertexCount);
    for (SVertex& vertex : animation->m_vertices) {
        const std::uint8_t* record = in.Take(recordSize);
        std::memcpy(&vertex.x, record, 12);
        vertex.bone = record[compact ? 12 : kWideBoneAt];
        std::memset(vertex.unused, 0, sizeof vertex.unused);
        if (vertex.bone >= boneCount) return Refuse(error, "a vertex names a bone the file does not have");
    }
    // Ownership passes to the caller only here.
    return animation.release();
}

namespace vyxLib {
CALFAnimation* ParseALF(const void* buffer, std::size_t length, std::string* error) {
    return CALFAnimation::Parse(buffer, length, error);
}
}  // namespace vyxLib
