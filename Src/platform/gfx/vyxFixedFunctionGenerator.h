// Writes the fixed-function parts of a program from its key: the vertex part (transforms,
// lighting, vertex blending, texture coordinate generation and matrices, vertex fog) as
// `void vyx_VertexMain()` and the texture stage cascade as `vec4 vyx_PixelMain()`, both in the
// shapes of vyxGLShaderContract.h. The uniforms they read are declared by the program builder.
#pragma once

#include <string>

#include "platform/gfx/vyxProgramKey.h"

namespace vyxPlatform::gfx {

class CFixedFunctionGenerator {
public:
    static std::string VertexPart(const CProgramKey& key);
    static std::string PixelPart(const CProgramKey& key);

private:
    static void Lighting(const CProgramKey& key, std::string& out);
    static void TexCoords(const CProgramKey& key, std::string& out);
    static void VertexFog(const CProgramKey& key, std::string& out);
    static std::string Argument(std::uint8_t arg);
    static std::string Operation(std::uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2);
};

}  // namespace vyxPlatform::gfx
