// A linked program of the device with its uniforms located once, and for each group of uniforms
// the device's change count it last received (so a group is sent only after it changed).
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLProgram {
public:
    enum Group : int {
        kTransforms,     // world-view and normal matrices
        kProjection,
        kTexMatrices,
        kLights,
        kMaterial,       // material and ambient
        kViewport,
        kClipPlanes,
        kFog,
        kStageConstants, // texture factor, bump matrices, alpha reference
        kVertexConstants,
        kPixelConstants,
        kGroupCount
    };

    struct Uniforms {
        GLint worldView = -1, projection = -1, normalMatrix = -1, texMatrix = -1;
        GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPosition = -1, lightDirection = -1,
              lightAttenuation = -1, lightSpot = -1;
        GLint material = -1, ambient = -1;
        GLint viewportRect = -1, clipPlane = -1, fogParams = -1, fogColor = -1;
        GLint textureFactor = -1, bumpEnvMat = -1, bumpLuminance = -1, alphaRef = -1, fogFromZ = -1;
        GLint vertexConstants = -1, pixelConstants = -1;
    };

    CGLProgram(const CGLFunctions& gl, GLuint name);
    ~CGLProgram();
    // The context went first (its window was destroyed): the name is gone with it.
    void Abandon() { m_name = 0; }
    CGLProgram(const CGLProgram&) = delete;
    CGLProgram& operator=(const CGLProgram&) = delete;

    GLuint Name() const { return m_name; }
    const Uniforms& Locations() const { return m_uniforms; }
    // True (and remembers `stamp`) when the group must be sent.
    bool Stale(Group group, std::uint32_t stamp) {
        if (m_stamps[group] == stamp) return false;
        m_stamps[group] = stamp;
        return true;
    }

private:
    const CGLFunctions& m_gl;
    GLuint m_name;
    Uniforms m_uniforms;
    std::array<std::uint32_t, kGroupCount> m_stamps{};
};

}  // namespace vyxPlatform::gfx
