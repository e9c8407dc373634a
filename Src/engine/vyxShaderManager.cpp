#include "engine/vyxShaderManager.h"

namespace {

template <typename Map>
DWORD HandleOf(const Map& map, const std::string& name) {
    const auto found = map.find(name);
    return found == map.end() ? 0 : found->second->GetHandle();
}

}  // namespace

DWORD CShaderManager::GetPixelShader(const std::string& name) const {
    return HandleOf(m_pixelShaders, name);
}

DWORD CShaderManager::GetVertexShader(const std::string& name) const {
    return HandleOf(m_vertexShaders, name);
}

DWORD CShaderManager::LoadVertexShader(const std::string& name, IDirect3DDevice8* device, const DWORD* declaration,
                                       const char* path, const char* source) {
    auto shader = std::make_unique<CVertexShader>();
    if (!shader->Create(device, path, declaration, source)) return 0;
    const DWORD handle = shader->GetHandle();
    m_vertexShaders[name] = std::move(shader);
    return handle;
}

DWORD CShaderManager::LoadPixelShader(const std::string& name, IDirect3DDevice8* device, const char* path,
                                      const char* source) {
    auto shader = std::make_unique<CPixelShader>();
    if (!shader->Create(device, path, source)) return 0;
    const DWORD handle = shader->GetHandle();
    m_pixelShaders[name] = std::move(shader);
    return handle;
}

void CShaderManager::ReleaseAll() {
    m_pixelShaders.clear();
    m_vertexShaders.clear();
}
