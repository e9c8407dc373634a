// Carries the device's render states and sampler states to GL at draw time. States are marked
// when set and looked at only then; values equal to what GL already holds are not sent again.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/vyxDeviceState.h"
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CGLStateApplier {
public:
    // Needs the context current: makes the stage samplers.
    void Create(const CGLFunctions& gl);
    void Destroy(const CGLFunctions& gl);
    // GL's state is unknown again (after others changed it); every state is sent at the next draw.
    void Invalidate();
    void MarkRenderState(DWORD state);
    void MarkStage(DWORD stage, DWORD type);
    // `clipPlanes`: the planes the draw's program writes.
    void Apply(const CGLFunctions& gl, const CDeviceState& state, std::uint32_t clipPlanes);

private:
    enum Dirty : std::uint32_t {
        kBlend = 1u << 0,
        kDepth = 1u << 1,
        kCull = 1u << 2,
        kFill = 1u << 3,
        kColourMask = 1u << 4,
        kStencil = 1u << 5,
        kDepthBias = 1u << 6,
        kPointSize = 1u << 7,
        kAll = 0xFFFFFFFFu,
    };
    void ApplySampler(const CGLFunctions& gl, const CDeviceState& state, DWORD stage);
    void Toggle(const CGLFunctions& gl, GLenum cap, bool on, int& known);

    std::uint32_t m_dirty = kAll;
    std::uint32_t m_dirtySamplers = 0xFF;
    std::array<GLuint, D3DTSS_MAXSTAGES> m_samplers{};

    // What GL holds; -1 (or ~0) for unknown.
    int m_blendOn = -1, m_depthTest = -1, m_cullOn = -1, m_stencilOn = -1, m_offsetOn = -1;
    GLenum m_blendSrc = 0, m_blendDst = 0, m_blendEquation = 0, m_depthFunc = 0, m_cullFace = 0, m_fill = 0;
    int m_depthMask = -1;
    DWORD m_colourMask = ~0u;
    float m_offset = -1.0f, m_pointSize = -1.0f;
    std::uint32_t m_clipPlanes = ~0u;
};

}  // namespace vyxPlatform::gfx
