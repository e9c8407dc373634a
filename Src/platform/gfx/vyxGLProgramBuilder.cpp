#include "platform/gfx/vyxGLProgramBuilder.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/vyxD3D8Types.h"

namespace vyxPlatform::gfx {

namespace {

constexpr const char* kHeader = "#version 330 compatibility\n";

// The uniforms both parts may read: those that change at most a few times a frame, in one block
// bound once for every program (SFrameUniforms's layout), so a draw copies only the per-object ones.
constexpr const char* kFrameBlock =
    "layout(std140) uniform vyx_Frame {\n"
    "    mat4 vyx_Projection;\n"
    "    vec4 vyx_ViewportRect;\n"
    "    vec4 vyx_FogParams;\n"
    "    vec4 vyx_Material[5];\n"
    "    vec4 vyx_Ambient;\n"
    "    vec4 vyx_ClipPlane[6];\n"
    "    vec4 vyx_TFactor;\n"
    "    vec4 vyx_FogColor;\n"
    "    float vyx_AlphaRef;\n"
    "    bool vyx_FogFromZ;\n"
    "};\n";

constexpr const char* kVertexUniforms =
    // Per world matrix: world-view (4 columns) then the normal matrix (3 columns, w unused), so an
    // object's matrices take one call.
    "uniform vec4 vyx_Object[14];\n"
    "mat4 vyx_WorldView(int i) {\n"
    "    return mat4(vyx_Object[7 * i], vyx_Object[7 * i + 1], vyx_Object[7 * i + 2], vyx_Object[7 * i + 3]);\n"
    "}\n"
    "mat3 vyx_NormalMatrix(int i) {\n"
    "    return mat3(vyx_Object[7 * i + 4].xyz, vyx_Object[7 * i + 5].xyz, vyx_Object[7 * i + 6].xyz);\n"
    "}\n"
    "uniform mat4 vyx_TexMatrix[8];\n"
    "uniform vec4 vyx_LightDiffuse[8];\n"
    "uniform vec4 vyx_LightSpecular[8];\n"
    "uniform vec4 vyx_LightAmbient[8];\n"
    "uniform vec4 vyx_LightPosition[8];\n"     // camera space, w = range
    "uniform vec4 vyx_LightDirection[8];\n"    // camera space, normalised
    "uniform vec4 vyx_LightAttenuation[8];\n"  // a0, a1, a2, falloff
    "uniform vec4 vyx_LightSpot[8];\n"         // cos(theta/2), cos(phi/2)
    "uniform vec4 vyx_VSConst[96];\n";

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

// The varyings from the vertex part to the pixel part, a declaration a line, each after `prefix`.
std::string Varyings(const CProgramKey& key, const std::string& prefix) {
    std::string out = prefix + "vec4 vyx_D0;\n";
    out += prefix + "vec4 vyx_T[" + CoordinateCount(key) + "];\n";
    if (ReadsSpecular(key)) out += prefix + "vec4 vyx_D1;\n";
    if (key.fog != CProgramKey::kFogNone) out += prefix + "float vyx_FogCoord;\n";
    return out;
}

// With wrapping, the vertex part hands its varyings to the geometry part in one block, which the
// geometry part reads per vertex (GLSL 3.30 has no arrays of the vyx_T array otherwise).
std::string VaryingBlock(const CProgramKey& key, const std::string& qualifier, const std::string& instance) {
    return qualifier + " vyx_Vertex {\n" + Varyings(key, "    ") + "}" + instance + ";\n";
}

// Moves the chosen components of a triangle's three coordinates by whole numbers so that they span
// the shortest arc of the [0,1) circle, the way Direct3D's cylindrical wrapping interpolates them:
// each vertex in turn is taken as the reference the others come within 0.5 of, and per component
// the narrowest of the three spans wins (three coordinates spread round the whole circle have no
// span within 0.5; they take the shortest there is).
constexpr const char* kShortWay =
    "void vyx_ShortWay(inout vec4 t[3], bvec4 wrapped) {\n"
    "    vec4 best[3] = t;\n"
    "    vec4 span = vec4(2.0);\n"
    "    for (int r = 0; r < 3; ++r) {\n"
    "        vec4 a = t[0] - round(t[0] - t[r]);\n"
    "        vec4 b = t[1] - round(t[1] - t[r]);\n"
    "        vec4 c = t[2] - round(t[2] - t[r]);\n"
    "        vec4 s = max(a, max(b, c)) - min(a, min(b, c));\n"
    "        bvec4 narrower = lessThan(s, span);\n"
    "        span = mix(span, s, narrower);\n"
    "        best[0] = mix(best[0], a, narrower);\n"
    "        best[1] = mix(best[1], b, narrower);\n"
    "        best[2] = mix(best[2], c, narrower);\n"
    "    }\n"
    "    for (int i = 0; i < 3; ++i) t[i] = mix(t[i], best[i], wrapped);\n"
    "}\n";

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
    out += kFrameBlock;
    out += kVertexUniforms;
    out +=
        "vec4 vyx_oPos;\n"
        "vec4 vyx_oD0, vyx_oD1;\n"
        "vec4 vyx_oT[8];\n"
        "float vyx_oFog;\n"
        "float vyx_oPts;\n";
    out += key.Wraps() ? VaryingBlock(key, "out", "") : Varyings(key, "out ");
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
    out += Varyings(key, "in ");
    out += "layout(location = 0) out vec4 vyx_Colour;\n";
    out += kFrameBlock;
    out +=
        "uniform vec4 vyx_PSConst[8];\n"
        "uniform mat2 vyx_BumpEnvMat[8];\n"
        "uniform vec2 vyx_BumpEnvLuminance[8];\n";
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

// Wrapping is done per triangle, where all three vertices are known: a geometry part between the
// two others, so it applies alike to generated and translated vertex parts and costs nothing to
// draws without it. It changes the wrapped coordinates only and emits the triangle as it came.
std::string CGLProgramBuilder::GeometrySource(const CProgramKey& key) {
    if (!key.Wraps()) return std::string();
    std::string out = kHeader;
    out +=
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n";
    out += VaryingBlock(key, "in", " vyx_In[]");
    out += Varyings(key, "out ");
    out += kShortWay;
    out += "void main() {\n";
    for (int n = 0; n < kMaxStages; ++n) {
        const std::uint8_t w = key.wrap[n];
        if (!w) continue;
        const std::string t = "vyx_Wrapped" + std::to_string(n), index = "].vyx_T[" + std::to_string(n) + "]";
        const auto flag = [w](DWORD bit) { return (w & bit) ? "true" : "false"; };
        out += "    vec4 " + t + "[3] = vec4[3](vyx_In[0" + index + ", vyx_In[1" + index + ", vyx_In[2" + index + ");\n";
        out += "    vyx_ShortWay(" + t + ", bvec4(" + flag(D3DWRAP_U) + ", " + flag(D3DWRAP_V) + ", " +
               flag(D3DWRAP_W) + ", false));\n";
    }
    out +=
        "    for (int i = 0; i < 3; ++i) {\n"
        "        gl_Position = gl_in[i].gl_Position;\n";
    for (int i = 0; i < 6; ++i)
        if (key.clipPlanes & (1u << i))
            out += "        gl_ClipDistance[" + std::to_string(i) + "] = gl_in[i].gl_ClipDistance[" + std::to_string(i) + "];\n";
    out +=
        "        vyx_D0 = vyx_In[i].vyx_D0;\n"
        "        for (int n = 0; n < " + CoordinateCount(key) + "; ++n) vyx_T[n] = vyx_In[i].vyx_T[n];\n";
    for (int n = 0; n < kMaxStages; ++n)
        if (key.wrap[n]) out += "        vyx_T[" + std::to_string(n) + "] = vyx_Wrapped" + std::to_string(n) + "[i];\n";
    if (ReadsSpecular(key)) out += "        vyx_D1 = vyx_In[i].vyx_D1;\n";
    if (key.fog != CProgramKey::kFogNone) out += "        vyx_FogCoord = vyx_In[i].vyx_FogCoord;\n";
    out +=
        "        EmitVertex();\n"
        "    }\n"
        "    EndPrimitive();\n"
        "}\n";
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
    const char* part = type == GL_VERTEX_SHADER ? "vertex" : (type == GL_GEOMETRY_SHADER ? "geometry" : "pixel");
    *error = std::string(part) + " part: " + log.data();
    gl.glDeleteShader(shader);
    return 0;
}

GLuint CGLProgramBuilder::Link(const CGLFunctions& gl, const std::string& vertexSource,
                               const std::string& geometrySource, const std::string& pixelSource, std::string* error) {
    struct Part {
        GLenum type;
        const std::string& source;
    };
    const Part parts[] = {{GL_VERTEX_SHADER, vertexSource}, {GL_GEOMETRY_SHADER, geometrySource},
                          {GL_FRAGMENT_SHADER, pixelSource}};
    std::vector<GLuint> shaders;
    const auto release = [&] {
        for (const GLuint shader : shaders) gl.glDeleteShader(shader);
    };
    for (const Part& part : parts) {
        if (part.source.empty()) continue;
        const GLuint shader = Compile(gl, part.type, part.source, error);
        if (!shader) {
            release();
            return 0;
        }
        shaders.push_back(shader);
    }
    const GLuint program = gl.glCreateProgram();
    for (const GLuint shader : shaders) gl.glAttachShader(program, shader);
    gl.glLinkProgram(program);
    release();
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
