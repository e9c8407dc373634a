// The records of a ".pm" model file (little-endian, no magic number): a 296-byte header, then
// positions, per-vertex values, normals, triangles, light-map coordinates, helpers, materials and
// triangle tags. The structs below match the file byte for byte and are kept as loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyxPM {

constexpr std::size_t kHeaderSize = 296;

// Header offsets.
constexpr std::size_t kFlagsAt = 260;
constexpr std::size_t kVertexCountAt = 262;     // u16
constexpr std::size_t kTriangleCountAt = 264;   // u16
constexpr std::size_t kMaterialCountAt = 266;   // u8
constexpr std::size_t kHelperCountAt = 270;     // u8
constexpr std::size_t kBoxMinAt = 272;          // 3 floats
constexpr std::size_t kBoxMaxAt = 284;          // 3 floats

// Header flags.
constexpr std::uint8_t kExplicitUV = 1;      // triangles carry (u, v) per corner, else two planes
constexpr std::uint8_t kHasNormals = 2;
constexpr std::uint8_t kHasLightmapUV = 4;
constexpr std::uint8_t kHasTags = 8;

// Material flag: drawn after the others (separate batches) or with the sorted transparent triangles.
constexpr std::uint8_t kMaterialTransparent = 8;

struct STriangle {
    std::uint16_t vertex[3];
    std::uint16_t unused;
    // Explicit: u0, v0, u1, v1, u2, v2 (6, 7 not read). Planar: (a, b, c, d) and (e, f, g, h).
    float mapping[8];
    std::uint8_t material;
    std::uint8_t unused2[3];
};
static_assert(sizeof(STriangle) == 44 && offsetof(STriangle, mapping) == 8 && offsetof(STriangle, material) == 40);

struct SLightmapUV {
    float uv[8];
};
static_assert(sizeof(SLightmapUV) == 32);

struct SHelper {
    char name[64];
    float position[3];
};
static_assert(sizeof(SHelper) == 76);

struct SMaterial {
    char name[68];   // the texture name, NUL-terminated
    std::uint8_t flags;
    std::uint8_t unused[11];
};
static_assert(sizeof(SMaterial) == 80 && offsetof(SMaterial, flags) == 68);

}  // namespace vyxPM
