/*
 * Runs a translated shader body on its own hidden GL context and reads back one unclamped RGBA
 * float value. Get opens the harness once, creating the window, the context, the loaded GL entry
 * points, a 1x1 float render target, a vertex array and a buffer. RunVertex and RunPixel each wrap
 * the body in GLSL declarations and a main, then pass the text to Build, which compiles, links and
 * leaves the program current. They then set uniforms, vertex data and textures, and call Draw,
 * which draws one point, reads the pixel back and deletes the program.
 */
#include "ShaderHarness.h"

#include "platform/window/vyxSdlVideo.h"

namespace {

// Shared head of every vertex program: the #version line must come first, then the 96-entry
// constant array RunVertex fills and the output variables the translated body writes and main
// reads back.
const char* kVertexPrelude =
    "#version 330 compatibility\n"
    "uniform vec4 vyx_VSConst[96];\n"
    "vec4 vyx_oPos, vyx_oD0, vyx_oD1;\n"
    "vec4 vyx_oT[8];\n"
    "float vyx_oFog, vyx_oPts;\n";

// One vec4 attribute per input register at the matching location; for i = 2 the line is
// "layout(location = 2) in vec4 vyx_v2;", so attribute index i in RunVertex feeds vyx_vi.
std::string VertexInputs() {
    std::string out;
    for (int i = 0; i < vyxPlatform::gfx::kVertexShaderInputs; ++i) {
        out += "layout(location = " + std::to_string(i) + ") in vec4 vyx_v" + std::to_string(i) + ";\n";
    }
    return out;
}

// The result is flat, so the point's value reaches the fragment uninterpolated and is written
// straight into the float target.
const char* kResultFragment =
    "#version 330 compatibility\n"
    "flat in vec4 vyx_Result;\n"
    "out vec4 vyx_Colour;\n"
    "void main() { vyx_Colour = vyx_Result; }\n";

// The pixel side's vertex part hands the inputs on unchanged.
const char* kPixelVertex =
    "#version 330 compatibility\n"
    "uniform vec4 vyx_In[18];\n"
    "out vec4 vyx_D0, vyx_D1;\n"
    "out vec4 vyx_T[8];\n"
    "void main() {\n"
    "    vyx_D0 = vyx_In[0]; vyx_D1 = vyx_In[1];\n"
    "    for (int i = 0; i < 8; ++i) vyx_T[i] = vyx_In[2 + i];\n"
    "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "}\n";

}  // namespace

// The first call tries to open the harness; a failed open stores its reason in `failure`, so later
// calls return null with that same reason instead of trying again.
ShaderHarness* ShaderHarness::Get(std::string* error) {
    static ShaderHarness* harness = nullptr;
    static std::string failure;
    if (!harness && failure.empty()) {
        auto* made = new ShaderHarness;
        if (made->Open(&failure)) harness = made;
        else delete made;
    }
    if (!harness) *error = failure;
    return harness;
}

// The steps run in order: SDL video first, then the context attributes (they apply only to
// contexts created after them), then the window and context, then the entry points, then GL
// objects that need those entry points.
bool ShaderHarness::Open(std::string* error) {
    if (!vyxPlatform::CSdlVideo::Acquire()) {
        *error = "no SDL video";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    m_window = SDL_CreateWindow("", 0, 0, 4, 4, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_window) {
        *error = SDL_GetError();
        return false;
    }
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        *error = SDL_GetError();
        return false;
    }
// Expands once per name in SHADER_HARNESS_GL, storing the address in the member of the same name;
// the first one that cannot be found fails the open with "no" plus that name.
#define SHADER_HARNESS_LOAD(name)                                                          \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress(#name));                 \
    if (!name) {                                                                           \
        *error = "no " #name;                                                              \
        return false;                                                                      \
    }
    SHADER_HARNESS_GL(SHADER_HARNESS_LOAD)
#undef SHADER_HARNESS_LOAD
    glGenTextures(1, &m_target);
    glBindTexture(GL_TEXTURE_2D, m_target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
    // Without a complete float framebuffer no result could be read back, so the open fails here
    // instead of at the first draw.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        *error = "float render targets are missing";
        return false;
    }
    // RunVertex fills m_buffer through m_vao, and Draw binds m_vao for both vertex and pixel runs.
    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_buffer);
    return true;
}

// SDL_GL_MakeCurrent returns 0 on success; each run calls this first so GL calls go to the harness
// context.
bool ShaderHarness::MakeCurrent() { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }

