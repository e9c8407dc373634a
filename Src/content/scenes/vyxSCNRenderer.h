// Draws an SCN scene: whether it takes part in the pass, the cull and index refill, the base pass
// (fixed function, or the tangent-space shaders), caustics under water, the swaying grass and the
// flashlight.
#pragma once

#include "platform/gfx/vyxD3D8.h"

class CEngine;
class SCNLoader;

class CSCNRenderer {
public:
    static constexpr const char* kVertexShaderName = "vs10_Diffuse_Specular_clamp";
    static constexpr const char* kVertexShaderFile = "Shaders/vs10_Diffuse_Specular_clamp.txt";
    static constexpr const char* kPixelShaderName = "ps11_3_ADS16";
    static constexpr const char* kPixelShaderFile = "Shaders/ps11_3_ADS16.txt";
    // The tangent-space vertices read through the fixed pipeline: position, normal, base coordinates.
    static constexpr DWORD kTangentFallbackFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

    // Always 0, as the engine's renderables of this kind report.
    static int Render(SCNLoader& scene, IDirect3DDevice8* device, CEngine* engine);

    // The view-below flag of the current pass: the water's camera-under-water flag (inverted in the
    // clipped pass) while the level's water is drawn, else false.
    static bool IsViewBelow(CEngine* engine);
    // Whether the scene draws in the current pass (the normal pass always; the reflection and
    // clipped passes as DispRefl / DispRefr allow for the view's side of the surface).
    static bool IsDrawnInPass(const SCNLoader& scene, CEngine* engine, bool viewBelow);
    // The alpha of a grass cluster `d` units beyond its radius: 255 up to `nearDistance`, fading to 0
    // at `farDistance`; -1 beyond it (the cluster's mesh is released).
    static int GrassAlpha(float d, float nearDistance, float farDistance);
    // The flashlight's grey level from its brightness and a random number 0..15, held to 0..255.
    static int FlashlightLevel(float brightness, int random);
};
