/*
 * Keeps vertex and pixel shaders by name and hands out their device handles, with 0 meaning none.
 * Loads create a shader through Store, which also records names that failed so that repeated loads
 * stop retrying. ReleaseAll drops the shaders and the failure records together.
 */
#include "engine/vyxShaderManager.h"

namespace {

// Returns 0 for a name that was never stored, and also for one whose creation failed.
template <typename Map>
DWORD HandleOf(const Map& map, const std::string& name) {
    const auto found = map.find(name);
    return found == map.end() ? 0 : found->second->GetHandle();
}

// Makes the shader with `create` and stores it under the name; a name that failed once is not tried
// again. Without a device nothing is tried, and nothing remembered.
template <typename Shader, typename Create>
DWORD Store(std::unordered_map<std::string, std::unique_ptr<Shader>>& shaders, std::set<std::string>& failed,
            const std::string& name, IDirect3DDevice8* device, Create create) {
    // A missing device is not recorded as a failure, so the same name is tried again once a device
    // is passed.
    if (!device || failed.contains(name)) return 0;
    auto shader = std::make_unique<Shader>();
    if (!create(*shader)) {
        failed.insert(name);
        return 0;
    }
    const DWORD handle = shader->GetHandle();
    // Storing under a name that is already present replaces and destroys the earlier shader.
    shaders[name] = std::move(shader);
    return handle;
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
    return Store(m_vertexShaders, m_failedVertexShaders, name, device, [&](CVertexShader& shader) {
        return shader.Create(device, path, declaration, source);
    });
}

DWORD CShaderManager::LoadPixelShader(const std::string& name, IDirect3DDevice8* device, const char* path,
                                      const char* source) {
    return Store(m_pixelShaders, m_failedPixelShaders, name, device,
                 [&](CPixelShader& shader) { return shader.Create(device, path, source); });
}

// Both maps and both failure sets are emptied, so every name can be loaded afresh.
void CShaderManager::ReleaseAll() {
    m_pixelShaders.clear();
    m_vertexShaders.clear();
    m_failedPixelShaders.clear();
    m_failedVertexShaders.clear();
}
