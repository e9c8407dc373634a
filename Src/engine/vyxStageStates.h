// Texture-stage settings that many renderers share (sky, weather, terrain, ropes, tubes, skeletons).
#pragma once

#include "platform/gfx/vyxD3D8.h"

namespace vyxLib {

inline void SetColourStage(IDirect3DDevice8* device, DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
}

inline void SetAlphaStage(IDirect3DDevice8* device, DWORD stage, DWORD op, DWORD arg1, DWORD arg2) {
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

inline void DisableStage(IDirect3DDevice8* device, DWORD stage) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

inline void SetAddressing(IDirect3DDevice8* device, DWORD stage, DWORD mode) {
    device->SetTextureStageState(stage, D3DTSS_ADDRESSU, mode);
    device->SetTextureStageState(stage, D3DTSS_ADDRESSV, mode);
}

// Colour and alpha straight from the vertices, no texture.
inline void SelectVertexColour(IDirect3DDevice8* device) {
    SetColourStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    SetAlphaStage(device, 0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT);
    DisableStage(device, 1);
    device->SetTexture(0, nullptr);
}

// The texture times the vertex colour, in colour and alpha.
inline void ModulateTexture(IDirect3DDevice8* device, DWORD stage) {
    SetColourStage(device, stage, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    SetAlphaStage(device, stage, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
}

}  // namespace vyxLib
