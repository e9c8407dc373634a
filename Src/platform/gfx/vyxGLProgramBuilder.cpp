#include "platform/gfx/vyxGLProgramBuilder.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/vyxD3D8Types.h"

namespace vyxPlatform::gfx {

namespace {

constexpr const char* kHeader = "#version 330 compatibility\n";

// The uniforms both parts may read: fog and the viewport.
constexpr const char* kSharedUniforms =
    "uniform vec4 vyx_ViewportRect;\n"    // X, Y, width, height
    "uniform vec4 vyx_FogParams;\n";      // start, end, density, 1/(end - start)

constexpr const char* kVertexUniforms =
    "uniform mat4 vyx_WorldView[2];\n"
    "uniform mat4 vyx_Projection;\n"
    "uniform mat3 vyx_NormalMatrix[2];\n"
    "uniform mat4 vyx_TexMatrix[8];\n"
    "uniform vec4 vyx_LightDiffuse[8];\n"
    "uniform vec4 vyx_LightSpecular[8];\n"
    "uniform vec4 vyx_LightAmbient[8];\n"
    "uniform vec4 vyx_LightPosition[8];\n"     // camera space, w = range
    "uniform vec4 vyx_LightDirection[8];\n"    // camera space, normalised
    "uniform vec4 vyx_LightAttenuation[8];\n"  // a0, a1, a2, falloff
    "uniform vec4 vyx_LightSpot[8];\n"         // cos(theta/2), cos(phi/2)
    "uniform vec4 vyx_Material[5];\n"          // diffuse, ambient, specular, emissive, (power)
    "uniform vec4 vyx_Ambient;\n"
    "uniform vec4 vyx_ClipPlane[6];\n"         // world planes carried into Direct3D clip space
    "uniform vec4 vyx_VSConst[96];\n"
    "uniform bool vyx_FogFromZ;\n";

// The coordinates the pixel part reads: a ps.1.x shader's four, or the cascade's stages.
std::string CoordinateCount(const CProgramKey& key) {
    const int count = key.pixelShader ? kPixelShaderStages : std::max<int>(key.stageCount, 1);
    return std::to_string(count);
}

// Whether the pixel part reads the specular colour; fewer varyings make cheaper draws.
bool ReadsSpecular(const CProgramKey& key) {
    if (key.pixelShader || key.specularEnable) return true;
    for (int s = 0; s < key.stageCount; ++s) {
        const CProgramKey::Stage& st = key.stages[s];
        for (const std::uint8_t arg : {st.colorArg0, st.colorArg1, st.colorArg2, st.alphaArg0, st.alphaArg1, st.alphaArg2})
            if ((arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR) return true;
    }
    return false;
}

const char* CompareOperator(std::uint8_t func) {
    switch (func) {
    case D3DCMP_NEVER: return nullptr;
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return "";
    }
}

}  // namespace

std::string CGLProgramBuilder::VertexSource(const CProgramKey& key, const std::string& vertexPart) {
    std::string out = kHeader;
    for (int i = 0; i < kVertexShaderInputs; ++i)
        out += "layout(location = " + std::to_string(i) + ") in vec4 vyx_v" + std::to_string(i) + ";\n";
    out += kSharedUniforms;
    out += kVertexUniforms;
    out +=
        "vec4 vyx_oPos;\n"
        "vec4 vyx_oD0, vyx_oD1;\n"
        "vec4 vyx_oT[8];\n"
        "float vyx_oFog;\n"
        "float vyx_oPts;\n"
        "out vec4 vyx_D0;\n"
        "out vec4 vyx_T[" + CoordinateCount(key) + "];\n";
    if (ReadsSpecular(key)) out += "out vec4 vyx_D1;\n";
    if (key.fog != CProgramKey::kFogNone) out += "out float vyx_FogCoord;\n";
    out += vertexPart;
    out +=
        "void main() {\n"
        "    vyx_oPos = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    vyx_oD0 = vec4(0.0);\n"
        "    vyx_oD1 = vec4(0.0);\n"
        "    for (int i = 0; i < 8; ++i) vyx_oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "    vyx_oFog = 1.0;\n"
        "    vyx_oPts = 1.0;\n"
        "    vyx_VertexMain();\n"
        "    vyx_D0 = clamp(vyx_oD0, 0.0, 1.0);\n"
        "    for (int i = 0; i < " + CoordinateCount(key) + "; ++i) vyx_T[i] = vyx_oT[i];\n";
    if (ReadsSpecular(key)) out += "    vyx_D1 = clamp(vyx_oD1, 0.0, 1.0);\n";
    if (key.fog == CProgramKey::kFogVertex)
        out += "    vyx_FogCoord = clamp(vyx_oFog, 0.0, 1.0);\n";
    else if (key.fog != CProgramKey::kFogNone)
        // Table fog reads eye depth: w under a perspective projection, z under an affine one.
        out += "    vyx_FogCoord = vyx_FogFromZ ? vyx_oPos.z : vyx_oPos.w;\n";
    for (int i = 0; i < 6; ++i)
        if (key.clipPlanes & (1u << i))
            out += "    gl_ClipDistance[" + std::to_string(i) + "] = dot(vyx_oPos, vyx_ClipPlane[" + std::to_string(i) + "]);\n";
    // Direct3D's clip space into GL's, for top-down storage and pixel centres at whole coordinates.
    out +=
        "    gl_Position = vec4(vyx_oPos.x + vyx_oPos.w / vyx_ViewportRect.z,\n"
        "                       -vyx_oPos.y + vyx_oPos.w / vyx_ViewportRect.w,\n"
        "                       2.0 * vyx_oPos.z - vyx_oPos.w, vyx_oPos.w);\n"
        "}\n";
    return out;
}

std::string CGLProgramBuilder::PixelSource(const CProgramKey& key, const std::string& pixelPart) {
    std::string out = kHeader;
    out +=
        "in vec4 vyx_D0;\n"
        "in vec4 vyx_T[" + CoordinateCount(key) + "];\n"
        "layout(location = 0) out vec4 vyx_Colour;\n";
    if (ReadsSpecular(key)) out += "in vec4 vyx_D1;\n";
    if (key.fog != CProgramKey::kFogNone) out += "in float vyx_FogCoord;\n";
    out += kSharedUniforms;
    out +=
        "uniform vec4 vyx_PSConst[8];\n"
        "uniform mat2 vyx_BumpEnvMat[8];\n"
        "uniform vec2 vyx_BumpEnvLuminance[8];\n"
        "uniform vec4 vyx_TFactor;\n"
        "uniform vec4 vyx_FogColor;\n"
        "uniform float vyx_AlphaRef;\n";
    for (int i = 0; i < kMaxStages; ++i) {
        const std::string n = std::to_string(i);
        switch (key.kinds[i]) {
        case TextureKind::Tex2D:
            out += "uniform sampler2D vyx_Sampler" + n + ";\n";
            out += "vec4 vyx_Sample" + n + "(vec4 c) { return texture(vyx_Sampler" + n + ", c.xy); }\n";
            break;
        case TextureKind::Cube:
            out += "uniform samplerCube vyx_Sampler" + n + ";\n";
            out += "vec4 vyx_Sample" + n + "(vec4 c) { return texture(vyx_Sampler" + n + ", c.xyz); }\n";
            break;
        default:
            // A stage without a texture reads as opaque white.
            out += "vec4 vyx_Sample" + n + "(vec4 c) { return vec4(1.0); }\n";
            break;
        }
    }
    out += pixelPart;
    out += "void main() {\n    vec4 colour = vyx_PixelMain();\n";
    if (key.alphaFunc) {
        const char* op = CompareOperator(key.alphaFunc);
        if (!op)
            out += "    discard;\n";
        else if (*op)
            out += "    if (!(floor(clamp(colour.a, 0.0, 1.0) * 255.0 + 0.5) " + std::string(op) + " vyx_AlphaRef)) discard;\n";
    }
    switch (key.fog) {
    case CProgramKey::kFogLinear:
        out += "    float fog = clamp((vyx_FogParams.y - vyx_FogCoord) * vyx_FogParams.w, 0.0, 1.0);\n";
        break;
    case CProgramKey::kFogExp:
        out += "    float fog = clamp(exp(-vyx_FogParams.z * vyx_FogCoord), 0.0, 1.0);\n";
        break;
    case CProgramKey::kFogExp2:
        out += "    float fog = clamp(exp(-(vyx_FogParams.z * vyx_FogCoord) * (vyx_FogParams.z * vyx_FogCoord)), 0.0, 1.0);\n";
        break;
    case CProgramKey::kFogVertex:
        out += "    float fog = vyx_FogCoord;\n";
        break;
    default:
        break;
    }
    if (key.fog != CProgramKey::kFogNone) out += "    colour.rgb = mix(vyx_FogColor.rgb, colour.rgb, fog);\n";
    out += "    vyx_Colour = colour;\n}\n";
    return out;
}

GLuint CGLProgramBuilder::Compile(const CGLFunctions& gl, GLenum type, const std::string& source, std::string* error) {
    const GLuint shader = gl.glCreateShader(type);
    const char* text = source.c_str();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint ok = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length > 0 ? length : 1));
    gl.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "pixel") + " part: " + log.data();
    gl.glDeleteShader(shader);
    return 0;
}

GLuint CGLProgramBuilder::Link(const CGLFunctions& gl, const std::string& vertexSource, const std::string& pixelSource,
                               std::string* error) {
    const GLuint vertex = Compile(gl, GL_VERTEX_SHADER, vertexSource, error);
    if (!vertex) return 0;
    const GLuint pixel = Compile(gl, GL_FRAGMENT_SHADER, pixelSource, error);
    if (!pixel) {
        gl.glDeleteShader(vertex);
        return 0;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, pixel);
    gl.glLinkProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(pixel);
    GLint ok = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length > 0 ? length : 1));
    gl.glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *error = std::string("link: ") + log.data();
    gl.glDeleteProgram(program);
    return 0;
}

}  // namespace vyxPlatform::gfx
