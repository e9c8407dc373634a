// The kit's stream of a triangle collision: "PKTC", version, triangle count, then per triangle its
// nine coordinates and its face attribute, then a checksum of the count and the triangles. All
// little-endian. A reader trusts nothing before the checksum has matched.
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/physics/vyxKitShape.h"
#include "platform/physics/vyxPhysicsKit.h"

namespace vyxPlatform::physics {

namespace {
constexpr char kMagic[4] = {'P', 'K', 'T', 'C'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kRecordSize = 40;   // nine floats and an int32
constexpr std::size_t kChunk = 4096;      // records read per block
// Far beyond any level; a count above it is damage, not geometry.
constexpr std::uint32_t kMaxTriangles = 1u << 24;

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// FNV-1a over the bytes, continued from `hash`.
std::uint32_t Fnv(std::uint32_t hash, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}
constexpr std::uint32_t kFnvStart = 2166136261u;

float FloatOf(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t BitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
}  // namespace

void TreeCollisionSerialize(const CKitShape* shape, StreamWrite write, void* handle) {
    if (!shape || !write) return;
    const auto count = static_cast<std::uint32_t>(shape->TriangleCount());
    std::uint8_t header[12];
    std::memcpy(header, kMagic, 4);
    PutU32(header + 4, kVersion);
    PutU32(header + 8, count);
    write(handle, header, sizeof header);
    std::uint32_t hash = Fnv(kFnvStart, header + 8, 4);
    const std::vector<float>& v = shape->TreeVertices();
    std::vector<std::uint8_t> block;
    for (std::uint32_t t = 0; t < count; t += kChunk) {
        const std::uint32_t n = std::min<std::uint32_t>(kChunk, count - t);
        block.resize(n * kRecordSize);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t* at = &block[i * kRecordSize];
            for (int k = 0; k < 9; ++k) PutU32(at + 4 * k, BitsOf(v[(t + i) * 9 + k]));
            PutU32(at + 36, static_cast<std::uint32_t>(shape->Attribute(static_cast<int>(t + i))));
        }
        hash = Fnv(hash, block.data(), block.size());
        write(handle, block.data(), block.size());
    }
    std::uint8_t tail[4];
    PutU32(tail, hash);
    write(handle, tail, sizeof tail);
}

CKitShape* CreateTreeCollisionFromSerialization(CKitWorld*, StreamRead read, void* handle) {
    if (!read) return nullptr;
    std::uint8_t header[12];
    if (!read(handle, header, sizeof header) || std::memcmp(header, kMagic, 4) != 0 || GetU32(header + 4) != kVersion)
        return nullptr;
    const std::uint32_t count = GetU32(header + 8);
    if (count > kMaxTriangles) return nullptr;
    std::uint32_t hash = Fnv(kFnvStart, header + 8, 4);
    CKitShape* shape = CKitShape::Tree();
    shape->BeginBuild();
    std::vector<std::uint8_t> block;
    bool ok = true;
    // Blocks as they come: a count that promises more than the stream holds fails at the short read
    // instead of reserving memory for it.
    for (std::uint32_t t = 0; ok && t < count; t += kChunk) {
        const std::uint32_t n = std::min<std::uint32_t>(kChunk, count - t);
        block.resize(n * kRecordSize);
        if (!read(handle, block.data(), block.size())) {
            ok = false;
            break;
        }
        hash = Fnv(hash, block.data(), block.size());
        for (std::uint32_t i = 0; ok && i < n; ++i) {
            const std::uint8_t* at = &block[i * kRecordSize];
            btVector3 p[3];
            for (int k = 0; k < 9; ++k) {
                const float f = FloatOf(GetU32(at + 4 * k));
                if (!std::isfinite(f)) ok = false;
                p[k / 3][k % 3] = f;
            }
            shape->AddTriangle(p[0], p[1], p[2], static_cast<std::int32_t>(GetU32(at + 36)));
        }
    }
    std::uint8_t tail[4];
    if (!ok || !read(handle, tail, sizeof tail) || GetU32(tail) != hash) {
        shape->Release();
        return nullptr;
    }
    shape->EndBuild();
    return shape;
}

}  // namespace vyxPlatform::physics
