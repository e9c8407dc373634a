/*
 * Turns the device's Direct3D state into GL draws. Each Execute rebuilds the program key only when
 * tracked states have moved off the key's snapshot, then finds or builds the matching program. It
 * then refreshes the shared frame uniform block, the program's uniforms, fixed states, textures
 * and vertex attributes before drawing. Setters report changes through MarkRenderState, MarkStage,
 * MarkTransform and the lights flag, and uniform groups are marked through Touch so that only
 * stale groups are resent (checked per program with Stale and per frame block with FrameStale).
 * Bindings already made are cached and Invalidate forgets them. Create must run with a current
 * context before any draw; Destroy frees the GL objects, and Abandon drops them without GL calls.
 */
#include "platform/gfx/vyxGLPipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/gfx/vyxFixedFunctionGenerator.h"
#include "platform/gfx/vyxGLBaseTexture.h"
#include "platform/gfx/vyxGLProgramBuilder.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxShaderTranslator.h"

namespace vyxPlatform::gfx {

namespace {

// Least size of each streamed buffer (1 MiB). A single upload larger than this grows the buffer to
// that upload's size.
constexpr std::size_t kStreamSize = 1u << 20;

// Row-vector product a x b. Going through a local lets out alias a or b.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = r;
}

// False for a singular matrix.
bool Invert(const D3DMATRIX& in, D3DMATRIX& out) {
    double m[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m[i][j] = in.m[i][j];
            m[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    // Partial pivoting: each column takes the remaining row with the largest magnitude, so a zero
    // on the diagonal does not stop an invertible matrix.
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        // A best pivot below 1e-30 counts as zero and the matrix as singular. In that case out is
        // left untouched.
        if (std::fabs(m[pivot][c]) < 1e-30) return false;
        if (pivot != c)
            for (int j = 0; j < 8; ++j) std::swap(m[c][j], m[pivot][j]);
        // Scale the pivot row to 1, then clear this column from every other row, above and below
        // it.
        const double scale = 1.0 / m[c][c];
        for (int j = 0; j < 8; ++j) m[c][j] *= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == c || m[r][c] == 0.0) continue;
            const double f = m[r][c];
            for (int j = 0; j < 8; ++j) m[r][j] -= f * m[c][j];
        }
    }
    // The right half now holds the inverse, narrowed back to float.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = static_cast<float>(m[i][j + 4]);
    return true;
}

// The matrix that carries normals through `m` (row vectors): the inverse transpose of its 3x3.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
    // a..i are the upper-left 3x3 in row order; co holds its cofactors in the same order.
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
    const float co[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g, -(b * i - c * h), a * i - c * g,
                         -(a * h - b * g), b * f - c * e, -(a * f - c * d), a * e - b * d};
    // Determinant by expansion along the first row. When |det| <= 1e-30 the result is all zeros
    // rather than infinities.
    const float det = a * co[0] + b * co[1] + c * co[2];
    const float inv = std::fabs(det) > 1e-30f ? 1.0f / det : 0.0f;
    // inverse = adjugate / det = cofactors transposed / det; its transpose is the cofactors / det.
    for (int k = 0; k < 9; ++k) out[k] = co[k] * inv;
}

void Colour(const D3DCOLORVALUE& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Unpacks A8R8G8B8: bits 16-23 red, 8-15 green, 0-7 blue, 24-31 alpha, each scaled to 0..1. For
// example, 0x80FF0000 gives (1, 0, 0, about 0.502).
void Colour(D3DCOLOR c, float* out) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Uniform arrays, sent only when the program holds other values.
void Send4(const CGLFunctions& gl, CGLProgram& program, GLint location, GLsizei count, const float* values) {
    // A count of zero, such as no enabled lights, makes no GL call at all.
    if (count > 0 && program.Differs(location, values, 4 * static_cast<std::size_t>(count))) gl.glUniform4fv(location, count, values);
}

// count is the number of 4x4 matrices, 16 floats each, sent untransposed in D3DMATRIX's row order.
void SendMatrix4(const CGLFunctions& gl, CGLProgram& program, GLint location, GLsizei count, const float* values) {
    if (program.Differs(location, values, 16 * static_cast<std::size_t>(count)))
        gl.glUniformMatrix4fv(location, count, GL_FALSE, values);
}

}  // namespace

bool CGLPipeline::Create(const CGLFunctions& gl) {
    gl.glGenVertexArrays(1, &m_vertexArray);
    gl.glBindVertexArray(m_vertexArray);
    m_applier.Create(gl);
    m_stamps.fill(1);
    // Frame block offsets must be multiples of the driver's uniform buffer alignment. A zero or
    // negative answer keeps the default m_frameAlignment.
    GLint alignment = 0;
    gl.glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    if (alignment > 0) m_frameAlignment = static_cast<std::size_t>(alignment);
    // Success rests on the vertex array alone.
    return m_vertexArray != 0;
}

