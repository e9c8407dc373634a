// vs.1.0/vs.1.1 and ps.1.0/ps.1.1 assembly text to the token stream CreateVertexShader and
// CreatePixelShader take. Case does not matter; ';' and "//" start comments; a leading '+' co-issues
// a pixel instruction with the one before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/vyxShaderCode.h"
#include "platform/gfx/vyxShaderValidator.h"

namespace vyxPlatform::gfx {

class CShaderAssembler {
public:
    // False with `errors` holding one line "(line): error: text" for each line refused.
    static bool Assemble(const char* text, std::size_t length, std::vector<DWORD>* tokens, std::string* errors);

    // The tokens of one checked instruction, appended.
    static void Encode(const SShaderInstruction& instruction, std::vector<DWORD>* tokens);

private:
    CShaderAssembler(ShaderKind kind, DWORD minor);

    // Appends the tokens of one statement (comments and spaces around it gone), or fills `error`.
    bool Statement(std::string_view statement, std::vector<DWORD>* tokens, std::string* error);
    bool Dest(std::string_view text, SShaderDest* dest, std::string* error) const;
    bool Source(std::string_view text, SShaderSource* source, std::string* error) const;

    ShaderKind m_kind;
    CShaderValidator m_validator;
};

}  // namespace vyxPlatform::gfx
