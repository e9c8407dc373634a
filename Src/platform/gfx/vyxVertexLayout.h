// Where each attribute of a vertex lies: from an FVF code (at the fixed-function locations of
// vyxGLShaderContract.h) or from a vertex shader declaration (register N at location N).
#pragma once

#include <array>
#include <cstdint>

#include "platform/gfx/vyxD3D8.h"
#include "platform/gfx/vyxGLFunctions.h"

namespace vyxPlatform::gfx {

class CVertexLayout {
public:
    struct Element {
        GLuint location = 0;
        GLint size = 4;           // components, or GL_BGRA for D3DCOLOR
        GLenum type = GL_FLOAT;
        GLboolean normalised = GL_FALSE;
        UINT offset = 0;
    };
    static constexpr int kMaxElements = 16;
    static constexpr UINT kMaxDeclarationTokens = 256;

    // False for a code that names no position.
    bool FromFvf(DWORD fvf);
    // Stream 0 only; the declaration's constant tokens are kept for the shader to load. False
    // with a log line for a bad declaration.
    bool FromDeclaration(const DWORD* declaration);

    int Count() const { return m_count; }
    const Element& At(int i) const { return m_elements[i]; }
    UINT VertexSize() const { return m_size; }     // the smallest stride that holds a vertex
    DWORD Fvf() const { return m_fvf; }
    bool PreTransformed() const { return m_rhw; }
    bool HasNormal() const { return m_normal; }
    bool HasDiffuse() const { return m_diffuse; }
    bool HasSpecular() const { return m_specular; }
    bool HasWeight() const { return m_weight; }
    int TexSets() const { return m_texSets; }
    int TexDim(int set) const { return m_texDims[set]; }
    std::uint32_t LocationMask() const { return m_locations; }
    // Constants a declaration sets: (register, values) in declaration order.
    struct Constant {
        DWORD reg;
        float values[4];
    };
    int ConstantCount() const { return m_constantCount; }
    const Constant& ConstantAt(int i) const { return m_constants[i]; }

private:
    void Add(GLuint location, GLint size, GLenum type, GLboolean normalised, UINT bytes);

    std::array<Element, kMaxElements> m_elements{};
    int m_count = 0;
    UINT m_size = 0;
    DWORD m_fvf = 0;
    bool m_rhw = false, m_normal = false, m_diffuse = false, m_specular = false, m_weight = false;
    int m_texSets = 0;
    std::array<int, 8> m_texDims{};
    std::uint32_t m_locations = 0;
    std::array<Constant, 96> m_constants{};
    int m_constantCount = 0;
};

}  // namespace vyxPlatform::gfx
