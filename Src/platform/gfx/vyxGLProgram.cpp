/*
 * Wraps a linked GL program: it finds the uniforms once, ties the frame block and every sampler to
 * fixed bindings, and deletes the name on destruction unless Abandon zeroed it. Differs keeps the
 * floats last sent for each location, so only changed values go out.
 */
#include "platform/gfx/vyxGLProgram.h"

#include <cstring>
#include <string>

#include "platform/gfx/vyxGLShaderContract.h"

namespace vyxPlatform::gfx {

CGLProgram::CGLProgram(const CGLFunctions& gl, GLuint name) : m_gl(gl), m_name(name) {
    auto at = [&](const char* uniform) { return gl.glGetUniformLocation(name, uniform); };
    Uniforms& u = m_uniforms;
    u.object = at("vyx_Object");
    u.texMatrix = at("vyx_TexMatrix");
    u.lightDiffuse = at("vyx_LightDiffuse");
    u.lightSpecular = at("vyx_LightSpecular");
    u.lightAmbient = at("vyx_LightAmbient");
    u.lightPosition = at("vyx_LightPosition");
    u.lightDirection = at("vyx_LightDirection");
    u.lightAttenuation = at("vyx_LightAttenuation");
    u.lightSpot = at("vyx_LightSpot");
    u.bumpEnvMat = at("vyx_BumpEnvMat");
    u.bumpLuminance = at("vyx_BumpEnvLuminance");
    u.vertexConstants = at("vyx_VSConst");
    u.pixelConstants = at("vyx_PSConst");
    // The per-frame block is the device's one buffer at its binding, for good.
    const GLuint frame = gl.glGetUniformBlockIndex(name, "vyx_Frame");
    if (frame != GL_INVALID_INDEX) gl.glUniformBlockBinding(name, frame, kFrameBlockBinding);
    // Stage i samples texture unit i, for good.
    gl.glUseProgram(name);
    // glUniform1i acts on the program in use, so the loop runs after glUseProgram, which leaves
    // this program bound afterwards.
    for (int i = 0; i < kMaxStages; ++i) {
        const GLint sampler = at(("vyx_Sampler" + std::to_string(i)).c_str());
        if (sampler >= 0) gl.glUniform1i(sampler, i);
    }
}

CGLProgram::~CGLProgram() {
    if (m_name) m_gl.glDeleteProgram(m_name);
}

bool CGLProgram::Differs(GLint location, const float* values, std::size_t count) {
    // A location of -1, meaning the program lacks that uniform, never needs sending.
    if (location < 0) return false;
    if (location >= kRememberedLocations) return true;
    const auto slot = static_cast<std::size_t>(location);
    if (slot >= m_sent.size()) m_sent.resize(slot + 1);
    std::vector<float>& sent = m_sent[slot];
    // For example, the first call for location 3 with 4 floats grows m_sent to 4 entries and finds
    // an empty vector, so it stores the floats and returns true; the same floats again return
    // false.
    if (sent.size() == count && std::memcmp(sent.data(), values, count * sizeof(float)) == 0) return false;
    sent.assign(values, values + count);
    return true;
}

}  // namespace vyxPlatform::gfx
