/*
 * Builds the list of vertex attributes a draw binds, from an FVF code or from a vertex shader
 * declaration. Both entry points reset the object and then call Add in the order the data lies in
 * a vertex. Each element's offset is therefore the running m_size when it was added, and bytes
 * that bind nothing are added to m_size directly. m_locations records the locations already taken.
 * The declaration path also gathers constant tokens for the shader to load.
 */
#include "platform/gfx/vyxVertexLayout.h"

#include <cstring>
#include <string>

#include "platform/gfx/vyxGLShaderContract.h"
#include "platform/gfx/vyxGfxLog.h"

namespace vyxPlatform::gfx {

// Add checks no bounds. The FVF path adds at most 13 elements: position, weight, normal, two
// colours and 8 texture sets. FromDeclaration checks the count and repeated locations before
// calling it.
void CVertexLayout::Add(GLuint location, GLint size, GLenum type, GLboolean normalised, UINT bytes) {
    m_elements[m_count++] = Element{location, size, type, normalised, m_size};
    m_locations |= 1u << location;
    m_size += bytes;
}

bool CVertexLayout::FromFvf(DWORD fvf) {
    *this = CVertexLayout();
    m_fvf = fvf;
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == 0) return false;
    // Pre-transformed positions carry x, y, z and rhw as four floats.
    if (position == D3DFVF_XYZRHW) {
        m_rhw = true;
        Add(kAttribPosition, 4, GL_FLOAT, GL_FALSE, 16);
    } else {
        Add(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 12);
        if (position >= D3DFVF_XYZB1) {
            // Only the first blend weight is used (one weight, two world matrices).
            const UINT weights = (position - D3DFVF_XYZRHW) / 2;   // XYZB1 = 6 ... XYZB5 = 14
            m_weight = true;
            Add(kAttribBlendWeight, 1, GL_FLOAT, GL_FALSE, 4);
            m_size += (weights - 1) * 4;
        }
    }
    if (fvf & D3DFVF_NORMAL) {
        m_normal = true;
        Add(kAttribNormal, 3, GL_FLOAT, GL_FALSE, 12);
    }
    // Point size is not bound, but its four bytes lie before the colours, so skipping them keeps
    // later offsets right.
    if (fvf & D3DFVF_PSIZE) m_size += 4;
    if (fvf & D3DFVF_DIFFUSE) {
        m_diffuse = true;
        // GL_BGRA as the size reads the D3DCOLOR bytes in B,G,R,A order into r, g, b, a,
        // normalised to 0..1.
        Add(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    }
    if (fvf & D3DFVF_SPECULAR) {
        m_specular = true;
        Add(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    }
    m_texSets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field is four bits and can name up to 15 sets, so anything over 8 is refused
    // before m_texDims is indexed.
    if (m_texSets > 8) return false;
    for (int set = 0; set < m_texSets; ++set) {
        static constexpr int kDims[4] = {2, 3, 4, 1};
        // Each set has a two-bit size code, starting at bit 16. Code 0 means two floats, 1 three,
        // 2 four and 3 one; set 1's code sits in bits 18 and 19.
        const int dim = kDims[(fvf >> (16 + 2 * set)) & 3];
        m_texDims[set] = dim;
        Add(static_cast<GLuint>(kAttribTexCoord0 + set), dim, GL_FLOAT, GL_FALSE, static_cast<UINT>(dim) * 4);
    }
    return true;
}

bool CVertexLayout::FromDeclaration(const DWORD* declaration) {
    *this = CVertexLayout();
    if (!declaration) return false;
    DWORD stream = 0;
    // The token limit bounds the scan for a declaration that never ends.
    for (UINT i = 0; i < kMaxDeclarationTokens; ++i) {
        const DWORD token = declaration[i];
        // A declaration that binds nothing is refused even when it ends properly.
        if (token == D3DVSD_END()) return m_count > 0;
        const DWORD kind = (token & D3DVSD_TOKENTYPEMASK) >> D3DVSD_TOKENTYPESHIFT;
        switch (kind) {
        case D3DVSD_TOKEN_NOP:
            break;
        case D3DVSD_TOKEN_STREAM:
            stream = token & D3DVSD_STREAMNUMBERMASK;
            if (stream != 0) {
                GfxLog("CreateVertexShader: only stream 0 is supported");
                return false;
            }
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            // Skip tokens bind nothing but move later offsets on by the skip count in DWORDs.
            if (token & D3DVSD_DATALOADTYPEMASK) {
                m_size += ((token & D3DVSD_SKIPCOUNTMASK) >> D3DVSD_SKIPCOUNTSHIFT) * 4;
                break;
            }
            const DWORD reg = token & D3DVSD_VERTEXREGMASK;
            const DWORD type = (token & D3DVSD_DATATYPEMASK) >> D3DVSD_DATATYPESHIFT;
            // Each register may be bound only once, and the element array limits the number of
            // inputs.
            if (reg >= static_cast<DWORD>(kVertexShaderInputs) || m_count == kMaxElements ||
                (m_locations & (1u << reg))) {
                GfxLog("CreateVertexShader: bad input register " + std::to_string(reg) + " in the declaration");
                return false;
            }
            const auto location = static_cast<GLuint>(reg);
            switch (type) {
            case D3DVSDT_FLOAT1: Add(location, 1, GL_FLOAT, GL_FALSE, 4); break;
            case D3DVSDT_FLOAT2: Add(location, 2, GL_FLOAT, GL_FALSE, 8); break;
            case D3DVSDT_FLOAT3: Add(location, 3, GL_FLOAT, GL_FALSE, 12); break;
            case D3DVSDT_FLOAT4: Add(location, 4, GL_FLOAT, GL_FALSE, 16); break;
            case D3DVSDT_D3DCOLOR: Add(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4); break;
            case D3DVSDT_UBYTE4: Add(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4); break;
            case D3DVSDT_SHORT2: Add(location, 2, GL_SHORT, GL_FALSE, 4); break;
            case D3DVSDT_SHORT4: Add(location, 4, GL_SHORT, GL_FALSE, 8); break;
            default:
                GfxLog("CreateVertexShader: unknown data type " + std::to_string(type) + " in the declaration");
                return false;
            }
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            // The count sits in bits 25 to 28 and the first register in the low seven bits. Each
            // constant takes the next four DWORDs as its values, so i moves on by 4 for each
            // constant to step past them.
            const DWORD count = (token >> 25) & 0xF;
            const DWORD reg = token & 0x7F;
            for (DWORD c = 0; c < count; ++c) {
                // The values must lie inside the token window, each register inside the shader's
                // constants, and a free slot must remain among the 96.
                if (i + 4 >= kMaxDeclarationTokens || reg + c >= static_cast<DWORD>(kVertexShaderConstants) ||
                    m_constantCount == static_cast<int>(m_constants.size())) {
                    GfxLog("CreateVertexShader: bad constants in the declaration");
                    return false;
                }
                Constant& constant = m_constants[m_constantCount++];
                constant.reg = reg + c;
                std::memcpy(constant.values, declaration + i + 1, sizeof constant.values);
                i += 4;
            }
            break;
        }
        default:
            GfxLog("CreateVertexShader: unsupported declaration token " + std::to_string(token));
            return false;
        }
    }
    // Reached only when no end token turns up within kMaxDeclarationTokens.
    GfxLog("CreateVertexShader: the declaration has no end");
    return false;
}

}  // namespace vyxPlatform::gfx
