// The OpenGL entry points the device uses, fetched from the context once it exists (GL past 1.1
// has no fixed exports, and EGL and GLX contexts share this path).
#pragma once

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace vyxPlatform::gfx {

#define VYX_GL_FUNCTIONS(X)                                                                          \
    X(glGetError) X(glGetString) X(glGetIntegerv) X(glGetBooleanv) X(glGetFloatv) X(glEnable)      \
    X(glDisable) X(glIsEnabled) X(glViewport) X(glDepthRange) X(glScissor) X(glClearColor)         \
    X(glClearDepth) X(glClearStencil) X(glClear) X(glColorMask) X(glDepthMask) X(glStencilMask)    \
    X(glStencilMaskSeparate) X(glReadPixels) X(glPixelStorei) X(glFinish) X(glFlush)               \
    X(glGenTextures) X(glDeleteTextures) X(glBindTexture) X(glTexImage2D) X(glTexSubImage2D)       \
    X(glTexParameteri)                                                                             \
    X(glGenFramebuffers) X(glDeleteFramebuffers) X(glBindFramebuffer) X(glFramebufferTexture2D)    \
    X(glFramebufferRenderbuffer) X(glCheckFramebufferStatus) X(glGenRenderbuffers)                 \
    X(glDeleteRenderbuffers) X(glBindRenderbuffer) X(glRenderbufferStorage) X(glBlitFramebuffer)   \
    X(glDrawBuffer) X(glReadBuffer)                                                                \
    X(glGetTexImage) X(glGetCompressedTexImage) X(glCompressedTexSubImage2D) X(glTexParameteriv)   \
    X(glCompressedTexImage2D)                                                                        \
    X(glGenBuffers) X(glDeleteBuffers) X(glBindBuffer) X(glBufferData) X(glBufferSubData)             \
    X(glMapBufferRange) X(glUnmapBuffer) X(glGenVertexArrays) X(glDeleteVertexArrays)                \
    X(glBindVertexArray) X(glVertexAttribPointer) X(glEnableVertexAttribArray)                       \
    X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawRangeElements) X(glCreateShader)          \
    X(glShaderSource) X(glCompileShader) X(glGetShaderiv) X(glGetShaderInfoLog) X(glDeleteShader)   \
    X(glCreateProgram) X(glAttachShader) X(glLinkProgram) X(glGetProgramiv) X(glGetProgramInfoLog)  \
    X(glDeleteProgram) X(glUseProgram) X(glGetUniformLocation) X(glUniform1i)                       \
    X(glUniform4fv) X(glUniform2fv) X(glUniformMatrix4fv) X(glUniformMatrix2fv)                     \
    X(glActiveTexture) X(glGenSamplers) X(glDeleteSamplers) X(glBindSampler) X(glSamplerParameteri) \
    X(glSamplerParameterf) X(glSamplerParameterfv) X(glBlendFunc) X(glBlendEquation) X(glDepthFunc) \
    X(glCullFace) X(glPolygonMode) X(glPolygonOffset) X(glStencilFunc) X(glStencilOp) X(glPointSize) \
    X(glGetUniformBlockIndex) X(glUniformBlockBinding) X(glBindBufferRange)

struct CGLFunctions {
#define VYX_GL_DECLARE(name) decltype(&::name) name = nullptr;
    VYX_GL_FUNCTIONS(VYX_GL_DECLARE)
#undef VYX_GL_DECLARE
    // GL 4.5's, null before it (and not to be called unless the context's version has it).
    decltype(&::glClipControl) glClipControl = nullptr;

    // False (naming the first missing entry point) when one cannot be found.
    bool Load(void* (*getProcAddress)(const char*), const char** missing);
    // Takes the errors already pending, so that the next glGetError speaks for what follows only.
    void ClearErrors() const {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

}  // namespace vyxPlatform::gfx
