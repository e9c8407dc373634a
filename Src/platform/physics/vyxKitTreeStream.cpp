// The kit's stream of a triangle collision: "PKTC", version, triangle count, then per triangle its
// nine coordinates and its face attribute. Version 1 ends with an FNV-1a checksum of the count and
// the triangles; version 2 (written now) carries the triangles' tree after them (its node count and
// nodes, its subtree header count and headers), so that a reader need not build it again, and ends
// with a 64-bit checksum of everything from the count on. All little-endian. A reader trusts
// nothing before the checksum has matched, and the tree not before it has been checked.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/physics/vyxKitShape.h"
#include "platform/physics/vyxPhysicsKit.h"

namespace vyxPlatform::physics {

namespace {
constexpr char kTreeMagic[4] = {'P', 'K', 'T', 'C'};
constexpr std::uint32_t kFirstVersion = 1;   // without the tree: it is built on reading
constexpr std::uint32_t kVersion = 2;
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

void PutU64(std::uint8_t* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetU64(const std::uint8_t* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | at[i];
    return v;
}

// Version 2's checksum, quick enough beside the reading: four lanes of FNV-style steps over 8-byte
// words, fed in pieces of any size.
class CStreamHash {
public:
    void Add(const std::uint8_t* data, std::size_t size) {
        m_length += size;
        while (size > 0) {
            if (m_fill == 0) {
                for (; size >= kGroup; data += kGroup, size -= kGroup) Mix(data);
                if (size == 0) break;
            }
            const std::size_t take = std::min(size, kGroup - m_fill);
            std::memcpy(m_buffer + m_fill, data, take);
            m_fill += take;
            data += take;
            size -= take;
            if (m_fill == kGroup) {
                Mix(m_buffer);
                m_fill = 0;
            }
        }
    }
    std::uint64_t Value() const {
        CStreamHash last = *this;
        if (last.m_fill > 0) {
            std::memset(last.m_buffer + last.m_fill, 0, kGroup - last.m_fill);
            last.Mix(last.m_buffer);
        }
        std::uint64_t h = m_length;
        for (std::uint64_t lane : last.m_lanes) h = (h ^ lane) * kPrime;
        return h ^ (h >> 32);
    }

private:
    static constexpr std::size_t kGroup = 32;
    static constexpr std::uint64_t kPrime = 1099511628211ull;
    void Mix(const std::uint8_t* group) {
        for (int k = 0; k < 4; ++k) m_lanes[k] = (m_lanes[k] ^ GetU64(group + 8 * k)) * kPrime;
    }
    std::uint64_t m_lanes[4] = {14695981039346656037ull, 1, 2, 3};
    std::uint8_t m_buffer[kGroup] = {};
    std::size_t m_fill = 0;
    std::uint64_t m_length = 0;
};

// The triangles' tree as a version 2 stream holds it.
struct STreeBlocks {
    std::vector<std::uint8_t> nodes, headers;
    std::uint32_t nodeCount = 0, headerCount = 0;
};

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
    std::memcpy(header, kTreeMagic, 4);
    PutU32(header + 4, kVersion);
    PutU32(header + 8, count);
    write(handle, header, sizeof header);
    CStreamHash hash;
    hash.Add(header + 8, 4);
    const auto put = [&](const std::uint8_t* data, std::size_t size) {
        hash.Add(data, size);
        write(handle, data, size);
    };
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
        put(block.data(), block.size());
    }
    STreeBlocks tree;
    if (const CKitTreeBvh* bvh = shape->TreeBvh()) {
        tree.nodeCount = static_cast<std::uint32_t>(bvh->NodeCount());
        tree.headerCount = static_cast<std::uint32_t>(bvh->HeaderCount());
        bvh->WriteNodes(tree.nodes);
        bvh->WriteHeaders(tree.headers);
    }
    std::uint8_t number[8];
    PutU32(number, tree.nodeCount);
    put(number, 4);
    put(tree.nodes.data(), tree.nodes.size());
    PutU32(number, tree.headerCount);
    put(number, 4);
    put(tree.headers.data(), tree.headers.size());
    PutU64(number, hash.Value());
    write(handle, number, 8);
}

namespace {

// A block of `count` records of `size` bytes, read into `out` as the stream gives it; false when the
// stream runs short.
bool ReadBlock(StreamRead read, void* handle, std::uint32_t count, std::size_t size, std::vector<std::uint8_t>& out) {
    out.resize(static_cast<std::size_t>(count) * size);
    return out.empty() || read(handle, out.data(), out.size());
}

// Version 2's tree after the triangles, its counts held to what the triangles allow.
bool ReadTree(StreamRead read, void* handle, std::uint32_t triangles, CStreamHash& hash, STreeBlocks& tree) {
    std::uint8_t number[4];
    if (!read(handle, number, 4)) return false;
    hash.Add(number, 4);
    tree.nodeCount = GetU32(number);
    if (tree.nodeCount != (triangles == 0 ? 0 : 2 * triangles - 1) ||
        !ReadBlock(read, handle, tree.nodeCount, CKitTreeBvh::kNodeBytes, tree.nodes))
        return false;
    hash.Add(tree.nodes.data(), tree.nodes.size());
    if (!read(handle, number, 4)) return false;
    hash.Add(number, 4);
    tree.headerCount = GetU32(number);
    if (tree.headerCount > tree.nodeCount ||
        !ReadBlock(read, handle, tree.headerCount, CKitTreeBvh::kHeaderBytes, tree.headers))
        return false;
    hash.Add(tree.headers.data(), tree.headers.size());
    return true;
}

}  // namespace

CKitShape* CreateTreeCollisionFromSerialization(CKitWorld*, StreamRead read, void* handle) {
    if (!read) return nullptr;
    std::uint8_t header[12];
    if (!read(handle, header, sizeof header) || std::memcmp(header, kTreeMagic, 4) != 0) return nullptr;
    const std::uint32_t version = GetU32(header + 4);
    if (version != kFirstVersion && version != kVersion) return nullptr;
    const std::uint32_t count = GetU32(header + 8);
    if (count > kMaxTriangles) return nullptr;
    std::uint32_t fnv = Fnv(kFnvStart, header + 8, 4);
    CStreamHash hash;
    hash.Add(header + 8, 4);
    CKitShape* shape = CKitShape::Tree();
    shape->BeginBuild();
    std::vector<std::uint8_t> block;
    bool ok = true;
    // Blocks as they come: a count that promises more than the stream holds fails at the short read
    // instead of reserving memory for it.
    for (std::uint32_t t = 0; ok && t < count; t += kChunk) {
        const std::uint32_t n = std::min<std::uint32_t>(kChunk, count - t);
        if (!ReadBlock(read, handle, n, kRecordSize, block)) {
            ok = false;
            break;
        }
        if (version == kFirstVersion)
            fnv = Fnv(fnv, block.data(), block.size());
        else
            hash.Add(block.data(), block.size());
        for (std::uint32_t i = 0; ok && i < n; ++i) {
            const std::uint8_t* at = &block[i * kRecordSize];
            float corners[9];
            for (int k = 0; k < 9; ++k) {
                corners[k] = FloatOf(GetU32(at + 4 * k));
                if (!std::isfinite(corners[k])) ok = false;
            }
            shape->AddTriangle(corners, static_cast<std::int32_t>(GetU32(at + 36)));
        }
    }
    STreeBlocks tree;
    std::uint8_t tail[8];
    if (version == kFirstVersion) {
        ok = ok && read(handle, tail, 4) && GetU32(tail) == fnv;
    } else {
        ok = ok && ReadTree(read, handle, count, hash, tree) && read(handle, tail, 8) && GetU64(tail) == hash.Value();
    }
    if (ok) {
        // A first-version stream has no tree: it is built here.
        const CKitShape::SStoredTree stored{tree.nodes.data(), static_cast<int>(tree.nodeCount), tree.headers.data(),
                                            static_cast<int>(tree.headerCount)};
        ok = shape->EndBuild(version == kFirstVersion ? nullptr : &stored);
    }
    if (!ok) {
        shape->Release();
        return nullptr;
    }
    return shape;
}

std::uint64_t TreeStreamChecksum(const std::uint8_t* data, std::size_t size) {
    CStreamHash hash;
    if (size > 16) hash.Add(data + 8, size - 16);
    return hash.Value();
}

}  // namespace vyxPlatform::physics
