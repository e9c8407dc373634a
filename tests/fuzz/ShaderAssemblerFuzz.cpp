// Shader text through the assembler. What it assembles must decode within the buffer it returns (the
// device takes nothing else), and translate.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxShaderTranslator.h"
#include "platform/gfx/vyxShaderValidator.h"

using namespace vyxPlatform::gfx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Quiet();
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Assembles the input text with no flags; either output buffer may come back null.
    D3DXAssembleShader(data, static_cast<UINT>(size), 0, nullptr, &code, &errors);
    if (errors) errors->Release();
    // No code means the text did not assemble, which is not a failure of the target.
    if (!code) return 0;
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    const std::size_t count = code->GetBufferSize() / sizeof(DWORD);
    // A first token whose high 16 bits are 0xFFFE is taken as a vertex shader; anything else, and
    // an empty buffer, counts as pixel.
    const ShaderKind kind = count && (tokens[0] & 0xFFFF0000u) == 0xFFFE0000u ? ShaderKind::Vertex : ShaderKind::Pixel;
    SShaderProgram program;
    std::string error;
    // Output that the decoder rejects within count tokens aborts the run.
    if (!CShaderValidator::Decode(tokens, count, kind, &program, nullptr, &error)) std::abort();
    std::string body;
    // One texture kind per sampler slot, mixing 2D, cube and none, for the pixel translation.
    const TextureKind kinds[4] = {TextureKind::Tex2D, TextureKind::Cube, TextureKind::None, TextureKind::Tex2D};
    if (kind == ShaderKind::Vertex)
        CShaderTranslator::TranslateVertex(program, &body);
    else
        CShaderTranslator::TranslatePixel(program, kinds, &body);
    // The code buffer is released only after translation, which still reads it through program.
    code->Release();
    return 0;
}
