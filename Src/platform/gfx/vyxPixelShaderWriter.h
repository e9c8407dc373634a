// The GLSL body of one checked ps.1.x program: `vec4 vyx_PixelMain()`, returning r0. Registers
// hold -1..1 as ps.1.x hardware's did; constants read clamped to that range.
#pragma once

#include <map>
#include <string>

#include "platform/gfx/vyxGLShaderContract.h"
#include "platform/gfx/vyxShaderCode.h"

namespace vyxPlatform::gfx {

class CPixelShaderWriter {
public:
    // kinds null: every stage has a 2D texture.
    CPixelShaderWriter(const SShaderProgram& program, const TextureKind kinds[4]);

    void Write(std::string* body);

private:
    std::string Register(const SShaderSource& source) const;
    std::string Source(const SShaderSource& source) const;
    std::string Arithmetic(const SShaderInstruction& instruction) const;
    static std::string Store(const SShaderInstruction& instruction, const std::string& value);
    std::string Sample(DWORD stage, const std::string& coord) const;
    void Texture(const SShaderInstruction& instruction, std::string* code);
    void MatrixRow(const SShaderInstruction& instruction, const std::string& source, std::string* code);

    const SShaderProgram& m_program;
    TextureKind m_kinds[kPixelShaderStages];
    std::map<DWORD, std::string> m_defs;   // register → literal
    bool m_matrix = false;                  // a texm3x sequence needs vyx_n
    int m_row = 0;                          // the row of the texm3x sequence written next
};

}  // namespace vyxPlatform::gfx
