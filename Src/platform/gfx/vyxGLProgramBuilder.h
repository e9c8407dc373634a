// Makes whole GLSL programs from a vertex part and a pixel part (generated or translated), with
// what Direct3D does around them: the declarations of vyxGLShaderContract.h, the position
// fix-up into GL's clip space, world-space clip planes, fog after the pixel part, and the alpha
// test against Direct3D's 8-bit reference; with WRAPn set, a geometry part that wraps the
// coordinates of each triangle the short way round.
#pragma once

#include <string>

#include "platform/gfx/vyxGLFunctions.h"
#include "platform/gfx/vyxProgramKey.h"

namespace vyxPlatform::gfx {

class CGLProgramBuilder {
public:
    static std::string VertexSource(const CProgramKey& key, const std::string& vertexPart);
    static std::string PixelSource(const CProgramKey& key, const std::string& pixelPart);
    // Empty when the key wraps no coordinates.
    static std::string GeometrySource(const CProgramKey& key);
    // The linked program, or 0 with `error` filled; an empty geometry source leaves that part out.
    static GLuint Link(const CGLFunctions& gl, const std::string& vertexSource, const std::string& geometrySource,
                       const std::string& pixelSource, std::string* error);

private:
    static GLuint Compile(const CGLFunctions& gl, GLenum type, const std::string& source, std::string* error);
};

}  // namespace vyxPlatform::gfx
