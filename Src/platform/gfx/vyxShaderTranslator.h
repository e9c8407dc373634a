// Turns vs.1.x and ps.1.x token streams into the GLSL function bodies the program builder wraps
// (the names they share are in vyxGLShaderContract.h), with Direct3D's arithmetic where GLSL's
// differs: rcp and rsq of 0 give the largest float, rsq and log take |x|, lit clamps its power,
// ps registers hold -1..1. Each stream is decoded and checked first (vyxShaderValidator): a damaged
// stream gives false and an error text, never a read past its end token.
#pragma once

#include <string>

#include "platform/gfx/vyxD3D8Types.h"
#include "platform/gfx/vyxGLShaderContract.h"
#include "platform/gfx/vyxShaderCode.h"

namespace vyxPlatform::gfx {

class CShaderTranslator {
public:
    // `tokens` holds `tokenCount` tokens and ends at its end token (0x0000FFFF) within them.
    static bool TranslateVertex(const DWORD* tokens, std::size_t tokenCount, std::string* body, std::string* error);
    // kinds[i] is what sampler stage i has bound (None reads as opaque white).
    static bool TranslatePixel(const DWORD* tokens, std::size_t tokenCount, const TextureKind kinds[4],
                               std::string* body, std::string* error);

    // The same for programs already decoded.
    static void TranslateVertex(const SShaderProgram& program, std::string* body);
    static void TranslatePixel(const SShaderProgram& program, const TextureKind kinds[4], std::string* body);
};

}  // namespace vyxPlatform::gfx
