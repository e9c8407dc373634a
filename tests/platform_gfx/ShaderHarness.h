// Runs translated shader bodies on a GL context of its own: wraps them with the declarations the
// program builder gives them, draws one point into a 1x1 float target and reads the value back,
// unclamped. A pixel that a body discards reads as kDiscarded.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/vyxGLFunctions.h"
#include "platform/gfx/vyxGLShaderContract.h"

using Vec4 = std::array<float, 4>;

#define SHADER_HARNESS_GL(X)                                                                          \
    X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glGetShaderiv) X(glGetShaderInfoLog)     \
    X(glCreateProgram) X(glAttachShader) X(glLinkProgram) X(glGetProgramiv) X(glGetProgramInfoLog)     \
    X(glUseProgram) X(glDeleteShader) X(glDeleteProgram) X(glGetUniformLocation) X(glUniform4fv)       \
    X(glUniform2fv) X(glUniformMatrix2fv) X(glUniform1i) X(glGenBuffers) X(glBindBuffer)               \
    X(glBufferData) X(glDeleteBuffers) X(glGenVertexArrays) X(glBindVertexArray) X(glVertexAttribPointer) \
    X(glEnableVertexAttribArray) X(glDrawArrays) X(glActiveTexture) X(glGenTextures) X(glBindTexture)  \
    X(glTexImage2D) X(glTexParameteri) X(glDeleteTextures) X(glGenFramebuffers) X(glBindFramebuffer)   \
    X(glFramebufferTexture2D) X(glCheckFramebufferStatus) X(glViewport) X(glClearColor) X(glClear)     \
    X(glReadPixels) X(glDisable) X(glGetError) X(glPixelStorei)

// One stage's texture: a 2D picture of RGBA floats 0..1 (rows top-down), a signed two-channel one,
// or a cube whose faces (+x, -x, +y, -y, +z, -z) are each one colour.
struct HarnessTexture {
    vyxPlatform::gfx::TextureKind kind = vyxPlatform::gfx::TextureKind::None;
    int width = 1, height = 1;
    bool signedRG = false;
    std::vector<Vec4> texels;
};

struct PixelInputs {
    Vec4 d0{}, d1{};
    std::array<Vec4, 8> t{};
    std::array<Vec4, 8> constants{};
    std::array<float, 4> bumpMatrix{1.0f, 0.0f, 0.0f, 1.0f};   // 00, 01, 10, 11 of every stage
    std::array<float, 2> bumpLuminance{1.0f, 0.0f};           // scale, offset of every stage
    std::array<HarnessTexture, 4> textures{};
};

constexpr float kDiscarded = -12345.0f;

class ShaderHarness {
public:
    // The one harness of the process; null (with the reason in `error`) when no context can be made.
    static ShaderHarness* Get(std::string* error);

    // The value of `output` (a GLSL vec4 expression over vyx_o*) after the body ran.
    bool RunVertex(const std::string& body, const std::vector<Vec4>& inputs, const std::vector<Vec4>& constants,
                   const std::string& output, Vec4* result, std::string* error);
    // r0 as the body returned it.
    bool RunPixel(const std::string& body, const PixelInputs& inputs, Vec4* result, std::string* error);

private:
    bool Open(std::string* error);
    bool MakeCurrent();
    unsigned Build(const std::string& vertex, const std::string& fragment, std::string* error);
    bool Draw(unsigned program, Vec4* result, std::string* error);
    unsigned MakeTexture(const HarnessTexture& texture);
    void Uniform4(unsigned program, const char* name, const float* values, int count);

#define SHADER_HARNESS_DECLARE(name) decltype(&::name) name = nullptr;
    SHADER_HARNESS_GL(SHADER_HARNESS_DECLARE)
#undef SHADER_HARNESS_DECLARE

    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
    unsigned m_framebuffer = 0, m_target = 0, m_vao = 0, m_buffer = 0;
};