// Returns a linked program name, or 0 with the info log in `error`; a compile failure also appends
// that shader's source, so the failing GLSL can be read in the message.
unsigned ShaderHarness::Build(const std::string& vertex, const std::string& fragment, std::string* error) {
    const unsigned program = glCreateProgram();
    // The vertex stage is compiled first, then the fragment stage; both use the same compile,
    // check and attach steps.
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, &vertex}, std::pair{GL_FRAGMENT_SHADER, &fragment}}) {
        const unsigned shader = glCreateShader(type);
        const char* source = text->c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            *error = std::string(log) + "\n" + *text;
            glDeleteShader(shader);
            glDeleteProgram(program);
            return 0;
        }
        glAttachShader(program, shader);
        // Deleting right after attaching only flags the shader; GL frees it when the program is
        // deleted, so Draw's glDeleteProgram cleans up both.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        *error = log;
        glDeleteProgram(program);
        return 0;
    }
    // The program is left current because the Uniform4 and glUniform* calls that follow act on the
    // current program.
    glUseProgram(program);
    return program;
}

// A name the linker dropped or never saw has location -1, and that upload is skipped without
// error.
void ShaderHarness::Uniform4(unsigned program, const char* name, const float* values, int count) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0) glUniform4fv(at, count, values);
}

// Takes ownership of `program`: it is unbound and deleted here whether or not the draw succeeds,
// so callers must not use it afterwards.
bool ShaderHarness::Draw(unsigned program, Vec4* result, std::string* error) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, 1, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // The clear value is what a fragment that discards leaves behind, so a discarded pixel reads
    // back as kDiscarded in all four channels.
    glClearColor(kDiscarded, kDiscarded, kDiscarded, kDiscarded);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindVertexArray(m_vao);
    // Each program writes gl_Position (0,0,0,1), the centre of the 1x1 viewport, so the single
    // point covers the only pixel.
    glDrawArrays(GL_POINTS, 0, 1);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, result->data());
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteProgram(program);
    // glGetError reports any error raised since the last check, including those from uniform,
    // buffer and texture setup done by the caller.
    if (const GLenum code = glGetError(); code != GL_NO_ERROR) {
        *error = "GL error " + std::to_string(code);
        return false;
    }
    return true;
}

// Inputs beyond 16 and constants beyond 96 are ignored; missing ones read as zero.
bool ShaderHarness::RunVertex(const std::string& body, const std::vector<Vec4>& inputs,
                              const std::vector<Vec4>& constants, const std::string& output, Vec4* result,
                              std::string* error) {
    if (!MakeCurrent()) {
        *error = SDL_GetError();
        return false;
    }
    // main sets defaults before calling the body's vyx_VertexMain: colours and position 0, texture
    // coordinates (0,0,0,1), fog and point size 1. Components the body leaves unwritten keep these
    // values; for example, unwritten oT0.zw read back as 0 and 1.
    const std::string vertex = std::string(kVertexPrelude) + VertexInputs() + "flat out vec4 vyx_Result;\n" + body +
                               "void main() {\n"
                               "    vyx_oPos = vec4(0.0); vyx_oD0 = vec4(0.0); vyx_oD1 = vec4(0.0);\n"
                               "    for (int i = 0; i < 8; ++i) vyx_oT[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"
                               "    vyx_oFog = 1.0; vyx_oPts = 1.0;\n"
                               "    vyx_VertexMain();\n"
                               "    vyx_Result = " + output + ";\n"
                               "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n"
                               "}\n";
    const unsigned program = Build(vertex, kResultFragment, error);
    if (!program) return false;
    // One vertex whose sixteen inputs sit one after the other.
    std::vector<float> vertexData(16 * 4, 0.0f);
    for (std::size_t i = 0; i < inputs.size() && i < 16; ++i) {
        for (int c = 0; c < 4; ++c) vertexData[i * 4 + c] = inputs[i][c];
    }
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexData.size() * sizeof(float)), vertexData.data(),
                 GL_STREAM_DRAW);
    for (unsigned i = 0; i < 16; ++i) {
        glEnableVertexAttribArray(i);
        // The stride is 0, meaning tightly packed vec4s, and only vertex 0 is drawn, so attribute
        // i reads from byte offset i*16. Attribute 3 reads bytes 48 to 63, the floats written for
        // input 3.
        glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(std::uintptr_t{i} * 16));
    }
    // All 96 slots are uploaded every time, so constants left over from a previous run read as
    // zero, not as stale values.
    std::vector<float> uniforms(96 * 4, 0.0f);
    for (std::size_t i = 0; i < constants.size() && i < 96; ++i) {
        for (int c = 0; c < 4; ++c) uniforms[i * 4 + c] = constants[i][c];
    }
    Uniform4(program, "vyx_VSConst", uniforms.data(), 96);
    return Draw(program, result, error);
}

