// Token streams as the device takes them: decoded within their length as vertex and as pixel shaders,
// and translated when they decode.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "platform/gfx/vyxShaderTranslator.h"

using namespace vyxPlatform::gfx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::Quiet();
    // Exactly as many tokens as the bytes hold, so that a read past them shows.
    std::vector<DWORD> tokens(size / sizeof(DWORD));
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * sizeof(DWORD));
    std::string body, error;
    CShaderTranslator::TranslateVertex(tokens.data(), tokens.size(), &body, &error);
    const TextureKind kinds[4] = {TextureKind::Tex2D, TextureKind::Cube, TextureKind::None, TextureKind::Tex2D};
    CShaderTranslator::TranslatePixel(tokens.data(), tokens.size(), kinds, &body, &error);
    return 0;
}
