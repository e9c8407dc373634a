// D3DXAssembleShader: the assembler's tokens or its error lines, in D3DX buffers.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/vyxD3DX8.h"
#include "platform/gfx/vyxGfxLog.h"
#include "platform/gfx/vyxShaderAssembler.h"

namespace {

// Creates a D3DX buffer of the given size and copies the bytes in only when creation succeeded and
// the size is nonzero, so a zero size yields an empty buffer; the creation result is returned
// unchanged.
HRESULT CopyToBuffer(const void* data, std::size_t size, ID3DXBuffer** buffer) {
    const HRESULT hr = D3DXCreateBuffer(static_cast<DWORD>(size), buffer);
    if (SUCCEEDED(hr) && size) std::memcpy((*buffer)->GetBufferPointer(), data, size);
    return hr;
}

}  // namespace

HRESULT D3DXAssembleShader(const void* sourceText, UINT sourceLength, DWORD /*flags*/, ID3DXBuffer** constants,
                           ID3DXBuffer** compiledShader, ID3DXBuffer** errors) {
    // Constants defined with `def` stay in the token stream, where the device reads them.
    if (constants) *constants = nullptr;
    if (errors) *errors = nullptr;
    // A null source is accepted only with length zero; that empty case still goes to the
    // assembler.
    if (!compiledShader || (!sourceText && sourceLength)) {
        vyxPlatform::gfx::GfxLog("D3DXAssembleShader: no source or no place for the code");
        return D3DERR_INVALIDCALL;
    }
    *compiledShader = nullptr;
    std::vector<DWORD> tokens;
    std::string messages;
    if (!vyxPlatform::gfx::CShaderAssembler::Assemble(static_cast<const char*>(sourceText), sourceLength, &tokens,
                                                      &messages)) {
        // Only the first line of the messages is logged; with no newline, find returns npos and
        // substr keeps the whole text.
        vyxPlatform::gfx::GfxLog("D3DXAssembleShader: " + messages.substr(0, messages.find('\n')));
        // The extra byte copies the terminating NUL, so the error buffer reads as a C string;
        // whether this copy fails does not change the D3DXERR_INVALIDDATA result.
        if (errors) CopyToBuffer(messages.c_str(), messages.size() + 1, errors);
        return D3DXERR_INVALIDDATA;
    }
    // The size in bytes is the token count times four-byte DWORDs.
    return CopyToBuffer(tokens.data(), tokens.size() * sizeof(DWORD), compiledShader);
}
