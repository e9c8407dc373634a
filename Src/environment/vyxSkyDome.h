// The sky: time of day, sun, stars and planets. For now only its place in the engine's frame and
// level initialisation; the sky itself comes with the environment effects.
#pragma once

#include "engine/vyxEngineObject.h"
#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3D8Types.h"

class CSkyDome : public CEngineObject {
public:
    CSkyDome() = default;

    // The sun's light on the device for the scene pass; `below` while the camera is under water.
    void ApplySunLight(CEngine*, IDirect3DDevice8*, int below) {}
    // The unit vector toward the sun (written and returned).
    const Vector3D& GetSunDirection(Vector3D& out) const { return out = Vector3D(0.0f, 0.8f, 0.6f); }
    // The sun light record (white until the sky is built).
    const D3DLIGHT8* GetSunLight() const {
        static const D3DLIGHT8 light = [] {
            D3DLIGHT8 l{};
            l.Type = D3DLIGHT_DIRECTIONAL;
            l.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            l.Direction = {0.0f, -0.8f, -0.6f};
            return l;
        }();
        return &light;
    }

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
};