// Creates and fills a texture on whatever unit is currently active, with nearest filtering and
// edge clamping, so a coordinate picks exactly one texel. A cube needs six texels, one per face in
// +x, -x, +y, -y, +z, -z order.
unsigned ShaderHarness::MakeTexture(const HarnessTexture& texture) {
    using vyxPlatform::gfx::TextureKind;
    unsigned name = 0;
    glGenTextures(1, &name);
    const GLenum target = texture.kind == TextureKind::Cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (texture.kind == TextureKind::Cube) {
        for (int face = 0; face < 6; ++face) {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT,
                         texture.texels[face].data());
        }
    } else {
        // Rows top-down in storage, as the device keeps them.
        glTexImage2D(GL_TEXTURE_2D, 0, texture.signedRG ? GL_RG8_SNORM : GL_RGBA32F, texture.width,
                     texture.height, 0, GL_RGBA, GL_FLOAT, texture.texels.data());
    }
    return name;
}

// Only textures[0..3] can be sampled; stages with kind None get no sampler and no texture.
bool ShaderHarness::RunPixel(const std::string& body, const PixelInputs& inputs, Vec4* result, std::string* error) {
    using vyxPlatform::gfx::TextureKind;
    if (!MakeCurrent()) {
        *error = SDL_GetError();
        return false;
    }
    std::string fragment =
        "#version 330 compatibility\n"
        "in vec4 vyx_D0, vyx_D1;\n"
        "in vec4 vyx_T[8];\n"
        "uniform vec4 vyx_PSConst[8];\n"
        "uniform mat2 vyx_BumpEnvMat[8];\n"
        "uniform vec2 vyx_BumpEnvLuminance[8];\n"
        "out vec4 vyx_Colour;\n";
    // Each stage gets a vyx_SampleN helper that matches its texture kind: a cube samples with
    // c.xyz, a 2D texture with c.xy, and a missing texture returns opaque white.
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        const TextureKind kind = inputs.textures[i].kind;
        if (kind == TextureKind::Cube) {
            fragment += "uniform samplerCube vyx_Sampler" + n + ";\n";
            fragment += "vec4 vyx_Sample" + n + "(vec4 c) { return texture(vyx_Sampler" + n + ", c.xyz); }\n";
        } else if (kind == TextureKind::Tex2D) {
            fragment += "uniform sampler2D vyx_Sampler" + n + ";\n";
            fragment += "vec4 vyx_Sample" + n + "(vec4 c) { return texture(vyx_Sampler" + n + ", c.xy); }\n";
        } else {
            fragment += "vec4 vyx_Sample" + n + "(vec4 c) { return vec4(1.0); }\n";
        }
    }
    fragment += body + "void main() { vyx_Colour = vyx_PixelMain(); }\n";
    const unsigned program = Build(kPixelVertex, fragment, error);
    if (!program) return false;
    // vyx_In holds d0, d1, then t[0..7], which is 10 vectors; kPixelVertex copies In[0], In[1] and
    // In[2+i] into the matching pixel inputs.
    std::vector<Vec4> in = {inputs.d0, inputs.d1};
    in.insert(in.end(), inputs.t.begin(), inputs.t.end());
    Uniform4(program, "vyx_In", in.front().data(), static_cast<int>(in.size()));
    Uniform4(program, "vyx_PSConst", inputs.constants.front().data(), 8);
    // Every one of the 8 stages receives the same bump matrix and luminance pair, set element by
    // element through names such as "vyx_BumpEnvMat[3]".
    for (int i = 0; i < 8; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        GLint at = glGetUniformLocation(program, ("vyx_BumpEnvMat" + index).c_str());
        if (at >= 0) glUniformMatrix2fv(at, 1, GL_FALSE, inputs.bumpMatrix.data());
        at = glGetUniformLocation(program, ("vyx_BumpEnvLuminance" + index).c_str());
        if (at >= 0) glUniform2fv(at, 1, inputs.bumpLuminance.data());
    }
    std::vector<unsigned> textures;
    // The texture for stage i is created while unit i is active and sampler i is pointed at unit
    // i, so vyx_SamplerN reads stage N's texture.
    for (int i = 0; i < 4; ++i) {
        if (inputs.textures[i].kind == TextureKind::None) continue;
        glActiveTexture(GL_TEXTURE0 + i);
        textures.push_back(MakeTexture(inputs.textures[i]));
        const GLint at = glGetUniformLocation(program, ("vyx_Sampler" + std::to_string(i)).c_str());
        if (at >= 0) glUniform1i(at, i);
    }
    // Unit 0 is made active again so later texture calls do not land on the last stage's unit.
    glActiveTexture(GL_TEXTURE0);
    const bool ok = Draw(program, result, error);
    // The textures are freed after Draw has read the pixel; the program was already deleted inside
    // Draw.
    if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    return ok;
}
