// The GLSL body of one checked vs.1.x program: `void vyx_VertexMain()` and the few helpers it
// calls, which carry Direct3D's results where GLSL's differ (scalar instructions of 0, lit, the
// partial-precision exp and log, constants addressed through a0).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/gfx/vyxShaderCode.h"

namespace vyxPlatform::gfx {

class CVertexShaderWriter {
public:
    explicit CVertexShaderWriter(const SShaderProgram& program);

    void Write(std::string* body);

private:
    enum Helper { kHelpRcp, kHelpRsq, kHelpLit, kHelpExpp, kHelpLogp, kHelpLog, kHelperCount };

    std::string Register(const SShaderSource& source, DWORD row);
    std::string Source(const SShaderSource& source, DWORD row = 0);
    std::string Scalar(const SShaderSource& source);
    std::string Call(Helper helper, const std::string& call);
    std::string Matrix(const SShaderInstruction& instruction, int size, int rows);
    void Instruction(const SShaderInstruction& instruction, std::string* code);

    const SShaderProgram& m_program;
    std::map<DWORD, std::string> m_defs;   // register → literal
    std::uint32_t m_temps = 0;              // bit n: rn is used
    std::uint32_t m_helpers = 0;            // bit h: helper h is called
    bool m_relative = false;
    bool m_writesAddress = false;
};

}  // namespace vyxPlatform::gfx
