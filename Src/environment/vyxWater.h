// The level's water surface. For now it only takes part in the level's life (update, evict,
// reset, commands); the ocean itself comes with the environment effects.
#pragma once

#include "engine/vyxEngineObject.h"

class CWater : public CEngineObject {
public:
    CWater() = default;

    // The camera is under the surface.
    bool IsBelow() const { return m_below; }
    void SetBelow(bool below) { m_below = below; }
    // World units per repeat of the light-shaft (and caustic) texture.
    float GetGodRayTextureSize() const { return m_godRayTextureSize; }
    void SetLevel(float height) { m_height = height; }
    float GetLevel() const { return m_height; }
    // The off-screen pass of the reflected scene, and the light shafts after the objects.
    int RenderReflection(IDirect3DDevice8*, CEngine*) { return 0; }
    int RenderCaustics(IDirect3DDevice8*, CEngine*) { return 0; }

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }

private:
    float m_height = 0.0f;
    bool m_below = false;
    float m_godRayTextureSize = 1024.0f;
};