// Needs the context still current, since it deletes GL objects. Abandon is the path that drops the
// same state without any GL call.
void CGLPipeline::Destroy(const CGLFunctions& gl) {
    m_programs.Clear();
    m_program = nullptr;
    m_applier.Destroy(gl);
    if (m_streamVertices.name) gl.glDeleteBuffers(1, &m_streamVertices.name);
    if (m_streamIndices.name) gl.glDeleteBuffers(1, &m_streamIndices.name);
    if (m_frameBuffer.name) gl.glDeleteBuffers(1, &m_frameBuffer.name);
    if (m_vertexArray) gl.glDeleteVertexArrays(1, &m_vertexArray);
    // Zeroing the names keeps a later Destroy from deleting them twice.
    ForgetBuffers();
}

void CGLPipeline::Abandon() {
    m_programs.Abandon();
    m_program = nullptr;
    ForgetBuffers();
}

void CGLPipeline::ForgetBuffers() {
    // A zero name is what StreamInto takes as "not yet created", so each buffer is made again on
    // next use.
    m_streamVertices = m_streamIndices = m_frameBuffer = StreamBuffer{};
    m_frameChanged = true;   // the next draw sends the frame block into a new buffer
    m_frameBound = false;
    m_vertexArray = 0;
}

// Forgets every cached binding so the next Execute rebinds program, buffers, textures and the
// frame block. ~0 marks the layout and index buffer as unknown, because 0 is a real index-buffer
// value (a non-indexed draw).
void CGLPipeline::Invalidate() {
    m_applier.Invalidate();
    m_usedProgram = 0;
    m_boundVertexBuffer = 0;
    m_boundLayout = ~0ull;
    m_boundIndexBuffer = ~0u;
    m_boundTextures.fill(0);
    // -1 matches no unit, so the next texture bind always calls glActiveTexture first.
    m_activeUnit = -1;
    m_frameBound = false;
}

// States that shape the program key set their bit in m_renderStatesDiffer when the value differs
// from the key's snapshot, and clear it when set back, so setting and then restoring a state costs
// no rebuild. States that feed uniforms touch their group instead. Every state also goes to the
// applier.
void CGLPipeline::MarkRenderState(DWORD state, DWORD value) {
    m_applier.MarkRenderState(state);
    const auto keyState = [&] { m_renderStatesDiffer.set(state, value != m_keyRenderStates[state]); };
    switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_SPECULARENABLE:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_WRAP0:
    case D3DRS_WRAP1:
    case D3DRS_WRAP2:
    case D3DRS_WRAP3:
    case D3DRS_WRAP4:
    case D3DRS_WRAP5:
    case D3DRS_WRAP6:
    case D3DRS_WRAP7: keyState(); break;
    // The enable bits change both the key (which planes are cut) and the plane uniforms.
    case D3DRS_CLIPPLANEENABLE:
        keyState();
        Touch(CGLProgram::kClipPlanes);
        break;
    // The global ambient colour travels with the material in the frame block.
    case D3DRS_AMBIENT: Touch(CGLProgram::kMaterial); break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: Touch(CGLProgram::kFog); break;
    // The texture factor and alpha reference are both sent under the stage-constants group (see
    // UpdateFrameBlock).
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF: Touch(CGLProgram::kStageConstants); break;
    default: break;
    }
}

// Same scheme per texture stage. Bump-mapping values only touch uniforms, while ops, arguments,
// the coordinate index and transform flags set or clear bit (1 << type) in the stage's difference
// mask against the key's snapshot.
void CGLPipeline::MarkStage(DWORD stage, DWORD type, DWORD value) {
    m_applier.MarkStage(stage, type);
    switch (type) {
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET: Touch(CGLProgram::kStageConstants); break;
    case D3DTSS_COLOROP:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAOP:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_RESULTARG:
    case D3DTSS_TEXCOORDINDEX:
    case D3DTSS_TEXTURETRANSFORMFLAGS: {
        // Every listed type is below 32 (RESULTARG, the largest, is 28), so each has its own bit.
        const std::uint32_t bit = 1u << type;
        if (value != m_keyStages[stage][type]) m_stagesDiffer[stage] |= bit;
        else m_stagesDiffer[stage] &= ~bit;
        break;
    }
    default: break;
    }
}

// Types of the enabled lights in order, at most 8. Unused slots stay 0, which no D3D8 light type
// uses, so two lists compare equal only with the same count and types.
std::array<std::uint8_t, 8> CGLPipeline::LightTypes() const {
    std::array<std::uint8_t, 8> types{};
    for (std::size_t n = 0; n < m_uniformLights.size(); ++n)
        types[n] = static_cast<std::uint8_t>(m_uniformLights[n].Type);
    return types;
}

// True when the key may no longer match: either a forced rebuild or a tracked stage or render
// state that is off its snapshot.
bool CGLPipeline::KeyStale() const {
    if (m_keyDirty || m_renderStatesDiffer.any()) return true;
    for (const std::uint32_t differ : m_stagesDiffer)
        if (differ) return true;
    return false;
}

