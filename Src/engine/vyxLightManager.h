// The Direct3D lights that scripts add for the current frame. The engine makes one at each device
// restore, deletes it at each evict and empties it at the start of every update; its Render sets
// the lights from index 1 on (index 0 belongs to the other renderers) and disables the rest.
#pragma once

#include <vector>

#include "engine/vyxEngineObject.h"
#include "platform/gfx/vyxD3D8.h"

class CLightManager : public CEngineObject {
public:
    CLightManager() = default;
    ~CLightManager() override;

    void Clear() { m_lights.clear(); }
    void AddLight(const D3DLIGHT8& light) { m_lights.push_back(light); }
    const std::vector<D3DLIGHT8>& Lights() const { return m_lights; }

    bool OnEvict() override { return true; }
    // True only while the engine has a current level.
    bool OnReset(IDirect3DDevice8* device, CEngine* engine) override;
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8* device, CEngine* engine) override;

private:
    std::vector<D3DLIGHT8> m_lights;
};
