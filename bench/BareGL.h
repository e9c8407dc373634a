// Plain GL pieces of the bare sides of the graphics benchmarks, made in the current context.
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <SDL_opengl.h>

#include <memory>
#include <optional>
#include <utility>

#include "BenchContexts.h"

// An RGBA8 colour texture and a depth-stencil buffer in a framebuffer object, bound for drawing
// with the viewport on it: the shape of the layer's back buffer. The context must be current at
// both ends of its life.
class CBareTarget {
public:
    CBareTarget(GLsizei width, GLsizei height) {
        glGenTextures(1, &m_colour);
        glBindTexture(GL_TEXTURE_2D, m_colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &m_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depth);
        glViewport(0, 0, width, height);
    }
    ~CBareTarget() {
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteRenderbuffers(1, &m_depth);
        glDeleteTextures(1, &m_colour);
    }
    CBareTarget(const CBareTarget&) = delete;
    CBareTarget& operator=(const CBareTarget&) = delete;

    GLuint Framebuffer() const { return m_framebuffer; }

private:
    GLuint m_colour = 0, m_depth = 0, m_framebuffer = 0;
};

// A program linked from GLSL vertex and fragment text.
inline GLuint LinkProgram(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    for (const auto& [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// A bare context on its own window with a back-buffer-shaped target bound: the bare side of the
// present benchmarks.
class CBareWindowTarget {
public:
    CBareWindowTarget(int width, int height) : m_context(width, height) {
        if (m_context.Ready()) m_target.emplace(width, height);
    }

    bool Ready() const { return m_target.has_value(); }
    SDL_Window* Window() const { return m_context.Window(); }
    GLuint Framebuffer() const { return m_target->Framebuffer(); }

private:
    CBareGLContext m_context;
    std::optional<CBareTarget> m_target;   // released first, while the context is still current
};

// What a bare scene owns in a context of its own (a 16x16 hidden window drawing into `m_target`):
// released with that context current.
class CBareScene {
public:
    CBareScene(const CBareScene&) = delete;
    CBareScene& operator=(const CBareScene&) = delete;

    void MakeCurrent() { m_context.MakeCurrent(); }

protected:
    CBareScene() : m_context(16, 16) {}
    ~CBareScene() {
        if (!m_context.Ready() || !m_context.MakeCurrent()) return;
        glDeleteTextures(2, m_textures);
        glDeleteBuffers(2, m_buffers);
        glDeleteVertexArrays(1, &m_vao);
        glDeleteProgram(m_program);
        m_target.reset();
    }

    CBareGLContext m_context;
    std::unique_ptr<CBareTarget> m_target;
    GLuint m_program = 0, m_vao = 0, m_buffers[2] = {}, m_textures[2] = {};
};