// Mirrors the first 8 enabled lights into m_uniformLights, compared bytewise, and reports whether
// any value or their count changed. For example, with lights 0 and 3 enabled and then light 3
// disabled, slot 1 is dropped by the resize and the result is true.
bool CGLPipeline::LightValuesChanged(const CDeviceState& state) {
    std::size_t n = 0;
    bool changed = false;
    for (std::size_t i = 0; i < state.lights.size() && n < 8; ++i) {
        if (!state.lights[i].enabled) continue;
        const D3DLIGHT8& light = state.lights[i].light;
        // Appending one light at a time keeps slot n equal to the n-th enabled light.
        if (n == m_uniformLights.size()) {
            m_uniformLights.push_back(light);
            changed = true;
        } else if (std::memcmp(&m_uniformLights[n], &light, sizeof light) != 0) {
            m_uniformLights[n] = light;
            changed = true;
        }
        ++n;
    }
    if (n != m_uniformLights.size()) {
        m_uniformLights.resize(n);
        changed = true;
    }
    return changed;
}

// Slots follow the device's transform array: 0 is the view, 1 the projection, 2-9 the eight
// texture matrices, and 10 and up the world matrices (see SendUniforms).
void CGLPipeline::MarkTransform(int slot) {
    if (slot >= 2 && slot < 10) {
        Touch(CGLProgram::kTexMatrices);
        return;
    }
    // The view and world matrices both go to the object transforms, because those are world x
    // view.
    Touch(slot == 1 ? CGLProgram::kProjection : CGLProgram::kTransforms);
    if (slot <= 1) {
        // Lights and clip planes are sent in camera and clip space; fog picks z or w by projection.
        Touch(CGLProgram::kLights);
        Touch(CGLProgram::kClipPlanes);
        Touch(CGLProgram::kFog);
    }
}

// For a buffer name going away, a layout of ~0 forces BindAttributes to re-point the attributes,
// and ~0 for the index buffer forces its rebind.
void CGLPipeline::ForgetBuffer(GLuint name) {
    if (m_boundVertexBuffer == name) m_boundLayout = ~0ull;
    if (m_boundIndexBuffer == name) m_boundIndexBuffer = ~0u;
}

// Drops cached programs built from these shaders and forces a key rebuild. With m_program null,
// Execute looks a program up again even for an equal key.
void CGLPipeline::ForgetShader(std::uint32_t vertexShader, std::uint32_t pixelShader) {
    m_programs.ForgetShader(vertexShader, pixelShader);
    m_program = nullptr;
    m_keyDirty = true;
    m_key = CProgramKey();
}

