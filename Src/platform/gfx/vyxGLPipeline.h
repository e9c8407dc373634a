// The GL side of drawing for the device: turns the device state into a program (built once per
// key), its uniforms (sent only after a change), GL's render and sampler states, vertex attribute
// bindings and the draw call itself. The device marks what it changes; nothing is looked at again
// until then.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/vyxDeviceState.h"
#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLProgramCache.h"
#include "platform/gfx/vyxGLStateApplier.h"
#include "platform/gfx/vyxShaderCode.h"
#include "platform/gfx/vyxVertexLayout.h"

namespace vyxPlatform::gfx {

class CGLPipeline {
public:
    // What processes the vertices and pixels of a draw.
    struct Shaders {
        const CVertexLayout* layout = nullptr;
        std::uint64_t layoutId = 0;           // changes whenever the layout does
        std::uint32_t vertexShader = 0;       // 0: fixed function
        const std::string* vertexBody = nullptr;
        std::uint32_t pixelShader = 0;        // 0: the texture stage cascade
        const SShaderProgram* pixelProgram = nullptr;
    };
    struct Draw {
        GLenum mode = GL_TRIANGLES;
        GLsizei count = 0;                    // vertices or indices
        GLuint vertexBuffer = 0;
        std::size_t vertexOffset = 0;         // bytes to vertex 0
        UINT stride = 0;
        GLint first = 0;                      // non-indexed
        GLuint indexBuffer = 0;               // 0: not indexed
        GLenum indexType = GL_UNSIGNED_SHORT;
        std::size_t indexOffset = 0;          // bytes
        GLuint minIndex = 0, maxIndex = 0;
    };

    bool Create(const CGLFunctions& gl);
    void Destroy(const CGLFunctions& gl);
    // After the context went with its window: forgets every GL name without a GL call.
    void Abandon();
    // Others changed GL state: send everything again.
    void Invalidate();

    // A state took `value`. The program is looked up again only when a state it depends on differs
    // from the value it had when the program was chosen: a state set and set back between two
    // draws costs nothing.
    void MarkRenderState(DWORD state, DWORD value);
    void MarkStage(DWORD stage, DWORD type, DWORD value);
    void MarkTransform(int slot);
    // The enabled lights, their types or their values may have changed.
    void MarkLights() { m_lightsMarked = true; }
    void MarkMaterial() { Touch(CGLProgram::kMaterial); }
    void MarkClipPlanes() { Touch(CGLProgram::kClipPlanes); }
    void MarkViewport() { Touch(CGLProgram::kViewport); }
    // A stage's texture changed (null: none). The one it replaced may be gone already.
    void MarkTexture(DWORD stage, CGLBaseTexture* texture) {
        const TextureKind kind = KindOf(texture);
        if (kind != m_stageKinds[stage]) m_keyDirty = true;
        m_stageTextures[stage] = texture;
        m_stageKinds[stage] = kind;
        m_boundTextures[stage] = 0;
    }
    void MarkShaders() { m_keyDirty = true; }
    void MarkVertexConstants() { Touch(CGLProgram::kVertexConstants); }
    void MarkPixelConstants() { Touch(CGLProgram::kPixelConstants); }
    void ForgetBuffer(GLuint name);
    void ForgetShader(std::uint32_t vertexShader, std::uint32_t pixelShader);

    // Copies user vertex (and index) data into the streaming buffers; the offsets to draw from.
    bool Stream(const CGLFunctions& gl, const void* vertices, std::size_t vertexBytes, const void* indices,
                std::size_t indexBytes, std::size_t* vertexOffset, std::size_t* indexOffset);
    GLuint StreamVertexBuffer() const { return m_streamVertices.name; }
    GLuint StreamIndexBuffer() const { return m_streamIndices.name; }

    HRESULT Execute(const CGLFunctions& gl, const CDeviceState& state, const Shaders& shaders, const Draw& draw);

