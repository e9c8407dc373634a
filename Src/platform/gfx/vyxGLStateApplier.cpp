/*
 * Turns Direct3D render states and texture-stage states into GL state, and sends it only when it
 * has changed. Mark calls record which groups of state changed as dirty bits. Apply then reads the
 * device state for those groups only, and makes a GL call only where the value differs from the
 * one cached in a member. Each unit's addressing and filtering go into its own GL sampler object.
 * Create makes and binds these, and must come before the first Apply; Destroy deletes them.
 */
#include "platform/gfx/vyxGLStateApplier.h"

#include <algorithm>

namespace vyxPlatform::gfx {

namespace {

// Any blend value not listed here, including the BOTH* pair that Apply handles itself, falls back
// to GL_ONE.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum CompareFunc(DWORD func) {
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The D3D INCRSAT and DECRSAT ops clamp, so they map to GL_INCR and GL_DECR. The plain INCR and
// DECR ops wrap around, so they map to the _WRAP forms. Unknown ops keep the stencil value.
GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// WRAP and any unknown mode become GL_REPEAT.
GLint Address(DWORD address) {
    switch (address) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Both NONE and POINT count as nearest for minification. For example, min LINEAR with mip POINT
// gives GL_LINEAR_MIPMAP_NEAREST, and mip NONE drops mipmapping entirely.
GLint MinFilter(DWORD min, DWORD mip) {
    const bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

}  // namespace

void CGLStateApplier::Create(const CGLFunctions& gl) {
    // Sampler i is bound to unit i once here. After that, ApplySampler only changes parameters and
    // never rebinds.
    gl.glGenSamplers(static_cast<GLsizei>(m_samplers.size()), m_samplers.data());
    for (GLuint unit = 0; unit < m_samplers.size(); ++unit) gl.glBindSampler(unit, m_samplers[unit]);
    Invalidate();
}

void CGLStateApplier::Destroy(const CGLFunctions& gl) {
    // The first name being zero stands for "never created", so a second Destroy makes no GL call.
    if (m_samplers[0]) gl.glDeleteSamplers(static_cast<GLsizei>(m_samplers.size()), m_samplers.data());
    m_samplers.fill(0);
}

void CGLStateApplier::Invalidate() {
    // Every member goes back to its default-constructed value except the sampler names, which are
    // saved and restored so the GL objects stay owned.
    const auto samplers = m_samplers;
    *this = CGLStateApplier();
    m_samplers = samplers;
}

// Only states that Apply turns into GL state are marked; any other state is ignored here.
void CGLStateApplier::MarkRenderState(DWORD state) {
    switch (state) {
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP: m_dirty |= kBlend; break;
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: m_dirty |= kDepth; break;
    case D3DRS_CULLMODE: m_dirty |= kCull; break;
    case D3DRS_FILLMODE: m_dirty |= kFill; break;
    case D3DRS_COLORWRITEENABLE: m_dirty |= kColourMask; break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK: m_dirty |= kStencil; break;
    case D3DRS_ZBIAS: m_dirty |= kDepthBias; break;
    case D3DRS_POINTSIZE: m_dirty |= kPointSize; break;
    default: break;
    }
}

// Sets one bit per stage. ApplySampler later rewrites every parameter of that stage's sampler, not
// just the one that changed.
void CGLStateApplier::MarkStage(DWORD stage, DWORD type) {
    switch (type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY: m_dirtySamplers |= 1u << stage; break;
    default: break;
    }
}

void CGLStateApplier::Toggle(const CGLFunctions& gl, GLenum cap, bool on, int& known) {
    // Any cached value other than 0 or 1 never matches, so it forces the GL call.
    if (known == static_cast<int>(on)) return;
    if (on) gl.glEnable(cap);
    else gl.glDisable(cap);
    known = on;
}

void CGLStateApplier::Apply(const CGLFunctions& gl, const CDeviceState& state, std::uint32_t clipPlanes) {
    const auto& rs = state.renderStates;
    if (m_dirty & kBlend) {
        Toggle(gl, GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != FALSE, m_blendOn);
        GLenum src = BlendFactor(rs[D3DRS_SRCBLEND]), dst = BlendFactor(rs[D3DRS_DESTBLEND]);
        // The BOTH* modes set both factors from SRCBLEND alone, so whatever DESTBLEND holds is
        // overridden.
        if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
            src = GL_SRC_ALPHA;
            dst = GL_ONE_MINUS_SRC_ALPHA;
        } else if (rs[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
            src = GL_ONE_MINUS_SRC_ALPHA;
            dst = GL_SRC_ALPHA;
        }
        if (src != m_blendSrc || dst != m_blendDst) {
            gl.glBlendFunc(src, dst);
            m_blendSrc = src;
            m_blendDst = dst;
        }
        const GLenum equation = BlendEquation(rs[D3DRS_BLENDOP]);
        if (equation != m_blendEquation) {
            gl.glBlendEquation(equation);
            m_blendEquation = equation;
        }
    }
    if (m_dirty & kDepth) {
        Toggle(gl, GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE, m_depthTest);
        const int mask = rs[D3DRS_ZWRITEENABLE] != FALSE;
        if (mask != m_depthMask) {
            gl.glDepthMask(mask ? GL_TRUE : GL_FALSE);
            m_depthMask = mask;
        }
        const GLenum func = CompareFunc(rs[D3DRS_ZFUNC]);
        if (func != m_depthFunc) {
            gl.glDepthFunc(func);
            m_depthFunc = func;
        }
    }
    if (m_dirty & kCull) {
        // Storage rows run top-down, which mirrors y: Direct3D's clockwise is GL's
        // counter-clockwise (GL's front faces, as glFrontFace is left at GL_CCW).
        const DWORD cull = rs[D3DRS_CULLMODE];
        // CULL_NONE turns culling off and leaves the cached face as it was, so a later CW or CCW
        // reuses it when the face is the same.
        Toggle(gl, GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, m_cullOn);
        // Direct3D CW culls GL_FRONT, and CCW culls GL_BACK.
        const GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
        if ((cull == D3DCULL_CW || cull == D3DCULL_CCW) && face != m_cullFace) {
            gl.glCullFace(face);
            m_cullFace = face;
        }
    }
    if (m_dirty & kFill) {
        const DWORD fill = rs[D3DRS_FILLMODE];
        const GLenum mode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
        if (mode != m_fill) {
            gl.glPolygonMode(GL_FRONT_AND_BACK, mode);
            m_fill = mode;
        }
    }
    if (m_dirty & kColourMask) {
        // Only the four channel bits are kept, so higher bits never cause a redundant call.
        const DWORD mask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
        if (mask != m_colourMask) {
            gl.glColorMask((mask & D3DCOLORWRITEENABLE_RED) ? GL_TRUE : GL_FALSE,
                           (mask & D3DCOLORWRITEENABLE_GREEN) ? GL_TRUE : GL_FALSE,
                           (mask & D3DCOLORWRITEENABLE_BLUE) ? GL_TRUE : GL_FALSE,
                           (mask & D3DCOLORWRITEENABLE_ALPHA) ? GL_TRUE : GL_FALSE);
            m_colourMask = mask;
        }
    }
    if (m_dirty & kStencil) {
        const bool on = rs[D3DRS_STENCILENABLE] != FALSE;
        Toggle(gl, GL_STENCIL_TEST, on, m_stencilOn);
        // The function and ops are not cached. They are resent on every stencil change while the
        // test is on, and skipped while it is off; the write mask is sent either way.
        if (on) {
            gl.glStencilFunc(CompareFunc(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(rs[D3DRS_STENCILREF]),
                             rs[D3DRS_STENCILMASK]);
            gl.glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                           StencilOp(rs[D3DRS_STENCILPASS]));
        }
        gl.glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (m_dirty & kDepthBias) {
        // A larger bias draws nearer; one step of bias is one unit of depth resolution.
        const float bias = static_cast<float>(std::min<DWORD>(rs[D3DRS_ZBIAS], 16));
        Toggle(gl, GL_POLYGON_OFFSET_FILL, bias != 0.0f, m_offsetOn);
        if (bias != 0.0f && bias != m_offset) {
            gl.glPolygonOffset(0.0f, -bias);
            m_offset = bias;
        }
    }
    if (m_dirty & kPointSize) {
        // The value is read through DWORDToFloat and then clamped to 1..64 before it is compared
        // with the cache.
        const float size = std::clamp(DWORDToFloat(rs[D3DRS_POINTSIZE]), 1.0f, 64.0f);
        if (size != m_pointSize) {
            gl.glPointSize(size);
            m_pointSize = size;
        }
    }
    // Dirty bits are cleared only after every group has been applied.
    m_dirty = 0;
    if (clipPlanes != m_clipPlanes) {
        for (std::uint32_t i = 0; i < D3DMAXUSERCLIPPLANES; ++i) {
            const std::uint32_t bit = 1u << i;
            // Only planes whose bit changed are touched. For example, going from 0b0101 to 0b0110
            // disables plane 0, enables plane 1 and leaves plane 2 alone. While the cache holds
            // ~0u, every plane is set whatever its bit.
            if ((clipPlanes & bit) == (m_clipPlanes & bit) && m_clipPlanes != ~0u) continue;
            if (clipPlanes & bit) gl.glEnable(GL_CLIP_DISTANCE0 + i);
            else gl.glDisable(GL_CLIP_DISTANCE0 + i);
        }
        m_clipPlanes = clipPlanes;
    }
    // When no stage is dirty, the loop body never runs.
    for (DWORD stage = 0; m_dirtySamplers && stage < D3DTSS_MAXSTAGES; ++stage)
        if (m_dirtySamplers & (1u << stage)) ApplySampler(gl, state, stage);
    m_dirtySamplers = 0;
}

void CGLStateApplier::ApplySampler(const CGLFunctions& gl, const CDeviceState& state, DWORD stage) {
    const auto& ss = state.stageStates[stage];
    const GLuint sampler = m_samplers[stage];
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, Address(ss[D3DTSS_ADDRESSU]));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, Address(ss[D3DTSS_ADDRESSV]));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, Address(ss[D3DTSS_ADDRESSW]));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, ss[D3DTSS_MAGFILTER] == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(ss[D3DTSS_MINFILTER], ss[D3DTSS_MIPFILTER]));
    // The LOD bias comes from the stage state through DWORDToFloat.
    gl.glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, DWORDToFloat(ss[D3DTSS_MIPMAPLODBIAS]));
    // MAXMIPLEVEL names the largest level used: levels above it are skipped.
    gl.glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(ss[D3DTSS_MAXMIPLEVEL]));
    const D3DCOLOR border = ss[D3DTSS_BORDERCOLOR];
    // D3DCOLOR is packed as ARGB bytes and GL wants RGBA floats. For example, 0x80FF0000 becomes
    // (1, 0, 0, 128/255).
    const float colour[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f, (border & 0xFF) / 255.0f,
                             ((border >> 24) & 0xFF) / 255.0f};
    gl.glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
}

}  // namespace vyxPlatform::gfx
