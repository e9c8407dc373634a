// The rules of vs.1.0/1.1 and ps.1.0/1.1 programs, applied by the assembler to each instruction it
// writes and by the device to the token streams it is handed. Decoding reads a stream only up to
// its end token or the given limit, whichever comes first, and stops at the first damaged token.
#pragma once

#include <cstddef>
#include <string>

#include "platform/gfx/vyxShaderCode.h"

namespace vyxPlatform::gfx {

class CShaderValidator {
public:
    CShaderValidator(ShaderKind kind, DWORD minor);

    // Instructions in program order; false with `error` filled when one breaks a rule.
    bool Check(const SShaderInstruction& instruction, std::string* error);
    // The rules about the program as a whole (open texm3x sequences, instruction counts).
    bool Finish(std::string* error);

    // Decodes and checks a whole stream of `expected` kind from at most `limit` tokens (the stream's
    // real length: a comment or a constant may hold the end token's value, so only the length tells
    // where the memory ends). `tokenCount` (optional) gets the length with the end token.
    static bool Decode(const DWORD* tokens, std::size_t limit, ShaderKind expected, SShaderProgram* program,
                       std::size_t* tokenCount, std::string* error);

private:
    bool CheckVertex(const SShaderInstruction& in, std::string* error) const;
    bool CheckPixel(const SShaderInstruction& in, std::string* error);
    bool CheckPixelTexture(const SShaderInstruction& in, std::string* error);
    bool CheckPixelArithmetic(const SShaderInstruction& in, std::string* error);

    ShaderKind m_kind;
    DWORD m_minor;
    bool m_sawInstruction = false;   // any instruction but def
    bool m_sawArithmetic = false;
    bool m_lastCoIssuable = false;   // the previous instruction may start a co-issued pair
    DWORD m_lastMask = 0;
    int m_slots = 0;                 // vs instruction slots
    int m_textureOps = 0;            // ps
    int m_arithmeticOps = 0;         // ps, a co-issued pair counting once
    DWORD m_texturesWritten = 0;     // ps: bit n = tN written by a texture instruction
    DWORD m_pendingMatrix = 0;       // ps: the texm3x opcode expected next, 0 when none
    DWORD m_matrixSource = 0;        // ps: the source register of the open texm3x sequence
    DWORD m_matrixRow = 0;           // ps: the register the next texm3x row must write
};

}  // namespace vyxPlatform::gfx
