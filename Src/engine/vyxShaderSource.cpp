#include "engine/vyxShaderSource.h"

#include <cstring>
#include <string>

#include "files/vyxVirtualFile.h"

ID3DXBuffer* CShaderSource::Assemble(const char* path, const char* source) {
    std::string text;
    if (path) {
        CVirtualFile::ReadWhole(path, text);  // a missing file assembles as empty text, and fails
    } else if (source) {
        text = source;
    } else {
        return nullptr;
    }
    ID3DXBuffer* code = nullptr;
    if (FAILED(D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), 0, nullptr, &code, nullptr)))
        return nullptr;
    return code;
}