    std::size_t ProgramCount() const { return m_programs.Size(); }

private:
    struct StreamBuffer {
        GLuint name = 0;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    void Touch(CGLProgram::Group group) { ++m_stamps[group]; }
    static TextureKind KindOf(const CGLBaseTexture* texture) { return texture ? texture->Kind() : TextureKind::None; }
    bool KeyStale() const;
    // The streamed buffers and the vertex array are gone (deleted or lost with the context).
    void ForgetBuffers();
    // Whether the enabled lights differ from those the light uniforms were last worked out from.
    bool LightValuesChanged(const CDeviceState& state);
    // The types of the enabled lights in index order, 0 after the last (from the list
    // LightValuesChanged keeps, which every draw brings up to date before it looks at the key).
    std::array<std::uint8_t, 8> LightTypes() const;
    // True when the state wraps texture coordinates (which the key holds for triangle draws only).
    bool BuildKey(const CDeviceState& state, const Shaders& shaders, bool triangles, CProgramKey& key) const;
    CGLProgram* ProgramFor(const CGLFunctions& gl, const CProgramKey& key, const Shaders& shaders);
    void SendUniforms(const CGLFunctions& gl, const CDeviceState& state, CGLProgram& program);
    // The frame block's values from the groups that changed since; a new copy of the block (and
    // its binding) only when a value really differs.
    void UpdateFrameBlock(const CGLFunctions& gl, const CDeviceState& state);
    bool FrameStale(CGLProgram::Group group) {
        if (m_frameStamps[group] == m_stamps[group]) return false;
        m_frameStamps[group] = m_stamps[group];
        return true;
    }
    template <std::size_t N>
    void PutFrame(float (&to)[N], const float* from) {
        if (std::memcmp(to, from, sizeof to) == 0) return;
        std::memcpy(to, from, sizeof to);
        m_frameChanged = true;
    }
    void BindAttributes(const CGLFunctions& gl, const Shaders& shaders, const Draw& draw);
    static bool StreamInto(const CGLFunctions& gl, StreamBuffer& buffer, GLenum target, const void* data,
                           std::size_t bytes, std::size_t* offset, std::size_t alignment = 16);

    CGLStateApplier m_applier;
    CGLProgramCache m_programs;
    std::array<std::uint32_t, CGLProgram::kGroupCount> m_stamps{};
    bool m_keyDirty = true;        // the key must be built again whatever the states below hold
    // The stage and render states as the key was last built from them, and which differ now.
    std::array<std::array<DWORD, D3DTSS_COUNT>, kMaxStages> m_keyStages{};
    std::array<std::uint32_t, kMaxStages> m_stagesDiffer{};   // a bit per stage state type
    std::array<DWORD, D3DRS_COUNT> m_keyRenderStates{};
    std::bitset<D3DRS_COUNT> m_renderStatesDiffer;
    std::array<std::uint8_t, 8> m_keyLights{};   // LightTypes as the key was last built
    // The enabled lights (the first eight) as the light uniforms were last worked out from: a light
    // switched off and on again, or set to other values and back, between two draws changes
    // neither the uniforms nor the key.
    bool m_lightsMarked = true;
    std::vector<D3DLIGHT8> m_uniformLights;
    bool m_wrapping = false;       // the key's state wraps coordinates...
    bool m_keyTriangles = false;   // ...and the key was built for a triangle draw
    CProgramKey m_key;
    CGLProgram* m_program = nullptr;
    GLuint m_usedProgram = 0;
    GLuint m_vertexArray = 0;
    StreamBuffer m_streamVertices, m_streamIndices;
    // The frame block: its values, the group stamps they were worked out at, and where in its
    // streamed buffer the current copy lies (each change takes a fresh range, so no draw waits).
    SFrameUniforms m_frame{};
    std::array<std::uint32_t, CGLProgram::kGroupCount> m_frameStamps{};
    bool m_frameChanged = true;
    bool m_frameBound = false;
    StreamBuffer m_frameBuffer;
    std::size_t m_frameOffset = 0;
    std::size_t m_frameAlignment = 256;

    // The attribute bindings GL holds.
    GLuint m_boundVertexBuffer = 0;
    std::uint64_t m_boundLayout = ~0ull;
    std::size_t m_boundOffset = 0;
    UINT m_boundStride = 0;
    std::uint32_t m_enabledAttributes = 0;
    GLuint m_boundIndexBuffer = ~0u;
    std::array<GLuint, kMaxStages> m_boundTextures{};   // per unit, 0: unknown
    std::array<CGLBaseTexture*, kMaxStages> m_stageTextures{};   // the device's textures, as the layer's own
    std::array<TextureKind, kMaxStages> m_stageKinds{};
    int m_activeUnit = -1;
};

}  // namespace vyxPlatform::gfx
