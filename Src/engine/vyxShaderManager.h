// The vertex and pixel shaders the renderers share, by name (case-sensitive). Callers ask for a
// name first and load only what is missing; everything is released before the device resets. A
// name that could not be made (a missing file, text that does not assemble) is not tried again
// until then: drawing asks every frame, and its failure is logged once.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/vyxPixelShader.h"
#include "engine/vyxVertexShader.h"

class CShaderManager {
public:
    DWORD GetPixelShader(const std::string& name) const;
    DWORD GetVertexShader(const std::string& name) const;
    // The handle, or 0 (nothing stored) when the shader cannot be made.
    DWORD LoadVertexShader(const std::string& name, IDirect3DDevice8* device, const DWORD* declaration,
                           const char* path, const char* source);
    DWORD LoadPixelShader(const std::string& name, IDirect3DDevice8* device, const char* path, const char* source);
    // Pixel shaders first, then vertex shaders, each deleted from its device; the names that failed
    // are tried again after the reset.
    void ReleaseAll();

private:
    std::unordered_map<std::string, std::unique_ptr<CPixelShader>> m_pixelShaders;
    std::unordered_map<std::string, std::unique_ptr<CVertexShader>> m_vertexShaders;
    std::set<std::string> m_failedPixelShaders;
    std::set<std::string> m_failedVertexShaders;
};
