// Everything of the device state that changes the text of a draw's program; values that only
// feed uniforms stay out. Plain bytes, compared and hashed as such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/gfx/vyxGLShaderContract.h"

namespace vyxPlatform::gfx {

struct CProgramKey {
    enum Fog : std::uint8_t { kFogNone = 0, kFogLinear = 1, kFogExp = 2, kFogExp2 = 3, kFogVertex = 4 };
    enum Generate : std::uint8_t { kPassThrough = 0, kCameraNormal = 1, kCameraPosition = 2, kCameraReflection = 3 };

    struct StageCoords {
        std::uint8_t set;        // texture coordinate set read
        std::uint8_t generate;   // Generate
        std::uint8_t count;      // TEXTURETRANSFORMFLAGS count, 0 = no texture matrix
        std::uint8_t projected;
    };
    struct Stage {
        std::uint8_t colorOp, colorArg0, colorArg1, colorArg2;
        std::uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
        std::uint8_t resultArg;  // 1 = TEMP, 0 = CURRENT
    };

    std::uint32_t vertexShader;  // 0: fixed-function vertex processing
    std::uint32_t pixelShader;   // 0: the texture stage cascade

    // Fixed-function vertex part.
    std::uint8_t preTransformed, hasNormal, hasDiffuse, hasSpecular, hasWeight;
    std::uint8_t texDims[8];     // components of each coordinate set the vertices carry (0 = none)
    std::uint8_t lighting, localViewer, normalise, specularLighting;
    std::uint8_t diffuseSource, specularSource, ambientSource, emissiveSource;
    std::uint8_t vertexBlend;
    std::uint8_t lightTypes[8];  // of the enabled lights in index order; 0 ends the list
    std::uint8_t vertexFogMode;  // D3DFOGMODE of the vertex factor when kFogVertex
    std::uint8_t coordStages;    // stages whose coordinates the vertex part writes
    StageCoords coords[8];

    // Texture stage cascade.
    std::uint8_t stageCount;     // stages before the first DISABLE
    Stage stages[8];
    std::uint8_t specularEnable;

    // Both kinds.
    TextureKind kinds[8];
    std::uint8_t fog;            // Fog
    std::uint8_t alphaFunc;      // D3DCMPFUNC, 0 = no alpha test
    std::uint8_t clipPlanes;     // mask of the planes written
    std::uint8_t wrap[8];        // D3DWRAP_U|V|W of each coordinate the pixel part reads; triangle draws only

    bool Wraps() const {
        for (const std::uint8_t w : wrap)
            if (w) return true;
        return false;
    }

    CProgramKey() { std::memset(this, 0, sizeof *this); }
    CProgramKey(const CProgramKey& other) { std::memcpy(this, &other, sizeof *this); }
    CProgramKey& operator=(const CProgramKey& other) {
        std::memcpy(this, &other, sizeof *this);
        return *this;
    }
    bool operator==(const CProgramKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }

    std::size_t Hash() const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(this);
        std::uint64_t h = 1469598103934665603ull;
        for (std::size_t i = 0; i < sizeof *this; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
    struct Hasher {
        std::size_t operator()(const CProgramKey& key) const { return key.Hash(); }
    };
};

}  // namespace vyxPlatform::gfx
