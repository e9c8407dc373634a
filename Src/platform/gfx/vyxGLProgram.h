// A linked program of the device with its uniforms located once, for each group of uniforms the
// device's change count it last received (so a group is looked at only after it changed), and the
// values it holds (so only those that changed are sent).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLProgram {
public:
    // Projection, material, viewport, clip planes, fog and the stage factors live in the frame block
    // all programs share: the pipeline keeps the stamps of those, a program only its bump values'.
    enum Group : int {
        kTransforms,     // world-view and normal matrices, one array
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
        GLint object = -1, texMatrix = -1;
        GLint lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPosition = -1, lightDirection = -1,
              lightAttenuation = -1, lightSpot = -1;
        GLint bumpEnvMat = -1, bumpLuminance = -1;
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

    // Whether the uniform at `location` would change by taking these `count` floats (an array from
    // its first element); they are remembered as sent when it would. A group sent again after one of
    // its values changed leaves the others as the program has them.
    bool Differs(GLint location, const float* values, std::size_t count);

private:
    static constexpr GLint kRememberedLocations = 1024;   // above: always sent

    const CGLFunctions& m_gl;
    GLuint m_name;
    Uniforms m_uniforms;
    std::array<std::uint32_t, kGroupCount> m_stamps{};
    std::vector<std::vector<float>> m_sent;   // by location
};

}  // namespace vyxPlatform::gfx