// Fills key from the current state: shader ids, the texture stage cascade and, for fixed-function
// vertices, the layout, lighting, blending and coordinate setup. Fog, alpha test, clip planes and
// wrap apply to both paths. It returns whether any active stage wraps, even when the key leaves
// wrap out for points and lines, so Execute knows a change of primitive class matters.
bool CGLPipeline::BuildKey(const CDeviceState& state, const Shaders& shaders, bool triangles, CProgramKey& key) const {
    const auto& rs = state.renderStates;
    const CVertexLayout& layout = *shaders.layout;
    key.vertexShader = shaders.vertexShader;
    key.pixelShader = shaders.pixelShader;
    const bool fixedVertex = shaders.vertexShader == 0;
    // Pre-transformed vertices under fixed function skip lighting, blending and clip planes below.
    const bool rhw = fixedVertex && layout.PreTransformed();

    // The cascade's length: stages up to the first DISABLE.
    int stages = 0;
    // With a pixel shader the cascade is not read; a fixed number of stages keep their texture
    // kinds.
    if (!shaders.pixelShader)
        while (stages < kMaxStages && state.stageStates[stages][D3DTSS_COLOROP] != D3DTOP_DISABLE) ++stages;
    else
        stages = kPixelShaderStages;
    for (int s = 0; s < stages; ++s) key.kinds[s] = m_stageKinds[s];

    if (fixedVertex) {
        key.preTransformed = rhw;
        key.hasNormal = layout.HasNormal();
        key.hasDiffuse = layout.HasDiffuse();
        key.hasSpecular = layout.HasSpecular();
        key.hasWeight = layout.HasWeight();
        for (int set = 0; set < layout.TexSets(); ++set) key.texDims[set] = static_cast<std::uint8_t>(layout.TexDim(set));
        key.lighting = rs[D3DRS_LIGHTING] != FALSE && !rhw;
        if (key.lighting) {
            key.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
            key.specularLighting = rs[D3DRS_SPECULARENABLE] != FALSE;
            // With COLORVERTEX off the material sources stay at the key's defaults, so those
            // render states cannot split programs.
            if (rs[D3DRS_COLORVERTEX]) {
                key.diffuseSource = static_cast<std::uint8_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
                key.specularSource = static_cast<std::uint8_t>(rs[D3DRS_SPECULARMATERIALSOURCE]);
                key.ambientSource = static_cast<std::uint8_t>(rs[D3DRS_AMBIENTMATERIALSOURCE]);
                key.emissiveSource = static_cast<std::uint8_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
            }
            const std::array<std::uint8_t, 8> types = LightTypes();
            std::copy(types.begin(), types.end(), key.lightTypes);
        }
        key.normalise = rs[D3DRS_NORMALIZENORMALS] != FALSE;
        // Only the one-weight blend is keyed; any other VERTEXBLEND value builds a program without
        // blending.
        key.vertexBlend = !rhw && rs[D3DRS_VERTEXBLEND] == D3DVBF_1WEIGHTS;
        key.coordStages = static_cast<std::uint8_t>(stages);
        for (int s = 0; s < stages; ++s) {
            const DWORD tci = state.stageStates[s][D3DTSS_TEXCOORDINDEX];
            const DWORD flags = state.stageStates[s][D3DTSS_TEXTURETRANSFORMFLAGS];
            CProgramKey::StageCoords& c = key.coords[s];
            // TEXCOORDINDEX keeps the set in its low three bits and the generation mode from bit
            // 16. For example, 0x00010001 gives set 1 and generate 1.
            c.set = static_cast<std::uint8_t>(tci & 7);
            c.generate = static_cast<std::uint8_t>((tci >> 16) & 3);
            // The low byte of the flags is the coordinate count, capped at 4. For example,
            // D3DTTFF_COUNT3 | D3DTTFF_PROJECTED gives count 3 and projected 1.
            c.count = static_cast<std::uint8_t>(std::min<DWORD>(flags & 0xFF, 4));
            c.projected = (flags & D3DTTFF_PROJECTED) ? 1 : 0;
        }
    }
    if (!shaders.pixelShader) {
        key.stageCount = static_cast<std::uint8_t>(stages);
        for (int s = 0; s < stages; ++s) {
            const auto& ss = state.stageStates[s];
            CProgramKey::Stage& st = key.stages[s];
            st.colorOp = static_cast<std::uint8_t>(ss[D3DTSS_COLOROP]);
            st.colorArg0 = static_cast<std::uint8_t>(ss[D3DTSS_COLORARG0]);
            st.colorArg1 = static_cast<std::uint8_t>(ss[D3DTSS_COLORARG1]);
            st.colorArg2 = static_cast<std::uint8_t>(ss[D3DTSS_COLORARG2]);
            st.alphaOp = static_cast<std::uint8_t>(ss[D3DTSS_ALPHAOP]);
            st.alphaArg0 = static_cast<std::uint8_t>(ss[D3DTSS_ALPHAARG0]);
            st.alphaArg1 = static_cast<std::uint8_t>(ss[D3DTSS_ALPHAARG1]);
            st.alphaArg2 = static_cast<std::uint8_t>(ss[D3DTSS_ALPHAARG2]);
            // Only whether the result goes to the temporary register matters; every other target
            // keys as 0.
            st.resultArg = (ss[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1 : 0;
        }
        key.specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
    }
    // The table modes EXP, EXP2 and LINEAR select per-pixel fog. NONE or any other table value
    // falls back to vertex fog using FOGVERTEXMODE's low two bits.
    if (rs[D3DRS_FOGENABLE]) {
        const DWORD table = rs[D3DRS_FOGTABLEMODE];
        if (table >= D3DFOG_EXP && table <= D3DFOG_LINEAR)
            key.fog = table == D3DFOG_LINEAR ? CProgramKey::kFogLinear
                                             : (table == D3DFOG_EXP ? CProgramKey::kFogExp : CProgramKey::kFogExp2);
        else {
            key.fog = CProgramKey::kFogVertex;
            key.vertexFogMode = static_cast<std::uint8_t>(rs[D3DRS_FOGVERTEXMODE] & 3);
        }
    }
    // ALWAYS is left out so it shares a program with alpha test off.
    if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS)
        key.alphaFunc = static_cast<std::uint8_t>(rs[D3DRS_ALPHAFUNC]);
    // Six user planes, bits 0-5. Pre-transformed vertices keep no planes in the key.
    if (!rhw) key.clipPlanes = static_cast<std::uint8_t>(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    // WRAPn wraps the coordinates the pixel part reads in slot n (stage n's, or a shader's oTn),
    // whatever wrote them. It shapes triangles only: points and lines keep the program without it.
    bool wraps = false;
    // Wrap is read for active stages only; a stage past the cascade never adds a wrap.
    for (int n = 0; n < stages; ++n) {
        const auto wrap = static_cast<std::uint8_t>(rs[D3DRS_WRAP0 + n] & (D3DWRAP_U | D3DWRAP_V | D3DWRAP_W));
        wraps = wraps || wrap;
        if (triangles) key.wrap[n] = wrap;
    }
    return wraps;
}

// Returns the cached program for key, or builds, links and inserts one on a miss. A failure is
// inserted as null, and the null returned makes Execute refuse the draw.
CGLProgram* CGLPipeline::ProgramFor(const CGLFunctions& gl, const CProgramKey& key, const Shaders& shaders) {
    CGLProgram* found = nullptr;
    if (m_programs.Find(key, &found)) return found;
    std::string vertexPart, pixelPart, error;
    // A vertex shader's translated body is used as given; a missing body leaves the vertex part
    // empty.
    if (key.vertexShader)
        vertexPart = shaders.vertexBody ? *shaders.vertexBody : std::string();
    else
        vertexPart = CFixedFunctionGenerator::VertexPart(key);
    if (key.pixelShader) {
        if (!shaders.pixelProgram) {
            GfxLog("Draw: the pixel shader is missing");
            return m_programs.Insert(key, nullptr);
        }
        // The translation takes the stage texture kinds from the key.
        CShaderTranslator::TranslatePixel(*shaders.pixelProgram, key.kinds, &pixelPart);
    } else {
        pixelPart = CFixedFunctionGenerator::PixelPart(key);
    }
    // The geometry part depends on the key alone.
    const GLuint name = CGLProgramBuilder::Link(gl, CGLProgramBuilder::VertexSource(key, vertexPart),
                                                CGLProgramBuilder::GeometrySource(key),
                                                CGLProgramBuilder::PixelSource(key, pixelPart), &error);
    if (!name) {
        GfxLog("Draw: the GL driver refused a program: " + error);
        return m_programs.Insert(key, nullptr);
    }
    auto program = std::make_unique<CGLProgram>(gl, name);
    m_usedProgram = name;   // locating the uniforms left it in use
    return m_programs.Insert(key, std::move(program));
}

// Sends each uniform group this program has not yet seen at its current stamp: object transforms,
// texture matrices, lights, bump constants and shader constants. Sizes are read from m_key, so the
// key must already describe this program, as Execute ensures.
void CGLPipeline::SendUniforms(const CGLFunctions& gl, const CDeviceState& state, CGLProgram& program) {
    const CGLProgram::Uniforms& u = program.Locations();
    const D3DMATRIX& view = state.transforms[0];
    if (program.Stale(CGLProgram::kTransforms, m_stamps[CGLProgram::kTransforms])) {
        // The second world matrix only matters to vertex blending; the normal matrices only to
        // lighting with normals (the program ignores the array's elements it does not read).
        const int worlds = m_key.vertexBlend ? 2 : 1;
        // Each world takes 16 floats of world x view, then the normal matrix as three vec4 rows
        // with w 0: 28 floats, or 7 vec4s. With blending and normals, 14 vec4s are sent.
        const int vectors = m_key.hasNormal ? 7 : 4;
        // Filled as far as it is sent: clearing the whole array first costs more than the rest.
        float object[56];
        for (int i = 0; i < worlds; ++i) {
            float* o = object + 28 * i;
            D3DMATRIX worldView;
            Multiply(state.transforms[10 + i], view, worldView);
            std::memcpy(o, &worldView.m[0][0], sizeof worldView);
            // Without normals the rows are zeroed, because two blended worlds still send all 14
            // vectors.
            if (vectors == 4) {
                std::fill(o + 16, o + 28, 0.0f);
                continue;
            }
            float normal[9];
            NormalMatrix(worldView, normal);
            for (int c = 0; c < 3; ++c) {
                // Row c of the normal matrix goes into vector 4 + c, with its fourth float set to
                // zero.
                std::memcpy(o + 16 + 4 * c, normal + 3 * c, 3 * sizeof(float));
                o[19 + 4 * c] = 0.0f;
            }
        }
        // A single world sends only the vectors the program reads.
        Send4(gl, program, u.object, worlds == 1 ? vectors : 14, object);
    }
    if (program.Stale(CGLProgram::kTexMatrices, m_stamps[CGLProgram::kTexMatrices]))
        SendMatrix4(gl, program, u.texMatrix, 8, &state.transforms[2].m[0][0]);
    // Skipped when the program has no lights (a negative diffuse location).
    if (program.Stale(CGLProgram::kLights, m_stamps[CGLProgram::kLights]) && u.lightDiffuse >= 0) {
        float diffuse[32] = {}, specular[32] = {}, ambient[32] = {}, position[32] = {}, direction[32] = {},
              attenuation[32] = {}, spot[32] = {};
        int n = 0;
        for (std::size_t i = 0; i < state.lights.size() && n < 8; ++i) {
            if (!state.lights[i].enabled) continue;
            const D3DLIGHT8& l = state.lights[i].light;
            float* p = position + 4 * n;
            float* d = direction + 4 * n;
            Colour(l.Diffuse, diffuse + 4 * n);
            Colour(l.Specular, specular + 4 * n);
            Colour(l.Ambient, ambient + 4 * n);
            for (int j = 0; j < 3; ++j) {
                // Position is carried as a point and direction as a vector into view space (row
                // vector times view), so lighting is done in camera space.
                p[j] = l.Position.x * view.m[0][j] + l.Position.y * view.m[1][j] + l.Position.z * view.m[2][j] + view.m[3][j];
                d[j] = l.Direction.x * view.m[0][j] + l.Direction.y * view.m[1][j] + l.Direction.z * view.m[2][j];
            }
            // Range rides in the position's w.
            p[3] = l.Range;
            // Direction is normalised after the view transform; a zero direction stays zero.
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (length > 0.0f)
                for (int j = 0; j < 3; ++j) d[j] /= length;
            float* a = attenuation + 4 * n;
            a[0] = l.Attenuation0;
            a[1] = l.Attenuation1;
            a[2] = l.Attenuation2;
            a[3] = l.Falloff;
            // Cosines of half the cone angles, inner (Theta) then outer (Phi). For example, Theta
            // = pi/2 gives cos(pi/4), about 0.707.
            spot[4 * n + 0] = std::cos(l.Theta * 0.5f);
            spot[4 * n + 1] = std::cos(l.Phi * 0.5f);
            ++n;
        }
        // The program reads the enabled lights only, the key's list of them.
        Send4(gl, program, u.lightDiffuse, n, diffuse);
        Send4(gl, program, u.lightSpecular, n, specular);
        Send4(gl, program, u.lightAmbient, n, ambient);
        Send4(gl, program, u.lightPosition, n, position);
        Send4(gl, program, u.lightDirection, n, direction);
        Send4(gl, program, u.lightAttenuation, n, attenuation);
        Send4(gl, program, u.lightSpot, n, spot);
    }
    if (program.Stale(CGLProgram::kStageConstants, m_stamps[CGLProgram::kStageConstants]) &&
        (u.bumpEnvMat >= 0 || u.bumpLuminance >= 0)) {
        // Per stage, a 2x2 bump matrix (eight mat2s) and a luminance scale and offset (eight
        // vec2s). The states hold float bits, which DWORDToFloat reads back.
        float bump[32], luminance[16];
        for (int s = 0; s < 8; ++s) {
            const auto& ss = state.stageStates[s];
            bump[4 * s + 0] = DWORDToFloat(ss[D3DTSS_BUMPENVMAT00]);
            bump[4 * s + 1] = DWORDToFloat(ss[D3DTSS_BUMPENVMAT01]);
            bump[4 * s + 2] = DWORDToFloat(ss[D3DTSS_BUMPENVMAT10]);
            bump[4 * s + 3] = DWORDToFloat(ss[D3DTSS_BUMPENVMAT11]);
            luminance[2 * s + 0] = DWORDToFloat(ss[D3DTSS_BUMPENVLSCALE]);
            luminance[2 * s + 1] = DWORDToFloat(ss[D3DTSS_BUMPENVLOFFSET]);
        }
        // Each array is sent only when the program has it and its values changed.
        if (program.Differs(u.bumpEnvMat, bump, 32)) gl.glUniformMatrix2fv(u.bumpEnvMat, 8, GL_FALSE, bump);
        if (program.Differs(u.bumpLuminance, luminance, 16)) gl.glUniform2fv(u.bumpLuminance, 8, luminance);
    }
    // All shader constant registers go as one array, starting at register 0.
    if (program.Stale(CGLProgram::kVertexConstants, m_stamps[CGLProgram::kVertexConstants]))
        Send4(gl, program, u.vertexConstants, static_cast<GLsizei>(state.vertexConstants.size()), state.vertexConstants[0].data());
    if (program.Stale(CGLProgram::kPixelConstants, m_stamps[CGLProgram::kPixelConstants]))
        Send4(gl, program, u.pixelConstants, static_cast<GLsizei>(state.pixelConstants.size()), state.pixelConstants[0].data());
}

// Refreshes the fields of m_frame group by group, streams the block into a fresh slice of the
// frame buffer only when m_frameChanged is set, and binds that slice at kFrameBlockBinding.
void CGLPipeline::UpdateFrameBlock(const CGLFunctions& gl, const CDeviceState& state) {
    const auto& rs = state.renderStates;
    const D3DMATRIX& view = state.transforms[0];
    const D3DMATRIX& projection = state.transforms[1];
    SFrameUniforms& f = m_frame;
    if (FrameStale(CGLProgram::kProjection)) PutFrame(f.projection, &projection.m[0][0]);
    if (FrameStale(CGLProgram::kMaterial)) {
        // Diffuse, ambient, specular and emissive as four vec4s, then the power in the 17th float
        // with the rest zero.
        float material[20] = {};
        Colour(state.material.Diffuse, material);
        Colour(state.material.Ambient, material + 4);
        Colour(state.material.Specular, material + 8);
        Colour(state.material.Emissive, material + 12);
        material[16] = state.material.Power;
        PutFrame(f.material, material);
        float ambient[4];
        Colour(static_cast<D3DCOLOR>(rs[D3DRS_AMBIENT]), ambient);
        PutFrame(f.ambient, ambient);
    }
    if (FrameStale(CGLProgram::kViewport)) {
        // Width and height are held at 1 or more, so a zero-sized viewport never sends a zero
        // size.
        const float rect[4] = {static_cast<float>(state.viewport.X), static_cast<float>(state.viewport.Y),
                               static_cast<float>(std::max<DWORD>(state.viewport.Width, 1)),
                               static_cast<float>(std::max<DWORD>(state.viewport.Height, 1))};
        PutFrame(f.viewportRect, rect);
    }
    if (FrameStale(CGLProgram::kClipPlanes)) {
        // Planes in world space, moved into Direct3D's clip space through the inverse of view x
        // projection, so fixed-function and shader draws are cut in the same place.
        D3DMATRIX viewProjection, inverse;
        Multiply(view, projection, viewProjection);
        // A singular view x projection falls back to the identity, leaving the planes as given.
        if (!Invert(viewProjection, inverse)) inverse = CDeviceState::Identity();
        float planes[24];
        for (int i = 0; i < 6; ++i)
            for (int r = 0; r < 4; ++r) {
                const auto& p = state.clipPlanes[i];
                // Each plane is multiplied as a column vector by the inverse, which carries a
                // world-space plane into clip space for points transformed by view x projection.
                planes[4 * i + r] = inverse.m[r][0] * p[0] + inverse.m[r][1] * p[1] + inverse.m[r][2] * p[2] + inverse.m[r][3] * p[3];
            }
        PutFrame(f.clipPlane, planes);
    }
    if (FrameStale(CGLProgram::kFog)) {
        const float start = DWORDToFloat(rs[D3DRS_FOGSTART]), end = DWORDToFloat(rs[D3DRS_FOGEND]);
        const float range = end - start;
        const float params[4] = {start, end, DWORDToFloat(rs[D3DRS_FOGDENSITY]),
                                 std::fabs(range) > 1e-20f ? 1.0f / range : 1e20f};
        PutFrame(f.fogParams, params);
        float colour[4];
        Colour(static_cast<D3DCOLOR>(rs[D3DRS_FOGCOLOR]), colour);
        PutFrame(f.fogColor, colour);
        // Table fog reads z under an affine projection.
        const std::uint32_t fromZ = projection._14 == 0.0f && projection._24 == 0.0f && projection._34 == 0.0f;
        if (f.fogFromZ != fromZ) {
            f.fogFromZ = fromZ;
            m_frameChanged = true;
        }
    }
    if (FrameStale(CGLProgram::kStageConstants)) {
        float factor[4];
        Colour(static_cast<D3DCOLOR>(rs[D3DRS_TEXTUREFACTOR]), factor);
        PutFrame(f.textureFactor, factor);
        // Only the low byte is used, kept as 0..255.
        const float reference = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
        // Scalars are written directly, so they set m_frameChanged themselves.
        if (f.alphaRef != reference) {
            f.alphaRef = reference;
            m_frameChanged = true;
        }
    }
    if (m_frameChanged) {
        // A failed map returns with m_frameChanged still set, so the next draw tries the upload
        // again and the old binding stays.
        if (!StreamInto(gl, m_frameBuffer, GL_COPY_WRITE_BUFFER, &f, sizeof f, &m_frameOffset, m_frameAlignment)) return;
        m_frameChanged = false;
        m_frameBound = false;
    }
    // Binding the range again is needed only after a new upload or Invalidate.
    if (!m_frameBound) {
        gl.glBindBufferRange(GL_UNIFORM_BUFFER, kFrameBlockBinding, m_frameBuffer.name,
                             static_cast<GLintptr>(m_frameOffset), static_cast<GLsizeiptr>(sizeof f));
        m_frameBound = true;
    }
}

// Binds the index buffer and points the attributes at the draw's buffer. The attribute work is
// skipped when buffer, layout, offset and stride all match the last call, and enables change only
// where they differ.
void CGLPipeline::BindAttributes(const CGLFunctions& gl, const Shaders& shaders, const Draw& draw) {
    // Index buffer 0 (non-indexed) is bound too, since the element-array binding is part of the
    // vertex array's state.
    if (draw.indexBuffer != m_boundIndexBuffer) {
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, draw.indexBuffer);
        m_boundIndexBuffer = draw.indexBuffer;
    }
    if (draw.vertexBuffer == m_boundVertexBuffer && shaders.layoutId == m_boundLayout &&
        draw.vertexOffset == m_boundOffset && draw.stride == m_boundStride)
        return;
    const CVertexLayout& layout = *shaders.layout;
    // GL_ARRAY_BUFFER is read when glVertexAttribPointer runs, so it must be bound before the
    // loop.
    gl.glBindBuffer(GL_ARRAY_BUFFER, draw.vertexBuffer);
    for (int i = 0; i < layout.Count(); ++i) {
        const CVertexLayout::Element& e = layout.At(i);
        gl.glVertexAttribPointer(e.location, e.size, e.type, e.normalised, static_cast<GLsizei>(draw.stride),
                                 reinterpret_cast<const void*>(draw.vertexOffset + e.offset));
    }
    const std::uint32_t wanted = layout.LocationMask();
    // Only locations whose enable state flips get a call. For example, wanted 0b1011 over enabled
    // 0b0011 enables location 3 alone.
    const std::uint32_t change = wanted ^ m_enabledAttributes;
    // The loop ends once no higher bit of change remains.
    for (GLuint location = 0; change >> location; ++location) {
        if (!((change >> location) & 1)) continue;
        if ((wanted >> location) & 1) gl.glEnableVertexAttribArray(location);
        else gl.glDisableVertexAttribArray(location);
    }
    m_enabledAttributes = wanted;
    m_boundVertexBuffer = draw.vertexBuffer;
    m_boundLayout = shaders.layoutId;
    m_boundOffset = draw.vertexOffset;
    m_boundStride = draw.stride;
}

// Writes bytes at the next multiple of alignment in buffer, creating the buffer on first use, and
// returns the write position through offset. When the data would run past the end, the buffer gets
// new storage of at least kStreamSize (or the data's size, if larger) and the write starts at 0.
// For example, used 100 with alignment 256 gives aligned 256.
bool CGLPipeline::StreamInto(const CGLFunctions& gl, StreamBuffer& buffer, GLenum target, const void* data,
                             std::size_t bytes, std::size_t* offset, std::size_t alignment) {
    // Appends without waiting for earlier draws; a full buffer is orphaned and started again.
    const std::size_t aligned = (buffer.used + alignment - 1) / alignment * alignment;
    gl.glBindBuffer(target, buffer.name);
    if (!buffer.name || aligned + bytes > buffer.size) {
        if (!buffer.name) {
            gl.glGenBuffers(1, &buffer.name);
            gl.glBindBuffer(target, buffer.name);
        }
        buffer.size = std::max(buffer.size, std::max(kStreamSize, bytes));
        // New storage with no data: draws still reading the old contents keep them, while writes
        // go to the new storage.
        gl.glBufferData(target, static_cast<GLsizeiptr>(buffer.size), nullptr, GL_STREAM_DRAW);
        buffer.used = 0;
    } else {
        buffer.used = aligned;
    }
    // Unsynchronised mapping needs no wait, because the range written here has not been handed to
    // any draw since the buffer last got new storage.
    void* mapped = gl.glMapBufferRange(target, static_cast<GLintptr>(buffer.used), static_cast<GLsizeiptr>(bytes),
                                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    // On failure offset is left unchanged and the caller gives up on the upload.
    if (!mapped) return false;
    std::memcpy(mapped, data, bytes);
    gl.glUnmapBuffer(target);
    *offset = buffer.used;
    buffer.used += bytes;
    return true;
}

// Copies the draw's vertices, and the indices when given, into the two stream buffers, returning
// where each landed.
bool CGLPipeline::Stream(const CGLFunctions& gl, const void* vertices, std::size_t vertexBytes, const void* indices,
                         std::size_t indexBytes, std::size_t* vertexOffset, std::size_t* indexOffset) {
    // GL_COPY_WRITE_BUFFER serves only as a binding point for the upload, leaving the array and
    // element bindings, and their caches, as they were.
    if (!StreamInto(gl, m_streamVertices, GL_COPY_WRITE_BUFFER, vertices, vertexBytes, vertexOffset)) return false;
    if (indices && !StreamInto(gl, m_streamIndices, GL_COPY_WRITE_BUFFER, indices, indexBytes, indexOffset)) return false;
    return true;
}

// Order matters here: the key must be current before the program is chosen, the program in use
// before uniforms are sent, and textures and attributes bound before the draw call.
HRESULT CGLPipeline::Execute(const CGLFunctions& gl, const CDeviceState& state, const Shaders& shaders, const Draw& draw) {
    const bool triangles = draw.mode == GL_TRIANGLES || draw.mode == GL_TRIANGLE_STRIP || draw.mode == GL_TRIANGLE_FAN;
    // Wrap is keyed for triangles only, so switching between triangles and points or lines forces
    // a rebuild only when some stage wraps.
    if (m_wrapping && triangles != m_keyTriangles) m_keyDirty = true;
    // Light values are compared only after a light was marked; a change in light types or count
    // also changes the key.
    if (m_lightsMarked) {
        m_lightsMarked = false;
        if (LightValuesChanged(state)) {
            Touch(CGLProgram::kLights);
            if (LightTypes() != m_keyLights) m_keyDirty = true;
        }
    }
    if (KeyStale()) {
        CProgramKey key;
        m_wrapping = BuildKey(state, shaders, triangles, key);
        m_keyTriangles = triangles;
        // An equal key keeps the current program without a cache lookup.
        if (!m_program || !(key == m_key)) {
            m_program = ProgramFor(gl, key, shaders);
            m_key = key;
        }
        // Snapshot of the states the key was built from; later Mark calls compare against these.
        m_keyStages = state.stageStates;
        m_keyRenderStates = state.renderStates;
        m_keyLights = LightTypes();
        m_stagesDiffer.fill(0);
        m_renderStatesDiffer.reset();
        m_keyDirty = false;
    }
    // A program that failed to build makes every draw fail until the key changes.
    if (!m_program) return D3DERR_INVALIDCALL;
    if (m_program->Name() != m_usedProgram) {
        gl.glUseProgram(m_program->Name());
        m_usedProgram = m_program->Name();
    }
    UpdateFrameBlock(gl, state);
    SendUniforms(gl, state, *m_program);
    m_applier.Apply(gl, state, m_key.clipPlanes);
    // Uploads elsewhere put the unit's binding back as they found it, so a stage keeps its
    // texture until the device sets another.
    for (int s = 0; s < kMaxStages; ++s) {
        // Only the stages the key samples get a binding.
        if (m_key.kinds[s] == TextureKind::None) continue;
        CGLBaseTexture* texture = m_stageTextures[s];
        const GLuint name = texture->BindableName();
        if (m_boundTextures[s] == name) continue;
        if (m_activeUnit != s) {
            gl.glActiveTexture(GL_TEXTURE0 + s);
            m_activeUnit = s;
        }
        gl.glBindTexture(texture->Target(), name);
        m_boundTextures[s] = name;
    }
    BindAttributes(gl, shaders, draw);
    // Indexed draws read the bound element buffer at indexOffset, within minIndex..maxIndex. Other
    // draws take count vertices starting at first.
    if (draw.indexBuffer)
        gl.glDrawRangeElements(draw.mode, draw.minIndex, draw.maxIndex, draw.count, draw.indexType,
                               reinterpret_cast<const void*>(draw.indexOffset));
    else
        gl.glDrawArrays(draw.mode, draw.first, draw.count);
    return D3D_OK;
}

}  // namespace vyxPlatform::gfx
