/*
 * Turns shader token streams into GLSL bodies in two steps. The token overloads run
 * CShaderValidator::Decode, and only a program that decodes and passes every check goes on to the
 * vertex or pixel writer, so a writer never sees a stream that failed. The program overloads skip
 * decoding for callers that already hold a decoded SShaderProgram.
 */
#include "platform/gfx/vyxShaderTranslator.h"

#include <cstdint>

#include "platform/gfx/vyxPixelShaderWriter.h"
#include "platform/gfx/vyxShaderValidator.h"
#include "platform/gfx/vyxVertexShaderWriter.h"

namespace vyxPlatform::gfx {

void CShaderTranslator::TranslateVertex(const SShaderProgram& program, std::string* body) {
    CVertexShaderWriter(program).Write(body);
}

void CShaderTranslator::TranslatePixel(const SShaderProgram& program, const TextureKind kinds[4], std::string* body) {
    CPixelShaderWriter(program, kinds).Write(body);
}

// A stream that fails decoding leaves body untouched and returns false, with error filled by the
// validator's message.
bool CShaderTranslator::TranslateVertex(const DWORD* tokens, std::size_t tokenCount, std::string* body,
                                        std::string* error) {
    SShaderProgram program;
    if (!CShaderValidator::Decode(tokens, tokenCount, ShaderKind::Vertex, &program, nullptr, error)) return false;
    TranslateVertex(program, body);
    return true;
}

bool CShaderTranslator::TranslatePixel(const DWORD* tokens, std::size_t tokenCount, const TextureKind kinds[4],
                                       std::string* body, std::string* error) {
    SShaderProgram program;
    if (!CShaderValidator::Decode(tokens, tokenCount, ShaderKind::Pixel, &program, nullptr, error)) return false;
    TranslatePixel(program, kinds, body);
    return true;
}

}  // namespace vyxPlatform::gfx
