// Assembles shader text for the shader holders: a file read whole through the virtual file
// system, or text in memory.
#pragma once

#include "platform/gfx/vyxD3DX8.h"

class CShaderSource {
public:
    // The assembled tokens (release them), or null when the text does not assemble or the file is
    // missing ("Shader file [<path>] not found").
    static ID3DXBuffer* Assemble(const char* path, const char* source);
};
