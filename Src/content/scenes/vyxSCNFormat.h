// The records of an ".scn" scene file (little-endian): a 400-byte header; per sub-mesh a 92-byte
// header, its vertices and its faces; then, for readers that ask for them, the helpers, grass items,
// references, cameras and materials. The structs below match the file byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vyxSCN {

constexpr char kMagic[4] = {'S', 'C', 'N', ' '};

// Sub-mesh flag: soften the seams where two materials meet.
constexpr std::uint8_t kSubMeshBlendBorders = 1;
// Material flag: drawn with the alpha test, after every other material.
constexpr std::uint8_t kMaterialAlphaTested = 8;

struct SHeader {
    char magic[4];
    std::int8_t version;   // 1: references are row-vector matrices; 2 and up: converted (see the reader)
    std::uint8_t unused1[255];
    char lightmapFolder[68];
    std::uint32_t materialCount;
    std::uint32_t helperCount;
    std::uint32_t grassCount;
    std::uint32_t subMeshCount;
    std::uint32_t referenceCount;
    std::uint32_t cameraCount;
    float boxMin[3];
    float boxMax[3];
    std::uint8_t unused2[24];
};
static_assert(sizeof(SHeader) == 400 && offsetof(SHeader, lightmapFolder) == 260 &&
              offsetof(SHeader, materialCount) == 328 && offsetof(SHeader, subMeshCount) == 340 &&
              offsetof(SHeader, cameraCount) == 348 && offsetof(SHeader, boxMin) == 352 &&
              offsetof(SHeader, boxMax) == 364);

struct SSubMeshHeader {
    char name[63];   // at most 62 characters
    std::uint8_t flags;
    std::uint16_t vertexCount;
    std::uint16_t faceCount;
    float boxMin[3];
    float boxMax[3];
};
static_assert(sizeof(SSubMeshHeader) == 92 && offsetof(SSubMeshHeader, flags) == 63 &&
              offsetof(SSubMeshHeader, vertexCount) == 64 && offsetof(SSubMeshHeader, boxMin) == 68);

struct SVertex {
    float position[3];
    std::uint32_t colour;   // A8R8G8B8
};
static_assert(sizeof(SVertex) == 16);

struct SFace {
    std::uint32_t vertex[3];
    float u[3];
    float v[3];    // stored negated: the texture's v is -v
    float lu[3];   // light map
    float lv[3];   // stored negated like v
    std::uint32_t material;
};
static_assert(sizeof(SFace) == 64 && offsetof(SFace, material) == 60);

struct SHelper {
    char name[64];
    float position[3];
};
static_assert(sizeof(SHelper) == 76);

struct SGrass {
    float position[3];
    float normal[3];
    std::uint32_t colour;   // red << 16 | green << 8 | blue
    std::uint32_t reserved;
};
static_assert(sizeof(SGrass) == 32);

struct SReference {
    char text[68];   // a class word, then an argument word
    float transform[16];
    std::uint8_t unused[8];
};
static_assert(sizeof(SReference) == 140 && offsetof(SReference, transform) == 68);

struct SCamera {
    char name[132];
    float eye[3];
    float target[3];
    std::uint8_t unused[4];
};
static_assert(sizeof(SCamera) == 160 && offsetof(SCamera, eye) == 132);

struct SMaterial {
    char name[68];   // also the base texture's name
    std::uint8_t flags;
    std::uint8_t unused[11];
};
static_assert(sizeof(SMaterial) == 80 && offsetof(SMaterial, flags) == 68);

// The colour key of a grass item or a `Clr` assignment.
constexpr std::uint32_t ColourKey(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

}  // namespace vyxSCN
