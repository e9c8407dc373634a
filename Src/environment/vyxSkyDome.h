// The sky: time of day, sun, stars and planets. For now only its place in the engine's frame and
// level initialisation; the sky itself comes with the environment effects.
#pragma once

#include "engine/vyxEngineObject.h"
#include "math/vyxVector4D.h"

class CSkyDome : public CEngineObject {
public:
    CSkyDome() = default;

    // The sun's light on the device for the scene pass; `below` while the camera is under water.
    void ApplySunLight(CEngine*, IDirect3DDevice8*, int below) {}
    // Toward the sun, and the sunlight's red, green, blue and brightness.
    Vector3D& GetSunDirection(Vector3D& out) const { return out = Vector3D(0.0f, 1.0f, 0.0f); }
    kivMath::Vector4D& GetSunColor(kivMath::Vector4D& out) const { return out = kivMath::Vector4D(1.0f, 1.0f, 1.0f, 1.0f); }

    bool OnEvict() override { return true; }
    bool OnReset(IDirect3DDevice8*, CEngine*) override { return true; }
    bool Update(CEngine*) override { return true; }
    int Render(IDirect3DDevice8*, CEngine*) override { return 0; }
};
