/*
 * Takes the text from a file when a path is given, otherwise from memory, and assembles it with
 * D3DX. When neither is given, or when assembly fails, it returns null without logging.
 */
#include "engine/vyxShaderSource.h"

#include <cstring>
#include <string>

#include "engine/vyxLog.h"
#include "files/vyxVirtualFile.h"

ID3DXBuffer* CShaderSource::Assemble(const char* path, const char* source) {
    std::string text;
    if (path) {
        if (!CVirtualFile::ReadWhole(path, text)) {
            vyxLib::LogPrint("Shader file [%s] not found", path);
            return nullptr;
        }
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
