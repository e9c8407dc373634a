// Light shafts seen from under the water: one row of vertical slabs across the view, leaning away
// from the sun, drawn additively with an animated caustic texture.
#pragma once

#include <array>
#include <cstdint>

#include "math/vyxVector3D.h"
#include "platform/gfx/vyxD3D8.h"

class CEngine;

class CGodRays {
public:
    struct SVertex {
        float x, y, z;
        D3DCOLOR colour;
        float u, v;
    };
    static constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr int kMaxSlabs = 20;

    struct SGeometry {
        std::array<SVertex, kMaxSlabs * 6> vertices{};
        std::array<std::uint16_t, kMaxSlabs * 12> indices{};
        int slabs = 0;
    };

    // The shafts' brightness: a slow pulse, fading with depth.
    static float Intensity(float time, float cameraY);
    // The slabs for a camera at `camera` looking along `viewAxis`, the sun along (sunX, sunZ)
    // horizontally; `density` is the GodRays setting, `textureSize` world units per texture repeat.
    static void Build(const Vector3D& camera, const Vector3D& viewAxis, float sunX, float sunZ, float intensity,
                      float density, float textureSize, D3DCOLOR colour, SGeometry& out);
    // Draws the shafts with the states they need and gives the states back; always 0.
    static int Render(IDirect3DDevice8* device, CEngine* engine, float textureSize, float density,
                      const Vector3D& sunDirection);
};
